// Evaluation of conditions against sections, and the whole-tree searches that use them.

#include <string>

#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "Platform/AsciiCase.h"

namespace
{
// Zero means satisfied, so these results must be compared with 0 and not used as a bool.
constexpr int kSatisfied = 0;
constexpr int kNotSatisfied = -1;

bool IsMatchableType(unsigned char type)
{
    switch (type)
    {
    case BaseType::Char:
    case BaseType::Int1:
    case BaseType::Int4:
    case BaseType::Real4:
    case BaseType::Real8:
    case BaseType::String:
    case BaseType::Bool:
        return true;
    default:
        return false;
    }
}

bool HoldsNumbered(int relation, int order)
{
    switch (relation)
    {
    case RelationEqual:
        return order == CExtendData::Equal;
    case RelationGreater:
        return order == CExtendData::Greater;
    case RelationGreaterOrEqual:
        return order == CExtendData::Greater || order == CExtendData::Equal;
    case RelationLess:
        return order == CExtendData::Less;
    case RelationLessOrEqual:
        return order == CExtendData::Less || order == CExtendData::Equal;
    // MatchCondition has already turned away NotComparable and -1, so this holds only for Less and
    // Greater.
    case RelationNotEqual:
        return order != CExtendData::Equal;
    default:
        return false;
    }
}

// "Contains" and "does not contain" fold case only for the one-character kinds (Char, Int1, Bool); on
// numbers and String fields case matters. The begin and end relations always fold case.
bool ContainsFoldsCase(const CExtendData *field)
{
    const unsigned char type = field->GetBaseType();
    return type == BaseType::Char || type == BaseType::Int1 || type == BaseType::Bool;
}

int MatchTexts(CExtendData *field, CExtendData *operand, int relation)
{
    std::string value;
    std::string pattern;
    if (field->GetText(value) == -1 || operand->GetText(pattern) == -1)
        return kNotSatisfied;
    const bool containsOnly = relation == RelationContains || relation == RelationNotContains;
    if (!containsOnly || ContainsFoldsCase(field))
    {
        platform::ToLowerAscii(value);
        platform::ToLowerAscii(pattern);
    }
    // For the value "abcd" and the pattern "bc", contains is true while begins and ends are false.
    // An empty pattern makes all three true, so the positive relations hold and the negative ones
    // fail.
    const bool contains = value.find(pattern) != std::string::npos;
    const bool begins = value.starts_with(pattern);
    const bool ends = value.ends_with(pattern);
    bool holds = false;
    switch (relation)
    {
    case RelationContains:
        holds = contains;
        break;
    case RelationNotContains:
        holds = !contains;
        break;
    case RelationBeginsWith:
        holds = begins;
        break;
    case RelationNotBeginsWith:
        holds = !begins;
        break;
    case RelationEndsWith:
        holds = ends;
        break;
    case RelationNotEndsWith: // "does not occur", for all it is named after the end
        holds = !contains;
        break;
    default:
        return kNotSatisfied;
    }
    return holds ? kSatisfied : kNotSatisfied;
}

// Gives null both when the entry has no operand object and when that object is of another class;
// EvaluateCondition skips such entries.
CExtendDataRef *OperandHolderOf(CExtendData *entry)
{
    CBase *object = nullptr;
    entry->GetObject(condition::kOperand, object, nullptr);
    return dynamic_cast<CExtendDataRef *>(object);
}

// State handed through Traverse to CollectMatching. An id of -1 accepts every id. With a
// collection set, each match is added to it; without one, the first match is kept in found. The
// condition is consulted only when sectionsOnly is set.
struct SearchContext
{
    int id;
    CExtendData *condition;
    CExtendDataCollection *collection;
    RefPtr<CExtendData> found;
    bool sectionsOnly;
};

void CollectMatching(CExtendData *item, void *context, int &continueFlag)
{
    auto &search = *static_cast<SearchContext *>(context);
    if (search.id != -1 && item->GetID() != search.id)
        return;
    // The condition is evaluated against the visited section itself, so its fields are looked up
    // there and not in the item where the search began.
    if (search.sectionsOnly && (item->AsSection() == nullptr || item->EvaluateCondition(search.condition) != 0))
        return;
    if (search.collection != nullptr)
    {
        search.collection->Add(item);
        return;
    }
    search.found = KeepRef(item);
    // Tells Traverse to stop, so that a later match does not replace the first one found.
    continueFlag = 0;
}
} // namespace

