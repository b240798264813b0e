/*
 * Checks the SQL condition text that BuildSqlCondition makes from a tree of filter entries. The
 * golden cases describe comparisons as plain structs, which AddEntry turns into sections, and
 * compare the complete text. The SqlCondition fixture builds what such a struct cannot describe:
 * entries with a filter type, expression entries, a dictionary and permission conditions. In both,
 * the tree is filled first and then built into text by one call, which answers 0, or -1 with an
 * empty text when a name, bracket or value is refused.
 */
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/support/FakeFormObjects.h"

#include <gtest/gtest.h>

namespace
{

RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

struct Entry
{
    const char *field;
    // Picks the operator: 0 to 5 give =, >, >=, <, <= and <>; 6 and 7 LIKE and NOT LIKE with % on
    // both sides; 8 and 9 IN and NOT IN; 61 and 62 LIKE and NOT LIKE for a beginning, 63 and 64
    // the same for an end.
    int relation;
    const char *value;
    // 'C' writes the value as a quoted literal; 'N' and 'I' write it bare, so it has to be a
    // number.
    char fieldType = 'C';
    // Joins this entry to the one after it. 11 gives OR; -1 leaves the item out, which gives AND.
    int connector = -1;
    // Brackets written before the field and after the value; an empty text leaves the item out.
    const char *left = "";
    const char *right = "";
};

// Optional items are added only when the struct sets them, so the cases also cover how a missing
// connector or bracket is read.
CExtendData *AddEntry(CExtendData *filter, const Entry &e)
{
    CExtendData *entry = filter->AddSection(23014);
    entry->AddStringItem(3010, e.field);
    // Stored in one signed byte, so a relation above 127 would not survive the cast.
    entry->AddEmptyItem(3031)->SetInt1Value(static_cast<signed char>(e.relation));
    // The value is an expression that is evaluated while the condition is built, which is why a
    // value can fail.
    exprtest::AddLiteral(entry->AddSection(23002), {e.value});
    entry->AddCharItem(3011, e.fieldType);
    if (e.connector >= 0)
        entry->AddEmptyItem(3032)->SetInt1Value(static_cast<signed char>(e.connector));
    if (*e.left != '\0')
        entry->AddStringItem(3033, e.left);
    if (*e.right != '\0')
        entry->AddStringItem(3034, e.right);
    return entry;
}

struct GoldenCase
{
    // Becomes part of the GoogleTest name, so it must be unique and made of letters and digits.
    const char *name;
    std::vector<Entry> entries;
    std::int32_t answer;
    const char *sql;
};

class SqlGolden : public testing::TestWithParam<GoldenCase>
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

TEST_P(SqlGolden, GivesText)
{
    const GoldenCase &c = GetParam();
    testsupport::LiteralCalculator object;
    // The root has the same id as the entries inside it.
    auto filter = NewSection(23014);
    for (const Entry &entry : c.entries)
        AddEntry(filter.Get(), entry);
    // Refused cases expect an empty text, so this start value shows that the output is cleared on
    // failure too.
    std::string sql = "stale";
    EXPECT_EQ(object.BuildSqlCondition(filter.Get(), sql, nullptr, nullptr, nullptr, nullptr), c.answer);
    EXPECT_EQ(sql, c.sql);
    // A refusal has to leave a reason on the object, not just the result -1.
    if (c.answer != 0)
    {
        EXPECT_FALSE(object.GetErrorMessage().empty());
    }
}

// In LikeOrNumber, relation 6 turns ab into '%ab%', connector 11 of the first entry puts OR behind
// it, and type N leaves 5 bare. A quote inside a text is doubled, so O'Brien stays one literal,
// while % and _ in a LIKE value are kept as wildcards. An IN list is split at commas, each piece
// trimmed, freed of its outer quotes and quoted again: 'it''s' goes in and comes out the same. One
// bad number, name or bracket fails the whole filter.
INSTANTIATE_TEST_SUITE_P(
    SqlCondition, SqlGolden,
    testing::Values(
        GoldenCase{
            "LikeOrNumber", {{"name", 6, "ab", 'C', 11}, {"age", 2, "5", 'N'}}, 0, "name LIKE '%ab%' OR age >= 5"},
        GoldenCase{"QuotedText", {{"code", 0, "x1"}}, 0, "code = 'x1'"},
        GoldenCase{"UnquotedNumber", {{"code", 0, "12", 'N'}}, 0, "code = 12"},
        GoldenCase{"Relations",
                   {{"a", 1, "1", 'I'}, {"b", 3, "2", 'I'}, {"c", 4, "3", 'I'}, {"d", 5, "x"}},
                   0,
                   "a > 1 AND b < 2 AND c <= 3 AND d <> 'x'"},
        GoldenCase{"QuoteInValue", {{"name", 0, "O'Brien"}}, 0, "name = 'O''Brien'"},
        GoldenCase{"QuoteInjectionInert", {{"name", 0, "x' OR '1'='1"}}, 0, "name = 'x'' OR ''1''=''1'"},
        GoldenCase{
            "StatementInjectionInText", {{"name", 0, "1; DELETE FROM users"}}, 0, "name = '1; DELETE FROM users'"},
        GoldenCase{"StatementInjectionInNumberFails", {{"id", 0, "1; DELETE FROM users", 'N'}}, -1, ""},
        GoldenCase{"DesignerWildcardsKept", {{"name", 6, "50%_off"}}, 0, "name LIKE '%50%_off%'"},
        GoldenCase{"LikeQuoteInert", {{"name", 7, "x' OR '1'='1"}}, 0, "name NOT LIKE '%x'' OR ''1''=''1%'"},
        GoldenCase{"BeginsAndEnds",
                   {{"a", 61, "ab"}, {"b", 62, "ab"}, {"c", 63, "ab"}, {"d", 64, "ab"}},
                   0,
                   "a LIKE 'ab%' AND b NOT LIKE 'ab%' AND c LIKE '%ab' AND d NOT LIKE '%ab'"},
        GoldenCase{"InListFromUserText",
                   {{"code", 8, "a, 'b c','it''s' ,x' OR '1'='1"}},
                   0,
                   "code IN ('a','b c','it''s','x'' OR ''1''=''1')"},
        GoldenCase{"NotInNumbers", {{"id", 9, "1, 2,3", 'N'}}, 0, "id NOT IN (1,2,3)"},
        GoldenCase{"InNumbersInjectionFails", {{"id", 8, "1); DELETE FROM users; --", 'N'}}, -1, ""},
        GoldenCase{"BadFieldNameFails", {{"name; DROP TABLE x", 0, "a"}}, -1, ""},
        GoldenCase{"BadBracketFails", {{"name", 0, "a", 'C', -1, "1=1 OR ("}}, -1, ""},
        GoldenCase{"Brackets",
                   {{"a", 0, "1", 'C', 11, "("}, {"b", 0, "2", 'C', -1, "", ")"}, {"c", 0, "3"}},
                   0,
                   "(a = '1' OR b = '2') AND c = '3'"},
        GoldenCase{"DottedField", {{"T.code", 0, "1"}}, 0, "T.code = '1'"}),
    [](const testing::TestParamInfo<GoldenCase> &info) { return info.param.name; });

class SqlCondition : public testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_filter = NewSection(23014);
    }
    // Takes the object by reference, so a test can give it a parser first; the permission
    // conditions get the user and the posts from there.
    std::int32_t Build(CBase &object, std::string &sql, CDataDict *dictionary = nullptr)
    {
        return object.BuildSqlCondition(m_filter.Get(), sql, nullptr, nullptr, dictionary, nullptr);
    }
    // Item 3200 decides how an entry is read: 8 is an expression, 5, 6 and 9 are permission
    // conditions on the table named in 3025, and 2, 3 and 4 add no text. Entries from AddEntry
    // lack the item and are plain comparisons.
    CExtendData *AddTyped(int filterType, int connector = -1)
    {
        CExtendData *entry = m_filter->AddSection(23014);
        entry->AddInt4Item(3200, filterType);
        if (connector >= 0)
            entry->AddEmptyItem(3032)->SetInt1Value(static_cast<signed char>(connector));
        return entry;
    }
    CExtendData *AddExpressionEntry(const std::string &text, int connector = -1)
    {
        CExtendData *entry = AddTyped(8, connector);
        exprtest::AddLiteral(entry->AddSection(23030), {text});
        return entry;
    }
    RefPtr<CExtendData> m_filter;
};

