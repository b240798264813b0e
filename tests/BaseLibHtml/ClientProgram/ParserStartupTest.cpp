// Page start-up on a page served from a loopback address: the system URL derived from the page, page
// parameters taken over from the host (with the record-permission variables reset), the start-up flow's
// result kept, "OnInit" run, and the page's trace rows written to the debug data source.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/PageHostObject.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLibHtml/ClientProgram/LocalOperationsTestSupport.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlTestPage.h"
#include "tests/support/IsolatedEnvironment.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
using parsertest::AssignParameter;
using parsertest::TestParser;

// The two tests that read trace rows check for this path first and skip without it, so a machine
// lacking the driver reports a skip and not a failure. The same path goes into odbcinst.ini.
const char kDriverPath[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

std::vector<std::string> LogActions(const std::string &database)
{
    // Stays empty when the database cannot be opened or the table is missing, so the caller's
    // comparison with the expected actions fails instead of the helper reporting an error.
    std::vector<std::string> actions;
    sqlite3 *connection = nullptr;
    if (sqlite3_open(database.c_str(), &connection) != SQLITE_OK)
        return actions;
    sqlite3_stmt *statement = nullptr;
    // Ordering by rowid gives the rows in the order they were inserted, which lets a caller check
    // the sequence of actions as well as their names.
    if (sqlite3_prepare_v2(connection, "SELECT OPTIONNAME FROM PROGRAMFLOWLOG ORDER BY rowid", -1, &statement,
                           nullptr) == SQLITE_OK)
    {
        // The text is copied into the vector before the next step, because SQLite's column pointer
        // is valid only until the statement is stepped or finalized.
        while (sqlite3_step(statement) == SQLITE_ROW)
            actions.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return actions;
}

// The system URL is process-wide, so it is emptied on both sides of each test: a value left by one
// test can neither satisfy a check in the next nor leak into other fixtures.
class ParserStartupTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        SetProcessSystemURL("");
    }
    void TearDown() override
    {
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    // The debug data source: an SQLite file with the log table, reached through ODBC by name.
    std::string WriteDebugDataSource()
    {
        const std::string database = WorkPath("debug.db");
        // Both environment variables must be set before this runs. ODBCSYSINI names a folder, so
        // the file name is appended, while ODBCINI is used below as the path of the file itself.
        // Each temporary stream closes at the end of its statement, so the settings are on disk
        // before a connection is made.
        std::ofstream(std::string(std::getenv("ODBCSYSINI")) + "/odbcinst.ini")
            << "[SQLite3 Debug]\nDriver=" << kDriverPath << "\n";
        // The Driver value must repeat the section name written to odbcinst.ini, "SQLite3 Debug",
        // since that name is how the data source finds the driver library.
        std::ofstream(std::getenv("ODBCINI")) << "[Ambrel_Debug]\nDriver=SQLite3 Debug\nDatabase=" << database << "\n";
        sqlite3 *connection = nullptr;
        sqlite3_open(database.c_str(), &connection);
        // The table has to exist before a parser starts logging. The tests read OPTIONNAME,
        // SRCUNIQUENAME and EXPLAIN back, so renaming a column here means changing their queries
        // too.
        sqlite3_exec(connection,
                     "CREATE TABLE PROGRAMFLOWLOG (NO TEXT, FORMATNAME TEXT, SRCUNIQUENAME TEXT, OPTIONNAME TEXT, "
                     "EXPLAIN TEXT, SOURCECODE TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(connection);
        return database;
    }

    RefPtr<CExtendDataSection> StartupFormat()
    {
        // The three inputs cover three sources of a value: the first is reset whatever the host
        // sends, the second is not sent and falls back to its expression "ip", and the third has
        // an expression but takes the host's value.
        RefPtr<CExtendDataSection> format = parsertest::NewFormat("F100", "借阅单");
        parsertest::DeclareInput(format.Get(), "_recordTimePermissionType_2");
        parsertest::DeclareInput(format.Get(), "_recordIPPermissionType_", 'T', "ip");
        parsertest::DeclareInput(format.Get(), "reader", 'T', "reader");
        CExtendData *flow = format->AddSection(DataItem::ParserSection)
                                ->AddSection(DataItem::InitSection)
                                ->AddSection(DataItem::ProgramFlowSection);
        // The start-up flow has one assignment that works and one with an empty parameter name
        // that fails. The pair shows that the first keeps its effect while the flow as a whole
        // ends in an error.
        AssignParameter(flow, "status", "state");
        AssignParameter(flow, "", "state");
        // The same section identifier is used at two levels: the outer section is the map and the
        // inner one is a single entry, holding the event name and the flow to run for it.
        CExtendData *onInit = format->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
        // The odd capitals are deliberate test data: the handler is still expected to run, so the
        // event name has to match without regard to case.
        onInit->AddStringItem(parseritem::eventName, "onINIT");
        AssignParameter(onInit->AddSection(DataItem::ProgramFlowSection), "initialised", "state");
        return format;
    }
};

// Runs the whole start-up in the order a page needs: data source, server, loaded page, attached
// document, then format, document and host parameters on the parser, and Initialize last. The
// checks afterwards read the results of that single Initialize, apart from the system URL, which
// is checked before it.
TEST_F(ParserStartupTest, APageAtALoopbackAddressStarts)
{
    if (!std::filesystem::exists(kDriverPath))
        GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    const std::string database = WriteDebugDataSource();
    testsupport::FormsServerFixture server;
    const std::string host = server.SystemURL().substr(0, server.SystemURL().find('/'));
    testsupport::HtmlTestPage page(QUrl(QString::fromStdString("http://" + host + "/")));
    page.Add(QStringLiteral("/app/format/release/format1/f.htm"), QStringLiteral("<html><body>借阅</body></html>"));
    ASSERT_TRUE(page.Load(QString::fromStdString(server.URL("format/release/format1/f.htm?desktopID=D1"))));
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    // The frame is attached after the page has loaded, so the document already has the address
    // from which the system URL is derived.
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);

    const RefPtr<TestParser> parent = MakeRef<TestParser>();
    const RefPtr<TestParser> parser = MakeRef<TestParser>();
    parser->SetParentParser(parent.Get());
    // The control values feed the expressions and assignments of StartupFormat. "not used" would
    // turn up as the value of "reader" if the expression won over the host's parameter.
    parser->controls = {{"ip", "from expression"}, {"reader", "not used"}, {"state", "started"}};
    const RefPtr<CExtendDataSection> format = StartupFormat();
    parser->SetCtrlFormat(format.Get());
    parser->SetDisplayDocument(document.Get());
    // Checked before the host parameters and Initialize, which proves that setting up the format
    // and document is enough to derive the process-wide URL from the page's address.
    EXPECT_EQ(GetProcessSystemURL(), server.SystemURL());
    // "DEBUG" is in capitals here and "debug" in the next test, and both must open the log. The
    // value "X" is there to be replaced, and "loaderHwnd" to be consumed.
    parser->SetHostParameters({{"desktopRegKey", ""},
                               {"desktopID", "D1"},
                               {"loaderHwnd", "1234"},
                               {"DEBUG", "1"},
                               {"_recordTimePermissionType_2", "X"},
                               {"reader", "张三"}});
    {
#if defined(__SANITIZE_ADDRESS__)
        // unixODBC keeps what it read of the data source in a module unloaded before the leak check.
        __lsan::ScopedDisabler paused;
#endif
        // The braces limit the leak checker's pause to this call, so leaks from the rest of the
        // test are still reported.
        parser->Initialize();
    }

    EXPECT_EQ(parser->GetObjectName(), "解析器（F100-借阅单）");
    EXPECT_EQ(parent->notified, 1);
    EXPECT_EQ(parser->GetSystemURL(), server.SystemURL());
    // The text "1234" becomes the host window's number, and the check further down that
    // "loaderHwnd" cannot be found shows it is not kept as a page parameter as well.
    EXPECT_EQ(parser->GetHostWindow(), 1234);
    std::string value;
    EXPECT_EQ(parser->GetParameterValue("_recordTimePermissionType_2", value), 0);
    // The host sent "X" and the parameter reads "A", so a permission variable cannot be preset
    // from outside.
    EXPECT_EQ(value, "A");
    parser->GetParameterValue("_recordIPPermissionType_", value);
    EXPECT_EQ(value, "from expression");
    parser->GetParameterValue("reader", value);
    EXPECT_EQ(value, "张三");
    EXPECT_EQ(parser->FindParameter("loaderHwnd"), nullptr);
    // The flow's first statement ran, its second failed: the flow's result is the parser's error code.
    parser->GetParameterValue("status", value);
    EXPECT_EQ(value, "started");
    // Read after Initialize has returned: the code is still set although the "OnInit" flow
    // succeeded, so that flow must not clear the start-up flow's result.
    const std::int32_t kept = parser->GetErrorCode();
    EXPECT_NE(kept, 0);
    // The path is a list of section identifiers ended by -1. AdoptRef takes over the reference the
    // lookup returns, so RefPtr releases it without adding another.
    const RefPtr<CExtendData> flow = AdoptRef(
        format->FindItemByPath(DataItem::ParserSection, DataItem::InitSection, DataItem::ProgramFlowSection, -1));
    // Running the same flow again by hand must give the same code, which ties the kept value to
    // this flow and not to some other step of the start-up.
    EXPECT_EQ(parser->RunProgramFlow(parser.Get(), flow.Get(), nullptr, nullptr), kept);
    parser->GetParameterValue("initialised", value);
    // "OnInit" is expected to have run even though the start-up flow failed.
    EXPECT_EQ(value, "started");
    ASSERT_TRUE(parser->HasDebugLog());
    EXPECT_EQ(LogActions(database), (std::vector<std::string>{"初始化", "装载完成"}));
}

// A started program's trace row names the object the call ran for, with the exit code as its text.
TEST_F(ParserStartupTest, AStartedProgramIsTracedUnderItsCallersName)
{
    if (!std::filesystem::exists(kDriverPath))
        GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    const std::string database = WriteDebugDataSource();
    localops::SetPolicy("CommandLines", "1");
    const std::filesystem::path script = WorkFolder() / "exit4.sh";
    // The stream is a temporary, so the script is closed before it is made executable and started.
    // Linux can refuse to execute a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\nexit 4\n";
    ::chmod(script.c_str(), 0755);
    const RefPtr<localops::LocalParser> parser = MakeRef<localops::LocalParser>();
    parser->SetCtrlFormat(parsertest::NewFormat("F7", "借阅单").Get());
    parser->SetHostParameters({{"debug", "1"}});
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler paused;
#endif
        parser->Initialize();
    }
    ASSERT_TRUE(parser->HasDebugLog());
    // A caller that differs from a plain object only in its name, so the name found in the trace
    // row can come from nowhere but the object passed to the call.
    struct NamedCaller : CBase
    {
        NamedCaller() { m_name = "按钮（b1）"; }
    };
    const RefPtr<NamedCaller> caller = MakeRef<NamedCaller>();
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({script.string(), "", "1"}, 1);
    ASSERT_EQ(parser->ExecSystemOperation(caller.Get(), 65192, call.Get(), nullptr, nullptr, nullptr), 0)
        << parser->GetErrorMessage();

    std::vector<std::string> row;
    sqlite3 *connection = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &connection), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection,
                           "SELECT SRCUNIQUENAME, EXPLAIN FROM PROGRAMFLOWLOG WHERE OPTIONNAME = '执行应用程序'", -1,
                           &statement, nullptr) == SQLITE_OK)
    {
        // Both columns of each row go into one flat list. One matching row gives two entries, and
        // a second row would give four and fail the comparison, so the check also proves that the
        // call is traced once.
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < 2; ++column)
                row.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    // The script's exit code 4 appears in the text, so the row has to be written after the program
    // has ended.
    EXPECT_EQ(row, (std::vector<std::string>{"按钮（b1）", "执行结果：4"}));
}

