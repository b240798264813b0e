/*
 * Exercises conditions on data sections: building them from bracketed text or typed calls,
 * evaluating them against a section's fields, and using them in path lookups, tree searches and
 * sorting. Evaluation and matching answer 0 for a match and -1 for none, so the expectations read
 * the opposite way to booleans. The fixture rebuilds the dictionary and class registry before each
 * test and then creates the section on which most tests work. Field ids take their types from that
 * dictionary, which decides how an operand written as text is compared.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr int kFieldName = 3010; // String
constexpr int kFieldLen = 3012;  // Int4
constexpr int kFieldType = 3011; // Char
constexpr int kDataSourceSection = 25001;
constexpr int kDataSourceID = 3020;
constexpr int kParameterSection = 85010;
constexpr int kParamName = 5071;

class ExtendDataConditionTest : public testing::Test
{
protected:
    // The old dictionary is freed before a new one is built, so no test sees entries left by an
    // earlier one. The section is made last, once ids and classes can be looked up.
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        RegisterAllClasses();
        m_root = MakeRef<CExtendDataSection>();
        m_root->SetID(kDataSourceSection);
    }

    // Parses the text into a temporary condition and runs it on the fixture's section. The
    // condition owns its entries only for this call, which is enough because a plain number comes
    // back.
    int Evaluate(const std::string &text)
    {
        CExtendDataCondition condition;
        condition.ParseText(text);
        return m_root->EvaluateCondition(condition.GetSection());
    }

    RefPtr<CExtendDataSection> m_root;
};

TEST_F(ExtendDataConditionTest, RelationNamesAndSqlTexts)
{
    std::string text;
    GetRelationName(64, text);
    EXPECT_EQ(text, "右边不包含");
    GetRelationName(99, text);
    EXPECT_EQ(text, "");
    RelationToSqlText(62, text);
    EXPECT_EQ(text, "not like");
    RelationToSqlText(11, text);
    EXPECT_EQ(text, "OR");

    // Both spellings of "not equal" give 5, letter case does not matter, and an operator that is
    // not known gives -1.
    const std::vector<std::pair<const char *, int>> cases = {
        {"=", 0}, {">=", 2}, {"!=", 5}, {"<>", 5}, {"LIKE", 6}, {"Not Like", 7}, {"AND", 10}, {"or", 11}, {"~", -1}};
    for (const auto &[sql, expected] : cases)
    {
        // Starts at a value no row expects, so a call that left the code alone would fail its row.
        int code = 99;
        SqlTextToRelation(sql, code);
        EXPECT_EQ(code, expected) << sql;
    }
    // Empty and null texts leave the caller's code as it was, unlike an unknown operator, which
    // overwrites it with -1.
    int code = 42;
    SqlTextToRelation("", code);
    SqlTextToRelation(nullptr, code);
    EXPECT_EQ(code, 42);
}

TEST_F(ExtendDataConditionTest, ParsedConditionsEvaluateByTheFieldType)
{
    m_root->SetString(kFieldName, "ABC");
    m_root->SetInt(kFieldLen, 7);
    EXPECT_EQ(Evaluate("[@3010 = 'abc']"), 0);
    EXPECT_EQ(Evaluate("[@3012 > '5']"), 0);
    // The dotted name reaches the same field as @3012, so this asks whether 7 <= 6.
    EXPECT_EQ(Evaluate("[@DataSource.fieldLen <= '6']"), -1);
    // Brackets side by side must both hold: with the length at 7, > 5 passes here and < 5 fails on
    // the next line although the first bracket still matches.
    EXPECT_EQ(Evaluate("[@3010 = 'abc'][@3012 > '5']"), 0);
    EXPECT_EQ(Evaluate("[@3010 = 'abc'][@3012 < '5']"), -1);
    // An unresolvable item or operator is skipped; an unclosed bracket ends the text.
    EXPECT_EQ(Evaluate("[@Nothing.here = 'x'][@3010 <> 'x']"), 0);
    // The skipped entry leaves a condition with no entries, and that gives -1, not a match.
    EXPECT_EQ(Evaluate("[@3010 ~ 'x']"), -1);
    // The operand equals the stored name, so -1 shows that the unclosed entry was dropped and not
    // compared.
    EXPECT_EQ(Evaluate("[@3010 = 'ABC"), -1);
    EXPECT_EQ(Evaluate("[@3010"), -1);
}

TEST_F(ExtendDataConditionTest, ConnectorsStopAtTheFirstDecidingEntry)
{
    m_root->SetInt(kFieldLen, 7);
    CExtendDataCondition both;
    // 7 = 9 fails, and with the And connector that settles the result. The second entry would
    // match, so an evaluation that let the last entry win would return 0.
    both.AddIntCondition(kFieldLen, 9, RelationEqual, ConnectorAnd);
    both.AddIntCondition(kFieldLen, 7, RelationEqual, ConnectorAnd);
    EXPECT_EQ(m_root->EvaluateCondition(both.GetSection()), -1);

    CExtendDataCondition either;
    // The mirror case: the first entry matches and Or ends there with 0, though the second entry
    // fails.
    either.AddIntCondition(kFieldLen, 7, RelationEqual, ConnectorOr);
    either.AddIntCondition(kFieldLen, 9, RelationEqual, ConnectorOr);
    EXPECT_EQ(m_root->EvaluateCondition(either.GetSection()), 0);

    // A condition without entries matches nothing, while a null condition means no restriction and
    // matches. Callers must keep the two apart.
    CExtendDataCondition none;
    EXPECT_EQ(m_root->EvaluateCondition(none.GetSection()), -1);
    EXPECT_EQ(m_root->EvaluateCondition(nullptr), 0);
    none.AddIntCondition(kFieldLen, 7, RelationEqual, ConnectorAnd);
    none.RemoveAll();
    // RemoveAll empties the condition but leaves its section in place, so the section can still be
    // asked for its count.
    EXPECT_EQ(none.GetSection()->GetChildCount(), 0);
}

TEST_F(ExtendDataConditionTest, ByteOperandsTakeTheFieldType)
{
    constexpr int kFieldDec = 3013; // Int1
    constexpr int kNullAble = 3016; // Bool
    m_root->SetChar(kFieldType, 'C');
    m_root->AddEmptyItem(kFieldDec)->SetInt1Value(2);
    m_root->SetBool(kNullAble, 1);
    // One pair for each one-byte kind: Char, Int1 and Bool. The 2 is the number itself, not the
    // digit character '2'.
    const std::vector<std::pair<int, char>> satisfied = {{kFieldType, 'C'}, {kFieldDec, 2}, {kNullAble, 1}};
    for (const auto &[id, value] : satisfied)
    {
        // A new condition for each check, because added entries pile up in one object.
        CExtendDataCondition condition;
        condition.AddCharCondition(id, value, RelationEqual, ConnectorAnd);
        EXPECT_EQ(m_root->EvaluateCondition(condition.GetSection()), 0) << id;
        CExtendDataCondition other;
        other.AddCharCondition(id, value, RelationNotEqual, ConnectorAnd);
        EXPECT_EQ(m_root->EvaluateCondition(other.GetSection()), -1) << id;
    }
    // An operand of a type that takes no byte stays empty and so matches only "not equal".
    CExtendDataCondition text;
    // The field is set to the same letter below, so a stored operand would make "not equal" fail.
    // The expected 0 therefore proves that the operand stayed empty.
    text.AddCharCondition(kFieldName, 'x', RelationNotEqual, ConnectorAnd);
    m_root->SetString(kFieldName, "x");
    EXPECT_EQ(m_root->EvaluateCondition(text.GetSection()), 0);
}

// One row of the relation table: the stored value, the operand, the relation code and the expected
// 0 or -1.
struct MatchCase
{
    const char *field;
    const char *operand;
    int relation;
    int expected;
};

TEST_F(ExtendDataConditionTest, TextRelationsOnStrings)
{
    // "XReport2020" has 11 characters against 10 in the value, which covers an operand longer than
    // the text it is compared with. The last row uses a code that is no relation and must give -1.
    const MatchCase cases[] = {
        {"Report2020", "rep", RelationBeginsWith, 0},
        {"Report2020", "port", RelationBeginsWith, -1},
        {"Report2020", "port", RelationNotBeginsWith, 0},
        {"Report2020", "2020", RelationEndsWith, 0},
        {"Report2020", "XReport2020", RelationEndsWith, -1},
        // Contains on a String field minds case.
        {"Report2020", "port", RelationContains, 0},
        {"Report2020", "PORT", RelationContains, -1},
        {"Report2020", "PORT", RelationNotContains, 0},
        {"Report2020", "zz", RelationNotContains, 0},
        // 64: the operand occurs nowhere in the value, case folded.
        {"Report2020", "2020", RelationNotEndsWith, -1},
        {"Report2020", "PORT", RelationNotEndsWith, -1},
        {"Report2020", "zz", RelationNotEndsWith, 0},
        {"Report2020", "report2020", RelationEqual, 0},
        {"b", "A", RelationGreater, 0},
        {"b", "A", RelationLessOrEqual, -1},
        {"b", "A", 99, -1},
    };
    for (const MatchCase &item : cases)
    {
        // Both sides use the same String id, so the comparison is between two texts and no type
        // conversion plays a part.
        auto field = MakeRef<CExtendDataRef>(kFieldName);
        auto operand = MakeRef<CExtendDataRef>(kFieldName);
        field->GetItem()->SetTextValue(item.field);
        operand->GetItem()->SetTextValue(item.operand);
        EXPECT_EQ(field->GetItem()->MatchCondition(operand->GetItem(), item.relation), item.expected)
            << item.field << " " << item.relation << " " << item.operand;
    }
}

TEST_F(ExtendDataConditionTest, ContainsFoldsCaseOnlyForOneCharacterKinds)
{
    auto charField = MakeRef<CExtendDataRef>(kFieldType);
    charField->GetItem()->SetCharValue('a');
    auto charOperand = MakeRef<CExtendDataRef>(kFieldType);
    charOperand->GetItem()->SetCharValue('A');
    // On a Char field 'a' contains 'A', so case is folded here.
    EXPECT_EQ(charField->GetItem()->MatchCondition(charOperand->GetItem(), RelationContains), 0);

    auto stringField = MakeRef<CExtendDataRef>(kFieldName);
    stringField->GetItem()->SetTextValue("Alpha");
    auto stringOperand = MakeRef<CExtendDataRef>(kFieldName);
    stringOperand->GetItem()->SetTextValue("ALP");
    EXPECT_EQ(stringField->GetItem()->MatchCondition(stringOperand->GetItem(), RelationContains), -1);
    EXPECT_EQ(stringField->GetItem()->MatchCondition(stringOperand->GetItem(), RelationNotContains), 0);
    // The operand that Contains has just refused is accepted by BeginsWith, which folds case on
    // strings too. Changing one relation's case rule must not change the other's.
    EXPECT_EQ(stringField->GetItem()->MatchCondition(stringOperand->GetItem(), RelationBeginsWith), 0);
}

TEST_F(ExtendDataConditionTest, EmptyValuesMatchOnlyEqualOrNotEqual)
{
    auto empty = MakeRef<CExtendDataRef>(kFieldName);
    auto otherEmpty = MakeRef<CExtendDataRef>(kFieldName);
    auto set = MakeRef<CExtendDataRef>(kFieldName);
    set->GetItem()->SetTextValue("x");
    // Codes 0 and 5 are "=" and "!=", and 6 is "LIKE". Two empty values match under 0 alone; an
    // empty and a set value match under 5 alone, whichever side is empty.
    for (int relation : {0, 1, 5, 6})
    {
        EXPECT_EQ(empty->GetItem()->MatchCondition(otherEmpty->GetItem(), relation), relation == 0 ? 0 : -1);
        EXPECT_EQ(empty->GetItem()->MatchCondition(set->GetItem(), relation), relation == 5 ? 0 : -1);
        EXPECT_EQ(set->GetItem()->MatchCondition(empty->GetItem(), relation), relation == 5 ? 0 : -1);
    }
}

TEST_F(ExtendDataConditionTest, TextPathsFindAndCreate)
{
    auto top = MakeRef<CExtendDataSection>();
    top->SetID(DataItem::RootSection);
    // The flag goes in by reference: 0 only searches and yields null for a missing path, while 1
    // lets the missing parts be made.
    int create = 0;
    EXPECT_EQ(top->FindByTextPath("25001/3020", create), nullptr);
    EXPECT_EQ(top->FindByTextPath("", create), nullptr);
    create = 1;
    // The result carries a reference that belongs to the caller, so it is adopted and not counted
    // again.
    auto made = AdoptRef(top->FindByTextPath("25001/3020", create));
    ASSERT_TRUE(made);
    EXPECT_EQ(create, 1);
    EXPECT_EQ(made->GetID(), kDataSourceID);
    // One call made both levels: section 25001 under the top, then item 3020 inside it.
    ASSERT_NE(made->GetParent(), nullptr);
    EXPECT_EQ(made->GetParent()->GetID(), kDataSourceSection);
    EXPECT_EQ(made->GetParent()->GetParent(), top.Get());
    made->SetTextValue("db1");

    create = 0;
    // Dictionary names and numeric ids are interchangeable in a path, so this must reach the very
    // object made above, not a second one.
    auto again = AdoptRef(top->FindByTextPath("Format.DataSourceSection/DataSource.dataSourceID", create));
    EXPECT_EQ(again.Get(), made.Get());
    EXPECT_EQ(create, 0);

    m_root->SetString(kFieldName, "n");
    auto byName = AdoptRef(m_root->FindByTextPath("DataSource.fieldName", create));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->GetID(), kFieldName);
    // A simple item in the middle of a path ends the search.
    EXPECT_EQ(m_root->FindByTextPath("3010/3020", create), nullptr);
}

TEST_F(ExtendDataConditionTest, TextPathConditionsSelectSections)
{
    for (const char *name : {"a", "b", "b"})
        m_root->AddSection(kParameterSection)->SetString(kParamName, name);
    int create = 1;
    // Equality folds case, so 'B' selects the first section named "b", and the path then steps
    // down to its name item.
    auto found = AdoptRef(m_root->FindByTextPath("85010[@5071 = 'B']/5071", create));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->AsText(), "b");
    // A part with a condition is never made.
    EXPECT_EQ(m_root->FindByTextPath("85010[@5071 = 'z']", create), nullptr);

    CExtendDataCollection items;
    m_root->GetItemsByTextPath("85010[@5071 = 'b']/5071", items);
    EXPECT_EQ(items.GetCount(), 2);
    // Results are appended to what the collection holds: the 2 items from before plus all 3
    // sections make 5.
    m_root->GetItemsByTextPath("85010", items);
    EXPECT_EQ(items.GetCount(), 5);
}

TEST_F(ExtendDataConditionTest, WholeTreeSearches)
{
    CExtendDataRef holder;
    // Id -1 with a null condition accepts any section, and the search begins with the starting
    // section itself, so that is what comes back.
    EXPECT_EQ(m_root->FindSection(-1, nullptr, holder), 0);
    EXPECT_EQ(holder.GetItem(), m_root.Get());

    // Each round nests one section inside another and puts the name only on the inner one, giving
    // four sections and two name items.
    for (const char *name : {"a", "b"})
        m_root->AddSection(kParameterSection)->AddSection(kParameterSection)->SetString(kParamName, name);
    CExtendDataCondition condition;
    condition.AddTextCondition(kParamName, "B", RelationEqual, ConnectorAnd);
    EXPECT_EQ(m_root->FindSection(kParameterSection, condition.GetSection(), holder), 0);
    EXPECT_EQ(holder.GetItem()->GetString(kParamName), "b");
    // A failed search clears the holder, so the section found before does not linger in it.
    EXPECT_EQ(m_root->FindSection(kFieldLen, nullptr, holder), -1);
    EXPECT_EQ(holder.GetItem(), nullptr);

    CExtendDataCollection found;
    m_root->FindSections(kParameterSection, nullptr, found);
    EXPECT_EQ(found.GetCount(), 4);
    // Unlike the path lookup, these searches replace the collection's content: the count drops
    // from 4 to 1.
    m_root->FindSections(kParameterSection, condition.GetSection(), found);
    EXPECT_EQ(found.GetCount(), 1);
    m_root->FindAll(kParamName, found);
    EXPECT_EQ(found.GetCount(), 2);
    m_root->FindAll(-1, found);
    // Id -1 takes everything: the root, four sections and two name items make 7.
    EXPECT_EQ(found.GetCount(), 7);
}

// Turns the child order into comparable text: name plus tag for a sortable section, "|" for any
// other child. The tag tells equal names apart, which is what makes stability visible.
std::vector<std::string> Names(CExtendData *section)
{
    std::vector<std::string> names;
    for (int i = 0; i < section->GetChildCount(); ++i)
    {
        auto child = AdoptRef(section->GetChildAt(i));
        names.push_back(
            child->GetID() == kParameterSection ? child->GetString(kParamName) + child->GetString(kFieldName) : "|");
    }
    return names;
}

TEST_F(ExtendDataConditionTest, SortIsStableAndKeepsOtherChildrenInPlace)
{
    const std::pair<const char *, const char *> rows[] = {{"b", "1"}, {"A", "2"}, {"c", "3"}, {"a", "4"}, {"B", "5"}};
    int index = 0;
    for (const auto &[name, tag] : rows)
    {
        CExtendData *row = m_root->AddSection(kParameterSection);
        row->SetString(kParamName, name);
        row->SetString(kFieldName, tag);
        // Puts a section of another id after the second row, at index 2, where it must stay
        // through each sort.
        if (index++ == 1)
            m_root->AddSection(kDataSourceSection);
    }
    m_root->AddSection(kParameterSection); // no key: first ascending, last descending

    // Names compare without case, so A2 and a4 tie and keep their order of insertion, as do b1 and
    // B5.
    EXPECT_EQ(m_root->SortChildren(kParameterSection, "5071:A"), 0);
    EXPECT_EQ(Names(m_root), (std::vector<std::string>{"", "A2", "|", "a4", "b1", "B5", "c3"}));
    // Descending order does not reverse ties: b1 still precedes B5, and A2 precedes a4.
    m_root->SortChildren(kParameterSection, "5071:D");
    EXPECT_EQ(Names(m_root), (std::vector<std::string>{"c3", "b1", "|", "B5", "A2", "a4", ""}));
    // A second key orders what the first leaves equal.
    m_root->SortChildren(kParameterSection, "5071:A|3010:D");
    EXPECT_EQ(Names(m_root), (std::vector<std::string>{"", "a4", "|", "A2", "B5", "b1", "c3"}));
    // Keys without exactly one ':' are ignored.
    m_root->SortChildren(kParameterSection, "5071|3010:A:D");
    EXPECT_EQ(Names(m_root), (std::vector<std::string>{"", "a4", "|", "A2", "B5", "b1", "c3"}));
}

} // namespace