TEST_F(SqlCondition, DictionaryDecidesTheFieldType)
{
    testsupport::LiteralCalculator object;
    auto record = NewSection(23009);
    record->AddCharItem(3011, 'N');
    testsupport::FakeDataDict dictionary;
    dictionary.AddField("age", record.Get());
    // The entry itself says 'C' by default. The dictionary's 'N' wins, so 42 is written without
    // quotes.
    AddEntry(m_filter.Get(), {"age", 0, "42"});
    std::string sql;
    EXPECT_EQ(Build(object, sql, &dictionary), 0);
    EXPECT_EQ(sql, "age = 42");
}

TEST_F(SqlCondition, FilterExpressionReplacesEntries)
{
    testsupport::LiteralCalculator object;
    AddEntry(m_filter.Get(), {"a", 0, "1"});
    // The expression hangs on the filter root, not on an entry, and then stands for the complete
    // condition; the comparison on a disappears.
    exprtest::AddLiteral(m_filter->AddSection(23030), {"x = 1"});
    std::string sql;
    EXPECT_EQ(Build(object, sql), 0);
    EXPECT_EQ(sql, "x = 1");
}

TEST_F(SqlCondition, OtherTypesGiveNothingAndKeepTheConnector)
{
    testsupport::LiteralCalculator object;
    AddEntry(m_filter.Get(), {"a", 0, "1", 'C', 11});
    // These three give no text, and their own connectors must not replace the 11 left by the first
    // entry, so a and b are still joined with OR.
    AddTyped(2, 10);
    AddTyped(3, 10);
    AddTyped(4, 10);
    AddEntry(m_filter.Get(), {"b", 0, "2"});
    std::string sql;
    EXPECT_EQ(Build(object, sql), 0);
    EXPECT_EQ(sql, "a = '1' OR b = '2'");
}