TEST_F(ParserStartupTest, TheOpenerIsNamedByItsHandleNeverByAnAddress)
{
    const RefPtr<TestParser> opener = MakeRef<TestParser>();
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F5", "子页");
    // Four texts for the same parameter: the opener's real handle, its memory address in decimal,
    // a number taken to be unused, and digits followed by letters. The first alone may find the
    // opener, so the text is looked up in the handle table and is never turned into a pointer.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::to_string(CHandleTable::HandleOf(opener.Get())), "opener"},
        {std::to_string(reinterpret_cast<std::uintptr_t>(opener.Get())), "none"},
        {"999999", "none"},
        {"12abc", "none"},
    };
    for (const auto &[text, expected] : cases)
    {
        const RefPtr<TestParser> page = MakeRef<TestParser>();
        page->SetCtrlFormat(format.Get());
        page->SetHostParameters({{"parentParser", text}});
        page->Initialize();
        // "other" is kept apart from "none" so that a failure shows whether a wrong parser was
        // found or no parser at all.
        EXPECT_EQ(page->GetParentParser() == opener.Get() ? "opener"
                  : page->GetParentParser()               ? "other"
                                                          : "none",
                  expected)
            << text;
    }
}

// A dialog hands its page objects through the host (a grid as "_ctrl_"): the page's parameter is that
// object, while a text stays text.
TEST_F(ParserStartupTest, AnObjectTheHostHoldsIsTheParametersObject)
{
    const RefPtr<TestParser> handed = MakeRef<TestParser>();
    const RefPtr<CExtendDataCollection> parameters = MakeRef<CExtendDataCollection>();
    for (const char *name : {"_ctrl_", "wndType"})
    {
        // Each parameter is a section with a name and a value. The value sits under the same item
        // whether it is an object or a text, so the reader has to tell the two apart by the kind
        // of item.
        const RefPtr<CExtendData> entry = NewExtendDataSection(htmlitem::kParameterSection);
        entry->SetString(DataItem::paramName, name);
        // The name is wrapped in a std::string because comparing two char pointers with == would
        // compare addresses and not letters.
        if (std::string(name) == "_ctrl_")
            entry->SetObject(DataItem::fieldValue, handed.Get());
        else
            entry->SetString(DataItem::fieldValue, "D");
        parameters->Add(entry.Get());
    }
    const RefPtr<CPageHostObject> host = MakeRef<CPageHostObject>();
    host->SetParameters(parameters.Get());
    const RefPtr<TestParser> page = MakeRef<TestParser>();
    page->SetCtrlFormat(parsertest::NewFormat("F6", "列设置").Get());
    page->SetHostObject(host.Get());
    page->Initialize();
    CBase *object = nullptr;
    EXPECT_EQ(page->GetParameterObject("_ctrl_", object), 0);
    // Compares pointers: the page must get the very object that was handed over, not a copy or a
    // text form of it.
    EXPECT_EQ(object, handed.Get());
    std::string text;
    page->GetParameterValue("wndType", text);
    EXPECT_EQ(text, "D");
    page->SetHostObject(nullptr);
}

