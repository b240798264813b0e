// System functions by name and system operations by number: every name (in any case) reaches its body or
// its operation number, every number its body; server pages with their time-out and outputs, SQL
// statements against the forms server's database, and data dictionaries cached for a window tree.

#include <gtest/gtest.h>

#include <cctype>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::CallRecord;

// Keeps the server client the parser made last, for its time-outs.
class TestParser : public parsertest::TestParser
{
public:
    // Builds the client through the shared test parser and keeps a second reference to it, so a
    // test can still read its socket settings after the call that used it has returned. A later
    // client replaces the one kept before.
    RefPtr<CServerClient> MakeServerClient(const std::string &webSite) override
    {
        lastClient = parsertest::TestParser::MakeServerClient(webSite);
        return lastClient;
    }

    // Null until the parser first makes a client, so a test asserts it before reading through it.
    RefPtr<CServerClient> lastClient;
};

// "Print20Report" -> "pRiNt20rEpOrT".
std::string MixedCase(const std::string &name)
{
    std::string mixed = name;
    for (std::size_t index = 0; index < mixed.size(); ++index)
    {
        // tolower and toupper take an int that must fit an unsigned char, and a plain char may be
        // negative, so the byte is converted first.
        const auto byte = static_cast<unsigned char>(mixed[index]);
        // The position decides the case, not the letter: "Alert" becomes "aLeRt". Digits pass
        // through unchanged but still count as positions.
        mixed[index] = static_cast<char>(index % 2 == 0 ? std::tolower(byte) : std::toupper(byte));
    }
    return mixed;
}

// Gives each test its own forms server and a fresh parser pointed at it, so what the spy lists and
// the server log hold comes from that test alone.
class ParserDispatchTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<TestParser>();
        // Requests the parser sends for pages, SQL and formats go to this test's server. Parsers a
        // test makes itself need the same assignment.
        m_parser->systemURL = m_server.SystemURL();
    }

    // Declared before the parser so that it is destroyed after it; the parser and the client it
    // keeps are released while the server still exists.
    testsupport::FormsServerFixture m_server;
    RefPtr<TestParser> m_parser;
};

// Calls each listed name in mixed case and checks where it lands: a forwarded name must log its
// operation number, another name must log its position and spelling, and Return must log nothing.
TEST_F(ParserDispatchTest, EveryNameReachesItsBodyOrItsOperation)
{
    // Names that InvokeMethod passes on to a numbered operation. Adding or removing such a forward
    // means changing this map, otherwise the name is expected to reach a body of its own.
    const std::map<std::string, int> forwards = {
        {"SetDesktopID", 65001},   {"Alert", 65498},           {"Confirm", 65497},
        {"CallServerPage", 65150}, {"ExecProgram", 65192},     {"ExecuteNonQuery", 65143},
        {"SelectFile", 65175},     {"SelectDirectory", 65174}, {"QuitParser", 65500}};
    const std::vector<std::string> &names = CPageParser::SystemFunctionNames();
    // The expected spy text is built from the position in this list, so a changed count stops the
    // test before the loop.
    ASSERT_EQ(names.size(), 75u);
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        const std::string &name = names[index];
        // Both lists grow with each call and are compared whole, so they are emptied before the
        // next name.
        m_parser->reached.clear();
        m_parser->operations.clear();
        // The call has no inputs, so a forwarded operation may well fail, as CallServerPage does.
        // That is why the result is checked for Return alone and the other names are judged by
        // what they reached.
        const RefPtr<CExtendDataSection> record = CallRecord({});
        const std::int32_t result =
            m_parser->InvokeMethod(m_parser.Get(), MixedCase(name), record.Get(), nullptr, nullptr, 0, nullptr);
        // Looked up by the list's own spelling; only the call itself uses the mixed case.
        const auto forward = forwards.find(name);
        if (name == "Return")
        {
            // The same 10 that operation 65450 answers in the table of operation numbers below.
            EXPECT_EQ(result, 10);
            EXPECT_TRUE(m_parser->reached.empty() && m_parser->operations.empty());
        }
        else if (forward != forwards.end())
            EXPECT_EQ(m_parser->operations, std::vector<int>{forward->second}) << name;
        else
            EXPECT_EQ(m_parser->reached, std::vector<std::string>{std::to_string(index + 1) + ":" + name}) << name;
    }
}

