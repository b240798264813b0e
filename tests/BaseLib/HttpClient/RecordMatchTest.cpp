// Records by name, searching and inserting in a recordset, and condition chains over records.
#include <gtest/gtest.h>

#include <string>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/Record3.h"

namespace
{
// Builds small recordsets in memory over three typed fields and checks what they give back for
// values by name, searches and inserts, and condition chains. MakeSet turns rows of texts into
// records, Pairs makes the name and value pairs that FindRecord and InsertRecord take, and
// AddEntry appends one comparison to the section that MatchCondition evaluates. The data item
// dictionary is shared by the whole process, so each fixture frees it and sets it up again before
// its tests run.
class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

class RecordSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

class RecordMatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

// A set over CODE ('C'), AMOUNT ('N') and WHEN ('D') with the rows given as texts.
RefPtr<CRecordSet3> MakeSet(std::initializer_list<std::initializer_list<const char *>> rows)
{
    auto set = MakeRef<CRecordSet3>();
    for (const auto &[name, type] : {std::pair{"CODE", 'C'}, std::pair{"AMOUNT", 'N'}, std::pair{"WHEN", 'D'}})
    {
        // The fields go into the set's list before any row is made, because CreateEmpty builds
        // each record over that same list.
        auto field = MakeRef<CFieldInfo>();
        field->SetFieldName(name);
        field->SetType(type);
        set->GetFieldInfoList()->Add(field.Get());
    }
    for (const auto &row : rows)
    {
        CRecord3 *record = CRecord3::CreateEmpty(set->GetFieldInfoList());
        int number = 0;
        // Values are matched to fields by position only. A nullptr leaves the value null, which
        // reads back with length -1 and is not the same as an empty text.
        for (const char *value : row)
            record->SetFieldValue(number++, value);
        set->AddRecord(record);
    }
    return set;
}

// Appends one comparison to a condition. The connector joins this entry to the one after it, so in
// a chain of two the first entry's connector decides and the last one joins nothing.
void AddEntry(CExtendDataSection *condition, const char *field, const char *operand, int relation, int connector)
{
    CExtendDataSection *entry = condition->AddSection(condition::kFilterSection);
    entry->AddStringItem(DataItem::fieldName, field);
    entry->AddStringItem(condition::kOperand, operand);
    entry->AddCharItem(condition::kRelation, static_cast<char>(relation));
    entry->AddCharItem(condition::kConnector, static_cast<char>(connector));
}

// The returned holder owns the sections that the collection refers to. Callers keep it in a
// variable while they use the collection, even if they never touch it again.
RefPtr<CExtendDataSection> Pairs(std::initializer_list<std::pair<const char *, const char *>> pairs,
                                 CExtendDataCollection &collection)
{
    auto holder = MakeRef<CExtendDataSection>();
    for (const auto &[name, value] : pairs)
    {
        CExtendDataSection *pair = holder->AddSection(DataItem::FieldValueSection);
        pair->AddStringItem(DataItem::fieldName, name);
        pair->AddStringItem(DataItem::fieldValue, value);
        collection.Add(pair);
    }
    return holder;
}

TEST_F(RecordTest, ValuesByNameAndNumber)
{
    auto set = MakeSet({{"abc", "12.5", nullptr}});
    CRecord3 *record = set->GetRecord(0);
    std::string text = "x";
    // Reading by name drops the part before the dot and ignores case, so "T.amount" finds AMOUNT.
    EXPECT_EQ(record->GetFieldValueByName("T.amount", text), 0);
    EXPECT_EQ(text, "12.5");
    EXPECT_EQ(record->GetFieldValueByName("MISSING", text), -1);
    // With three fields the valid numbers are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(record->GetFieldValue(3, text), -1);
    EXPECT_EQ(record->GetErrorMessage(), "字段序号（3）错误：不在0和记录的字段个数3之间");

    // Writing by name does not drop a qualifier as reading does: "T.CODE" matches no field and the
    // value stays "abc", while plain "code" changes it.
    record->SetFieldValueByName("T.CODE", "changed");
    record->GetFieldValue(0, text);
    EXPECT_EQ(text, "abc");
    record->SetFieldValueByName("code", "changed");
    record->GetFieldValue(0, text);
    EXPECT_EQ(text, "changed");

    EXPECT_EQ(record->GetProperty("Amount", text), 0);
    EXPECT_EQ(text, "12.5");
    // GetProperty ignores case but takes the name whole, so the qualified form fails.
    EXPECT_NE(record->GetProperty("T.Amount", text), 0);

    auto copy = AdoptRef(record->Clone());
    // The set is released before the clone is read, so the clone has to hold its values without
    // help from the set.
    set.Reset();
    copy->GetFieldValue(0, text);
    EXPECT_EQ(text, "changed");
    std::int32_t length = 0;
    // A null value has no data pointer and length -1.
    EXPECT_EQ(copy->GetFieldData(2, length), nullptr);
    EXPECT_EQ(length, -1);
}

TEST_F(RecordSetTest, FindAndInsertRecords)
{
    auto set = MakeSet({{"a", "1", nullptr}, {"B", "2", nullptr}, {"b", "2", nullptr}});
    int index = 0;
    CExtendDataCollection pairs;
    auto held = Pairs({{"code", "b"}, {"T.AMOUNT", "2"}}, pairs);
    // Row 0 fails on CODE. Row 1 holds "B" and matches "b" because case is ignored, so it is
    // returned before row 2, which matches as well.
    EXPECT_EQ(set->FindRecord(pairs, 0, index), set->GetRecord(1));
    EXPECT_EQ(index, 1);
    // The start number is itself included in the search: from 2, row 2 is found.
    EXPECT_EQ(set->FindRecord(pairs, 2, index), set->GetRecord(2));
    EXPECT_EQ(index, 2);

    CExtendDataCollection missing;
    auto heldMissing = Pairs({{"NOPE", "a"}}, missing);
    // A pair naming an unknown field matches no record, and the index is set to -1 instead of
    // keeping its last value.
    EXPECT_EQ(set->FindRecord(missing, 0, index), nullptr);
    EXPECT_EQ(index, -1);

    CExtendDataCollection none;
    // Without pairs there is nothing to fail, so the start record itself is the result.
    EXPECT_EQ(set->FindRecord(none, 1, index), set->GetRecord(1));

    auto empty = MakeSet({});
    // An index of -1 inserts at the end; the call writes back the position used, here 0.
    index = -1;
    CRecord3 *inserted = empty->InsertRecord(index, pairs);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(empty->GetRecord(0), inserted);
    std::string text;
    inserted->GetFieldValue(0, text);
    EXPECT_EQ(text, "b");

    index = 0;
    // Index 0 with one record already present leaves the count at 1: the new record is returned
    // but not put into the set, so the test adopts it to release it.
    auto outside = AdoptRef(empty->InsertRecord(index, pairs));
    EXPECT_EQ(empty->GetRecordCount(), 1);
}

// One comparison against the single row of the set. The expected number is the outcome
// MatchCondition writes, 1 or 0, not its return code, which is 0 in all these cases.
struct MatchCase
{
    const char *field;
    const char *operand;
    int relation;
    int expected;
};

// Text fields compare without regard to case and number fields by value: 10 is greater than 9 and
// equal to "10.0", though as texts neither would hold.
TEST_F(RecordMatchTest, RelationsByFieldType)
{
    // CODE "Hello", AMOUNT "10".
    const MatchCase cases[] = {
        {"CODE", "hello", RelationEqual, 1},
        {"CODE", "HELLA", RelationGreater, 1},
        {"CODE", "hello", RelationGreaterOrEqual, 1},
        {"CODE", "zzz", RelationLess, 1},
        {"CODE", "hello", RelationLessOrEqual, 1},
        {"CODE", "hello", RelationNotEqual, 0},
        {"CODE", "ELL", RelationContains, 1},
        {"CODE", "ell", RelationNotContains, 0},
        {"CODE", "x", 40, 1},
        {"AMOUNT", "10.0", RelationEqual, 1},
        {"AMOUNT", "9", RelationGreater, 1},
        {"AMOUNT", "10", RelationGreaterOrEqual, 1},
        {"AMOUNT", "9", RelationLess, 0},
        {"AMOUNT", "10", RelationLessOrEqual, 1},
        {"AMOUNT", "10", RelationNotEqual, 0},
        {"AMOUNT", "abc", RelationGreater, 1},
        // Containment keeps its meaning on numbers: 10 contains "1" and does not contain "5".
        {"AMOUNT", "1", RelationContains, 1},
        {"AMOUNT", "5", RelationContains, 0},
        {"AMOUNT", "20", RelationContains, 0},
        {"AMOUNT", "5", RelationNotContains, 1},
        {"AMOUNT", "0", RelationNotContains, 0},
        {"WHEN", "anything", RelationEqual, 1},
    };
    auto set = MakeSet({{"Hello", "10", "2026-01-01"}});
    for (const auto &c : cases)
    {
        auto condition = MakeRef<CExtendDataSection>();
        AddEntry(condition.Get(), c.field, c.operand, c.relation, ConnectorAnd);
        // The start value -5 is neither outcome, so a call that left the result unset would fail
        // the check.
        int result = -5;
        ASSERT_EQ(set->GetRecord(0)->MatchCondition(condition.Get(), result), 0);
        EXPECT_EQ(result, c.expected) << c.field << " " << c.operand << " " << c.relation;
    }
}

TEST_F(RecordMatchTest, ChainsStopWhenTheOutcomeIsKnown)
{
    auto set = MakeSet({{"Hello", "10", nullptr}});
    CRecord3 *record = set->GetRecord(0);
    int result = 0;

    // True OR (unknown field): the second entry is never looked at.
    auto either = MakeRef<CExtendDataSection>();
    AddEntry(either.Get(), "CODE", "hello", RelationEqual, ConnectorOr);
    AddEntry(either.Get(), "NOPE", "x", RelationEqual, ConnectorAnd);
    EXPECT_EQ(record->MatchCondition(either.Get(), result), 0);
    EXPECT_EQ(result, 1);

    // False AND (unknown field): the same.
    auto both = MakeRef<CExtendDataSection>();
    AddEntry(both.Get(), "CODE", "other", RelationEqual, ConnectorAnd);
    AddEntry(both.Get(), "NOPE", "x", RelationEqual, ConnectorAnd);
    EXPECT_EQ(record->MatchCondition(both.Get(), result), 0);
    EXPECT_EQ(result, 0);

    // False OR true.
    auto second = MakeRef<CExtendDataSection>();
    AddEntry(second.Get(), "CODE", "other", RelationEqual, ConnectorOr);
    AddEntry(second.Get(), "AMOUNT", "5", RelationGreater, ConnectorAnd);
    EXPECT_EQ(record->MatchCondition(second.Get(), result), 0);
    EXPECT_EQ(result, 1);

    // Here nothing before the unknown field settles the outcome, so the entry is evaluated, the
    // call returns -1 and the message names the field.
    auto unknown = MakeRef<CExtendDataSection>();
    AddEntry(unknown.Get(), "NOPE", "x", RelationEqual, ConnectorAnd);
    EXPECT_EQ(record->MatchCondition(unknown.Get(), result), -1);
    EXPECT_EQ(record->GetErrorMessage(), "记录中不存在字段 NOPE");
}

// Conditions can also be matched against field value sections, without a record. CODE compares by
// its old value, since "OLD" would not equal "new"; AMOUNT has no old value and falls back to its
// field value.
TEST_F(RecordMatchTest, FieldValueSectionsPreferTheOldValue)
{
    auto values = MakeRef<CExtendDataSection>();
    CExtendDataSection *code = values->AddSection(DataItem::FieldValueSection);
    code->AddStringItem(DataItem::fieldName, "CODE");
    code->AddStringItem(DataItem::fieldValue, "new");
    code->AddStringItem(DataItem::oldValue, "old");
    CExtendDataSection *amount = values->AddSection(DataItem::FieldValueSection);
    amount->AddStringItem(DataItem::fieldName, "AMOUNT");
    amount->AddStringItem(DataItem::fieldValue, "9");

    int result = 0;
    auto condition = MakeRef<CExtendDataSection>();
    AddEntry(condition.Get(), "code", "OLD", RelationEqual, ConnectorAnd);
    // Compared as texts: "9" is greater than "10".
    AddEntry(condition.Get(), "AMOUNT", "10", RelationGreater, ConnectorAnd);
    EXPECT_EQ(CRecord3::MatchFieldValueSections(values.Get(), condition.Get(), result), 0);
    EXPECT_EQ(result, 1);

    // The first two entries are true and joined by AND, so the chain goes on to the third and
    // fails on its unknown field.
    AddEntry(condition.Get(), "MISSING", "x", RelationEqual, ConnectorAnd);
    EXPECT_EQ(CRecord3::MatchFieldValueSections(values.Get(), condition.Get(), result), -1);
}
} // namespace
