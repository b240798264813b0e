/*
 * Exercises COdbcDatabase and its value helpers against a live SQLite database through ODBC. The
 * fixture supplies the open connection, and each database test creates the tables it needs, runs
 * statements and reads the outcome back, mostly as text through Scalar. Statement lists, sequences
 * and filters are passed in as numbered items of a CExtendDataSection, so those tests load the
 * data dictionary first. Transactions and sequence calls switch auto-commit on the shared
 * connection and are checked for switching it back. The last two tests only compare text and need
 * no connection.
 */
#include "BaseLib/Database/OdbcDatabase.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcValues.h"
#include "tests/BaseLib/Database/SqliteOdbcFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{

class OdbcDatabaseTest : public testsupport::SqliteOdbcTest
{
};

TEST_F(OdbcDatabaseTest, ExecuteCountsRowsAndAnUnmatchedUpdateIsZero)
{
    EXPECT_EQ(m_database.Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))"), 0);
    EXPECT_EQ(m_database.Execute("INSERT INTO T VALUES (1, 'a')"), 1);
    EXPECT_EQ(m_database.Execute("INSERT INTO T VALUES (2, 'b')"), 1);
    EXPECT_EQ(m_database.Execute("UPDATE T SET NAME = 'c'"), 2);
    // ODBC reports an update that matches nothing as "no data"; this must come back as 0 and stay
    // distinct from the -1 of a failed statement.
    EXPECT_EQ(m_database.Execute("UPDATE T SET NAME = 'x' WHERE ID = 99"), 0);
    EXPECT_EQ(m_database.Execute("SELECT * FROM NOWHERE"), -1);
    EXPECT_FALSE(m_database.GetErrorMessage().empty());
    // The failed SELECT above must not leave the connection unusable.
    EXPECT_EQ(m_database.TestConnection(), 1);
    std::string value = "old";
    // 100 is SQL_NO_DATA: the query ran but found no row, and the old value is cleared.
    EXPECT_EQ(m_database.ExecuteScalar("SELECT NAME FROM T WHERE ID = 5", value), 100);
    EXPECT_EQ(value, "");
    EXPECT_EQ(COdbcDatabase::GetDbmsKind(m_connection), OtherDbms);
}

TEST_F(OdbcDatabaseTest, ValuesReadExactly)
{
    ASSERT_EQ(m_database.Execute("CREATE TABLE V (D DECIMAL(10,2), E DECIMAL(12,2), B BIGINT, T TIMESTAMP, "
                                 "S VARCHAR(40), X DOUBLE)"),
              0);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would return ...992. The doubled quotes store x' OR '1'='1 as plain text.
    ASSERT_EQ(m_database.Execute("INSERT INTO V VALUES (12.5, 1234567.89, 9007199254740993, "
                                 "'2020-01-05 08:03:09.5', 'x'' OR ''1''=''1', 0.1)"),
              1);
    // The SQLite driver describes declared decimals without their scale: the value comes as stored.
    EXPECT_EQ(Scalar("SELECT D FROM V"), "12.5");
    EXPECT_EQ(Scalar("SELECT E FROM V"), "1234567.89");
    EXPECT_EQ(Scalar("SELECT B FROM V"), "9007199254740993");
    EXPECT_EQ(Scalar("SELECT T FROM V"), "2020-01-05 08:03:09.5");
    EXPECT_EQ(Scalar("SELECT S FROM V"), "x' OR '1'='1");
    EXPECT_EQ(Scalar("SELECT X FROM V"), "0.1");
}

