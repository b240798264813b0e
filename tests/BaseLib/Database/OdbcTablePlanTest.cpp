/*
 * Checks the SQL text planned for creating and changing tables, without running any of it.
 * Description builds the sectioned table description that callers pass in, ReadTableDescription
 * turns it into a TableDescription, and the plan functions produce an ordered list of statements
 * from it. What a driver would say about its types comes from the stub returned by Engine, and
 * what a table looks like now comes from a hand-written PresentTable. The tests compare whole
 * statement lists, so both the wording and the order count. Descriptions that cannot become
 * statements must throw, and the text of the refusal is compared as well.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcTablePlan.h"

namespace
{
// One column as a test writes it. A null name or default leaves that item out of the description
// altogether, which is not the same as an empty text.
struct Field
{
    const char *name;
    char letter;
    int length;
    int decimals;
    const char *defaultValue;
    int nullable;
};

// Fills one section 23009 per column and, when asked, one section 23003 for the key. A null
// keyName means no key section at all; an empty one gives a key section without a name item, which
// lets tests ask for a key and leave its name open.
RefPtr<CExtendDataSection> Description(const std::vector<Field> &fields, const char *keyName = nullptr,
                                       const std::vector<std::string> &keyColumns = {})
{
    auto description = MakeRef<CExtendDataSection>();
    description->AddStringItem(3025, "T");
    for (const Field &field : fields)
    {
        CExtendData *section = description->AddSection(23009);
        if (field.name != nullptr)
            section->AddStringItem(3010, field.name);
        section->AddCharItem(3011, field.letter);
        section->AddInt4Item(3012, field.length);
        section->AddEmptyItem(3013)->SetInt1Value(static_cast<signed char>(field.decimals));
        if (field.defaultValue != nullptr)
            section->AddStringItem(3017, field.defaultValue);
        section->AddBoolItem(3016, static_cast<unsigned char>(field.nullable));
    }
    if (keyName != nullptr)
    {
        CExtendData *key = description->AddSection(23003);
        if (*keyName != '\0')
            key->AddStringItem(10, keyName);
        for (const std::string &column : keyColumns)
            key->AddStringItem(3010, column.c_str());
    }
    return description;
}

// What the two engines' drivers answer for the SQL types the table side asks about.
TypeInfoSource Engine(bool oracle)
{
    // The flag is captured by value because the returned function outlives this call. The caller
    // sets sqlType and the function fills in the rest; where createParams stays unset, as for the
    // long text and date types, the column is written as the bare type name.
    return [oracle](COdbcTypeInfo &info) {
        switch (info.sqlType)
        {
        case SQL_CHAR:
            info.typeName = oracle ? "CHAR" : "char";
            info.columnSize = oracle ? 2000 : 8000;
            info.createParams = oracle ? "max length" : "length";
            break;
        case SQL_DECIMAL:
            info.typeName = oracle ? "NUMBER" : "decimal";
            info.columnSize = 38;
            info.createParams = "precision,scale";
            break;
        case SQL_LONGVARCHAR:
            info.typeName = oracle ? "CLOB" : "text";
            info.columnSize = 2147483647;
            break;
        case SQL_TIMESTAMP:
            info.typeName = oracle ? "DATE" : "datetime";
            info.columnSize = 23;
            break;
        // A type not listed here throws, so a test also fails when the planner asks about
        // something unexpected. Letter Z must therefore become INTEGER without asking.
        default:
            throw CThrow(-1, "unexpected type");
        }
    };
}

std::vector<std::string> Texts(const std::vector<PlannedStatement> &plan)
{
    std::vector<std::string> texts;
    for (const PlannedStatement &step : plan)
        texts.push_back(step.sql);
    return texts;
}

class OdbcTablePlanTest : public ::testing::Test
{
protected:
    // The dictionary is global, so it is torn down and built anew before each test.
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};
} // namespace

TEST_F(OdbcTablePlanTest, CreateTableWritesTypesDefaultsNullsAndKey)
{
    // NAME's default arrives in quotes: the outer pair is taken off and the inner quote doubled,
    // giving 'it''s'. CODE asks for length 3, yet letter G yields char(25). Only columns that
    // refuse nulls get a null clause, and the key follows in a statement of its own.
    const auto description = Description({{"ID", 'Z', 0, 0, nullptr, 0},
                                          {"NAME", 'C', 20, 0, "'it's'", 1},
                                          {"PRICE", 'N', 10, 2, "5.5", 1},
                                          {"MEMO", 'M', 0, 0, nullptr, 1},
                                          {"MADE", 'D', 0, 0, nullptr, 1},
                                          {"CODE", 'G', 3, 0, nullptr, 0}},
                                         "PK_T", {"ID"});
    const TableDescription table = ReadTableDescription(description.Get(), "no table");
    EXPECT_EQ(Texts(PlanCreateTable(table, Engine(false))),
              (std::vector<std::string>{
                  "CREATE TABLE T (ID INTEGER NOT NULL,NAME char(20) DEFAULT 'it''s',PRICE decimal(10,2) DEFAULT "
                  "5.5,MEMO text,MADE datetime,CODE char(25) NOT NULL)",
                  "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)"}));
}

TEST_F(OdbcTablePlanTest, ColumnDefinitionsAndTheirRefusals)
{
    struct Case
    {
        const char *name;
        Field field;
        TypeInfoSource engine;
        const char *expected; // a definition, or the message of the refusal
    };
    // Neither stub sets createParams, so 12 and 3 are dropped and the column is plain money. The
    // second one allows 255 characters, which makes a length of 300 a refusal.
    const TypeInfoSource numberWithoutScale = [](COdbcTypeInfo &info) {
        info.typeName = "money";
        info.columnSize = 19;
    };
    const TypeInfoSource shortChar = [](COdbcTypeInfo &info) {
        info.typeName = "varchar";
        info.columnSize = 255;
    };
    // Text defaults are always quoted again, so x' OR '1 ends up as the literal 'x'' OR ''1' and
    // cannot leave its quotes. A number default is written unquoted, which is why anything beyond
    // a number has to be refused. A date's default is silently dropped.
    const Case cases[] = {
        {"quoted default", {"A", 'C', 5, 0, "'abc'", 1}, Engine(false), "A char(5) DEFAULT 'abc'"},
        {"bare default", {"A", 'C', 5, 0, "abc", 1}, Engine(false), "A char(5) DEFAULT 'abc'"},
        {"quote inside a default stays text",
         {"A", 'C', 5, 0, "x' OR '1", 1},
         Engine(false),
         "A char(5) DEFAULT 'x'' OR ''1'"},
        {"number with scale", {"N", 'N', 12, 3, nullptr, 1}, Engine(true), "N NUMBER(12,3)"},
        {"number type without scale", {"N", 'N', 12, 3, nullptr, 1}, numberWithoutScale, "N money"},
        {"dates take no default", {"D", 'T', 0, 0, "2020-01-01", 1}, Engine(true), "D DATE"},
        {"too long for the source",
         {"NAME", 'C', 300, 0, nullptr, 1},
         shortChar,
         "字段 NAME 的长度大于数据源允许的最大长度 255"},
        {"unknown letter", {"X", 'Q', 1, 0, nullptr, 1}, Engine(false), "字段（X）为不认识的字段类型（Q）"},
        {"a number default that is more than a number",
         {"N", 'N', 5, 0, "1; DROP TABLE T", 1},
         Engine(false),
         "字段 N 的缺省值 1; DROP TABLE T 不是数字"},
    };
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.name);
        const TableDescription table = ReadTableDescription(Description({each.field}).Get(), "no table");
        // Both outcomes are compared with the same expected text, so a refusal where a definition
        // was due fails the case, and so does the reverse.
        try
        {
            EXPECT_EQ(DefineColumn(table, 0, table.fields[0].name, each.engine), each.expected);
        }
        catch (const CThrow &failure)
        {
            EXPECT_EQ(failure.GetErrorText(), each.expected);
        }
    }
}

TEST_F(OdbcTablePlanTest, DescriptionsThatCannotBecomeStatements)
{
    // Gives the refusal's text, or accepted when planning went through. The last return builds a
    // std::string because all returns of a lambda must deduce the same type.
    const auto message = [](const RefPtr<CExtendDataSection> &description) {
        try
        {
            PlanCreateTable(ReadTableDescription(description.Get(), "no table"), Engine(false));
        }
        catch (const CThrow &failure)
        {
            return failure.GetErrorText();
        }
        return std::string("accepted");
    };
    // The number in the message is a zero-based index: the nameless column is the second one and
    // is reported as 1.
    EXPECT_EQ(message(Description({{"A", 'C', 5, 0, nullptr, 1}, {nullptr, 'C', 5, 0, nullptr, 1}})),
              "创建数据库表 T 时，第 1 个字段缺少字段名");
    // A key section needs a name when the table is created and at least one column; an empty
    // column name among good ones is refused just like an empty list.
    EXPECT_EQ(message(Description({{"A", 'C', 5, 0, nullptr, 1}}, "", {"A"})), "缺少主键名称");
    EXPECT_EQ(message(Description({{"A", 'C', 5, 0, nullptr, 1}}, "PK", {})), "缺少主键字段");
    EXPECT_EQ(message(Description({{"A", 'C', 5, 0, nullptr, 1}}, "PK", {"A", ""})), "缺少主键字段");
    // Object names cannot be quoted away like default texts, so a space or punctuation in a
    // table's column or key column is refused outright.
    EXPECT_EQ(message(Description({{"A B", 'C', 5, 0, nullptr, 1}})), "不合法的数据库对象名称：A B");
    EXPECT_EQ(message(Description({{"A", 'C', 5, 0, nullptr, 1}}, "PK", {"A) ; DROP TABLE X --"})),
              "不合法的数据库对象名称：A) ; DROP TABLE X --");
    // With no table name in the description, the refusal is the text passed as the second
    // argument.
    EXPECT_EQ(message(MakeRef<CExtendDataSection>()), "no table");
}

TEST_F(OdbcTablePlanTest, SqlServerChangeAddsAltersAndDropsColumns)
{
    // The present table lists its columns with a flag for accepting nulls, then the key columns,
    // then the name of the key constraint.
    const PresentTable present{{{"A", true}, {"B", true}, {"C", false}}, {"A"}, "PK_OLD"};
    // Names match regardless of case, so a is the present A and the key counts as unchanged: no
    // constraint is touched although PK_T differs from PK_OLD. New columns come first, then the
    // alterations, and the columns no longer described go last, together in one statement.
    const auto unchangedKey = Description({{"a", 'C', 20, 0, nullptr, 0}, {"D", 'N', 10, 2, "5", 0}}, "PK_T", {"a"});
    int keyNumbers = 0;
    // The first call gives 7. The third plan below still gets PK_7, which shows that the two plans
    // before it never asked for a number.
    const auto nextKeyNumber = [&keyNumbers] { return ++keyNumbers + 6; };
    EXPECT_EQ(Texts(PlanAlterTableSqlServer(ReadTableDescription(unchangedKey.Get(), "no table"), present,
                                            Engine(false), nextKeyNumber)),
              (std::vector<std::string>{
                  "ALTER TABLE T ADD D decimal(10,2) DEFAULT 5", "ALTER TABLE T ALTER COLUMN A char(20) NOT NULL",
                  "ALTER TABLE T ALTER COLUMN D decimal(10,2) DEFAULT 5 NOT NULL", "ALTER TABLE T DROP COLUMN B,C"}));

    // The key grows from A to A and B, so the old constraint is dropped before the columns change
    // and added back after them. Since the description leaves the name open, PK_OLD is used again.
    const auto changedKey = Description({{"A", 'C', 20, 0, nullptr, 1}, {"B", 'C', 5, 0, nullptr, 1}}, "", {"A", "b"});
    EXPECT_EQ(Texts(PlanAlterTableSqlServer(ReadTableDescription(changedKey.Get(), "no table"), present, Engine(false),
                                            nextKeyNumber)),
              (std::vector<std::string>{"ALTER TABLE T DROP CONSTRAINT PK_OLD", "ALTER TABLE T ALTER COLUMN A char(20)",
                                        "ALTER TABLE T ALTER COLUMN B char(5)", "ALTER TABLE T DROP COLUMN C",
                                        "ALTER TABLE T ADD CONSTRAINT PK_OLD PRIMARY KEY (A,b)"}));

    // With no name in the description and no old constraint to borrow one from, the name is made
    // from the next number.
    const PresentTable withoutKey{{{"A", true}}, {}, ""};
    const auto firstKey = Description({{"A", 'C', 20, 0, nullptr, 1}}, "", {"A"});
    EXPECT_EQ(Texts(PlanAlterTableSqlServer(ReadTableDescription(firstKey.Get(), "no table"), withoutKey, Engine(false),
                                            nextKeyNumber)),
              (std::vector<std::string>{"ALTER TABLE T ALTER COLUMN A char(20)",
                                        "ALTER TABLE T ADD CONSTRAINT PK_7 PRIMARY KEY (A)"}));
}

TEST_F(OdbcTablePlanTest, OracleChangeAddsAndModifiesButNeverDrops)
{
    // OLD is not described and yet no statement mentions it. A null clause appears where the flag
    // changes: A goes from true to NOT NULL, B from false to NULL. The key comes last because it
    // includes E, which the first statement adds.
    const PresentTable present{{{"A", true}, {"B", false}, {"OLD", true}}, {"A"}, ""};
    const auto description = Description({{"a", 'C', 20, 0, nullptr, 0},
                                          {"B", 'C', 10, 0, nullptr, 1},
                                          {"E", 'D', 0, 0, nullptr, 0},
                                          {"F", 'N', 8, 0, nullptr, 1}},
                                         "PK_T", {"A", "E"});
    EXPECT_EQ(Texts(PlanAlterTableOracle(ReadTableDescription(description.Get(), "no table"), present, Engine(true))),
              (std::vector<std::string>{"ALTER TABLE T ADD (E DATE NOT NULL,F NUMBER(8,0))",
                                        "ALTER TABLE T MODIFY (A CHAR(20) NOT NULL,B CHAR(10) NULL)",
                                        "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (A,E)"}));
}
