/*
 * Builds control formats by hand as trees of numbered sections and checks how CTableLinkList and
 * CTableLink read them. Formats go through LoadFromFormat into arrays of links kept under a
 * dictionary ID or table name, and the tests then read the links back, evaluate filter conditions
 * on them and match records against them. The last test turns field property sections into field
 * descriptions. The fixture rebuilds the extend data dictionary before each test, because sections
 * and items are created by number.
 */
#include "BaseLib/HttpClient/TableLink.h"
#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FieldDescription.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"

#include <gtest/gtest.h>

namespace
{

// AdoptRef takes over the reference that new created, so the returned RefPtr is the only owner. A
// caller that keeps just the raw pointer must keep this RefPtr alive as well.
RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

// Each pair becomes a section 23002 of its own with the name in item 3010 and the value in 3015.
// The parent decides its role: under 23003 it is a join field, directly under the record a further
// field.
void AddFieldValue(CExtendData *parent, const char *name, const char *value)
{
    CExtendData *field = parent->AddSection(23002);
    field->AddStringItem(3010, name);
    field->AddStringItem(3015, value);
}

// A control format whose table section names the table, the key and, with keys, one link record.
RefPtr<CExtendData> Format(const char *table, const char *dictionaryID,
                           std::initializer_list<std::pair<const char *, const char *>> keys,
                           std::initializer_list<std::pair<const char *, const char *>> fields, bool withRecord = true)
{
    // The local RefPtr owns the whole tree. The raw pointers below point into it and are valid
    // only while it lives.
    RefPtr<CExtendData> format = NewSection(25024);
    CExtendData *section = format->AddSection(23007)->AddSection(23010);
    section->AddStringItem(3025, table);
    // With no dictionary ID the item is left out altogether, not stored empty. The loader then
    // files the table under its own name, as ITEMS shows in the first test.
    if (*dictionaryID != '\0')
        section->AddStringItem(3019, dictionaryID);
    if (!withRecord)
        return format;
    CExtendData *record = section->AddSection(23008);
    // The keys go one level deeper than the fields. This nesting is all that tells the two kinds
    // apart when the format is loaded.
    CExtendData *primary = record->AddSection(23003);
    for (const auto &[name, value] : keys)
        AddFieldValue(primary, name, value);
    for (const auto &[name, value] : fields)
        AddFieldValue(record, name, value);
    return format;
}

// The cast yields null when the entry under the key is not an array, so callers assert the result
// before they use it. The array still belongs to the list.
CBaseArray *LinksOf(CTableLinkList &list, const char *key)
{
    return dynamic_cast<CBaseArray *>(list.GetList()->FindByName(key));
}

class TableLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary outlives a single test, so the old one is dropped first and each test
        // starts from a newly built one.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

TEST_F(TableLinks, FormatsWithOneKeyShareAnArrayInLoadOrder)
{
    CTableLinkList list;
    list.LoadFromFormat(Format("ORDERS", "D1", {{"ID", "1"}}, {{"state", "open"}}).Get());
    // The ID differs from D1 only in case and must land in the same array, behind ORDERS. That
    // gives the shared array its count of 2.
    list.LoadFromFormat(Format("ORDERS2", "d1", {{"ID", "2"}}, {}).Get());
    list.LoadFromFormat(Format("ITEMS", "", {}, {}, false).Get());
    // With neither a table name nor a dictionary ID there is no key to file under, so this load
    // adds nothing. The final count of 2 covers D1 and ITEMS only.
    list.LoadFromFormat(Format("", "", {}, {}).Get());
    CBaseArray *shared = LinksOf(list, "D1");
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->GetCount(), 2);
    auto *first = static_cast<CTableLink *>(shared->GetAt(0));
    EXPECT_EQ(first->GetTableName(), "ORDERS");
    EXPECT_EQ(first->GetAlias(), "D1");
    std::string value = "untouched";
    EXPECT_EQ(first->GetJoinFieldValue("id", value), 0);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(first->GetFieldValue("STATE", value), 0);
    EXPECT_EQ(value, "open");
    // A failed lookup answers -1 and leaves the output alone, so the value read before is still
    // there.
    EXPECT_EQ(first->GetFieldValue("missing", value), -1);
    EXPECT_EQ(value, "open");
    EXPECT_EQ(static_cast<CTableLink *>(shared->GetAt(1))->GetTableName(), "ORDERS2");
    // A table section without a record leaves an empty array under the table name.
    ASSERT_NE(LinksOf(list, "ITEMS"), nullptr);
    EXPECT_EQ(LinksOf(list, "ITEMS")->GetCount(), 0);
    EXPECT_EQ(list.GetList()->GetCount(), 2);
}