TEST_F(OdbcDatabaseTest, ValuesForRecordSetsAndStreams)
{
    ASSERT_EQ(m_database.Execute("CREATE TABLE W (D NUMERIC(10,2), G BLOB, S VARCHAR(10))"), 0);
    ASSERT_EQ(m_database.Execute("INSERT INTO W VALUES (12.5, X'610062', NULL)"), 1);
    COdbcStatement statement;
    statement.AttachConnection(m_connection);
    statement.Allocate();
    statement.Check(SQLExecDirect(statement.GetHandle(), (SQLCHAR *)"SELECT D, G, S FROM W", SQL_NTS));
    std::int16_t count = 0;
    std::vector<COdbcColumnInfo> columns;
    ASSERT_EQ(DescribeColumns(statement, 1, count, columns), 1);
    ASSERT_EQ(count, 3);
    // A DECIMAL(10,2) column as engines that keep the scale describe it.
    columns[0].sqlType = SQL_DECIMAL;
    columns[0].decimalDigits = 2;
    ASSERT_EQ(SQLFetch(statement.GetHandle()), SQL_SUCCESS);
    std::int32_t length = 0;
    std::string value;
    // The two decimal digits set above turn the stored 12.5 into "12.50".
    EXPECT_EQ(GetColumnValue(statement, columns[0], length, value), 0);
    EXPECT_EQ(value, "12.50");
    CMemoryDataReceiver receiver;
    receiver.Open();
    // The first column has already been fetched, and ODBC does not promise to deliver it twice, so
    // the cursor is closed and the same SELECT run again. The column descriptions stay valid for
    // it.
    SQLFreeStmt(statement.GetHandle(), SQL_CLOSE);
    statement.Check(SQLExecDirect(statement.GetHandle(), (SQLCHAR *)"SELECT D, G, S FROM W", SQL_NTS));
    ASSERT_EQ(SQLFetch(statement.GetHandle()), SQL_SUCCESS);
    EXPECT_EQ(WriteColumnValue(statement, columns[0], &receiver), 0);
    // X'610062' is a, NUL, b; all three bytes must arrive, so the NUL may not end the value.
    EXPECT_EQ(GetColumnValue(statement, columns[1], length, value), 0);
    EXPECT_EQ(value, std::string("a\0b", 3));
    EXPECT_EQ(length, 3);
    // NULL also returns 0 with an empty value; only the length of -1 tells it from an empty
    // string.
    EXPECT_EQ(GetColumnValue(statement, columns[2], length, value), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(value, "");
    receiver.Close();
    std::string written(receiver.GetBytes().begin(), receiver.GetBytes().end());
    // The stream holds a four-byte length followed by the four characters of "12.5". Unlike
    // GetColumnValue, the stream gets the number without padding, though the description is the
    // same.
    ASSERT_EQ(written.size(), 8u);
    std::int32_t writtenLength = 0;
    std::memcpy(&writtenLength, written.data(), 4);
    EXPECT_EQ(writtenLength, 4);
    EXPECT_EQ(written.substr(4), "12.5");
}

// Adds one statement to a transaction list: the SQL goes into item 3001, the error action into
// item 3024. A negative action leaves item 3024 out, which lets a test exercise the default.
CExtendData *AddStatement(CExtendData *list, const std::string &sql, int errorAction)
{
    CExtendData *item = list->AddSection(23006);
    item->AddStringItem(3001, sql.c_str());
    if (errorAction >= 0)
        item->AddCharItem(3024, (char)errorAction);
    return item;
}

// COUNT(*) yields a row even for an empty table, so 0 is read as "0". Table R must exist, because
// std::stoi throws on text without a number.
int CountRows(COdbcDatabase &database)
{
    std::string value;
    database.ExecuteScalar("SELECT COUNT(*) FROM R", value);
    return std::stoi(value);
}

TEST_F(OdbcDatabaseTest, TransactionsFollowTheErrorActionAndRestoreAutoCommit)
{
    // Starts from a freshly loaded dictionary, whatever earlier tests in the process did with it.
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
    ASSERT_EQ(m_database.Execute("CREATE TABLE R (ID INTEGER PRIMARY KEY)"), 0);
    struct Case
    {
        int errorAction;
        int result;
        int rows;
    };
    // The second of three statements fails. Without an action, or with 0, everything is rolled
    // back: no rows. Action 1 stops there but keeps the first insert: result 1, one row. Action 2
    // carries on, so rows 1 and 2 are both kept and the result is 0.
    for (const Case &c : {Case{-1, 0, 0}, Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 0, 2}})
    {
        SCOPED_TRACE(c.errorAction);
        // A row left by the previous case would make the insert of ID 1 fail on the primary key.
        m_database.Execute("DELETE FROM R");
        RefPtr<CExtendDataSection> list = RefPtr<CExtendDataSection>::Adopt(new CExtendDataSection);
        AddStatement(list.Get(), "INSERT INTO R VALUES (1)", -1);
        AddStatement(list.Get(), "INSERT INTO NOWHERE VALUES (1)", c.errorAction);
        AddStatement(list.Get(), "INSERT INTO R VALUES (2)", -1);
        // Catching the exception here reports its text and still lets the auto-commit and row
        // checks below run.
        try
        {
            EXPECT_EQ(m_database.ExecuteTransaction(list.Get()), c.result);
        }
        catch (const CThrow &error)
        {
            ADD_FAILURE() << error.GetErrorText();
        }
        EXPECT_EQ(AutoCommit(), (SQLUINTEGER)SQL_AUTOCOMMIT_ON);
        EXPECT_EQ(CountRows(m_database), c.rows);
    }
    RefPtr<CExtendDataSection> empty = RefPtr<CExtendDataSection>::Adopt(new CExtendDataSection);
    EXPECT_EQ(m_database.ExecuteTransaction(empty.Get()), 0);
    EXPECT_EQ(AutoCommit(), (SQLUINTEGER)SQL_AUTOCOMMIT_ON);
}