// A name must match as a whole apart from its case: nothing is trimmed, and the error text quotes
// the name exactly as it was given.
TEST_F(ParserDispatchTest, NamesOutsideTheChainFailWithTheirName)
{
    const RefPtr<CExtendDataSection> record = CallRecord({});
    // The trailing space alone makes this an unknown name, although Print20Report without it is
    // used as a function name.
    EXPECT_EQ(m_parser->InvokeMethod(m_parser.Get(), "Print20Report ", record.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "不存在方法-Print20Report ");
    EXPECT_TRUE(m_parser->reached.empty());
    // The same parser still takes calls after a failure, here with the name entirely in capitals.
    EXPECT_EQ(m_parser->InvokeMethod(m_parser.Get(), "REFRESH", record.Get(), nullptr, nullptr, 0, nullptr), 0);
}

// Runs each operation number with an empty call record and checks the result, the first thing the
// spy saw and, for failures, the error text.
TEST_F(ParserDispatchTest, EveryOperationNumberReachesItsBody)
{
    struct Case
    {
        int operation;
        std::int32_t result;
        std::string reached; // what the spy saw, "" for nothing
        std::string message; // error text for failures
    };
    // Three kinds of -1 appear here: a required input is missing (65143, 65147, 65150), the number
    // is not defined (65003, 65170), or the menu parameter is absent (66001). Numbers 65140 to
    // 65142 land in the same bodies as the names, so "43:InsertRecord" is the entry at index 42 of
    // the name list.
    const std::vector<Case> cases = {
        {65001, 0, "", ""},
        {65002, 0, "", ""},
        {65144, 0, "", ""},
        {65178, 0, "", ""},
        {65179, 0, "", ""},
        {65400, 0, "", ""},
        {65130, 0, "local:65130", ""},
        {65172, 0, "local:65172", ""},
        {65173, 0, "local:65173", ""},
        {65174, 0, "local:65174", ""},
        {65175, 0, "local:65175", ""},
        {65176, 0, "local:65176", ""},
        {65177, 0, "local:65177", ""},
        {65190, 0, "local:65190", ""},
        {65191, 0, "local:65191", ""},
        {65192, 0, "local:65192", ""},
        {65140, 0, "43:InsertRecord", ""},
        {65141, 0, "46:DeleteRecord", ""},
        {65142, 0, "45:UpdateRecord", ""},
        {65143, -1, "", "没有提供要执行的sql语句"},
        {65150, -1, "", "调用服务页面必须提供调用服务页面类型的参数"},
        {65300, 0, "", ""},
        {65450, 10, "", ""},
        {65451, 11, "", ""},
        {65452, 12, "", ""},
        {65453, 13, "", ""},
        {65490, 0, "custom", ""},
        {65497, 0, "", ""},
        {65498, 0, "", ""},
        {65147, -1, "", "获取记录集方法必须提供记录集参数"},
        {65003, -1, "", "未定义的方法ID（65003）"},
        {65170, -1, "", "未定义的方法ID（65170）"},
        {66001, -1, "", "弹出菜单必须提供名称为contextMenu的菜单参数"},
    };
    for (const Case &test : cases)
    {
        m_parser->reached.clear();
        // Cleared so that the text of an earlier failure cannot satisfy a later case.
        m_parser->SetErrorMessage("");
        const RefPtr<CExtendDataSection> record = CallRecord({});
        EXPECT_EQ(
            m_parser->ExecSystemOperation(m_parser.Get(), test.operation, record.Get(), nullptr, nullptr, nullptr),
            test.result)
            << test.operation;
        // An empty list is turned into "" to match the table, which also avoids calling front() on
        // an empty vector.
        EXPECT_EQ(m_parser->reached.empty() ? std::string() : m_parser->reached.front(), test.reached)
            << test.operation;
        // The message column is compared for failures only; after another result the text is left
        // unchecked.
        if (test.result == -1)
        {
            EXPECT_EQ(m_parser->GetErrorMessage(), test.message) << test.operation;
        }
    }
}

// Alert and Confirm both show their text through the page, and Confirm also writes the answer into
// its outputs.
TEST_F(ParserDispatchTest, AlertAndConfirmAnswerThroughThePage)
{
    const RefPtr<CExtendDataSection> alert = CallRecord({"已保存"});
    EXPECT_EQ(m_parser->InvokeMethod(m_parser.Get(), "alert", alert.Get(), nullptr, nullptr, 0, nullptr), 0);
    const RefPtr<CExtendDataSection> confirm = CallRecord({"删除吗？"}, 3);
    // Set to 0 so that the written answer is a definite "0", which an untouched output, reading
    // "", could not be mistaken for.
    m_parser->confirmAnswer = 0;
    EXPECT_EQ(m_parser->InvokeMethod(m_parser.Get(), "Confirm", confirm.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(m_parser->alerts, (std::vector<std::string>{"已保存", "删除吗？"}));
    // The call asked for three outputs and the one answer is copied into all of them.
    EXPECT_EQ(parsertest::Outputs(confirm.Get()), (std::vector<std::string>{"0", "0", "0"}));
    // Without a page window the answer is not written.
    m_parser->hasWindow = false;
    const RefPtr<CExtendDataSection> unanswered = CallRecord({"?"}, 1);
    EXPECT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65497, unanswered.Get(), nullptr, nullptr, nullptr), 0);
    // The operation still succeeds with 0; the output merely keeps its empty text.
    EXPECT_EQ(parsertest::Outputs(unanswered.Get()), std::vector<std::string>{""});
}

// Outputs of forwarded names that name a local variable of the running flow reach it.
TEST_F(ParserDispatchTest, ForwardedNamesWriteTheirOutputsIntoTheFlowsLocalVariables)
{
    // Two rows and an UPDATE without a WHERE clause give the "2" expected from ExecuteNonQuery
    // below.
    ASSERT_EQ(m_server.Exec("CREATE TABLE L (A INTEGER); INSERT INTO L VALUES (1); INSERT INTO L VALUES (2)"), 1);
    struct Case
    {
        const char *name;
        std::vector<std::string> inputs;
        const char *expected;
    };
    // The "1" for Confirm is what the test parser answers when a test leaves confirmAnswer alone.
    const std::vector<Case> cases = {{"Confirm", {"继续吗？"}, "1"},
                                     {"ExecuteNonQuery", {"", "UPDATE L SET A = A + 1", ""}, "2"}};
    for (const Case &item : cases)
    {
        // Local variables are nested two deep: the outer section holds a scope, and the scope
        // holds one section per variable, found by its paramName.
        const RefPtr<CExtendDataSection> locals = parsertest::NewSection(parseritem::ParameterSection);
        locals->AddSection(parseritem::ParameterSection)
            ->AddSection(parseritem::ParameterSection)
            ->AddStringItem(DataItem::paramName, "answer");
        const RefPtr<CExtendDataSection> call = CallRecord(item.inputs, 1);
        const RefPtr<CExtendData> outputs = AdoptRef(call->FindChild(parseritem::OutputSection));
        const RefPtr<CExtendData> output = AdoptRef(outputs->GetChildAt(0));
        // The 'H' in item 5059 sends the output to the local variable named by fieldName;
        // ServerPageCall below uses 'D' to send it to a parser parameter instead.
        output->AddInt4Item(5059, 'H');
        output->AddStringItem(DataItem::fieldName, "answer");
        ASSERT_EQ(m_parser->InvokeMethod(m_parser.Get(), item.name, call.Get(), nullptr, locals.Get(), 0, nullptr), 0)
            << item.name << m_parser->GetErrorMessage();
        // The variable was declared without a value, so any text found in it must have come from
        // the call.
        CExtendData *variable = FindLocalVariable(locals.Get(), "answer");
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->GetString(DataItem::fieldValue), item.expected) << item.name;
    }
}

