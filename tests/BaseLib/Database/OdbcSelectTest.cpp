/*
 * Runs the read paths of the database layer against SQLite: whole record sets, a transaction of
 * mixed statements, a row-by-row reader, a single scalar, a block cursor, and the lookup of
 * columns and keys. Each test starts from the same three-row table P, whose rows carry the awkward
 * cases: a blob with a zero byte, trailing spaces, nulls and unusual numbers and dates. The paths
 * report differently: success is 0 in some calls and 1 in others, and a failed statement may
 * return a code or throw, so the expected codes are part of what is tested.
 */
#include <gtest/gtest.h>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcQuery.h"
#include "BaseLib/Database/OdbcReader.h"
#include "BaseLib/Database/OdbcRecordSet.h"
#include "tests/BaseLib/Database/SqliteOdbcFixture.h"

namespace
{
class OdbcSelectTest : public testsupport::SqliteOdbcDictionaryTest
{
protected:
    void SetUp() override
    {
        SqliteOdbcDictionaryTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // statements below would run with no connection.
        if (IsSkipped())
            return;
        Run("CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), PRICE NUMERIC(10,2), BORN TIMESTAMP, "
            "DATA BLOB)");
        // The blob is the three bytes a, zero, b, which shows whether values are carried by length
        // or cut at the zero.
        Run("INSERT INTO P VALUES (1, 'a', .5, '2020-01-05 08:03:09.5', X'610062')");
        Run("INSERT INTO P VALUES (2, 'b  ', 0.00, NULL, NULL)");
        Run("INSERT INTO P VALUES (3, NULL, 12, '0009-02-03', NULL)");
    }
    // A failed assertion leaves only Run, not its caller; the test is marked as failed but goes
    // on.
    void Run(const std::string &sql) { ASSERT_GE(m_database.Execute(sql), 0) << m_database.GetErrorMessage(); }
    // Length -1 marks a null and is turned into a visible text, so that a null and an empty string
    // compare as different.
    std::string Value(COdbcRecord *record, int index)
    {
        std::int32_t length = 0;
        std::string value;
        record->GetFieldValue(index, length, value);
        return length == -1 ? "<null>" : value;
    }
};

// Copies the cursor's current row. GetValue has no length to return, so a null shows up here as an
// empty string.
std::vector<std::string> Row(COdbcQuery &query)
{
    std::vector<std::string> values;
    for (int column = 0; column < query.GetColumnCount(); ++column)
    {
        std::string value;
        query.GetValue(column, value);
        values.push_back(value);
    }
    return values;
}
} // namespace

TEST_F(OdbcSelectTest, SelectFillsRecordSetsWithEveryValueInItsField)
{
    auto results = MakeRef<COdbcRecordSetList>();
    // A static can be used by the lambda without a capture. It is set to zero again because it
    // outlives one run of the test. The total 7 then means one callback that carried the tag 7.
    static int calls = 0;
    calls = 0;
    ASSERT_EQ(m_database.SelectToRecordSets("SELECT ID, NAME, DATA FROM P ORDER BY ID", results.Get(), 7,
                                            [](COdbcRecordSet *, std::int32_t tag, std::int32_t) { calls += tag; }),
              0)
        << m_database.GetErrorMessage();
    EXPECT_EQ(calls, 7);
    ASSERT_EQ(results->GetCount(), 1);
    COdbcRecordSet *set = results->GetAt(0);
    ASSERT_EQ(set->GetFieldCount(), 3);
    EXPECT_EQ(set->GetField(1)->m_name, "NAME");
    ASSERT_EQ(set->GetRecordCount(), 3);
    EXPECT_EQ(Value(set->GetRecord(0), 2), std::string("a\0b", 3));
    EXPECT_EQ(Value(set->GetRecord(1), 1), "b");
    EXPECT_EQ(Value(set->GetRecord(2), 1), "<null>");
    EXPECT_EQ(Value(set->GetRecord(2), 2), "<null>");

    auto none = MakeRef<COdbcRecordSetList>();
    // A statement without a result set succeeds but adds nothing to the list, while an unknown
    // table gives -1 and a message.
    EXPECT_EQ(m_database.SelectToRecordSets("UPDATE P SET NAME = 'z' WHERE ID = 99", none.Get()), 0);
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_EQ(m_database.SelectToRecordSets("SELECT * FROM NOWHERE", none.Get()), -1);
    EXPECT_FALSE(m_database.GetErrorMessage().empty());
}

