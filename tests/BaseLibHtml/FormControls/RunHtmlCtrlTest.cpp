// The run-html control against the loopback forms server: the before script sees the old HTML, the after
// script the new one; a page outside the system address hands over nothing.

#include "BaseLib/FormControls/RunHtmlCtrl.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NameValueList.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"
#include "tests/support/FormsServerFixture.h"

#include <map>

using namespace formctrltest;
using testsupport::FormsServerFixture;

namespace
{
// The text in the div is the mark the tests look for: finding it again after a run means that the
// control left the page's HTML alone.
const char *const kPage = R"(<html><body><div id="run">旧内容</div></body></html>)";
const char *const kServerPage = "system/test/runhtml.aspx";

class RunHtmlTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        // The system address is set both for the process and on the parser, and before the page is
        // loaded, so that relative page names lead to the loopback server.
        SetProcessSystemURL(server.SystemURL());
        parser->systemURL = server.SystemURL();
        LoadFormPage(kPage);
    }
    void TearDown() override
    {
        // The base fixture is torn down while the address still stands. Only then is the
        // process-wide address emptied, since it would otherwise carry over into later tests.
        FormCtrlTest::TearDown();
        SetProcessSystemURL("");
    }
    // Builds the format of the control on the "run" div, with the page as the one URL of its
    // server page section. The page may be a path below the system address or a full address,
    // which the last test uses.
    RefPtr<CExtendDataSection> RunFormat(const std::string &page)
    {
        RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("run", CHtmlRunHtmlCtrl::kCtrlType);
        format->AddSection(DataItem::ServerPageSection)->AddStringItem(DataItem::URL, page.c_str());
        return format;
    }
    std::string Inner()
    {
        // Read through a script in the page, so it gives the live DOM and not what the control
        // believes it has written.
        return ctrltest::ToSystem(Run(QStringLiteral("document.getElementById('run').innerHTML")).toString());
    }

    const QStringList &Alerts() { return page.Web().alerts; }

    FormsServerFixture server;
};
} // namespace

TEST_F(RunHtmlTest, ScriptsRunBeforeAndAfterTheHtmlIsPlaced)
{
    // Both scripts copy the div at the moment they run. A before script run too late would store
    // the new text in sawBefore, and an after script run too early would store the old text in
    // sawAfter.
    server.SetReturnValues(kServerPage,
                           {{"runHtml", "<b>新内容</b>"},
                            {"beforeScript", "window.sawBefore = document.getElementById('run').innerHTML;"},
                            {"afterScript", "window.sawAfter = document.getElementById('run').innerHTML;"}});
    ASSERT_TRUE(Make(RunFormat(kServerPage).Get()));
    EXPECT_EQ(Inner(), "<b>新内容</b>");
    EXPECT_EQ(ctrltest::ToSystem(Run(QStringLiteral("window.sawBefore")).toString()), "旧内容");
    EXPECT_EQ(ctrltest::ToSystem(Run(QStringLiteral("window.sawAfter")).toString()), "<b>新内容</b>");
    ASSERT_EQ(server.Count(kServerPage), 1);
    // The page learns what is asked and of which control.
    CExtendDataArray calls;
    // The parameters are checked by position, so their order counts: the operation first, then the
    // control's format.
    server.Log().back().block->CollectChildren(DataItem::CallParameterSection, calls);
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0]->GetString(DataItem::paramName), "opType");
    EXPECT_EQ(calls[0]->GetString(DataItem::fieldValue), "getrunhtml");
    EXPECT_EQ(calls[1]->GetString(DataItem::paramName), "ctrlFmt");
    // FindChild hands over a reference, which AdoptRef takes on without adding another.
    const RefPtr<CExtendData> format = AdoptRef(calls[1]->FindChild(DataItem::CtrlFormatSection));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->GetString(DataItem::ctrlID), "run");
}

TEST_F(RunHtmlTest, ThePageGetsTheParsersRunData)
{
    // The parameters must be added before Make, because creating the control already sends the
    // request.
    parser->AddParameter("bookID", "B-0007");
    parser->AddParameter("readerName", "王小明");
    server.SetReturnValues(kServerPage, {{"runHtml", "书目"}});
    ASSERT_TRUE(Make(RunFormat(kServerPage).Get()));
    ASSERT_EQ(server.Count(kServerPage), 1);
    CExtendDataArray calls;
    server.Log().back().block->CollectChildren(DataItem::CallParameterSection, calls);
    // With parser parameters there is a third call parameter; the test above, which adds none,
    // sees only two.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[2]->GetString(DataItem::paramName), "parserRunData");
    const RefPtr<CExtendData> runData = AdoptRef(calls[2]->FindChild(DataItem::CtrlFormatSection));
    ASSERT_TRUE(runData);
    CExtendDataArray values;
    runData->CollectChildren(DataItem::CallParameterSection, values);
    // Collected by name, so the test depends neither on the order of the run data nor on further
    // entries in it. A name that was not sent makes at() throw, which fails the test.
    std::map<std::string, std::string> sent;
    for (const RefPtr<CExtendData> &value : values)
        sent[value->GetString(DataItem::paramName)] = value->GetString(DataItem::fieldValue);
    EXPECT_EQ(sent.at("bookID"), "B-0007");
    EXPECT_EQ(sent.at("readerName"), "王小明");
}

TEST_F(RunHtmlTest, WithoutScriptsOnlyTheHtmlChanges)
{
    server.SetReturnValues(kServerPage, {{"runHtml", "只有网页"}});
    ASSERT_TRUE(Make(RunFormat(kServerPage).Get()));
    EXPECT_EQ(Inner(), "只有网页");
    EXPECT_TRUE(Run(QStringLiteral("window.sawBefore === undefined")).toBool());
}

TEST_F(RunHtmlTest, AFailingPageIsAlertedAndTheHtmlStays)
{
    server.SetPage(kServerPage,
                   [](const testsupport::FormsRequest &) { return FormsServerFixture::ErrorReply("页面出错"); });
    // Creation still succeeds when the page reports an error; the failure shows only in the alert.
    ASSERT_TRUE(Make(RunFormat(kServerPage).Get()));
    EXPECT_EQ(Inner(), "旧内容");
    ASSERT_EQ(Alerts().size(), 1);
    // Only the server's message has to occur in the alert, so wording around it may change.
    EXPECT_NE(ctrltest::ToSystem(Alerts().front()).find("页面出错"), std::string::npos);
}

TEST_F(RunHtmlTest, APageOutsideTheSystemAddressHandsOverNothing)
{
    // The reply is ready under this page name with both HTML and a script, so either of them
    // reaching the page would show up below.
    server.SetReturnValues("elsewhere.aspx", {{"runHtml", "外来内容"}, {"beforeScript", "window.ran = 1;"}});
    ASSERT_TRUE(Make(RunFormat("http://127.0.0.2:9/elsewhere.aspx").Get()));
    EXPECT_EQ(Inner(), "旧内容");
    EXPECT_TRUE(Run(QStringLiteral("window.ran === undefined")).toBool());
    EXPECT_EQ(Alerts().size(), 1);
}