// A call record whose parameter 0 holds a server page with two outputs into parser parameters: one the
// page returns and one it does not; parameter 1 the time-out text when given.
RefPtr<CExtendDataSection> ServerPageCall(const std::string *timeout)
{
    RefPtr<CExtendDataSection> record = parsertest::NewSection(DataItem::RootSection);
    CExtendData *inputs = record->AddSection(parseritem::InputSection);
    // The page definition sits inside parameter 0, and its own inputs and outputs are declared one
    // level further down.
    CExtendData *page = inputs->AddSection(parseritem::ParameterSection)->AddSection(20199);
    page->AddStringItem(DataItem::URL, "system/echo.aspx");
    CExtendData *declared = page->AddSection(parseritem::ParameterSection);
    CExtendData *input = declared->AddSection(parseritem::InputSection)->AddSection(parseritem::ParameterSection);
    input->AddStringItem(DataItem::paramName, "who");
    input->AddStringItem(DataItem::fieldValue, "读者");
    CExtendData *outputs = declared->AddSection(parseritem::OutputSection);
    // Each output goes to a parser parameter named after it, so "answer" is written to
    // "answerParam".
    for (const char *name : {"answer", "missing"})
    {
        CExtendData *output = outputs->AddSection(parseritem::ParameterSection);
        output->AddStringItem(DataItem::paramName, name);
        output->AddInt4Item(5059, 'D');
        output->AddStringItem(DataItem::fieldName, (std::string(name) + "Param").c_str());
        // Set on both outputs, so a test can tell a value the reply supplied from one that fell
        // back to the definition.
        output->AddStringItem(DataItem::fieldValue, "definition's own");
    }
    // A null pointer leaves parameter 1 out altogether, while an empty text still adds it with an
    // empty value. The time-out test needs both forms.
    if (timeout != nullptr)
        inputs->AddSection(parseritem::ParameterSection)->AddStringItem(DataItem::fieldValue, timeout->c_str());
    return record;
}