TEST_F(OdbcSelectTest, SelectTransactionCollectsEveryStatementsResults)
{
    auto statements = MakeRef<CExtendDataSection>();
    // Each statement gets its own section 23006 with its text in item 3001, and they run in the
    // order they were added.
    for (const char *sql :
         {"SELECT NAME FROM P WHERE ID = 1", "UPDATE P SET NAME = 'q' WHERE ID = 2", "SELECT NAME FROM P WHERE ID = 2"})
        statements->AddSection(23006)->AddStringItem(3001, sql);
    auto results = MakeRef<COdbcRecordSetList>();
    EXPECT_EQ(m_database.ExecuteSelectTransaction(statements.Get(), results.Get()), 1);
    // Three statements give two record sets, since the UPDATE adds none. The last SELECT reads q,
    // so it sees the change made earlier in the same transaction.
    ASSERT_EQ(results->GetCount(), 2);
    EXPECT_EQ(Value(results->GetAt(0)->GetRecord(0), 0), "a");
    EXPECT_EQ(Value(results->GetAt(1)->GetRecord(0), 0), "q");

    // The UPDATE succeeds before the second statement fails, so the name still being a afterwards
    // shows that the whole transaction was rolled back.
    auto failing = MakeRef<CExtendDataSection>();
    failing->AddSection(23006)->AddStringItem(3001, "UPDATE P SET NAME = 'gone' WHERE ID = 1");
    failing->AddSection(23006)->AddStringItem(3001, "SELECT * FROM NOWHERE");
    EXPECT_EQ(m_database.ExecuteSelectTransaction(failing.Get(), results.Get()), 0);
    std::string name;
    std::int32_t length = 0;
    EXPECT_EQ(m_database.QueryScalar("SELECT NAME FROM P WHERE ID = 1", name, length), 0);
    EXPECT_EQ(name, "a");
}

