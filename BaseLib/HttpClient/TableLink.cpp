/*
 * Turns related-table definitions from control formats into links, then matches records and filter
 * conditions against them. LoadFromFormat files a link in m_links under its key, taking the key
 * fields of the format's record as join fields and the record's own field values as further
 * fields. MatchRecord looks up the array of links by a record's dictionary id and compares pair by
 * pair, so it can succeed only once a link is listed there. EvaluateCondition works on a single
 * link. Values are compared without case.
 */
#include "BaseLib/HttpClient/TableLink.h"

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"

#include <algorithm>

namespace
{

// 23007 and then 23010 lead from a format to its table definition. The record is the 23008 child
// of that table: the 23002 sections under its 23003 section give the join fields, the 23002
// sections directly below it the further fields.
constexpr int kDataSourceProperty = 23007;
constexpr int kTablePropertySection = 23010;
constexpr int kTableName = 3025;
constexpr int kDataDictionaryID = 3019;
constexpr int kRecordValue = 23008;
constexpr int kPrimaryKey = 23003;
constexpr int kFieldValueSection = 23002;
constexpr int kFieldName = 3010;
constexpr int kFieldValue = 3015;
constexpr int kFilterSection = 23014;
constexpr int kRelativeOperator = 3031;
constexpr int kLogicalOperator = 3032;
constexpr int kConnectorAnd = 10;
constexpr int kConnectorOr = 11;

std::string ValueText(CExtendData *item, int id)
{
    // A missing child and an empty one both come back as an empty text.
    std::string text;
    if (const RefPtr<CExtendData> child = AdoptRef(item->FindChild(id)))
        child->GetText(text);
    return text;
}

using FieldList = std::vector<std::pair<std::string, std::string>>;

// The result points into the list itself, so it is valid only until the list changes.
const std::pair<std::string, std::string> *FindPair(const FieldList &list, const std::string &name)
{
    for (const auto &pair : list)
        if (EqualsNoCase(pair.first, name))
            return &pair;
    return nullptr;
}

// The first spelling of a name is kept: setting "id" to 2 in a list that holds "ID" = 1 leaves the
// single pair "ID" = 2.
void SetPair(FieldList &list, const std::string &name, const std::string &value)
{
    for (auto &pair : list)
    {
        if (EqualsNoCase(pair.first, name))
        {
            pair.second = value;
            return;
        }
    }
    list.emplace_back(name, value);
}

int PairAt(const FieldList &list, int index, std::string &name, std::string &value)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return -1;
    name = list[static_cast<std::size_t>(index)].first;
    value = list[static_cast<std::size_t>(index)].second;
    return 0;
}

std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Field values are compared as texts without case, numbers too ("10" before "9").
int Order(const std::string &field, const std::string &value)
{
    return CompareNoCase(field, value);
}

// The relation is the number stored in the filter. Orders follow the text comparison, so relation
// 3 (less than) holds for field "10" and value "9".
bool Holds(int relation, const std::string &field, const std::string &value)
{
    switch (relation)
    {
    case 0:
        return Order(field, value) == 0;
    case 1:
        return Order(field, value) > 0;
    case 2:
        return Order(field, value) >= 0;
    case 3:
        return Order(field, value) < 0;
    case 4:
        return Order(field, value) <= 0;
    case 5:
        return Order(field, value) != 0;
    case 6:
        // An empty value is found at position 0 of every text, so relation 6 then holds for any
        // field and relation 7 for none.
        return Upper(field).find(Upper(value)) != std::string::npos;
    case 7:
        return Upper(field).find(Upper(value)) == std::string::npos;
    // An unknown relation lets the entry pass instead of failing the condition.
    default:
        return true;
    }
}

} // namespace

void CTableLink::SetJoinField(const std::string &name, const std::string &value)
{
    SetPair(m_joinFields, name, value);
}

void CTableLink::SetField(const std::string &name, const std::string &value)
{
    SetPair(m_fields, name, value);
}

int CTableLink::GetJoinFieldValue(const std::string &name, std::string &value) const
{
    const auto *pair = FindPair(m_joinFields, name);
    if (pair == nullptr)
        return -1;
    value = pair->second;
    return 0;
}

int CTableLink::GetFieldValue(const std::string &name, std::string &value) const
{
    const auto *pair = FindPair(m_fields, name);
    if (pair == nullptr)
        return -1;
    value = pair->second;
    return 0;
}

int CTableLink::GetJoinField(int index, std::string &name, std::string &value) const
{
    return PairAt(m_joinFields, index, name, value);
}

int CTableLink::GetFieldAt(int index, std::string &name, std::string &value) const
{
    return PairAt(m_fields, index, name, value);
}

void CTableLink::GetFieldNames(std::vector<std::string> &names) const
{
    names.clear();
    for (const auto &field : m_joinFields)
        names.push_back(field.first);
    // AddField can append the same name twice, so the names gathered so far are searched as well.
    // Repeated names among the join fields are kept.
    for (const auto &field : m_fields)
        if (FindPair(m_joinFields, field.first) == nullptr &&
            std::none_of(names.begin(), names.end(),
                         [&field](const std::string &held) { return EqualsNoCase(held, field.first); }))
            names.push_back(field.first);
}

