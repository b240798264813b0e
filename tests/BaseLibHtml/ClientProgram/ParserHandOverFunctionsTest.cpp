// System functions that hand work over by name: a workflow instance started through its server page, a
// flow passed as a parameter run on the parser, one statement run on another parser with the calling parser
// as its caller, and an instant message opened through the system address.

#include <gtest/gtest.h>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/SystemAddress.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::CallRecord;
using parsertest::FamilyParser;
using parsertest::NewSection;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

// Drives system functions by name through a FamilyParser and checks what each one hands on. Two
// tests answer the request from pages registered on a local forms server, where a handler notes
// the call parameters and returns a flow; the other two pass an object directly in parameter 0. A
// flow proves that it ran by copying the control "state" into a page parameter, which Parameter()
// reads back. SetUp points both the process-wide system address and the parser's own one at that
// server before a test body runs.
constexpr int kFunctionSection = 85120;
const char kWorkflowPage[] = "system/Workflow/CreateInstance.aspx";
const char kOpenMessagePage[] = "system/baseframe/openrti.aspx";

// A parser that keeps the statements it is asked to run and answers with the result set.
class StatementTarget : public CWindowParser
{
public:
    // Notes the caller and the method name, then answers 0, or -1 with its own error text once
    // failure is filled. Both lists grow by one per call, so their size tells how often the parser
    // was reached.
    std::int32_t ExecuteStatement(CBase *caller, std::int32_t, CExtendData *flow, CExtendData *, CExtendData *,
                                  std::int32_t, CBase *) override
    {
        callers.push_back(caller);
        const RefPtr<CExtendData> statement =
            AdoptRef(flow != nullptr ? flow->FindChild(DataItem::StatementSection) : nullptr);
        methods.push_back(statement ? statement->GetString(parseritem::methodName) : std::string("<none>"));
        if (!failure.empty())
            SetErrorMessage(failure);
        return failure.empty() ? 0 : -1;
    }

    // Plain pointers that hold no reference; they serve only for comparing identity while the
    // calling parser is alive.
    std::vector<CBase *> callers;
    std::vector<std::string> methods;
    // Empty means success. A text makes each later statement fail with it until it is cleared.
    std::string failure;
};

// A call whose parameter 0 holds the object, followed by the parameter sections given.
RefPtr<CExtendDataSection> ObjectCall(CBase *object)
{
    RefPtr<CExtendDataSection> record = NewSection(DataItem::RootSection);
    // AddSection returns the new child, so the chain builds the input section and its first
    // parameter. Position gives the index: a section appended to the same input section later
    // becomes parameter 1.
    CExtendData *parameter = record->AddSection(parseritem::InputSection)->AddSection(parseritem::ParameterSection);
    parameter->AddObjectItem(DataItem::fieldValue, object);
    return record;
}

// A reply carrying a flow that copies the control "state" into the page parameter named.
FormsServerFixture::Reply FlowReply(const std::string &parameter)
{
    RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
    CExtendData *script = reply->AddSection(DataItem::ReturnValueSection);
    script->AddStringItem(DataItem::paramName, "programScript");
    script->AddCharItem(DataItem::int1Data, '<');
    // With the name "started" the flow sets the page parameter started from the control state, so
    // the control's text can be read there only after the reply's flow has run.
    parsertest::AssignParameter(script->AddSection(DataItem::CtrlFormatSection), parameter, "state");
    return FormsServerFixture::Reply{reply, std::string()};
}

class ParserHandOverFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // The address is process-wide and would outlive this fixture's server, which is why
        // TearDown blanks it again.
        SetProcessSystemURL(m_server.SystemURL());
        m_parser = MakeRef<FamilyParser>();
        m_parser->systemURL = m_server.SystemURL();
        m_parser->controls = {{"state", "已运行"}};
    }
    void TearDown() override
    {
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    // Any answer but 0 becomes "<unset>", which keeps a flow that never ran apart from one that
    // stored an empty text.
    std::string Parameter(const std::string &name)
    {
        std::string value;
        return m_parser->GetParameterValue(name, value) == 0 ? value : std::string("<unset>");
    }

    // Declared before the parser and therefore destroyed after it, so the server is still there
    // when the fixture drops its parser.
    FormsServerFixture m_server;
    RefPtr<FamilyParser> m_parser;
};

