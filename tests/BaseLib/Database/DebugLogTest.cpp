/*
 * Opens the debug log through a real ODBC data source on a SQLite file, writes program flow rows
 * and reads them back over the log's own connection. The data source entry has to be written
 * before the log is opened, and the table has to exist before a row can be kept; OpenWithTable
 * does both in that order. Masking of secrets is checked twice, once in stored rows and once
 * directly on MaskSecrets without a database.
 */
#include "BaseLib/Database/DebugLog.h"

#include "BaseLib/Core/Parser.h"
#include "tests/BaseLib/Database/SqliteOdbcFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{

// unixODBC keeps what it reads of a named data source's settings in a module it unloads before the leak
// check, where no suppression can name it; the log is opened with that check paused.
CDebugLog *OpenLog(const std::string &debugParameter)
{
#if defined(__SANITIZE_ADDRESS__)
    // The pause ends with this scope, so only what is allocated while opening is ignored; later
    // allocations are still checked for leaks.
    __lsan::ScopedDisabler paused;
#endif
    return OpenDebugLogForPage(debugParameter);
}

// Supplies the two properties that DebugFormatText turns into "F100-借阅单". Other names return -1
// and leave the value untouched.
class TracedParser : public CParser
{
public:
    CDesktopInfo *GetDesktopInfo() override { return nullptr; }
    std::int32_t GetProperty(const std::string &name, std::string &value) override
    {
        if (name == "formatID")
            value = "F100";
        else if (name == "formatName")
            value = "借阅单";
        else
            return -1;
        return 0;
    }
};

class DebugLogTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A skip in SetUp returns at once and keeps the test body from running, so the path may
        // stay empty.
        if (!std::filesystem::exists(testsupport::kDriverPath))
            GTEST_SKIP() << "the SQLite ODBC driver is not installed";
        m_databasePath = WorkPath("debug.db");
    }
    // The data source names its driver by path: unixODBC keeps the system settings folder it saw first in
    // the process (another test's, gone by now), while the user's data sources are read where ODBCINI
    // points at each connection.
    void WriteDataSource()
    {
        // The stream is a temporary, closed at the end of the statement, so the entry is on disk
        // before a connection reads it. ODBCINI must be set by then, as a null path cannot be
        // opened.
        std::ofstream(std::getenv("ODBCINI")) << "[Ambrel_Debug]\nDriver=" << testsupport::kDriverPath
                                              << "\nDatabase=" << m_databasePath << "\n";
    }

    // Returns an empty reference when the log did not open, so callers assert on it before use.
    RefPtr<CDebugLog> OpenWithTable()
    {
        WriteDataSource();
        RefPtr<CDebugLog> log = AdoptRef(OpenLog("1"));
        // ASSERT macros return without a value and cannot be used in this function, hence EXPECT
        // followed by the if.
        EXPECT_TRUE(log);
        if (log)
        {
            EXPECT_GE(log->GetDatabase().Execute("CREATE TABLE PROGRAMFLOWLOG (NO TEXT, FORMATNAME TEXT, "
                                                 "SRCUNIQUENAME TEXT, OPTIONNAME TEXT, EXPLAIN TEXT, SOURCECODE TEXT)"),
                      0);
        }
        return log;
    }
    // A result of 1 means that a row was read; on any other result the database's error text is
    // added to the failure.
    std::string Scalar(CDebugLog *log, const std::string &sql)
    {
        std::string value;
        EXPECT_EQ(log->GetDatabase().ExecuteScalar(sql, value), 1) << log->GetDatabase().GetErrorMessage();
        return value;
    }

    std::string m_databasePath;
};

