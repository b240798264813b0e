// Method-call statements of a page's flows: the page's model class is loaded from what its format names
// when first needed, and its operations run as flows of the parser by RUID or by name.

#include <gtest/gtest.h>

#include "BaseLib/ClientProgram/ModelClass.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::NewSection;
using parsertest::TestParser;

// Every test but the RUID one serves its model here, so the number of requests to this path shows
// whether, and how often, the class was fetched.
const char kModelPage[] = "system/format/LoadModelClass.aspx";

// A model whose page operation "Save" (OP-SAVE) sets the parameter "saved" from the control "who".
RefPtr<CExtendDataSection> NewModel()
{
    // Section 85100 is nested in itself: the outer one is the list, the inner one a single
    // operation with its RUID, name and flow.
    RefPtr<CExtendDataSection> model = NewSection(DataItem::RootSection);
    CExtendData *operation = model->AddSection(85100)->AddSection(85100);
    operation->AddStringItem(65004, "OP-SAVE");
    operation->AddStringItem(65001, "Save");
    // "saved" is written by this flow alone, so a test that reads it afterwards knows whether the
    // operation really ran.
    parsertest::AssignParameter(operation->AddSection(DataItem::ProgramFlowSection), "saved", "who");
    return model;
}

// A flow of one method-call statement naming the method by RUID, by name, both or neither.
RefPtr<CExtendDataSection> CallFlow(const std::string &ruid, const std::string &name)
{
    // With only a name given, the RUID item is still written, but empty: ("", "save") yields
    // 65004="" and 65001="save". With both empty, neither item exists.
    RefPtr<CExtendDataSection> flow = NewSection(DataItem::ProgramFlowSection);
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 60);
    if (!ruid.empty() || !name.empty())
        statement->AddStringItem(65004, ruid.c_str());
    if (!name.empty())
        statement->AddStringItem(65001, name.c_str());
    return flow;
}

// The server is declared before the parser and the format, so it is destroyed after them.
class ParserModelCallsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // The address a page derived earlier in this process would win over the test's own.
        SetProcessSystemURL("");
        // A test that needs another answer replaces this one by setting the same path again before
        // its first load.
        m_server.SetRecordFile(kModelPage, NewModel().Get());
        m_parser = MakeRef<TestParser>();
        m_parser->systemURL = m_server.SystemURL();
        m_parser->controls["who"] = "张三";
        // The test keeps its own reference because the class sections are added after
        // SetCtrlFormat. The parser reads this same object, so it sees them at the first load.
        m_format = parsertest::NewFormat("FMT-1", "借阅单");
        m_parser->SetCtrlFormat(m_format.Get());
    }
    void TearDown() override
    {
        // The address is process-wide and would otherwise still point at this test's server once
        // that is gone.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }
    std::string Saved()
    {
        // The result code is dropped, so a parameter that was never set and one set to empty text
        // both read as "".
        std::string value;
        m_parser->GetParameterValue("saved", value);
        return value;
    }
    std::int32_t Run(CExtendData *flow) { return m_parser->RunProgramFlow(m_parser.Get(), flow, nullptr, nullptr); }

    testsupport::FormsServerFixture m_server;
    RefPtr<TestParser> m_parser;
    RefPtr<CExtendDataSection> m_format;
};

TEST_F(ParserModelCallsTest, AStatementCallsTheTemplatesOperationByRUIDOrByName)
{
    // An 85300 section names the class by template, which makes the parser ask the model page
    // rather than fetch a file.
    m_format->AddSection(85300)->AddStringItem(DataItem::formatID, "TPL-1");
    // The class is not loaded until a call needs it.
    EXPECT_EQ(m_parser->FindModelOperation("OP-SAVE"), nullptr);
    // FindModelOperation looks only in a class already loaded. It returns null here and sends no
    // request.
    EXPECT_EQ(m_server.Count(kModelPage), 0);

    // Lower-case "op-save" and "save" show that both lookups ignore case. In the third pair the
    // RUID decides, since no operation is called "Other".
    for (const auto &[ruid, name] : {std::pair{"op-save", ""}, std::pair{"", "save"}, std::pair{"OP-SAVE", "Other"}})
    {
        // Without this reset the value left by the previous round would satisfy the check below.
        m_parser->SetParameterValue("saved", "");
        EXPECT_EQ(Run(CallFlow(ruid, name).Get()), 0) << ruid << name << m_parser->GetErrorMessage();
        EXPECT_EQ(Saved(), "张三") << ruid << name;
    }
    // Loaded once, by template and the format's own id, and kept.
    EXPECT_EQ(m_server.Count(kModelPage), 1);
    ASSERT_FALSE(m_server.Log().empty());
    EXPECT_EQ(m_server.Log().back().query, "TempletRUID=TPL-1&FormatRUID=FMT-1");
    EXPECT_NE(m_parser->FindModelOperation("Save"), nullptr);

    // The class is loaded by now, so the failure comes from the lookup, and the message names the
    // operation asked for.
    EXPECT_EQ(m_parser->CallModelOperation("Missing", nullptr), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("Missing"), std::string::npos);
}