TEST_F(ParserHandOverFunctionsTest, AWorkflowInstanceIsCreatedByItsRUIDAndRunsTheReturnedFlow)
{
    std::vector<std::string> sentRUIDs;
    m_server.SetPage(kWorkflowPage, [&sentRUIDs](const FormsRequest &request) {
        CExtendDataArray calls;
        // All call parameters are collected, so the one-entry list expected below also shows that
        // nothing else was sent along.
        request.block->CollectChildren(DataItem::CallParameterSection, calls);
        for (CExtendData *call : calls)
            sentRUIDs.push_back(call->GetString(DataItem::paramName) + "=" + call->GetString(DataItem::fieldValue));
        return FlowReply("started");
    });
    // Only -1 counts as failure here; that the flow really ran is shown by the page parameter.
    EXPECT_NE(m_parser->Call("CreateWFInstance", CallRecord({"W7"}).Get()), -1) << m_parser->GetErrorMessage();
    EXPECT_EQ(sentRUIDs, std::vector<std::string>{"wffRUID=W7"});
    EXPECT_EQ(Parameter("started"), "已运行");

    // An empty RUID is refused before a request goes out: the page count stays at 1, from the
    // first call.
    EXPECT_EQ(m_parser->Call("CreateWFInstance", CallRecord({""}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "创建流程实例必须提供流程RUID参数");
    EXPECT_EQ(m_server.Count(kWorkflowPage), 1);
}

TEST_F(ParserHandOverFunctionsTest, AFlowPassedAsParameterRunsOnTheParser)
{
    const RefPtr<CExtendDataSection> flow = NewSection(DataItem::CtrlFormatSection);
    parsertest::AssignParameter(flow.Get(), "ran", "state");
    EXPECT_NE(m_parser->Call("ExecCtrlFmtScript", ObjectCall(flow.Get()).Get()), -1) << m_parser->GetErrorMessage();
    EXPECT_EQ(Parameter("ran"), "已运行");

    // This record has no input section at all, which must end in the message and not in a run
    // without a flow.
    EXPECT_EQ(m_parser->Call("ExecCtrlFmtScript", NewSection(DataItem::RootSection).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "执行控制格式脚本必须提供脚本控制格式参数");
}

TEST_F(ParserHandOverFunctionsTest, AMethodRunsOnTheOtherParserWithTheCallingParserAsCaller)
{
    const RefPtr<StatementTarget> target = MakeRef<StatementTarget>();
    const RefPtr<CExtendDataSection> call = ObjectCall(target.Get());
    const RefPtr<CExtendData> inputs = AdoptRef(call->FindChild(parseritem::InputSection));
    // Becomes parameter 1, next to the target in parameter 0, and carries the statement as a
    // nested section with the method name.
    CExtendData *method = inputs->AddSection(parseritem::ParameterSection);
    method->AddSection(kFunctionSection)->AddStringItem(parseritem::methodName, "Refresh");

    EXPECT_EQ(m_parser->Call("CallParserMethod", call.Get()), 0) << m_parser->GetErrorMessage();
    ASSERT_EQ(target->callers.size(), 1u);
    // The cast yields the parser's CBase address, the form in which the target stored its caller,
    // so equal pointers mean the same object.
    EXPECT_EQ(target->callers[0], static_cast<CBase *>(m_parser.Get()));
    EXPECT_EQ(target->methods[0], "Refresh");

    // The other parser's failure becomes the caller's.
    target->failure = "目标解析器出错";
    EXPECT_EQ(m_parser->Call("CallParserMethod", call.Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "目标解析器出错");

    // This record has the target but no method parameter. It is refused before the target is
    // reached, so the count stays at 2: one successful and one failed run.
    EXPECT_EQ(m_parser->Call("CallParserMethod", ObjectCall(target.Get()).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "调用解析器方法本必须提供方法参数");
    EXPECT_EQ(target->callers.size(), 2u);
}

TEST_F(ParserHandOverFunctionsTest, OpeningAnInstantMessageRunsTheFlowTheServerReturns)
{
    std::vector<std::string> asked;
    m_server.SetPage(kOpenMessagePage, [&asked](const FormsRequest &request) {
        CExtendDataArray calls;
        request.block->CollectChildren(DataItem::CallParameterSection, calls);
        // A request without parameters is noted as an empty text, so it shows up as a mismatch
        // with "M5" and not as an access past the end.
        asked.push_back(calls.empty() ? std::string() : calls[0]->GetString(DataItem::fieldValue));
        return FlowReply("opened");
    });
    EXPECT_NE(m_parser->Call("OpenRTI", CallRecord({"M5"}).Get()), -1) << m_parser->GetErrorMessage();
    EXPECT_EQ(asked, std::vector<std::string>{"M5"});
    EXPECT_EQ(Parameter("opened"), "已运行");
}
} // namespace