TEST_F(ParserStartupTest, ClosingThePageRunsItsOnDestroyFlowOnce)
{
    const RefPtr<TestParser> parser = MakeRef<TestParser>();
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F6", "借阅单");
    CExtendData *onDestroy = format->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    onDestroy->AddStringItem(parseritem::eventName, "OnDestroy");
    AssignParameter(onDestroy->AddSection(DataItem::ProgramFlowSection), "closedWith", "closingControl");
    parser->SetCtrlFormat(format.Get());
    // No Destroy has happened yet, so start-up alone must not touch the closing flow. The count of
    // 0 checked next is the baseline for the count of 1 afterwards.
    parser->Initialize();
    // The flow reads the control "closingControl": the test parser notes every control it is asked for.
    EXPECT_EQ(parser->controls.count("closingControl"), 0u);
    parser->Destroy();
    EXPECT_EQ(parser->controls.count("closingControl"), 1u);
    // The note from the first Destroy would otherwise remain and the last check would see 1
    // whether or not the flow had run again.
    parser->controls.clear();
    parser->Destroy();
    EXPECT_EQ(parser->controls.count("closingControl"), 0u);
}

// A global, because the factory is a plain function and the executors it makes are not visible to
// the test. Start-up may run flows of its own, so it is set to 0 after Initialize and before the
// step being measured.
int g_flowsRun = 0;