TEST_F(TableLinks, FieldNamesJoinFieldsFirstWithoutRepeats)
{
    CTableLink link("T", "T");
    link.SetJoinField("ID", "1");
    // This name equals the join field ID apart from case, so the name list shows it once, in the
    // spelling of the join field.
    link.SetField("id", "1");
    link.SetField("NAME", "x");
    // Setting a field again under another case replaces the value but keeps the first spelling:
    // the list says NAME while the value is y.
    link.SetField("name", "y");
    // The stale entry shows that GetAllFieldNames replaces the contents of the vector and does not
    // append to them.
    std::vector<std::string> names{"stale"};
    link.GetAllFieldNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "NAME"}));
    EXPECT_EQ(link.GetFieldCount(), 2);
    std::string value;
    link.GetFieldValue("Name", value);
    EXPECT_EQ(value, "y");

    CTableLink keyed("T", "D");
    keyed.AddJoinField("KEY", "k1");
    // AddJoinField appends even when the name is already there, so index 0 holds k1 and index 1
    // holds k2. Index 2 is past the end and answers -1.
    keyed.AddJoinField("KEY", "k2");
    std::string name;
    EXPECT_EQ(keyed.GetJoinField(1, name, value), 0);
    EXPECT_EQ(name + "=" + value, "KEY=k2");
    EXPECT_EQ(keyed.GetJoinField(2, name, value), -1);
    // Only the further fields answer, never a join field of that name.
    value = "untouched";
    EXPECT_EQ(keyed.GetFieldValue("key", value), -1);
    EXPECT_EQ(value, "untouched");
    keyed.SetField("key", "own");
    EXPECT_EQ(keyed.GetFieldValue("key", value), 0);
    EXPECT_EQ(value, "own");
    EXPECT_EQ(keyed.GetDataDictName(), "D");
}

// One comparison of a condition. The relation picks the test, for example 0 for equality without
// regard to case and 6 for containment; the connector, 10 for and or 11 for or, ties this filter
// to the next one.
struct Filter
{
    const char *field;
    int relation;
    const char *value;
    int connector; // -1: none
};

struct ConditionCase
{
    const char *name;
    std::vector<Filter> filters;
    std::int32_t answer;
    // Compared only when the answer is 0, since a failed evaluation gives no truth to check.
    std::int32_t truth;
};

class LinkConditions : public TableLinks, public testing::WithParamInterface<ConditionCase>
{
};

TEST_P(LinkConditions, DecideByRelationAndConnector)
{
    CTableLink link("T", "T");
    link.SetField("name", "abc");
    link.SetField("age", "30");
    link.SetField("code", "ABCD");
    link.SetField("count", "9");
    const RefPtr<CExtendData> condition = NewSection(23014);
    condition->AddSection(20015); // not a filter: counts as true
    for (const Filter &filter : GetParam().filters)
    {
        CExtendData *entry = condition->AddSection(23014);
        entry->AddStringItem(3010, filter.field);
        entry->AddStringItem(3015, filter.value);
        // The relation is stored as a one-byte integer, so the numbers used in the cases must fit
        // a signed char.
        entry->AddEmptyItem(3031)->SetInt1Value(static_cast<signed char>(filter.relation));
        if (filter.connector >= 0)
            entry->AddEmptyItem(3032)->SetInt1Value(static_cast<signed char>(filter.connector));
    }
    // A value that is neither 0 nor 1, so a call that reports success without setting the truth is
    // noticed.
    std::int32_t truth = -5;
    EXPECT_EQ(link.EvaluateCondition(condition.Get(), truth), GetParam().answer);
    if (GetParam().answer == 0)
        EXPECT_EQ(truth, GetParam().truth);
    else
        EXPECT_EQ(link.GetErrorMessage(), "获取记录中字段 missing 的值错误");
}

