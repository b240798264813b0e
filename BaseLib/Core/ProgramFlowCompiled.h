#pragma once

// The resolved form of a flow record: what the executor reads from each item (statement and structure
// types, comments, the sections of expressions, conditions and bodies) is read once, when a flow first
// runs, instead of on every pass. Expressions keep their data items in order with source kind, declared
// type and operator, so evaluating one is a walk over a vector that calls the context's item calculator.
// Everything is shared by an executor and the executors nested under it, and holds references to the
// sections it points into.

#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/PlainDataItems.h"
#include "BaseLib/Core/ProgramFlowValues.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CBase;
class CExtendData;

namespace flowform
{

// What plain readings that were remembered depend on.
struct ReadingKey
{
    std::uint64_t generation = 0;
    std::uint64_t stamp = 0;
    const CExtendData *localVariables = nullptr;
    const CBase *context = nullptr;
    bool operator==(const ReadingKey &) const = default;
};

struct Expression
{
    struct Item
    {
        CExtendData *data = nullptr;
        char sourceKind = '0';
        int declaredType = 99;
        char op = '+';
        // A parenthesised item: its own expression, or null when the item has none (a failure when reached).
        bool parenthesised = false;
        const Expression *nested = nullptr;
        // How the context reads the item, asked once for each context that evaluates it, and the variable
        // it names.
        mutable const CBase *describedFor = nullptr;
        mutable CPlainDataItems::Description plain;
        mutable Value constant;
        mutable LocalVariableSlot slot;
        mutable int cellHint = -1;
        mutable std::uint64_t cellGeneration = 0;
        // Where the last plain reading found the value, and the type it gave.
        mutable const Value *read = nullptr;
        mutable std::int32_t readType = 99;
    };
    RefPtr<CExtendData> section;
    std::vector<Item> items;
    std::vector<std::unique_ptr<Expression>> owned;
    // Expressions with a conditional item are evaluated by the context as a whole.
    bool plain = true;
    // The items' places of the last evaluation whose every item read plainly: they hold while the cells,
    // the shape of extend data, the variables and the context are the same.
    mutable ReadingKey readings;
};

struct Condition
{
    struct Entry
    {
        bool compares = false;
        int connector = 0;
        int relation = 0;
        std::unique_ptr<Expression> left;
        std::unique_ptr<Expression> right;
    };
    RefPtr<CExtendData> section;
    std::vector<Entry> entries;
    // Conditions with a post test are evaluated by the context as a whole.
    bool plain = true;
};

struct Item
{
    enum Kind : char
    {
        Other,
        Statement,
        Structure
    };
    RefPtr<CExtendData> section;
    Kind kind = Other;
    // Statement or structure type, and whether it was readable.
    int type = 0;
    bool typed = false;
    char asyncFlag = '0';
    std::string progressText;
    bool hasResults = false;
    // Plain assignment: the target kind (readable or not) and the value expression.
    bool assignKindRead = false;
    char assignKind = 0;
    bool assignOutputForm = false;
    std::unique_ptr<Expression> expression;
    // The local variable a plain assignment stores to, as CBase's assignment reads its name (valid while
    // the slot is).
    mutable std::string targetName;
    mutable bool targetIsMember = false;
    mutable LocalVariableSlot targetSlot;
    mutable int targetCellHint = -1;
    mutable std::uint64_t targetCellGeneration = 0;
    // The target's cell as last found (its hint), and what that depends on.
    mutable ReadingKey targetKey;
    // If and While.
    std::shared_ptr<const Condition> condition;
    RefPtr<CExtendData> body;
};

struct Flow
{
    RefPtr<CExtendData> section;
    int childCount = 0;
    bool hasResults = false;
    std::vector<Item> items;
};

class Cache
{
public:
    // The resolved form of the flow section, made on first use or again when its item count changed.
    std::shared_ptr<const Flow> Resolve(CExtendData *flowSection);
    // The variables the executors sharing this cache keep between write-backs.
    VariableCells &Cells() { return m_cells; }

private:
    VariableCells m_cells;
    std::unordered_map<CExtendData *, std::shared_ptr<const Flow>> m_flows;
};

// The cell a plain assignment stored to last, marked as assigned again, while what it was found under holds;
// null when it has to be found again.
inline Value *RememberedTargetCell(const Item &item, VariableCells &cells, const CExtendData *localVariables)
{
    if (item.targetKey == ReadingKey{cells.Generation(), ExtendDataShapeStamp(), localVariables, nullptr})
        return &cells.Assigned(item.targetCellHint);
    return nullptr;
}

std::unique_ptr<Expression> ResolveExpression(CExtendData *section);
std::unique_ptr<Condition> ResolveCondition(CExtendData *section);

// As CBase::EvaluateExpression on the context, into a value; a null expression fails. Any answer but 0
// leaves the value an empty text. The variables the expression reads come from cells when it has them.
// With needsContext, only plain items are read: an item or expression that the context would have to
// answer fails at once with needsContext set, and nothing outside runs.
// The items folded where the last evaluation whose every item read plainly found them.
std::int32_t EvaluateRemembered(CBase *context, const Expression &expression, Value &value, std::int32_t &valueType);
// Every item read afresh.
std::int32_t EvaluateFresh(CBase *context, const Expression *expression, CBase *runningFlow, Value &value,
                           std::int32_t &valueType, CExtendData *flowParameters, CExtendData *localVariables,
                           VariableCells &cells, bool *needsContext);
inline std::int32_t Evaluate(CBase *context, const Expression *expression, CBase *runningFlow, Value &value,
                             std::int32_t &valueType, CExtendData *flowParameters, CExtendData *localVariables,
                             VariableCells &cells, bool *needsContext = nullptr)
{
    if (expression != nullptr &&
        expression->readings == ReadingKey{cells.Generation(), ExtendDataShapeStamp(), localVariables, context})
        return EvaluateRemembered(context, *expression, value, valueType);
    return EvaluateFresh(context, expression, runningFlow, value, valueType, flowParameters, localVariables, cells,
                         needsContext);
}
// As CBase::EvaluateCondition on the context.
std::int32_t Test(CBase *context, const Condition *condition, std::int32_t &result, CExtendData *flowParameters,
                  CExtendData *localVariables, CBase *runningFlow, VariableCells &cells);

} // namespace flowform