// Counts the flows that run; runs none of their statements.
class CountedFlow : public CProgramFlowExecutor
{
public:
    std::int32_t Execute() override
    {
        ++g_flowsRun;
        return 0;
    }
    // Matches the factory's function type. The arguments are ignored, so the executor holds no
    // pointer to a parser that may already be on its way out.
    static CProgramFlowExecutor *Create(CBase *, CBase *, CExtendData *, CExtendData *, CExtendData *, CBase *)
    {
        return new CountedFlow();
    }
};

TEST_F(ParserStartupTest, AParserLetGoWithoutClosingRunsNoClosingFlowOnItsWayOut)
{
    // The factory is process-wide, so the earlier one is put back at the end. The checks in
    // between are EXPECT and not ASSERT, because an ASSERT would return early and leave the
    // counting factory installed.
    const ProgramFlowExecutorFactory previous = GetProgramFlowExecutorFactory();
    SetProgramFlowExecutorFactory(&CountedFlow::Create);
    // Builds a started parser with an "OnDestroy" handler. It is used for both halves of the test,
    // so they differ only in whether Destroy is called.
    const auto startedParser = [] {
        RefPtr<TestParser> parser = MakeRef<TestParser>();
        const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F6", "借阅单");
        CExtendData *onDestroy =
            format->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
        onDestroy->AddStringItem(parseritem::eventName, "OnDestroy");
        AssignParameter(onDestroy->AddSection(DataItem::ProgramFlowSection), "closedWith", "closingControl");
        parser->SetCtrlFormat(format.Get());
        parser->Initialize();
        return parser;
    };
    RefPtr<TestParser> parser = startedParser();
    g_flowsRun = 0;
    // Its own parts are gone by the time the page parser's part lets go: no flow may reach them.
    parser.Reset();
    EXPECT_EQ(g_flowsRun, 0);
    // The counterpart: with the same handler, Destroy followed by the release gives exactly one
    // run. This shows that the 0 above was not caused by a handler that could never run, and that
    // the release adds no second run.
    parser = startedParser();
    g_flowsRun = 0;
    parser->Destroy();
    parser.Reset();
    EXPECT_EQ(g_flowsRun, 1);
    SetProgramFlowExecutorFactory(previous);
}

TEST_F(ParserStartupTest, TheSystemURLComesFromTheApplicationFolder)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://127.0.0.1:8080/app/format/release/format1/f.htm", "127.0.0.1:8080/app"},
        {"http://host/format/release/format1/f.htm?x=1", "host"},
        {"http://host/a/b/format/release/format1/", "host/a/b"},
    };
    for (const auto &[address, expected] : cases)
        EXPECT_EQ(CPageParser::DeriveSystemURL(address), expected) << address;
}
} // namespace