TEST_F(ParserModelCallsTest, AClassNamedByRUIDIsFetchedFromTheSystemsFormFolder)
{
    // With 85310 the RUID becomes the file name: CLASS-0001 is read from
    // format/system/form/CLASS-0001.xml, and the model page is not asked.
    m_format->AddSection(85310)->AddStringItem(DataItem::RUID, "CLASS-0001");
    m_server.SetRecordFile("format/system/form/CLASS-0001.xml", NewModel().Get());
    ASSERT_NE(m_parser->GetModelClass(), nullptr);
    EXPECT_EQ(m_server.Count(kModelPage), 0);
    // The operation's own flow result comes back.
    EXPECT_GE(m_parser->CallModelOperation("OP-SAVE", nullptr), 0) << m_parser->GetErrorMessage();
    EXPECT_EQ(Saved(), "张三");
}

TEST_F(ParserModelCallsTest, AStatementWithoutAMethodFailsWithItsNumber)
{
    m_format->AddSection(85300)->AddStringItem(DataItem::formatID, "TPL-1");
    RefPtr<CExtendDataSection> flow = NewSection(DataItem::ProgramFlowSection);
    // This assignment takes index 0, so the method call is statement 1. The number in the expected
    // message is that zero-based index.
    parsertest::AssignParameter(flow.Get(), "first", "who");
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 60);
    statement->AddStringItem(65004, "");
    EXPECT_EQ(m_parser->ExecuteMethodCall(1, flow.Get(), nullptr, nullptr), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "程序流程的第 1 个语句没有定义要调用的方法名称");
    EXPECT_NE(Run(flow.Get()), 0);
    // A template is named, yet nothing is fetched: the missing method is noticed before the class
    // is needed.
    EXPECT_EQ(m_server.Count(kModelPage), 0);
}

TEST_F(ParserModelCallsTest, APageWhoseFormatNamesNoClassAsksNothing)
{
    EXPECT_EQ(m_parser->GetModelClass(), nullptr);
    EXPECT_NE(Run(CallFlow("OP-SAVE", "Save").Get()), 0);
    EXPECT_EQ(m_parser->CallModelOperation("OP-SAVE", nullptr), -1);
    // The whole log is empty, so no other address was tried either.
    EXPECT_TRUE(m_server.Log().empty());
    EXPECT_EQ(Saved(), "");
}

TEST_F(ParserModelCallsTest, ARefusedLoadLeavesTheServersTextWithTheParser)
{
    m_format->AddSection(85300)->AddStringItem(DataItem::formatID, "TPL-1");
    // The reply carries a complete model as well as the error text, so it is the error item that
    // makes the load fail.
    const RefPtr<CExtendDataSection> refused = NewModel();
    refused->AddStringItem(DataItem::errorMessage, "模型类不存在");
    m_server.SetRecordFile(kModelPage, refused.Get());
    EXPECT_EQ(m_parser->GetModelClass(), nullptr);
    EXPECT_EQ(m_parser->GetErrorMessage(), "模型类不存在");
    // This call tries the load again, which makes the second request counted below. Its message
    // stays the server's own text, not one about an unknown operation.
    EXPECT_EQ(m_parser->CallModelOperation("OP-SAVE", nullptr), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "模型类不存在");
    // Not kept: the next use asks again.
    EXPECT_EQ(m_server.Count(kModelPage), 2);
}

TEST_F(ParserModelCallsTest, AStatementWithTargetsCallsNothing)
{
    m_format->AddSection(85300)->AddStringItem(DataItem::formatID, "TPL-1");
    RefPtr<CExtendDataSection> flow = CallFlow("OP-SAVE", "");
    // The temporary reference ends with this statement. The pointer stays valid because the flow
    // still owns the child.
    CExtendData *statement = AdoptRef(flow->GetChildAt(0)).Get();
    statement->AddSection(DataItem::TargetSection)->AddSection(DataItem::TargetSection);
    // The same statement without targets would run OP-SAVE. With them it reports success, and
    // "saved" stays empty.
    EXPECT_EQ(m_parser->ExecuteMethodCall(0, flow.Get(), nullptr, nullptr), 0);
    EXPECT_EQ(Saved(), "");
}
} // namespace