TEST_F(OdbcSelectTest, ReaderStepsRowsAndReadsNumbersAndNulls)
{
    auto reader = MakeRef<COdbcReader>();
    ASSERT_EQ(reader->Open(m_connection, "SELECT ID, NAME FROM P ORDER BY ID"), 0);
    EXPECT_EQ(reader->GetColumnCount(), 2);
    EXPECT_EQ(reader->GetColumnInfo(1)->name, "NAME");
    EXPECT_EQ(reader->GetColumnInfo(2), nullptr);
    std::vector<std::string> names;
    // MoveNext gives 0 for a row and 100, ODBC's no-data code, after the last one; calling it
    // again at the end gives 100 once more. GetIntValue signals success with 1, but GetFieldValue
    // with 0.
    while (reader->MoveNext() == 0)
    {
        std::int32_t id = 0, isNull = 0;
        EXPECT_EQ(reader->GetIntValue(0, id, isNull), 1);
        std::int32_t length = 0;
        std::string name;
        EXPECT_EQ(reader->GetFieldValue(1, length, name), 0);
        names.push_back(std::to_string(id) + (length == -1 ? "<null>" : name));
        EXPECT_EQ(reader->GetFieldValue(9, length, name), -1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1a", "2b", "3<null>"}));
    EXPECT_EQ(reader->MoveNext(), 100);

    // The same reader is opened again on a new statement, here to read a null as a number: the
    // flag reports it, not the value.
    ASSERT_EQ(reader->Open(m_connection, "SELECT NAME FROM P WHERE ID = 3"), 0);
    ASSERT_EQ(reader->MoveNext(), 0);
    std::int32_t value = 5, isNull = 0;
    reader->GetIntValue(0, value, isNull);
    EXPECT_EQ(isNull, 1);

    EXPECT_EQ(reader->Open(m_connection, "SELECT * FROM NOWHERE"), -1);
    EXPECT_FALSE(reader->GetErrorMessage().empty());
}

TEST_F(OdbcSelectTest, WriteAllRowsStreamsEveryValue)
{
    auto reader = MakeRef<COdbcReader>();
    ASSERT_EQ(reader->Open(m_connection, "SELECT ID, NAME FROM P ORDER BY ID"), 0);
    CMemoryDataReceiver receiver;
    receiver.Open();
    std::int32_t rows = 0;
    // Every value goes out as a four-byte length and its bytes, a null as the length alone. The
    // names are trimmed first: 'b  ' counts one byte, so the total is 24 + 3 + 2 = 29.
    reader->WriteAllRows(&receiver, rows);
    receiver.Close();
    EXPECT_EQ(rows, 3);
    // Six values: three one-digit ids, "a", "b" and a null.
    EXPECT_EQ(receiver.GetBytes().size(), 6u * 4 + 3 + 2);
}

TEST_F(OdbcSelectTest, QueryScalarAnswersTheFirstValueOrNoRow)
{
    std::string value = "old";
    std::int32_t length = 0;
    EXPECT_EQ(m_database.QueryScalar("SELECT COUNT(*) FROM P", value, length), 0);
    EXPECT_EQ(value, "3");
    EXPECT_EQ(length, 1);
    // The old text is put back to show that a query without rows returns 100 and leaves the
    // caller's value alone.
    value = "old";
    EXPECT_EQ(m_database.QueryScalar("SELECT NAME FROM P WHERE ID = 99", value, length), 100);
    EXPECT_EQ(value, "old");
    // Here a failing statement throws, unlike in SelectToRecordSets, and the message kept by the
    // database quotes the statement.
    EXPECT_THROW(m_database.QueryScalar("SELECT * FROM NOWHERE", value, length), CThrow);
    EXPECT_NE(m_database.GetErrorMessage().find("在执行sql语句（SELECT * FROM NOWHERE）时，发生错误："),
              std::string::npos);
}

TEST_F(OdbcSelectTest, BlockCursorReadsRowsAcrossFetchesAndNormalisesValues)
{
    // The recursion yields 4 to 250, which is 247 rows; with the three from SetUp the cursor has
    // 250 to read.
    Run("WITH RECURSIVE N(I) AS (SELECT 4 UNION ALL SELECT I + 1 FROM N WHERE I < 250) "
        "INSERT INTO P (ID, NAME) SELECT I, 'n' || I FROM N");
    auto query = MakeRef<COdbcQuery>();
    ASSERT_EQ(m_database.OpenQuery("SELECT ID, NAME, PRICE, BORN FROM P ORDER BY ID", query.Get()), 1)
        << m_database.GetErrorMessage();
    ASSERT_EQ(query->GetColumnCount(), 4);
    std::string name;
    std::int16_t type = 0, digits = 0, nullable = 0;
    std::uint32_t size = 0;
    // Column numbers start at 1 in this call, so 2 is NAME, whereas GetValue counts from 0.
    query->GetColumnInfo(2, name, type, size, digits, nullable);
    EXPECT_EQ(name, "NAME");

    std::vector<std::vector<std::string>> rows;
    while (query->MoveNext() == 1)
        rows.push_back(Row(*query));
    ASSERT_EQ(rows.size(), 250u);
    // The cursor evens out the texts: .5 becomes 0.5, 0.00 becomes 0, trailing spaces go, and a
    // null becomes empty.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "a", "0.5", "2020-01-05 08:03:09.5"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "b", "0", ""}));
    EXPECT_EQ(rows[2][3], "0009-02-03");
    EXPECT_EQ(rows[249][1], "n250");
    std::string after = "x";
    // Past the last row GetValue clears the string rather than leaving x or the last row's value
    // in it.
    query->GetValue(0, after);
    EXPECT_EQ(after, "");

    // The failure is reported by the database object; the query's own message stays empty.
    EXPECT_EQ(m_database.OpenQuery("SELECT * FROM NOWHERE", query.Get()), 0);
    EXPECT_FALSE(m_database.GetErrorMessage().empty());
    EXPECT_TRUE(query->GetErrorMessage().empty());
}

TEST_F(OdbcSelectTest, TableColumnsAndPrimaryKey)
{
    COdbcColumnInfoList columns;
    m_database.GetTableColumns("P", columns);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[1]->name, "NAME");
    std::vector<std::string> key;
    std::string keyName;
    COdbcDatabase::GetPrimaryKey(m_connection, "P", key, keyName);
    EXPECT_EQ(key, std::vector<std::string>{"ID"});

    // A table name is a name, never more statement text.
    COdbcColumnInfoList none;
    EXPECT_THROW(m_database.GetTableColumns("P; DROP TABLE P", none), CThrow);
    // Counting P once more proves that the refused name did not drop the table.
    std::string count;
    std::int32_t length = 0;
    EXPECT_EQ(m_database.QueryScalar("SELECT COUNT(*) FROM P", count, length), 0);
}