TEST_F(OdbcDatabaseTest, TransactionObjectCommitsOrRollsBack)
{
    ASSERT_EQ(m_database.Execute("CREATE TABLE R (ID INTEGER PRIMARY KEY)"), 0);
    {
        // The inner scope releases the transaction before auto-commit is checked, so the check
        // covers the state after its whole lifetime.
        RefPtr<COdbcTransaction> transaction = RefPtr<COdbcTransaction>::Adopt(m_database.BeginTrans());
        EXPECT_EQ(AutoCommit(), (SQLUINTEGER)SQL_AUTOCOMMIT_OFF);
        m_database.Execute("INSERT INTO R VALUES (1)");
        transaction->Rollback();
    }
    EXPECT_EQ(AutoCommit(), (SQLUINTEGER)SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(CountRows(m_database), 0);
    {
        // A second transaction on the same connection must work after a rollback, and its row must
        // outlast the object.
        RefPtr<COdbcTransaction> transaction = RefPtr<COdbcTransaction>::Adopt(m_database.BeginTrans());
        m_database.Execute("INSERT INTO R VALUES (1)");
        transaction->Commit();
    }
    EXPECT_EQ(CountRows(m_database), 1);
}

TEST_F(OdbcDatabaseTest, SequencesHandOutValuesAndNamesStayValues)
{
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
    ASSERT_EQ(m_database.Execute("CREATE TABLE SYSTEM_SEQUENCE3 (SEQNAME VARCHAR(40) PRIMARY KEY, MINVALUE INTEGER, "
                                 "MAXVALUE INTEGER, NEXTVALUE INTEGER, INCREMENTBY INTEGER, CYCLETYPE INTEGER)"),
              0);
    RefPtr<CExtendDataSection> plain = RefPtr<CExtendDataSection>::Adopt(new CExtendDataSection);
    // With only a name given, the other columns take defaults: range 1 to 2147483647, next value
    // 1, step 1, no cycling.
    plain->AddStringItem(3080, "BOOKS");
    EXPECT_EQ(m_database.CreateSequence(plain.Get()), 0);
    EXPECT_EQ(Scalar("SELECT MINVALUE || ',' || MAXVALUE || ',' || NEXTVALUE || ',' || INCREMENTBY || ',' || "
                     "CYCLETYPE FROM SYSTEM_SEQUENCE3"),
              "1,2147483647,1,1,0");
    std::int32_t value = 0;
    // The call hands out the stored value and then advances it by the step: it returns 1 and
    // stores 1 + 1 = 2.
    EXPECT_EQ(m_database.NextSequenceValue("BOOKS", value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Scalar("SELECT NEXTVALUE FROM SYSTEM_SEQUENCE3"), "2");

    // Creating BOOKS a second time succeeds and resets the existing row. Item 3083 sets the next
    // value and item 3082 the step, so 10 is handed out and 10 + 5 = 15 stored.
    RefPtr<CExtendDataSection> stepped = RefPtr<CExtendDataSection>::Adopt(new CExtendDataSection);
    stepped->AddStringItem(3080, "BOOKS");
    stepped->AddInt4Item(3083, 10);
    stepped->AddInt4Item(3082, 5);
    EXPECT_EQ(m_database.CreateSequence(stepped.Get()), 0);
    EXPECT_EQ(m_database.NextSequenceValue("BOOKS", value), 0);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(Scalar("SELECT NEXTVALUE FROM SYSTEM_SEQUENCE3"), "15");

    // Pasted into a WHERE clause unquoted, this name would match every row. Updating it must
    // instead add one row under that literal name, so the count becomes 2 and BOOKS stays at 15.
    const std::string hostile = "X' OR '1'='1";
    RefPtr<CExtendDataSection> odd = RefPtr<CExtendDataSection>::Adopt(new CExtendDataSection);
    odd->AddStringItem(3080, hostile.c_str());
    EXPECT_EQ(m_database.UpdateSequence(odd.Get()), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SYSTEM_SEQUENCE3"), "2");
    EXPECT_EQ(Scalar("SELECT NEXTVALUE FROM SYSTEM_SEQUENCE3 WHERE SEQNAME = 'BOOKS'"), "15");
    // An unknown sequence throws and must advance nothing: the sum remains 15 + 1 = 16, and
    // auto-commit is on again despite the exception.
    EXPECT_THROW(m_database.NextSequenceValue("MISSING' OR '1'='1", value), CThrow);
    EXPECT_EQ(Scalar("SELECT SUM(NEXTVALUE) FROM SYSTEM_SEQUENCE3"), "16");
    EXPECT_EQ(AutoCommit(), (SQLUINTEGER)SQL_AUTOCOMMIT_ON);
}

TEST_F(OdbcDatabaseTest, FiltersJoinConditionsAndKeepValuesQuoted)
{
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
    RefPtr<CExtendDataSection> filter = RefPtr<CExtendDataSection>::Adopt(new CExtendDataSection);
    // Without item 3031 the comparison is "=". The 11 in item 3032 gives the OR that joins this
    // condition to the next one.
    CExtendData *first = filter->AddSection(23005);
    first->AddStringItem(3010, "NAME");
    first->AddStringItem(3015, "x' OR '1'='1");
    first->AddCharItem(3032, 11);
    CExtendData *second = filter->AddSection(23005);
    second->AddStringItem(3010, "AGE");
    // Operator 5 becomes IS NOT NULL and needs no value.
    second->AddCharItem(3031, 5);
    // This condition has an operator but no value, so it is left out together with its connector,
    // and the text does not end in a dangling AND or OR.
    CExtendData *third = filter->AddSection(23005);
    third->AddStringItem(3010, "LEFT_OUT");
    third->AddCharItem(3031, 2);
    std::string text;
    EXPECT_EQ(m_database.BuildFilter(filter.Get(), text), 0);
    EXPECT_EQ(text, "NAME = 'x'' OR ''1''=''1' OR AGE IS NOT NULL");
    ASSERT_EQ(m_database.Execute("CREATE TABLE P (NAME VARCHAR(20), AGE INTEGER)"), 0);
    ASSERT_EQ(m_database.Execute("INSERT INTO P VALUES ('a', NULL)"), 1);
    // The only row has another name and a NULL age, so neither side matches. Had the quotes not
    // been doubled, '1'='1' would be true and the count 1.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM P WHERE " + text), "0");
}

TEST(OdbcErrorTextTest, ComposesTheMessages)
{
    EXPECT_EQ(COdbcDatabase::ComposeErrorText("23000", 515, "x", nullptr), "请在不允许为空的字段中输入值!");
    // The key columns are listed in the duplicate-key message; with an empty list, the colon and
    // the names are dropped.
    std::vector<std::string> id{"ID"};
    std::vector<std::string> none;
    EXPECT_EQ(COdbcDatabase::ComposeErrorText("23000", 2627, "x", &id),
              "关键字段值重复,下列字段中：ID，有一个或多个和以前内容重复，");
    EXPECT_EQ(COdbcDatabase::ComposeErrorText("23000", 2627, "x", &none),
              "关键字段值重复,下列字段中，有一个或多个和以前内容重复，");
    EXPECT_EQ(COdbcDatabase::ComposeErrorText("22001", 8152, "x", nullptr), "字符型数据的长度超出范围,");
    // An unrecognised error code falls back to the driver's own text without its leading bracketed
    // prefixes.
    EXPECT_EQ(COdbcDatabase::ComposeErrorText("42000", 1, "[a][b][c] Bad thing.", nullptr), "Bad thing.");
    // Leading blanks are skipped, and the table name comes back in upper case.
    EXPECT_EQ(COdbcDatabase::TableOfStatement("   insert into books (ID) values (1)"), "BOOKS");
    EXPECT_EQ(COdbcDatabase::DbmsKindFromName("oRaClE"), OracleDbms);
    EXPECT_EQ(COdbcDatabase::DbmsKindFromName("Microsoft SQL Server"), SqlServerDbms);
    EXPECT_EQ(COdbcDatabase::DbmsKindFromName("SQLite"), OtherDbms);
}

TEST(OdbcValueTextTest, DatesAndNumbers)
{
    // Month and day are padded to two digits, and a midnight time is dropped. A fraction counts as
    // a time, so 00:00:00.5 is kept whole.
    EXPECT_EQ(NormalizeDateText("2009-3-7 0:00:00"), "2009-03-07");
    EXPECT_EQ(NormalizeDateText("2020-01-05 08:03:09"), "2020-01-05 08:03:09");
    EXPECT_EQ(NormalizeDateText("2020-01-05 00:00:00.5"), "2020-01-05 00:00:00.5");
    EXPECT_EQ(NormalizeDateText("0005-01-02 00:00:00"), "0005-01-02");
    // A one-digit year is taken as 2005, while the four-digit 0005 above stays as written.
    EXPECT_EQ(NormalizeDateText("5-01-02 10:00:00"), "2005-01-02 10:00:00");
    EXPECT_EQ(NormalizeDateText("{ts '2020-01-05'}"), "{ts '2020-01-05'}");
    EXPECT_EQ(FormatNumberText("12.5", 2), "12.50");
    EXPECT_EQ(FormatNumberText("3", 2), "3.00");
    // Exponents are resolved before rounding to the given digits: 1.005e2 is 100.5.
    EXPECT_EQ(FormatNumberText("1.005e2", 1), "100.5");
    EXPECT_EQ(StripNumberText("12.500"), "12.5");
    // When only zeros follow the decimal point, the point goes too.
    EXPECT_EQ(StripNumberText("3.000"), "3");
}

} // namespace