TEST_F(DebugLogTest, NoLogWithoutDebuggingAndLostRowsWithoutTable)
{
    WriteDataSource();
    // Neither "0" nor an empty parameter opens a log, even though the data source is in place.
    EXPECT_EQ(OpenDebugLogForPage("0"), nullptr);
    EXPECT_EQ(OpenDebugLogForPage(""), nullptr);
    const RefPtr<CDebugLog> log = AdoptRef(OpenLog("1"));
    ASSERT_TRUE(log);
    // No table: the row is lost without a failure reaching the caller.
    log->WriteProgramFlowLog("f", "o", "op", "step", "src");
    EXPECT_FALSE(log->GetDatabase().GetErrorMessage().empty());
}

TEST_F(DebugLogTest, RowsAreWrittenWithQuotesIntactAndSecretsMasked)
{
    const RefPtr<CDebugLog> log = OpenWithTable();
    ASSERT_TRUE(log);
    TracedParser parser;
    const std::string format = DebugFormatText(&parser);
    // The search starts at the closing bracket, so the text in front of it is not checked here.
    EXPECT_NE(format.find(")F100-借阅单"), std::string::npos);
    log->WriteProgramFlowLog(format, "saveButton", "更新记录权限", "O'Brien's \"step\"", "FormSave.cpp 42 Dec 1 2026");
    // The masked value ends at the semicolon, so ";next" has to survive. In the row below, the
    // token's value ends at the ampersand.
    log->WriteProgramFlowLog(format, "pwdInput", "赋值操作", "控件属性.password->s3cret;next", "x 1 d t");
    log->WriteProgramFlowLog(format, "login", "执行应用程序", "login.aspx?user=a&token=abc123&x=1", "x 2 d t");

    EXPECT_EQ(Scalar(log.Get(), "SELECT COUNT(*) FROM PROGRAMFLOWLOG"), "3");
    EXPECT_EQ(Scalar(log.Get(), "SELECT EXPLAIN FROM PROGRAMFLOWLOG WHERE SRCUNIQUENAME='saveButton'"),
              "O'Brien's \"step\"");
    EXPECT_EQ(Scalar(log.Get(), "SELECT OPTIONNAME FROM PROGRAMFLOWLOG WHERE SRCUNIQUENAME='saveButton'"),
              "更新记录权限");
    EXPECT_EQ(Scalar(log.Get(), "SELECT FORMATNAME FROM PROGRAMFLOWLOG WHERE SRCUNIQUENAME='saveButton'"), format);
    EXPECT_EQ(Scalar(log.Get(), "SELECT EXPLAIN FROM PROGRAMFLOWLOG WHERE SRCUNIQUENAME='pwdInput'"),
              "控件属性.password->***;next");
    EXPECT_EQ(Scalar(log.Get(), "SELECT EXPLAIN FROM PROGRAMFLOWLOG WHERE SRCUNIQUENAME='login'"),
              "login.aspx?user=a&token=***&x=1");
    // The three rows are written in quick succession, so their numbers must differ by more than a
    // coarse clock time.
    EXPECT_EQ(Scalar(log.Get(), "SELECT COUNT(DISTINCT NO) FROM PROGRAMFLOWLOG"), "3");
    EXPECT_EQ(Scalar(log.Get(), "SELECT SUBSTR(MIN(NO),1,1) FROM PROGRAMFLOWLOG"), "R");
}

// A key word counts only as a whole word followed by = or a colon, so "userPassword" and "tokens"
// are left alone. Case does not matter, blanks around the sign are kept, and the value stops at
// the next blank: "abc def" becomes "*** def".
TEST(DebugLogSecrets, MasksOnlyNamedValues)
{
    EXPECT_EQ(MaskSecrets("userPassword=abc&name=x"), "userPassword=abc&name=x");
    EXPECT_EQ(MaskSecrets("Password = abc def"), "Password = *** def");
    EXPECT_EQ(MaskSecrets("pwd:xyz"), "pwd:***");
    EXPECT_EQ(MaskSecrets("tokens are fine"), "tokens are fine");
    EXPECT_EQ(MaskSecrets("密码=123"), "密码=***");
}

} // namespace
