#pragma once

// The value rules of expressions and conditions, for code that walks an expression's items itself (the
// program-flow executor keeps its expressions resolved between runs). Throws CThrow as the evaluator does.

#include "BaseLib/Core/ExtendDataCondition.h"

#include <cstdint>
#include <string>

// Folds the right operand into the running value by the operator ('+', '-', '*', '/'; others leave it).
void CombineExpressionValues(char op, std::string &left, int &type, const std::string &right, int rightType);
// 0 with the comparison's sign, -2 when a numeric comparison is impossible.
int CompareExpressionOperands(const std::string &left, int leftType, const std::string &right, int rightType,
                              int &comparison);
// Whether the type makes the texts of a comparison or a sum numbers.
inline bool IsNumericExpressionType(int type)
{
    return type >= 3 && type <= 6;
}

// Whether the relation holds for the comparison; known is false for an unknown relation. Inline, like the
// integer rules below: flows test them on every pass of a loop.
inline bool ExpressionRelationHolds(int relation, int comparison, bool &known)
{
    known = true;
    switch (relation)
    {
    case RelationEqual:
        return comparison == 0;
    case RelationGreater:
        return comparison > 0;
    case RelationGreaterOrEqual:
        return comparison >= 0;
    case RelationLess:
        return comparison < 0;
    case RelationLessOrEqual:
        return comparison <= 0;
    case RelationNotEqual:
        return comparison != 0;
    default:
        known = false;
        return false;
    }
}

// The same rules for two integers, whose texts are their decimal forms: false when the result is no integer
// (the texts are joined) and the text rules have to answer.
bool CombineOtherExpressionIntegers(char op, std::int64_t &left, int &type, std::int64_t right, int rightType);
inline bool CombineExpressionIntegers(char op, std::int64_t &left, int &type, std::int64_t right, int rightType)
{
    std::int64_t sum = 0;
    if (op == '+' && IsNumericExpressionType(rightType) && !__builtin_add_overflow(left, right, &sum))
    {
        left = sum;
        return true;
    }
    return CombineOtherExpressionIntegers(op, left, type, right, rightType);
}
// As CompareExpressionOperands; false when the texts are compared as texts.
inline bool CompareExpressionIntegers(std::int64_t left, int leftType, std::int64_t right, int rightType,
                                      int &comparison)
{
    if (!IsNumericExpressionType(leftType) && !IsNumericExpressionType(rightType))
        return false;
    comparison = left < right ? -1 : (right < left ? 1 : 0);
    return true;
}
