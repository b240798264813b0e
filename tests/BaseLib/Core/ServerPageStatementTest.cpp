/*
 * Executes a server-page statement from a flow tree against a test HTTP server and checks what is
 * sent, what lands in the local variables and how a failure is reported. The fixture holds a flow
 * section and a locals section; AddStatement puts the statement into the flow, and Run executes
 * the flow with those locals. A test that wants an answer from a page must set the system URL
 * before Run. The URL, the data dictionary and the caller factory are process-wide, so each is
 * reset by the fixture or by a guard object.
 */
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/ServerPageCaller.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/FakeFormObjects.h"
#include "tests/support/FakeProgramFlow.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// AdoptRef takes over the reference that comes with new, so the returned RefPtr is the owner and
// callers release nothing.
RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

class ServerPageStatement : public testsupport::IsolatedTest
{
protected:
    // The dictionary is freed before it is initialised, so a test starts from a fresh one whatever
    // an earlier test left behind.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        testsupport::RegisterStatementItems();
        m_owner.SetParser(&m_page);
        m_flow = NewSection(25200);
        m_locals = NewSection(85010);
        // A recognisable start text lets a test tell an untouched variable from an overwritten
        // one.
        AddCallParameterText(m_locals.Get(), "x", "initial");
        AddCallParameterText(m_locals.Get(), "fmt", "");
    }
    void TearDown() override
    {
        // The server of a test is a local of its body and gone by now; an address left in place
        // would send a later test to it.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    // A server-page statement with one input "a" = "1" and outputs "text" → x and "format" → fmt.
    void AddStatement(const std::string &page)
    {
        CExtendData *statement = m_flow->AddSection(25210);
        statement->AddInt4Item(5350, 40);
        statement->AddCharItem(100, 'S');
        statement->AddStringItem(65004, page.c_str());
        CExtendData *definitions = statement->AddSection(85010);
        // Inputs sit under 85015 and outputs under 85016 of the same definitions section, each
        // parameter as its own 85010 child.
        CExtendData *input = definitions->AddSection(85015)->AddSection(85010);
        input->AddStringItem(5071, "a");
        // The input is an expression tree, not a stored text, so the page receives its evaluated
        // result.
        exprtest::AddLiterals(input->AddSection(23030), {{"1"}});
        CExtendData *outputs = definitions->AddSection(85016);
        for (const char *name : {"text", "format"})
        {
            // 5071 is the name the page answers with, 3010 the local variable that receives the
            // value.
            CExtendData *output = outputs->AddSection(85010);
            output->AddStringItem(5071, name);
            output->AddInt4Item(5059, 'H');
            output->AddStringItem(3010, std::string(name) == "text" ? "x" : "fmt");
        }
    }
    // m_owner executes the flow and is also its first argument; after a -1 the reason is read from
    // m_owner's error message.
    std::int32_t Run()
    {
        return m_owner.ExecuteStatement(&m_owner, 0, m_flow.Get(), nullptr, m_locals.Get(), 0, nullptr);
    }

    // Declared before m_page, which is given its address: members are destroyed in reverse order,
    // so the list outlives the parser.
    std::vector<testsupport::MethodCall> m_calls;
    testsupport::FlowParser m_page{"page", &m_calls};
    testsupport::LiteralCalculator m_owner;
    RefPtr<CExtendData> m_flow;
    RefPtr<CExtendData> m_locals;
};

TEST_F(ServerPageStatement, SendsInputsAndStoresReturnedValues)
{
    httptest::ServerPageServer server([](const testsupport::HttpRequest &, CExtendDataSection *) {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(20015);
        CExtendData *text = reply->AddSection(25010);
        // The statement declares the output as "text", so names have to be matched without regard
        // to case.
        text->AddStringItem(5071, "TEXT");
        text->AddStringItem(3015, "hello");
        CExtendData *format = reply->AddSection(25010);
        format->AddStringItem(5071, "format");
        format->AddEmptyItem(101)->SetInt1Value('<');
        // This output has no 3015 text. Its value is the child section, which must arrive in fmt
        // as an object.
        format->AddSection(25024)->AddStringItem(5053, "F9");
        return reply;
    });
    // The host is known only once the server object exists.
    SetProcessSystemURL(server.Host());
    AddStatement("aspx/Run.aspx");

    EXPECT_EQ(Run(), 0) << m_owner.GetErrorMessage();
    const std::vector<testsupport::HttpRequest> requests = server.Requests();
    // An ASSERT, because requests[0] below would read past the end of an empty vector.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/aspx/Run.aspx");
    const RefPtr<CExtendDataSection> block = httptest::ServerPageServer::BlockOfRequest(requests[0]);
    EXPECT_EQ(block->GetString(1), "DESK-1");
    const RefPtr<CExtendData> passed = AdoptRef(block->FindChild(25009));
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->GetString(5071), "a");
    EXPECT_EQ(passed->GetString(3015), "1");

    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "x")->GetString(3015), "hello");
    CBase *object = nullptr;
    FindLocalVariable(m_locals.Get(), "fmt")->GetObject(3015, object, nullptr);
    auto *format = dynamic_cast<CExtendData *>(object);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetString(5053), "F9");
    // The returned format is kept in memory only.
    EXPECT_FALSE(std::filesystem::exists("c:\\param.xml"));
}

TEST_F(ServerPageStatement, EmptyReplyIsSuccessAndPageResultsComeThrough)
{
    httptest::ServerPageServer server([](const testsupport::HttpRequest &request, CExtendDataSection *) {
        if (request.target == "/empty.aspx")
            return RefPtr<CExtendDataSection>();
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(20015);
        // Item 40 carries the page's own error text, which must turn into the result -1 and the
        // same message on m_owner.
        reply->AddStringItem(40, "页面执行失败");
        return reply;
    });
    SetProcessSystemURL(server.Host());
    AddStatement("empty.aspx");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "x")->GetString(3015), "initial");

    // A new flow is needed: adding to the old one would leave the empty.aspx statement in front of
    // the failing one.
    m_flow = NewSection(25200);
    AddStatement("failing.aspx");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(m_owner.GetErrorMessage(), "页面执行失败");
}

TEST_F(ServerPageStatement, FailsClearlyWhenNoNetworkClientIsRegistered)
{
    // Programs that link only the lower libraries run flows without the network client.
    struct Unregistered
    {
        // The member initialiser runs before the constructor body, so the factory is saved before
        // it is cleared. The destructor puts it back even when an ASSERT leaves the test early.
        ServerPageCallerFactory registered = GetServerPageCallerFactory();
        Unregistered() { SetServerPageCallerFactory(nullptr); }
        ~Unregistered() { SetServerPageCallerFactory(registered); }
    } unregistered;
    // If no factory had been registered, clearing it would change nothing and the test would prove
    // nothing.
    ASSERT_NE(unregistered.registered, nullptr);
    AddStatement("aspx/Run.aspx");

    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(m_owner.GetErrorMessage(), "没有可以调用服务页面的网络客户端");
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "x")->GetString(3015), "initial");
}

} // namespace