// The field named missing does not exist on the link, so reading it fails with -1.
// OrStopsAfterTrue and AndStopsAfterFalse still expect 0, which proves that the second filter is
// not read once the first has decided. NumbersAsTexts compares "9" with "10" as texts: '9' sorts
// after '1', so "less than" is false although 9 is the smaller number.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkConditions,
    testing::Values(ConditionCase{"OrStopsAfterTrue", {{"name", 0, "ABC", 11}, {"missing", 1, "20", -1}}, 0, 1},
                    ConditionCase{"AndChain", {{"name", 0, "ABC", 10}, {"age", 1, "20", -1}}, 0, 1},
                    ConditionCase{"AndStopsAfterFalse", {{"name", 5, "abc", 10}, {"missing", 0, "x", -1}}, 0, 0},
                    ConditionCase{"Contains", {{"code", 6, "bc", -1}}, 0, 1},
                    ConditionCase{"NotContains", {{"code", 7, "bc", -1}}, 0, 0},
                    ConditionCase{"NumbersAsTexts", {{"count", 3, "10", -1}}, 0, 0},
                    ConditionCase{"GreaterOrEqual", {{"age", 2, "30", -1}}, 0, 1},
                    ConditionCase{"LessOrEqualFalse", {{"age", 4, "29.5", -1}}, 0, 0},
                    ConditionCase{"UnknownRelationIsTrue", {{"age", 42, "x", -1}}, 0, 1},
                    ConditionCase{"MissingField", {{"missing", 0, "x", -1}}, -1, 0}),
    [](const testing::TestParamInfo<ConditionCase> &info) { return std::string(info.param.name); });

TEST_F(TableLinks, RecordsMatchTheLinksOfTheirFormat)
{
    CTableLinkList list;
    list.LoadFromFormat(Format("ORDERS", "D1", {{"ID", "1"}}, {{"STATE", "open"}}).Get());
    list.LoadFromFormat(Format("ORDERS", "D1", {{"ID", "2"}}, {{"STATE", "closed"}}).Get());
    const RefPtr<CFieldInfoList> fields = MakeRef<CFieldInfoList>();
    for (const char *name : {"ID", "STATE"})
    {
        auto *field = new CFieldInfo();
        field->SetFieldName(name);
        fields->Add(field);
        // The list holds its own reference after Add, so the one from new is given up here;
        // otherwise the field would leak.
        field->Release();
    }
    fields->SetDictionaryId("D1");
    const RefPtr<CRecord3> record = AdoptRef(CRecord3::CreateEmpty(fields.Get()));
    // No single link agrees with both values: the first has ID 1 and state open, the second ID 2
    // and state closed. Both calls still succeed, so neither mode asks for a link that matches in
    // ID and STATE together.
    record->SetFieldValueByName("ID", "2");
    record->SetFieldValueByName("STATE", "OPEN");
    EXPECT_EQ(list.MatchRecord(record.Get(), 1), 0);
    EXPECT_EQ(list.MatchRecord(record.Get(), 0), 0);
    // Now neither value occurs in any link, so both modes must fail.
    record->SetFieldValueByName("ID", "3");
    record->SetFieldValueByName("STATE", "gone");
    EXPECT_EQ(list.MatchRecord(record.Get(), 1), -1);
    EXPECT_EQ(list.MatchRecord(record.Get(), 0), -1);
    fields->SetDictionaryId("other");
    EXPECT_EQ(list.MatchRecord(record.Get(), 0), -1);
    EXPECT_EQ(list.MatchRecord(nullptr, 0), -1);
}

TEST_F(TableLinks, FieldDescriptionsFromFieldProperties)
{
    CExtendDataArray items;
    // The returned raw pointer stays valid while the array grows, because the array holds a
    // reference to the section and not the section itself.
    auto add = [&items](int id) {
        items.push_back(NewSection(id));
        return items.back().Get();
    };
    CExtendData *full = add(23009);
    full->AddStringItem(3010, "PRICE");
    full->AddCharItem(3011, 'N');
    full->AddInt4Item(3012, 12);
    full->AddEmptyItem(3013)->SetInt1Value(2);
    // Only a name is given, so the description takes the defaults checked below: type C and length
    // 0.
    add(23009)->AddStringItem(3010, "NOTE");
    add(23009)->AddCharItem(3011, 'N'); // no name: skipped
    // Has a name but the wrong section ID, so it is passed over. Two descriptions remain of four
    // sections.
    add(23010)->AddStringItem(3010, "OTHER");
    std::vector<CFieldDescription *> descriptions;
    BuildFieldDescriptions(descriptions, items);
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[0]->m_fieldName, "PRICE");
    EXPECT_EQ(descriptions[0]->m_fieldType, 'N');
    EXPECT_EQ(descriptions[0]->m_length, 12);
    EXPECT_EQ(descriptions[0]->m_decimals, 2);
    EXPECT_EQ(descriptions[1]->m_fieldName, "NOTE");
    EXPECT_EQ(descriptions[1]->m_fieldType, 'C');
    EXPECT_EQ(descriptions[1]->m_length, 0);
    // The descriptions are raw pointers that the caller owns; this call gives them back and
    // empties the vector too.
    ReleaseFieldDescriptions(descriptions);
    EXPECT_TRUE(descriptions.empty());
}

} // namespace