int CExtendData::MatchCondition(CExtendData *operand, int relation)
{
    if (operand == nullptr)
        return kNotSatisfied;
    // Unset values are settled before any comparison: two unset sides satisfy only RelationEqual,
    // and a single unset side satisfies only RelationNotEqual.
    const bool fieldSet = GetValueData() != nullptr;
    const bool operandSet = operand->GetValueData() != nullptr;
    if (!fieldSet && !operandSet)
        return relation == RelationEqual ? kSatisfied : kNotSatisfied;
    if (!fieldSet || !operandSet)
        return relation == RelationNotEqual ? kSatisfied : kNotSatisfied;
    if (!IsMatchableType(m_baseType))
        return kNotSatisfied;
    // Compare also runs ahead of the text relations, so a pair it cannot compare fails before
    // MatchTexts is reached.
    const int order = Compare(operand);
    if (order == NotComparable || order == -1)
        return kNotSatisfied;
    // Codes 0 to 5 are decided by the order alone. The others, 6, 7 and 61 to 64, need the texts.
    if (relation >= RelationEqual && relation <= RelationNotEqual)
        return HoldsNumbered(relation, order) ? kSatisfied : kNotSatisfied;
    return MatchTexts(this, operand, relation);
}

// Entries are tested in order, with no precedence between "and" and "or". Each entry's connector
// decides whether its result ends the walk: "or" stops on success, "and" stops on failure. In "A
// and B or C", a failing A ends the walk as not satisfied and C is never tested; if A holds and B
// fails, C decides.
int CExtendData::EvaluateCondition(CExtendData *condition)
{
    if (condition == nullptr)
        return kSatisfied;
    // A condition without a usable entry is therefore not satisfied, whereas a null condition is
    // satisfied by everything.
    int result = kNotSatisfied;
    CExtendDataArray entries;
    condition->CollectAllChildren(entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        if (!entry || entry->GetID() != condition::kFilterSection)
            continue;
        CExtendDataRef *holder = OperandHolderOf(entry);
        if (holder == nullptr)
            continue;
        int connector = ConnectorAnd;
        // The third argument is the fallback: "and" for the connector here, and RelationEqual for
        // the relation below.
        entry->GetCharAsInt(condition::kConnector, connector, ConnectorAnd);
        CExtendData *operand = holder->GetItem();
        if (operand != nullptr && operand->AsSimple() != nullptr)
        {
            auto field = AdoptRef(FindChild(operand->GetID()));
            // If there is no such simple field, result keeps the value it had before this entry.
            if (field && field->AsSimple() != nullptr)
            {
                int relation = RelationEqual;
                entry->GetCharAsInt(condition::kRelation, relation, RelationEqual);
                result = field->MatchCondition(operand, relation);
            }
        }
        if (connector == ConnectorOr ? result == kSatisfied : result == kNotSatisfied)
            break;
    }
    return result;
}

// Earlier contents of the collection are discarded. Sections and simple items alike are added when
// the id matches, and an id of -1 adds every item visited.
void CExtendData::FindAll(int id, CExtendDataCollection &collection)
{
    collection.RemoveAll();
    SearchContext search{id, nullptr, &collection, nullptr, false};
    Traverse(CollectMatching, &search);
}

// Works like FindAll but takes only sections that satisfy the condition; with a null condition the
// id alone decides.
void CExtendData::FindSections(int id, CExtendData *condition, CExtendDataCollection &collection)
{
    collection.RemoveAll();
    SearchContext search{id, condition, &collection, nullptr, true};
    Traverse(CollectMatching, &search);
}

int CExtendData::FindSection(int id, CExtendData *condition, CExtendDataRef &holder)
{
    // Emptied first, so that after a result of -1 the holder does not still show the item of an
    // earlier search.
    holder.Attach(nullptr);
    // With no collection in the context, CollectMatching keeps the first match in found and ends
    // the traversal.
    SearchContext search{id, condition, nullptr, nullptr, true};
    Traverse(CollectMatching, &search);
    if (!search.found)
        return -1;
    holder.Attach(search.found);
    return 0;
}