// Covers a usable time-out, an unusable text, an empty one and none at all, and follows the page's
// input and outputs there and back.
TEST_F(ParserDispatchTest, ServerPageTimeOutIsGivenInSecondsAndEveryOutputIsWritten)
{
    // The reply spells the name in capitals while the definition says "answer", so the match has
    // to ignore case.
    m_server.SetReturnValues("system/echo.aspx", {{"ANSWER", "42"}});
    const std::string five = "5";
    const RefPtr<CExtendDataSection> call = ServerPageCall(&five);
    ASSERT_EQ(m_parser->InvokeMethod(m_parser.Get(), "CallServerPage", call.Get(), nullptr, nullptr, 0, nullptr), 0)
        << m_parser->GetErrorMessage();
    ASSERT_TRUE(m_parser->lastClient);
    // The socket counts in milliseconds: "5" seconds becomes 5 * 1000 = 5000.
    EXPECT_EQ(m_parser->lastClient->GetHttpSocket().GetReceiveTimeout(), 5000);
    std::string value;
    EXPECT_EQ(m_parser->GetParameterValue("answerParam", value), 0);
    EXPECT_EQ(value, "42");
    // A value the reply lacks is written with the definition's own.
    EXPECT_EQ(m_parser->GetParameterValue("missingParam", value), 0);
    EXPECT_EQ(value, "definition's own");
    const testsupport::FormsRequest sent = m_server.Log().back();
    EXPECT_EQ(sent.page, "system/echo.aspx");
    // Reads the input's value out of the block the server received, which shows that "who" was
    // sent with the request.
    EXPECT_EQ(sent.block->GetStringByPath(value, 25009, DataItem::fieldValue, -1), 0);
    EXPECT_EQ(value, "读者");

    for (const std::string &text : {std::string("五"), std::string()})
    {
        const RefPtr<CExtendDataSection> again = ServerPageCall(&text);
        ASSERT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65150, again.Get(), nullptr, nullptr, nullptr), 0);
        // Text that is not a number gives the default of 30000, and the 5000 of the earlier call
        // does not carry over.
        EXPECT_EQ(m_parser->lastClient->GetHttpSocket().GetReceiveTimeout(), 30000) << text;
    }
    const RefPtr<CExtendDataSection> without = ServerPageCall(nullptr);
    ASSERT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65150, without.Get(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(m_parser->lastClient->GetHttpSocket().GetReceiveTimeout(), 30000);
}

