// Condition chains over records: FilterSection entries joined by AND / OR, evaluated left to right and
// stopped as soon as the outcome cannot change.
#include <cstdlib>
#include <functional>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/Record3.h"
#include "Platform/AsciiCase.h"

namespace
{
const char kNoField[] = "记录中不存在字段 %s";
const char kNoValue[] = "获取记录中字段 %s 的值错误";

// An empty operand is found in every value, because find returns 0 for it.
bool Contains(const std::string &value, const std::string &operand)
{
    return platform::UpperAscii(value).find(platform::UpperAscii(operand)) != std::string::npos;
}

bool CompareTexts(const std::string &value, const std::string &operand, int relation)
{
    const int order = CompareNoCase(value, operand);
    switch (relation)
    {
    case RelationEqual:
        return order == 0;
    case RelationGreater:
        return order > 0;
    case RelationGreaterOrEqual:
        return order >= 0;
    case RelationLess:
        return order < 0;
    case RelationLessOrEqual:
        return order <= 0;
    case RelationNotEqual:
        return order != 0;
    case RelationContains:
        return Contains(value, operand);
    case RelationNotContains:
        return !Contains(value, operand);
    // An unlisted relation lets the entry pass instead of ending the chain with a failure;
    // CompareNumbers does the same.
    default:
        return true;
    }
}

// Numbers compare by value; containment stays a question about the texts, whatever the field's type.
bool CompareNumbers(const std::string &value, const std::string &operand, int relation)
{
    // strtod takes the leading number and gives 0 when there is none, so an empty value equals the
    // operand "0", and "2.50" equals "2.5".
    const double left = std::strtod(value.c_str(), nullptr);
    const double right = std::strtod(operand.c_str(), nullptr);
    switch (relation)
    {
    case RelationEqual:
        return left == right;
    case RelationGreater:
        return left > right;
    case RelationGreaterOrEqual:
        return left >= right;
    case RelationLess:
        return left < right;
    case RelationLessOrEqual:
        return left <= right;
    case RelationNotEqual:
        return left != right;
    case RelationContains:
    case RelationNotContains:
        return CompareTexts(value, operand, relation);
    default:
        return true;
    }
}

// One entry's outcome: 1 or 0, or -1 to end the whole evaluation with a failure.
using EntryTest = std::function<int(CExtendData *entry)>;

// Folds the children into result from left to right, each joined by the connector that the child
// before it carried. A null or empty condition leaves 1, a match. On -1 result still holds the
// outcome of the entries before the failing one, so callers must check the return value first.
int RunChain(CExtendData *condition, int &result, bool connectorOnEveryChild, const EntryTest &test)
{
    result = 1;
    int connector = ConnectorAnd;
    const int count = condition != nullptr ? condition->GetChildCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        const RefPtr<CExtendData> child = AdoptRef(condition->GetChildAt(i));
        // A child that is no filter section counts as 1: neutral behind AND, but behind OR it
        // makes the result 1.
        int outcome = 1;
        if (child->GetID() == condition::kFilterSection)
        {
            outcome = test(child.Get());
            if (outcome < 0)
                return -1;
        }
        result = connector == ConnectorOr ? (result || outcome) : (result && outcome);
        // Back to AND before each read, so that an OR joins only the next child and does not carry
        // over to later ones.
        connector = ConnectorAnd;
        if (connectorOnEveryChild || child->IsSection())
            child->GetCharAsInt(condition::kConnector, connector, ConnectorAnd);
        // A connector decides over everything to its right: 1 followed by OR ends with 1, 0
        // followed by AND ends with 0. Skipped entries are not tested, so an unknown field in one
        // of them raises no error. The outcomes 0 OR 1 AND 1 run through all three entries, with
        // result going 0, 1, 1.
        if ((result == 1 && connector == ConnectorOr) || (result == 0 && connector == ConnectorAnd))
            break;
    }
    return 0;
}
} // namespace

int CRecord3::MatchCondition(CExtendData *condition, int &result)
{
    // The field list supplies the type that picks the comparison, so without a list every named
    // field counts as missing. Only child sections are asked for a connector.
    return RunChain(condition, result, false, [this](CExtendData *entry) {
        const std::string name = entry->GetString(DataItem::fieldName);
        const CFieldInfo *field = m_fields ? m_fields->FindField(name) : nullptr;
        if (field == nullptr)
        {
            SetErrorMessage(FormatText(kNoField, name.c_str()));
            return -1;
        }
        std::string value;
        if (GetFieldValueByName(name, value) != 0)
        {
            SetErrorMessage(FormatText(kNoValue, name.c_str()));
            return -1;
        }
        const std::string operand = entry->GetString(condition::kOperand);
        int relation = 0;
        entry->GetCharAsInt(condition::kRelation, relation, 0);
        if (field->GetType() == 'C')
            return CompareTexts(value, operand, relation) ? 1 : 0;
        if (field->IsNumeric())
            return CompareNumbers(value, operand, relation) ? 1 : 0;
        // A field that is neither 'C' nor numeric is not compared at all; its entry passes.
        return 1;
    });
}

int CRecord3::MatchFieldValueSections(CExtendData *values, CExtendData *condition, int &result)
{
    // The values come from FieldValueSection children, which give no field type here, so numbers
    // are compared as text too.
    return RunChain(condition, result, true, [values](CExtendData *entry) {
        const std::string name = entry->GetString(DataItem::fieldName);
        CExtendDataArray candidates;
        if (values != nullptr)
            values->CollectChildren(DataItem::FieldValueSection, candidates);
        for (const auto &candidate : candidates)
        {
            if (!EqualsNoCase(candidate->GetString(DataItem::fieldName), name))
                continue;
            std::string value;
            if (candidate->GetString(DataItem::oldValue, value) != 0)
                candidate->GetString(DataItem::fieldValue, value);
            int relation = 0;
            entry->GetCharAsInt(condition::kRelation, relation, 0);
            // The first section with a matching name decides; later ones of the same name are not
            // looked at.
            return CompareTexts(value, entry->GetString(condition::kOperand), relation) ? 1 : 0;
        }
        return -1;
    });
}
