/*
 * Turns the statements, structures, expressions and conditions of a flow section into structs
 * once, then evaluates those structs instead of searching the sections again. Cache::Resolve
 * builds the form; EvaluateFresh and Test run on it and read local variables through the
 * VariableCells passed along. An expression, item or condition the form cannot decide goes to the
 * context, under a VariableCells::OutsideCall guard. An evaluation that read plain items only and
 * moved nothing leaves a ReadingKey behind, and EvaluateRemembered and the remembered condition
 * test work from the noted places for as long as that key still matches.
 */
#include "BaseLib/Core/ProgramFlowCompiled.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExpressionArithmetic.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/ProgramFlowItems.h"
#include "BaseLib/Core/Throw.h"

#include <optional>

using namespace flowitem;

namespace flowform
{
namespace
{

constexpr int kArithmeticOperator = 3038;
constexpr int kFilterType = 3200;
constexpr int kConditionItemSection = 25021;
constexpr int kFieldValueSection = 23002;
constexpr int kTypeString = 7;
// Stands for a type nobody has settled yet; SettleTypes replaces it with the running type, which
// starts at kTypeString.
constexpr int kTypeUndecided = 99;

// The operator belongs behind its item: it joins the item to the next one, not to the one before.
// A missing operator and a stored '\0' both count as '+'.
char ItemOperator(CExtendData *item)
{
    char op = '+';
    if (AdoptRef(item->FindChild(kArithmeticOperator)).Get() != nullptr)
        item->GetChar(kArithmeticOperator, op, '+');
    return op == '\0' ? '+' : op;
}

// FindChild hands over a reference of its own, so it is adopted, not counted again; callers get
// null when the holder has no such child.
RefPtr<CExtendData> Child(CExtendData *holder, int id)
{
    return AdoptRef(holder->FindChild(id));
}

// A child that carries the id but is no section counts as missing.
RefPtr<CExtendData> ChildSection(CExtendData *holder, int id)
{
    RefPtr<CExtendData> found = Child(holder, id);
    if (found && !found->IsSection())
        return nullptr;
    return found;
}

// Reads what any statement needs, then goes further for type 2 alone, whose right-hand side is
// resolved here so that running it needs no search.
void ResolveStatement(Item &item)
{
    CExtendData *statement = item.section.Get();
    statement->GetChar(kAsyncFlag, item.asyncFlag, '0');
    item.progressText = statement->GetString(kComment);
    if (item.progressText.empty())
        item.progressText = statement->GetString(kCommentText);
    // The answer -1 means the type could not be read. It is kept in typed because item.type then
    // holds the default 0, which looks like a real type.
    item.typed = statement->GetInt(kStatementType, item.type, 0) != -1;
    if (!item.typed || item.type != 2)
        return;
    // A parameter section decides the form of the assignment before anything else is looked at;
    // the property and the expression stay unresolved in that case.
    if (Child(statement, callparam::kParameterSection).Get() != nullptr)
    {
        item.assignOutputForm = true;
        return;
    }
    if (const RefPtr<CExtendData> property = Child(statement, kFieldProperty))
        item.assignKindRead = property->GetChar(kFieldType, item.assignKind, 0) != -1;
    item.expression = ResolveExpression(Child(statement, kExpressionSection).Get());
}

// Types 1 and 11 get a condition and a body; any other type keeps just its number, and whoever
// runs it has to go to the section itself.
void ResolveStructure(Item &item)
{
    CExtendData *structure = item.section.Get();
    item.typed = structure->GetInt(kStructType, item.type, 0) != -1;
    if (!item.typed)
        return;
    if (item.type == 1)
    {
        item.condition = ResolveCondition(Child(structure, kConditionSection).Get());
        item.body = Child(structure, kProgramFlowSection);
    }
    else if (item.type == 11)
    {
        // Unlike type 1, this type accepts only real sections: a plain value under either id gives
        // a null condition or body.
        item.condition = ResolveCondition(ChildSection(structure, kConditionSection).Get());
        item.body = ChildSection(structure, kProgramFlowSection);
    }
}

} // namespace

// Builds the item list in child order, since the evaluator folds from left to right. Children of
// other kinds are skipped, and a section without usable children gives an expression with no
// items, which evaluates to empty text.
std::unique_ptr<Expression> ResolveExpression(CExtendData *section)
{
    if (section == nullptr)
        return nullptr;
    auto expression = std::make_unique<Expression>();
    expression->section = KeepRef(section);
    const int count = section->GetChildCount();
    for (int index = 0; index < count; ++index)
    {
        const RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        if (!child || !child->IsSection())
            continue;
        Expression::Item item;
        const int id = child->GetID();
        if (id == kControlStructSection)
        {
            // One control structure is enough to make the whole expression unfit for the item
            // list. The loop may go on, because EvaluateFresh then passes the kept section to the
            // context and ignores the items.
            expression->plain = false;
            continue;
        }
        if (id == kFieldProperty)
        {
            child->GetChar(kParameterType, item.sourceKind, '0');
        }
        else if (id == kExpressionSection)
        {
            // The parenthesised child is a wrapper: its content is a further expression section
            // inside it, and that inner one is resolved.
            item.parenthesised = true;
            if (auto nested = ResolveExpression(Child(child.Get(), kExpressionSection).Get()))
            {
                // Plainness is passed upwards, so the outermost expression alone tells whether the
                // context is needed at any depth.
                if (!nested->plain)
                    expression->plain = false;
                // The raw pointer stays good after the move below: only the unique_ptr changes its
                // place, not the Expression it points to.
                item.nested = nested.get();
                expression->owned.push_back(std::move(nested));
            }
        }
        else
        {
            continue;
        }
        // The section stays in the expression section, which the resolved form holds.
        item.data = child.Get();
        child->GetCharAsInt(kValueMode, item.declaredType, kTypeUndecided);
        item.op = ItemOperator(child.Get());
        expression->items.push_back(item);
    }
    return expression;
}

// Builds one entry per condition item or nested condition section, in child order. Each connector
// joins its entry to the following one, and a missing connector counts as And.
std::unique_ptr<Condition> ResolveCondition(CExtendData *section)
{
    if (section == nullptr)
        return nullptr;
    auto condition = std::make_unique<Condition>();
    condition->section = KeepRef(section);
    const int count = section->GetChildCount();
    for (int index = 0; index < count; ++index)
    {
        const RefPtr<CExtendData> entry = AdoptRef(section->GetChildAt(index));
        if (!entry)
            continue;
        Condition::Entry resolved;
        resolved.connector = ConnectorAnd;
        if (entry->GetID() == kConditionItemSection)
        {
            // An item without a filter type is taken as type 1, an ordinary comparison.
            int filterType = 1;
            entry->GetInt(kFilterType, filterType, 1);
            if (filterType == 2)
            {
                // One item of type 2 hands the whole condition to the context. Stopping here
                // leaves the entries incomplete, so they must not be used unless plain is set;
                // Test and TestFresh both check that first.
                condition->plain = false;
                return condition;
            }
            if (filterType == 1)
            {
                resolved.compares = true;
                resolved.left = ResolveExpression(Child(entry.Get(), kFieldProperty).Get());
                resolved.right = ResolveExpression(Child(entry.Get(), kFieldValueSection).Get());
                // An operand that needs the context makes the whole condition need it, because the
                // context is asked for complete conditions and not for single entries.
                if ((resolved.left && !resolved.left->plain) || (resolved.right && !resolved.right->plain))
                    condition->plain = false;
                resolved.relation = RelationEqual;
                entry->GetCharAsInt(condition::kRelation, resolved.relation, RelationEqual);
            }
            entry->GetCharAsInt(condition::kConnector, resolved.connector, ConnectorAnd);
        }
        else if (entry->GetID() == kConditionSection)
        {
            entry->GetCharAsInt(condition::kConnector, resolved.connector, ConnectorAnd);
        }
        else
        {
            continue;
        }
        condition->entries.push_back(std::move(resolved));
    }
    return condition;
}

// Gives the cached form as long as the section still has as many children as when it was resolved;
// the count is the only sign of change looked at. With 3 children cached and 4 present, the form
// is built anew.
std::shared_ptr<const Flow> Cache::Resolve(CExtendData *flowSection)
{
    if (flowSection == nullptr)
        return nullptr;
    const int count = flowSection->GetChildCount();
    std::shared_ptr<const Flow> &slot = m_flows[flowSection];
    if (slot && slot->childCount == count)
        return slot;
    auto flow = std::make_shared<Flow>();
    // The cache key is the bare address of the section. Holding a reference keeps that address
    // from being reused by another section while the entry exists.
    flow->section = KeepRef(flowSection);
    flow->childCount = count;
    flow->hasResults = Child(flowSection, kResultSection).Get() != nullptr;
    // One item per child, so an item's index equals its child's index. Null children and other
    // kinds keep their place as items without a resolved kind.
    flow->items.resize(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
    {
        Item &item = flow->items[static_cast<std::size_t>(index)];
        item.section = AdoptRef(flowSection->GetChildAt(index));
        if (!item.section)
            continue;
        if (item.section->IsSection())
            item.hasResults = Child(item.section.Get(), kResultSection).Get() != nullptr;
        if (item.section->GetID() == kStatementSection)
        {
            item.kind = Item::Statement;
            ResolveStatement(item);
        }
        else if (item.section->GetID() == kControlStructSection)
        {
            item.kind = Item::Structure;
            ResolveStructure(item);
        }
    }
    // Replacing the slot does not destroy a form that is still running: whoever received the
    // earlier shared_ptr keeps it alive.
    slot = std::move(flow);
    return slot;
}

namespace
{

// The item read the way the context described it, or null when the context's calculator has to answer.
const Value *ReadPlainItem(CBase *context, const Expression::Item &item, std::int32_t &type,
                           CExtendData *localVariables, VariableCells &cells, std::string &scratch)
{
    // The description depends on the context, so it is asked for once and renewed when another
    // context evaluates the same item. A context that is no CPlainDataItems gets an empty
    // description, and its items go the way of the calculator.
    if (item.describedFor != context)
    {
        auto *plain = dynamic_cast<CPlainDataItems *>(context);
        item.plain =
            plain != nullptr ? plain->DescribeDataItem(item.sourceKind, item.data) : CPlainDataItems::Description{};
        item.constant.SetText(item.plain.text);
        // The slot was found for the name in the former description; the new description may name
        // another variable.
        item.slot = LocalVariableSlot{};
        item.describedFor = context;
    }
    switch (item.plain.kind)
    {
    case CPlainDataItems::Description::Constant:
        // A constant without a type of its own leaves type untouched, so the caller's undecided
        // mark survives and SettleTypes fills it in.
        if (item.plain.setsType)
            type = item.plain.type;
        return &item.constant;
    case CPlainDataItems::Description::LocalVariable: {
        CExtendData *variable = CurrentVariable(localVariables, item.plain.text, item.slot);
        if (variable == nullptr)
            return nullptr;
        // A variable read or assigned since the last write-back holds its value in its cell.
        if (const Value *kept = cells.Find(variable, item.cellHint, item.cellGeneration))
            return kept;
        // This comes after the look into the cells on purpose: a kept value may be newer than the
        // one stored in the variable, so the stored one is read only when no cell exists.
        if (item.slot.value == nullptr)
            return nullptr;
        if (item.slot.valueMode != nullptr)
        {
            // Variables in mode 'Q' or 'R' are not read as plain text; null sends them to the
            // context's calculator.
            char mode = 'C';
            item.slot.valueMode->GetCharValue(mode, 'C');
            if (mode == 'Q' || mode == 'R')
                return nullptr;
        }
        if (item.slot.value->GetText(scratch) == -1)
            return nullptr;
        // Taking a cell can move the others, so pointers to cells obtained earlier must not be
        // used after this without checking the generation.
        Value &cell = cells.Take(variable, false, item.cellHint, item.cellGeneration);
        cell.SetText(scratch);
        return &cell;
    }
    default:
        return nullptr;
    }
}

// Folds the right operand into the running value by the text rules.
void CombineTexts(char op, Value &left, int &type, const Value &right, int rightType)
{
    // The left text is copied out because the combination writes its result into the same string
    // it reads the left operand from.
    std::string text;
    std::string scratch;
    left.CopyTextTo(text);
    CombineExpressionValues(op, text, type, right.Text(scratch), rightType);
    left.SetText(text);
}

// Folds the right operand into the running value by the expression's rules.
inline void Combine(char op, Value &left, int &type, const Value &right, int rightType)
{
    // Integers are tried first. When the integer rules decline, the text rules start from left and
    // type as they stand, so a declined attempt has to leave both unchanged.
    if (left.isInteger && right.isInteger &&
        CombineExpressionIntegers(op, left.integer, type, right.integer, rightType))
        return;
    CombineTexts(op, left, type, right, rightType);
}

// The types of an item as the evaluator settles them: the item's own, else the running one; the declared
// one, else the item's; the running type becomes the declared one.
inline void SettleTypes(std::int32_t &itemType, int &declaredType, std::int32_t &resultType)
{
    // Example with running type 7: item 99 and declared 99 both become 7. Item 3 with declared 99
    // makes the declared and running types 3. Item 3 with declared 5 makes the running type 5.
    // Afterwards the declared and the running type are equal in every case.
    if (itemType == kTypeUndecided)
        itemType = resultType;
    else
        resultType = itemType;
    if (declaredType == kTypeUndecided)
        declaredType = itemType;
    else
        resultType = declaredType;
}

// CompareExpressionOperands on the values' texts.
int CompareTexts(const Value &left, int leftType, const Value &right, int rightType, int &comparison)
{
    std::string leftScratch;
    std::string rightScratch;
    return CompareExpressionOperands(left.Text(leftScratch), leftType, right.Text(rightScratch), rightType, comparison);
}

// EvaluateItems over the places the last evaluation found its items at.
void FoldRemembered(const Expression &expression, Value &value, std::int32_t &valueType)
{
    // The caller must have matched the readings against the present key, since item.read is
    // followed without a check. Parenthesised items cannot occur here: they clear allPlain, and
    // then no readings are stored.
    std::int32_t resultType = kTypeString;
    char pending = '+';
    bool first = true;
    for (const Expression::Item &item : expression.items)
    {
        std::int32_t itemType = item.readType;
        int declaredType = item.declaredType;
        SettleTypes(itemType, declaredType, resultType);
        if (first)
            value.CopyFrom(*item.read);
        else
            Combine(pending, value, resultType, *item.read, declaredType);
        first = false;
        // The operator takes effect one round later. For items a with '-' and b with '+', the
        // value becomes a, then a - b; the last '+' is not used.
        pending = item.op;
    }
    if (first)
        value.SetText(std::string());
    valueType = resultType;
}

// The items' values fold into the value as they are read; allPlain tells whether every item read plainly.
std::int32_t EvaluateItems(CBase *context, const Expression &expression, CBase *runningFlow, Value &value,
                           std::int32_t &valueType, CExtendData *flowParameters, CExtendData *localVariables,
                           VariableCells &cells, bool *needsContext, bool &allPlain)
{
    // With needsContext given, the first item that needs the calculator sets the flag and ends in
    // Failure, so the caller can tell this from a real failure. With null, the calculator is
    // called. On Failure valueType is not written, and value may hold a partial result.
    std::int32_t resultType = kTypeString;
    char pending = '+';
    bool first = true;
    std::string scratch;
    Value computed;
    allPlain = true;
    for (const Expression::Item &item : expression.items)
    {
        std::int32_t itemType = kTypeUndecided;
        int declaredType = item.declaredType;
        const Value *itemValue = nullptr;
        if (item.parenthesised)
        {
            allPlain = false;
            if (Evaluate(context, item.nested, runningFlow, computed, itemType, flowParameters, localVariables, cells,
                         needsContext) == CBase::Failure ||
                (needsContext != nullptr && *needsContext))
                return CBase::Failure;
            itemValue = &computed;
        }
        else if ((itemValue = ReadPlainItem(context, item, itemType, localVariables, cells, scratch)) != nullptr)
        {
            // The place is noted, not the value. It may point into a cell that a later item moves,
            // which is why EvaluateFresh compares the generation before it trusts these places.
            item.read = itemValue;
            item.readType = itemType;
        }
        else
        {
            allPlain = false;
            if (needsContext != nullptr)
            {
                *needsContext = true;
                return CBase::Failure;
            }
            scratch.clear();
            {
                // The block ends the guard as soon as the calculator returns or throws, before the
                // cells are used again.
                const VariableCells::OutsideCall outside(cells);
                context->CalcExpressionItem(item.sourceKind, runningFlow, item.data, scratch, itemType, flowParameters,
                                            localVariables);
            }
            computed.SetText(scratch);
            itemValue = &computed;
        }
        // The value is folded in before the next item is read, because that item may overwrite
        // computed or move the cell itemValue points to.
        SettleTypes(itemType, declaredType, resultType);
        if (first)
            value.CopyFrom(*itemValue);
        else
            Combine(pending, value, resultType, *itemValue, declaredType);
        first = false;
        pending = item.op;
    }
    if (first)
        value.SetText(std::string());
    valueType = resultType;
    return CBase::Success;
}

} // namespace

// Evaluates without using earlier readings and stores new ones when they can be reused. A null
// expression gives empty text and Failure. Callers that pass needsContext must look at the flag
// when they get Failure.
std::int32_t EvaluateFresh(CBase *context, const Expression *expression, CBase *runningFlow, Value &value,
                           std::int32_t &valueType, CExtendData *flowParameters, CExtendData *localVariables,
                           VariableCells &cells, bool *needsContext)
{
    if (expression == nullptr)
    {
        value.SetText(std::string());
        return CBase::Failure;
    }
    std::int32_t answer = CBase::Failure;
    if (!expression->plain && needsContext != nullptr)
    {
        *needsContext = true;
        return CBase::Failure;
    }
    if (!expression->plain)
    {
        std::string text;
        {
            const VariableCells::OutsideCall outside(cells);
            answer = context->EvaluateExpression(expression->section.Get(), runningFlow, text, valueType,
                                                 flowParameters, localVariables);
        }
        value.SetText(text);
        return answer;
    }
    try
    {
        // The key is taken before the items are read. If reading a variable for the first time
        // changes the generation, this round stores nothing; a later round that finds the cell in
        // place can store its readings.
        const ReadingKey key{cells.Generation(), ExtendDataShapeStamp(), localVariables, context};
        bool allPlain = false;
        answer = EvaluateItems(context, *expression, runningFlow, value, valueType, flowParameters, localVariables,
                               cells, needsContext, allPlain);
        // Reading items may have made cells and moved the others; the places hold only when nothing moved.
        if (allPlain && answer == CBase::Success && cells.Generation() == key.generation &&
            ExtendDataShapeStamp() == key.stamp)
            expression->readings = key;
    }
    catch (const CThrow &error)
    {
        context->SetErrorMessage(error.GetErrorText());
        answer = CBase::Failure;
    }
    catch (std::int32_t raised)
    {
        // A thrown number becomes the answer itself, so callers may see codes other than Success
        // and Failure.
        answer = raised;
    }
    // Clears what was folded before the failure, so no partial result is taken for a value.
    if (answer != CBase::Success)
        value.SetText(std::string());
    return answer;
}

namespace
{

// An operand of one item where the last evaluation read it, with its type as the evaluator settles it; null
// when the expression has more items or its readings do not hold under the key.
inline const Value *RememberedOperand(const Expression *expression, const ReadingKey &key, std::int32_t &type)
{
    // Comparing the whole key also rejects readings made with other local variables or for another
    // context.
    if (expression == nullptr || expression->items.size() != 1 || !(expression->readings == key))
        return nullptr;
    const Expression::Item &item = expression->items.front();
    std::int32_t resultType = kTypeString;
    type = item.readType;
    int declaredType = item.declaredType;
    SettleTypes(type, declaredType, resultType);
    type = resultType;
    return item.read;
}

// The condition decided on remembered integer operands alone, as Test decides it; false, with nothing read
// or changed, when an operand has to be evaluated or compared as text.
bool TestRememberedIntegers(const Condition &condition, const ReadingKey &key, std::int32_t &result)
{
    // 0 means the condition holds and -1 that it does not. The local variable reaches result only
    // when every entry needed was decided, so a false answer leaves the caller's result alone.
    std::int32_t truth = 0;
    for (const Condition::Entry &entry : condition.entries)
    {
        if (entry.compares)
        {
            std::int32_t leftType = kTypeString;
            std::int32_t rightType = kTypeString;
            const Value *left = RememberedOperand(entry.left.get(), key, leftType);
            const Value *right = left != nullptr ? RememberedOperand(entry.right.get(), key, rightType) : nullptr;
            int comparison = 0;
            if (right == nullptr || !left->isInteger || !right->isInteger ||
                !CompareExpressionIntegers(left->integer, leftType, right->integer, rightType, comparison))
                return false;
            // An unknown relation keeps the truth of the entry before it.
            bool known = false;
            const bool holds = ExpressionRelationHolds(entry.relation, comparison, known);
            if (known)
                truth = holds ? 0 : -1;
        }
        // There is no precedence, just left to right with an early stop. If A holds and is
        // followed by Or, B is not tested. If A fails and is followed by And, the test ends at -1
        // even when an Or comes later.
        if (truth == 0 && entry.connector == ConnectorOr)
            break;
        if (truth != 0 && entry.connector != ConnectorOr)
            break;
    }
    result = truth;
    return true;
}

} // namespace

// Folds without reading any variable or asking the context, so the caller must first have found
// the expression's readings equal to the present key. If combining throws, the context gets the
// message and the value is emptied.
std::int32_t EvaluateRemembered(CBase *context, const Expression &expression, Value &value, std::int32_t &valueType)
{
    try
    {
        FoldRemembered(expression, value, valueType);
        return CBase::Success;
    }
    catch (const CThrow &error)
    {
        context->SetErrorMessage(error.GetErrorText());
        value.SetText(std::string());
        return CBase::Failure;
    }
}

namespace
{

// Decides the entries one after another and evaluates operands where needed. A null condition
// holds. On Failure result may still carry the outcome of an earlier entry, so the return value
// has to be checked first.
[[gnu::noinline]] std::int32_t TestFresh(CBase *context, const Condition *condition, std::int32_t &result,
                                         CExtendData *flowParameters, CExtendData *localVariables, CBase *runningFlow,
                                         VariableCells &cells)
{
    result = 0;
    if (condition == nullptr)
        return CBase::Success;
    // Without a parser the context decides post tests and more; it is asked for the whole condition.
    if (!condition->plain || context->GetParser() == nullptr)
    {
        const VariableCells::OutsideCall outside(cells);
        return context->EvaluateCondition(condition->section.Get(), result, flowParameters, localVariables,
                                          runningFlow);
    }
    bool failed = false;
    // Made only for operands that have to be evaluated.
    std::optional<Value> leftValue;
    // Once made, both values are reused by the later entries.
    std::optional<Value> rightValue;
    // An operand of one item read where it was read last is used where it stands.
    const auto operand = [&](const Expression *expression, std::optional<Value> &storage,
                             std::int32_t &type) -> const Value * {
        // The key is built anew for each operand, because evaluating the one before may have
        // changed the generation.
        if (const Value *remembered = RememberedOperand(
                expression, ReadingKey{cells.Generation(), ExtendDataShapeStamp(), localVariables, context}, type))
            return remembered;
        Value &value = storage.has_value() ? *storage : storage.emplace();
        if (Evaluate(context, expression, runningFlow, value, type, flowParameters, localVariables, cells) ==
            CBase::Failure)
            return nullptr;
        return &value;
    };
    for (const Condition::Entry &entry : condition->entries)
    {
        if (entry.compares)
        {
            std::int32_t leftType = kTypeString;
            std::int32_t rightType = kTypeString;
            // Example: left stands in a cell at generation 4, and reading right raises it to 5.
            // The left pointer may be stale and is fetched again. A left value in leftValue is not
            // affected, as that storage is not part of the cells.
            const std::uint64_t generation = cells.Generation();
            const Value *left = operand(entry.left.get(), leftValue, leftType);
            const Value *right = left != nullptr ? operand(entry.right.get(), rightValue, rightType) : nullptr;
            // Reading the right operand may have moved the cell the left one stands in.
            if (right != nullptr && !(leftValue.has_value() && left == &*leftValue) && cells.Generation() != generation)
                left = operand(entry.left.get(), leftValue, leftType);
            failed = left == nullptr || right == nullptr;
            int comparison = 0;
            // Text comparison is used when an operand is no integer or the integer rules decline.
            // If neither comparison succeeds, result keeps its earlier value and the connector
            // below still applies.
            if (!failed &&
                ((left->isInteger && right->isInteger &&
                  CompareExpressionIntegers(left->integer, leftType, right->integer, rightType, comparison)) ||
                 CompareTexts(*left, leftType, *right, rightType, comparison) == 0))
            {
                bool known = false;
                const bool holds = ExpressionRelationHolds(entry.relation, comparison, known);
                if (known)
                    result = holds ? 0 : -1;
            }
        }
        if (failed)
            break;
        if (result == 0 && entry.connector == ConnectorOr)
            break;
        if (result != 0 && entry.connector != ConnectorOr)
            break;
    }
    return failed ? CBase::Failure : CBase::Success;
}

} // namespace

// Tries the remembered integers first and falls back to TestFresh. When they decide but the
// context has no parser, that result is dropped: TestFresh sets it back to 0 and asks the context.
std::int32_t Test(CBase *context, const Condition *condition, std::int32_t &result, CExtendData *flowParameters,
                  CExtendData *localVariables, CBase *runningFlow, VariableCells &cells)
{
    result = 0;
    // The parser is asked last: the remembered test reads nothing that another object sees.
    if (condition != nullptr && condition->plain &&
        TestRememberedIntegers(
            *condition, ReadingKey{cells.Generation(), ExtendDataShapeStamp(), localVariables, context}, result) &&
        context->GetParser() != nullptr)
        return CBase::Success;
    return TestFresh(context, condition, result, flowParameters, localVariables, runningFlow, cells);
}

} // namespace flowform