// The changed row count goes into every output of the call, and a failing statement brings the
// database's complaint back to the parser.
TEST_F(ParserDispatchTest, ExecuteNonQueryReturnsTheRowsItChanged)
{
    ASSERT_EQ(m_server.Exec("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1); INSERT INTO T VALUES (2); "
                            "INSERT INTO T VALUES (3)"),
              1);
    const RefPtr<CExtendDataSection> call = CallRecord({"", "UPDATE T SET A = A + 10 WHERE A > 1", ""}, 2);
    ASSERT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65143, call.Get(), nullptr, nullptr, nullptr), 0)
        << m_parser->GetErrorMessage();
    // Of the values 1, 2 and 3, two are above 1, so both outputs read "2".
    EXPECT_EQ(parsertest::Outputs(call.Get()), (std::vector<std::string>{"2", "2"}));
    // The rows become 1, 12 and 13, which add up to 26.
    EXPECT_EQ(m_server.Scalar("SELECT SUM(A) FROM T"), "26");
    EXPECT_EQ(m_server.Log().back().block->GetString(DataItem::dataSourceID), "system");

    const RefPtr<CExtendDataSection> broken = CallRecord({"main", "UPDATE NOWHERE SET A = 1", ""}, 1);
    EXPECT_EQ(m_parser->InvokeMethod(m_parser.Get(), "executenonquery", broken.Get(), nullptr, nullptr, 0, nullptr),
              -1);
    // The table's name in the text shows that the reason for the failure is passed on, not just
    // the -1.
    EXPECT_NE(m_parser->GetErrorMessage().find("NOWHERE"), std::string::npos);
    // The failed statement did reach the server, carrying the data source given as the first
    // input.
    EXPECT_EQ(m_server.Log().back().block->GetString(DataItem::dataSourceID), "main");
}

TEST_F(ParserDispatchTest, ARecordsetPageComesFromTheServersDatabase)
{
    ASSERT_EQ(m_server.Exec("CREATE TABLE BOOKS (ID INTEGER, TITLE TEXT); INSERT INTO BOOKS VALUES (1, '红楼梦'); "
                            "INSERT INTO BOOKS VALUES (2, NULL)"),
              1);
    RefPtr<CExtendDataSection> record = parsertest::NewSection(DataItem::RootSection);
    CExtendData *definition = record->AddSection(parseritem::InputSection)
                                  ->AddSection(parseritem::ParameterSection)
                                  ->AddSection(DataItem::RecordSetSection);
    // The ORDER BY fixes which row is record 0, which the title check relies on.
    definition->AddStringItem(DataItem::SQL, "SELECT ID, TITLE FROM BOOKS ORDER BY ID");
    // The name under which the finished record set is handed to the flow's variables, and by which
    // it is looked up below.
    definition->AddStringItem(DataItem::tableName, "books");
    definition->AddStringItem(DataItem::dataSourceID, "main");
    const RefPtr<CExtendDataSection> variables = parsertest::NewSection(DataItem::RootSection);
    // The operation puts the record set into a scope, so there has to be one inside the variables
    // before the call.
    variables->AddSection(DataItem::RootSection);
    ASSERT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65147, record.Get(), nullptr, nullptr, variables.Get()), 0)
        << m_parser->GetErrorMessage();
    const RefPtr<CExtendData> scope = AdoptRef(variables->GetChildAt(0));
    CExtendData *handed = FindParameterSection("books", scope.Get());
    ASSERT_NE(handed, nullptr);
    CBase *object = nullptr;
    handed->GetObject(DataItem::fieldValue, object, nullptr);
    // The cast yields null for an object of another class, so the next check covers the type as
    // well as the presence.
    auto *records = dynamic_cast<CRecordSet3 *>(object);
    ASSERT_NE(records, nullptr);
    // The row whose title is NULL counts too. The assertion also guards the read of record 0 that
    // follows.
    ASSERT_EQ(records->GetRecordCount(), 2);
    std::string title;
    records->GetRecord(0)->GetFieldValueByName("TITLE", title);
    EXPECT_EQ(title, "红楼梦");
}