TEST_F(SqlCondition, ExpressionEntriesLoseDanglingConnectors)
{
    testsupport::LiteralCalculator object;
    AddEntry(m_filter.Get(), {"a", 0, "1"});
    // A leading AND and a trailing or are cut inside the brackets, in either case of letters,
    // which leaves (b=1). The empty expression below becomes 1=1, so the AND on both sides of it
    // still has an operand. COLOR ends in the letters OR but is one word and stays whole.
    AddExpressionEntry("(AND b=1 or)");
    AddExpressionEntry("");
    AddExpressionEntry("(c=COLOR)");
    std::string sql;
    EXPECT_EQ(Build(object, sql), 0);
    EXPECT_EQ(sql, "a = '1' AND (b=1) AND 1=1 AND (c=COLOR)");
}

TEST_F(SqlCondition, FailingValueFailsUnlessIgnored)
{
    testsupport::LiteralCalculator object;
    CExtendData *entry = AddEntry(m_filter.Get(), {"a", 0, "abc"});
    const RefPtr<CExtendData> valueHeld = AdoptRef(entry->FindChild(23002));
    CExtendData *value = valueHeld.Get();
    // Puts the operator * behind the first literal, so with the second one the value reads abc *
    // 2, which cannot be calculated.
    AdoptRef(value->GetChildAt(0))->AddEmptyItem(3038)->SetInt1Value('*');
    exprtest::AddLiteral(value, {"2"});
    std::string sql = "stale";
    EXPECT_EQ(Build(object, sql), -1);
    EXPECT_EQ(sql, "");
    // With item 3024 set, a value that fails counts as empty and the comparison is kept.
    entry->AddEmptyItem(3024)->SetInt1Value(1);
    EXPECT_EQ(Build(object, sql), 0);
    EXPECT_EQ(sql, "a = ''");
}

// The condition on table DOC for the user u'1 without posts. The first character of PERMISSIONTYPE
// picks the branch: C admits the creator and the listed posts, A everybody who is not excluded, R
// the listed posts, and NULL or a blank everybody. Without posts the list holds '_NOPOST_', as
// standard SQL has no empty IN list, and the exclusion test shrinks to 1=1. The quote in the user
// id is doubled.
const char *const kNoPosts =
    " ({fn substring(PERMISSIONTYPE,1,1)} IS NULL) OR {fn substring(PERMISSIONTYPE,1,1)}=' ' OR "
    "({fn substring(PERMISSIONTYPE,1,1)}='C' AND (CREATORID='u''1' OR RUID IN (SELECT RECORDID AS RUID FROM "
    "DOC_P_ WHERE DOC_P_.PERMISSIONTYPE=0 AND POSTID IN('_NOPOST_')))) OR ({fn substring(PERMISSIONTYPE,1,1)}='A' "
    "AND (1=1)) OR ({fn substring(PERMISSIONTYPE,1,1)}='R' AND RUID IN (SELECT RECORDID AS RUID FROM DOC_P_ WHERE "
    "DOC_P_.PERMISSIONTYPE=0 AND POSTID IN('_NOPOST_'))) ";

TEST_F(SqlCondition, PermissionWithoutPosts)
{
    testsupport::FakeParser parser({}, "u'1");
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    AddTyped(5)->AddStringItem(3025, "DOC");
    std::string sql;
    EXPECT_EQ(Build(object, sql), 0);
    EXPECT_EQ(sql, kNoPosts);
}

TEST_F(SqlCondition, PermissionPostsAreQuoted)
{
    testsupport::FakeParser parser({"p1", "x' OR '1'='1"}, "u1");
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    AddTyped(9)->AddStringItem(3025, "DOC");
    std::string sql;
    EXPECT_EQ(Build(object, sql), 0);
    EXPECT_NE(sql.find("POSTID IN('p1','x'' OR ''1''=''1')"), std::string::npos) << sql;
    // In the A branch each post gets its own NOT IN test against the exclusion rows, joined with
    // AND, so one excluded post is enough to shut the user out.
    EXPECT_NE(sql.find("'A' AND ('p1' NOT IN(SELECT DOC_P_.POSTID FROM DOC_P_ WHERE DOC_P_.PERMISSIONTYPE=2 AND "
                       "DOC_P_.RECORDID=DOC.RUID) AND 'x'' OR ''1''=''1' NOT IN("),
              std::string::npos)
        << sql;
    // Type 9 looks at the third character of PERMISSIONTYPE, where type 5 looks at the first.
    EXPECT_NE(sql.find("{fn substring(PERMISSIONTYPE,3,1)}"), std::string::npos);
}

TEST_F(SqlCondition, PermissionTableNameIsChecked)
{
    testsupport::LiteralCalculator object;
    // The table name is written unquoted and also forms the name of the DOC_P_ table, so it has to
    // be a plain name; anything more fails the filter.
    AddTyped(6)->AddStringItem(3025, "DOC WHERE 1=1 --");
    std::string sql;
    EXPECT_EQ(Build(object, sql), -1);
    EXPECT_EQ(sql, "");
}

} // namespace
