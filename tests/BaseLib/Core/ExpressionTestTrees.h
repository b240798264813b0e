/*
 * Assembles small trees of numbered sections and items that stand for expressions and conditions.
 * The larger builders rest on AddLiteral, and an optional part whose default is given leaves no
 * item in the tree, which differs from writing a zero. Returned pointers refer to nodes that stay
 * inside the tree they were added to.
 */
#pragma once

// Builders of expression and condition trees for the evaluator tests; data items carry their literal text
// for testsupport::LiteralCalculator.

#include "BaseLib/Core/ExtendData.h"

#include <string>
#include <vector>

namespace exprtest
{

// Marks a mode as not given, so these builders cannot write 99 itself as a mode.
constexpr int kTypeAuto = 99;

struct Operand
{
    std::string text;
    char op = 0;
    int mode = kTypeAuto;
};

inline void SetOperatorAndMode(CExtendData *item, char op, int mode)
{
    if (op != 0)
        item->AddEmptyItem(3038)->SetInt1Value(static_cast<signed char>(op));
    if (mode != kTypeAuto)
        item->AddEmptyItem(3027)->SetInt1Value(static_cast<signed char>(mode));
}

inline CExtendData *AddLiteral(CExtendData *expression, const Operand &operand)
{
    CExtendData *item = expression->AddSection(23009);
    item->AddEmptyItem(3010)->SetTextValue(operand.text);
    SetOperatorAndMode(item, operand.op, operand.mode);
    return item;
}

inline void AddLiterals(CExtendData *expression, const std::vector<Operand> &operands)
{
    for (const Operand &operand : operands)
        AddLiteral(expression, operand);
}

// A bracket item holding the operands; returns the bracket item.
inline CExtendData *AddBracket(CExtendData *expression, const std::vector<Operand> &operands, char op = 0,
                               int mode = kTypeAuto)
{
    // Two nested sections share id 23030: the outer one carries operator and mode for the bracket
    // as a whole, the inner one holds the operands.
    CExtendData *bracket = expression->AddSection(23030);
    AddLiterals(bracket->AddSection(23030), operands);
    SetOperatorAndMode(bracket, op, mode);
    return bracket;
}

// Appends a comparison to a condition section.
inline CExtendData *AddComparison(CExtendData *condition, const Operand &left, int relation, const Operand &right,
                                  int connector = -1)
{
    CExtendData *entry = condition->AddSection(25021);
    AddLiteral(entry->AddSection(23009), left);
    AddLiteral(entry->AddSection(23002), right);
    entry->AddEmptyItem(3031)->SetInt1Value(static_cast<signed char>(relation));
    // Zero is a real connector, so only a negative value leaves item 3032 out.
    if (connector >= 0)
        entry->AddEmptyItem(3032)->SetInt1Value(static_cast<signed char>(connector));
    return entry;
}

inline CExtendData *AddPostPermission(CExtendData *condition, const std::string &posts, int connector = -1)
{
    CExtendData *entry = condition->AddSection(25021);
    entry->AddEmptyItem(3200)->SetIntValue(2);
    AddLiteral(entry->AddSection(23030), {posts});
    if (connector >= 0)
        entry->AddEmptyItem(3032)->SetInt1Value(static_cast<signed char>(connector));
    return entry;
}

// A condition that is true or false by itself.
inline void AddTruth(CExtendData *condition, bool value, int connector = -1)
{
    // Relation 0 sets "a" against "A" for true and against "b" for false, so the true case relies
    // on a match that ignores case.
    AddComparison(condition, {"a"}, 0, {value ? "A" : "b"}, connector);
}

} // namespace exprtest