// Folds the entries from left to right without precedence. Each entry carries the connector to the
// one after it, so the first is joined by "and" to the initial 1 and simply sets the truth. A null
// or empty condition is true.
std::int32_t CTableLink::EvaluateCondition(CExtendData *condition, std::int32_t &truth)
{
    truth = 1;
    if (condition == nullptr)
        return 0;
    int connector = kConnectorAnd;
    for (int index = 0; index < condition->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> child = AdoptRef(condition->GetChildAt(index));
        if (!child)
            continue;
        // A child that is not a filter section counts as true, but its connector is still read
        // below.
        bool test = true;
        if (child->GetID() == kFilterSection)
        {
            const std::string name = ValueText(child.Get(), kFieldName);
            std::string field;
            if (GetFieldValue(name, field) == -1)
            {
                SetErrorMessage("获取记录中字段 " + name + " 的值错误");
                return -1;
            }
            // A filter without an operator is tested for equality, relation 0.
            int relation = 0;
            child->GetCharAsInt(kRelativeOperator, relation, 0);
            test = Holds(relation, field, ValueText(child.Get(), kFieldValue));
        }
        const bool current = truth != 0;
        truth = (connector == kConnectorAnd ? (current && test) : (current || test)) ? 1 : 0;
        connector = kConnectorAnd;
        child->GetCharAsInt(kLogicalOperator, connector, kConnectorAnd);
        // True before "or" and false before "and" end the evaluation. With a first entry that is
        // true and followed by 11, the result is 1 and no later entry is read, so an unknown field
        // named there raises no error.
        if ((truth != 0 && connector == kConnectorOr) || (truth == 0 && connector == kConnectorAnd))
            break;
    }
    return 0;
}

void CTableLinkList::LoadFromFormat(CExtendData *format)
{
    if (format == nullptr)
        return;
    const RefPtr<CExtendData> table = AdoptRef(format->FindItemByPath(kDataSourceProperty, kTablePropertySection));
    if (!table)
        return;
    const std::string tableName = ValueText(table.Get(), kTableName);
    std::string key = ValueText(table.Get(), kDataDictionaryID);
    // Tables without a dictionary id are listed under their name; with neither there is nothing to
    // list them by.
    if (key.empty())
        key = tableName;
    if (key.empty())
        return;
    auto *links = dynamic_cast<CBaseArray *>(m_links.FindByName(key));
    if (links == nullptr)
    {
        // The array is listed before the record is looked for, so a table without a record can
        // leave an empty array under its key. The list has to keep the array alive, since links is
        // used after created has gone out of scope.
        const RefPtr<CBaseArray> created = MakeRef<CBaseArray>();
        m_links.Add(key, created.Get());
        links = created.Get();
    }
    const RefPtr<CExtendData> record = AdoptRef(table->FindChild(kRecordValue));
    if (!record)
        return;
    const RefPtr<CTableLink> link = MakeRef<CTableLink>(tableName, key);
    links->Add(link.Get());
    CExtendDataArray keys;
    record->CollectByPath(keys, kPrimaryKey, kFieldValueSection);
    // SetJoinField replaces by name, so of two key sections with the same field name the later
    // value counts.
    for (const RefPtr<CExtendData> &value : keys)
        link->SetJoinField(ValueText(value.Get(), kFieldName), ValueText(value.Get(), kFieldValue));
    CExtendDataArray values;
    record->CollectChildren(kFieldValueSection, values);
    for (const RefPtr<CExtendData> &value : values)
        link->SetField(ValueText(value.Get(), kFieldName), ValueText(value.Get(), kFieldValue));
}

// A flag other than 0 selects the join fields. The first link whose chosen pairs all agree decides
// the result.
std::int32_t CTableLinkList::MatchRecord(CRecord3 *record, std::int32_t flag, std::int32_t)
{
    CFieldInfoList *fields = record != nullptr ? record->GetFieldInfoList() : nullptr;
    if (fields == nullptr)
        return -1;
    const auto *links = dynamic_cast<CBaseArray *>(m_links.FindByName(fields->GetDictionaryId()));
    if (links == nullptr)
        return -1;
    for (std::int32_t index = 0; index < links->GetCount(); ++index)
    {
        // The cast is unchecked, so the arrays reachable through GetList must hold nothing but
        // CTableLink objects.
        auto *link = static_cast<CTableLink *>(links->GetAt(index));
        if (link == nullptr)
            continue;
        const int count = flag != 0 ? link->GetJoinFieldCount() : link->GetFieldCount();
        // A link with no pairs of the chosen kind keeps this true and matches any record.
        bool all = true;
        for (int at = 0; at < count && all; ++at)
        {
            std::string name;
            std::string expected;
            if (flag != 0)
                link->GetJoinField(at, name, expected);
            else
                link->GetFieldAt(at, name, expected);
            std::string value;
            // A field that the record cannot supply counts as a mismatch, even when the expected
            // value is empty.
            all = record->GetFieldValueByName(name, value) != -1 && EqualsNoCase(value, expected);
        }
        if (all)
            return 0;
    }
    return -1;
}