// Two child pages share the dictionaries kept by their common top page, so the number of server
// requests shows whether the cache was used.
TEST_F(ParserDispatchTest, OneDictionaryRequestServesEveryPageOfAWindow)
{
    const RefPtr<CExtendDataSection> format = parsertest::NewSection(DataItem::RootSection);
    format->AddStringItem(DataItem::formatID, "DD1");
    format->AddStringItem(DataItem::tableName, "BOOKS");
    CExtendData *field = format->AddSection(DataItem::FieldProperty)->AddSection(DataItem::FieldProperty);
    field->AddStringItem(DataItem::fieldName, "TITLE");
    m_server.SetRecordFile("format/release/format2/DD1.xml", format.Get());

    const RefPtr<TestParser> first = MakeRef<TestParser>();
    const RefPtr<TestParser> second = MakeRef<TestParser>();
    for (const RefPtr<TestParser> &child : {first, second})
    {
        child->systemURL = m_server.SystemURL();
        // Has to be set before the first request, since the parent link is what leads both
        // children to the same cache.
        child->SetParentParser(m_parser.Get());
    }
    CDataDict *fromFirst = first->GetDataDict("DD1", 0);
    ASSERT_NE(fromFirst, nullptr) << first->GetErrorMessage();
    // The same pointer comes back for the name in lower case, so the cache key ignores case.
    EXPECT_EQ(second->GetDataDict("dd1", 0), fromFirst);
    EXPECT_EQ(fromFirst->GetTableName(), "BOOKS");
    // The field was declared as "TITLE"; the lookup accepts it with a table prefix in front.
    EXPECT_NE(fromFirst->FindFieldRecord("T.TITLE", 0), nullptr);
    EXPECT_EQ(m_server.Count("format/release/format2/DD1.xml"), 1);
    // A reload asks again.
    CDataDict *reloaded = second->GetDataDict("DD1", 1);
    EXPECT_NE(reloaded, nullptr);
    // The old dictionary is still alive at this point, so two different addresses really mean two
    // objects.
    EXPECT_NE(reloaded, fromFirst);
    EXPECT_EQ(m_server.Count("format/release/format2/DD1.xml"), 2);
    // Whoever kept the old one (a grid's query builder) can still read it.
    EXPECT_EQ(fromFirst->GetTableName(), "BOOKS");
    // A dictionary the server does not have gives null, with the reason left on the parser that
    // asked.
    EXPECT_EQ(first->GetDataDict("MISSING", 0), nullptr);
    EXPECT_FALSE(first->GetErrorMessage().empty());

    // Control formats are cached by the top page alike.
    std::string unused;
    RefPtr<CExtendData> fromSecond;
    ASSERT_EQ(second->GetCachedFormat("DD1", unused, fromSecond), 0);
    RefPtr<CExtendData> fromTop;
    ASSERT_EQ(m_parser->GetCachedFormat("dd1", unused, fromTop), 0);
    EXPECT_EQ(fromTop.Get(), fromSecond.Get());
    EXPECT_EQ(fromTop->GetString(DataItem::tableName), "BOOKS");
    // Two requests came from the dictionaries and one from the control format, so the two caches
    // are separate even for the same file, and the second format lookup cost no request.
    EXPECT_EQ(m_server.Count("format/release/format2/DD1.xml"), 3);
}
} // namespace
