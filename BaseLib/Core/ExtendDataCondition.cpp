/*
 * Builds the filter section that condition evaluation reads, and maps relation codes to display
 * and SQL texts and back. The three typed Add methods go through AddEntry, which creates the entry
 * and the operand holder; they then set the value and store the holder in the entry. ParseText
 * cuts bracketed text into item, operator and value and passes them to AddTextCondition, so parsed
 * values are converted the same way as direct ones.
 */
#include "BaseLib/Core/ExtendDataCondition.h"

#include <cstdlib>
#include <string_view>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/NoCaseCompare.h"

namespace
{
struct RelationText
{
    int code;
    const char *name;
    const char *sql;
};

// Three codes share "like" and three share "not like", so an SQL text alone does not identify a
// code. The reverse lookup therefore has its own table.
constexpr RelationText kRelations[] = {
    {RelationEqual, "等于", "="},
    {RelationGreater, "大于", ">"},
    {RelationGreaterOrEqual, "大于等于", ">="},
    {RelationLess, "小于", "<"},
    {RelationLessOrEqual, "小于等于", "<="},
    {RelationNotEqual, "不等于", "<>"},
    {RelationContains, "包含", "like"},
    {RelationNotContains, "不包含", "not like"},
    {RelationBeginsWith, "左边包含", "like"},
    {RelationNotBeginsWith, "左边不包含", "not like"},
    {RelationEndsWith, "右边包含", "like"},
    {RelationNotEndsWith, "右边不包含", "not like"},
    {ConnectorAnd, "并且", "AND"},
    {ConnectorOr, "或者", "OR"},
};

const RelationText *FindRelation(int code)
{
    for (const RelationText &entry : kRelations)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

bool IsDecimal(std::string_view text)
{
    // Nine digits at most keep the number within an int (999999999), so the atoi in
    // ResolveItemText cannot overflow. A longer run of digits is looked up as a name.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
} // namespace

void GetRelationName(int code, std::string &text)
{
    const RelationText *entry = FindRelation(code);
    text = entry ? entry->name : "";
}

void RelationToSqlText(int code, std::string &text)
{
    const RelationText *entry = FindRelation(code);
    text = entry ? entry->sql : "";
}

void SqlTextToRelation(const char *text, int &code)
{
    if (text == nullptr || *text == '\0')
        return;
    // Both spellings of "not equal" give 5. Connectors are recognised too, so a caller that wants
    // a relation has to check the range of the code.
    static constexpr std::pair<const char *, int> kTexts[] = {
        {"=", 0},  {">", 1},    {">=", 2},       {"<", 3},    {"<=", 4},  {"!=", 5},
        {"<>", 5}, {"like", 6}, {"not like", 7}, {"and", 10}, {"or", 11},
    };
    for (const auto &[sql, value] : kTexts)
    {
        if (EqualsNoCase(text, sql))
        {
            code = value;
            return;
        }
    }
    code = -1;
}

// Resolves an item written as a decimal id or as "DataType.itemName"; -1 when it names nothing.
int ResolveItemText(const std::string &text)
{
    // A decimal id is returned as it is, without asking the dictionary whether it exists.
    if (IsDecimal(text))
        return std::atoi(text.c_str());
    DataItemInfo info;
    return FindItemByName(text, info) == 0 ? info.m_id : -1;
}

CExtendDataCondition::CExtendDataCondition() : m_section(MakeRef<CExtendDataSection>())
{
    // The outer section and its entries carry the same id, 23014.
    m_section->SetID(condition::kFilterSection);
}

CExtendDataCondition::~CExtendDataCondition() = default;

CExtendData *CExtendDataCondition::AddEntry(int id, int relation, int connector, RefPtr<CExtendDataRef> &holder)
{
    CExtendData *entry = m_section->AddSection(condition::kFilterSection);
    // Both codes are stored as a single char; the largest one defined, 64, fits.
    entry->SetChar(condition::kRelation, static_cast<char>(relation));
    entry->SetChar(condition::kConnector, static_cast<char>(connector));
    holder = MakeRef<CExtendDataRef>(id);
    return entry;
}

void CExtendDataCondition::AddTextCondition(int id, const std::string &value, int relation, int connector)
{
    RefPtr<CExtendDataRef> holder;
    CExtendData *entry = AddEntry(id, relation, connector, holder);
    if (CExtendData *operand = holder->GetSimpleItem())
        operand->SetTextValue(value);
    entry->SetObject(condition::kOperand, holder);
}

void CExtendDataCondition::AddCharCondition(int id, char value, int relation, int connector)
{
    RefPtr<CExtendDataRef> holder;
    CExtendData *entry = AddEntry(id, relation, connector, holder);
    if (CExtendData *operand = holder->GetSimpleItem())
    {
        // The dictionary type of the id picks the setter. For a type not listed, such as Int4, no
        // value is set, yet the entry is still added with its holder.
        switch (GetBaseTypeOfID(id))
        {
        case BaseType::Char:
        case BaseType::Runtime:
            operand->SetCharValue(value);
            break;
        case BaseType::Int1:
            operand->SetInt1Value(static_cast<signed char>(value));
            break;
        case BaseType::Bool:
            operand->SetBoolValue(static_cast<unsigned char>(value));
            break;
        default:
            break;
        }
    }
    entry->SetObject(condition::kOperand, holder);
}

void CExtendDataCondition::AddIntCondition(int id, int value, int relation, int connector)
{
    RefPtr<CExtendDataRef> holder;
    CExtendData *entry = AddEntry(id, relation, connector, holder);
    if (CExtendData *operand = holder->GetSimpleItem())
        operand->SetIntValue(value);
    entry->SetObject(condition::kOperand, holder);
}

void CExtendDataCondition::ParseText(const std::string &text)
{
    std::size_t position = 0;
    while (position < text.size())
    {
        // For "[@3010 = 'abc']" the positions are open 0, at 1, itemEnd 6, operatorEnd 8 and close
        // 14. A search that fails passes npos on to the later ones, so testing close alone covers
        // them. The first ']' after the operator ends the bracket, so a value cannot contain one.
        const std::size_t open = text.find('[', position);
        if (open == std::string::npos)
            return;
        const std::size_t at = text.find('@', open);
        const std::size_t itemEnd = at == std::string::npos ? at : text.find(' ', at + 1);
        const std::size_t operatorEnd = itemEnd == std::string::npos ? itemEnd : text.find(' ', itemEnd + 1);
        const std::size_t close = operatorEnd == std::string::npos ? operatorEnd : text.find(']', operatorEnd + 1);
        if (close == std::string::npos)
            return;
        // Moved on before the checks below, so a skipped bracket is not scanned again and the loop
        // always advances.
        position = close + 1;

        const int id = ResolveItemText(text.substr(at + 1, itemEnd - at - 1));
        int relation = -1;
        const std::string operatorText = text.substr(itemEnd + 1, operatorEnd - itemEnd - 1);
        SqlTextToRelation(operatorText.c_str(), relation);
        // The range 0 to 7 shuts out the connector codes 10 and 11 as well as -1 for an unknown
        // operator.
        if (id == -1 || relation < RelationEqual || relation > RelationNotContains)
            continue;
        // The value sits between two delimiters, which are dropped.
        std::string value = text.substr(operatorEnd + 1, close - operatorEnd - 1);
        // The five characters of 'abc' with its quotes become the middle three. Fewer than two
        // characters give an empty value.
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
        AddTextCondition(id, value, relation, ConnectorAnd);
    }
}

void CExtendDataCondition::RemoveAll()
{
    // Only the children go; the section object stays, so a pointer obtained from GetSection
    // remains valid.
    while (m_section->GetChildCount() > 0)
        m_section->RemoveChildAt(0);
}
