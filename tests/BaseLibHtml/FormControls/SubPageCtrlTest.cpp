/*
 * Checks a control that shows another form page in an iframe. The control's bound text is a key
 * into SYSTEM_FORMAT3, and the HTMLURL of the matching row becomes the frame's src. The first
 * tests set the text, call UpdateDisplay and read src back through JavaScript. The last one plays
 * the page inside the frame: a second parser starts with the address parameters, attaches itself
 * to the control, and the parent's parser is notified.
 */
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/SubPageCtrl.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/FormsServerFixture.h"

namespace
{
using namespace ctrltest;

class SubPageCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        RegisterAllCtrlTypes();
        ASSERT_EQ(server.Exec("CREATE TABLE SYSTEM_FORMAT3 (RUID TEXT, HTMLURL TEXT)"), 0);
        // F1 holds a path, which gets the system address and a query; F2 holds a full address,
        // which is used as it stands.
        ASSERT_EQ(server.Exec("INSERT INTO SYSTEM_FORMAT3 VALUES ('F1', '/release/format1/f1.htm')"), 1);
        ASSERT_EQ(server.Exec("INSERT INTO SYSTEM_FORMAT3 VALUES ('F2', 'http://elsewhere.test/p.htm')"), 1);
        LoadPage("<html><body><iframe id='sp1'></iframe><table id='mainTable'><tr><td>主表</td></tr></table></body></html>");
        parser->systemURL = server.SystemURL();
        SetProcessSystemURL(server.SystemURL());
        control = CreateAs<CHtmlSubPageCtrl>(ControlFormat("sp1", CHtmlSubPageCtrl::kCtrlType).Get());
        ASSERT_TRUE(control);
    }
    void TearDown() override
    {
        // The fixture's reference keeps the control alive past TearDown, so its events are
        // detached before the base class cleans up.
        control->DetachAllEvents();
        ControlPageTest::TearDown();
    }
    std::string FrameSource()
    {
        // Reads the attribute, not the src property, to get the text exactly as it was set. A
        // frame that never got a src gives an empty string.
        return page.Run(QStringLiteral("document.getElementById('sp1').getAttribute('src')")).toString().toStdString();
    }

    testsupport::FormsServerFixture server;
    RefPtr<CHtmlSubPageCtrl> control;
};

TEST_F(SubPageCtrlTest, TheValueNamesTheFormatWhosePageIsShown)
{
    control->SetBindingText("F1");
    EXPECT_EQ(control->UpdateDisplay(), 0) << FromSystem(control->GetErrorMessage().c_str()).toStdString();
    EXPECT_EQ(FrameSource(), "http://" + server.SystemURL() +
                                 "/format/release/format1/f1.htm?desktopID=&wndType=P&SubWndID=sp1&desktopRegKey="
                                 "SOFTWARE%5cTivraSoft%5cDesktops&parentParser=" +
                                 std::to_string(CHandleTable::HandleOf(parser.Get())));
    control->SetBindingText("F2");
    control->UpdateDisplay();
    EXPECT_EQ(FrameSource(), "http://elsewhere.test/p.htm");
    // No row: the frame stays.
    control->SetBindingText("NONE");
    control->UpdateDisplay();
    EXPECT_EQ(FrameSource(), "http://elsewhere.test/p.htm");
}

TEST_F(SubPageCtrlTest, AQuoteInTheValueStaysInsideTheQuery)
{
    // Pasted raw between quotes, this value would make the condition RUID='F1' OR RUID='F2' and
    // find both rows. Taken as plain text it matches no RUID, so src stays unset.
    control->SetBindingText("F1' OR RUID='F2");
    control->UpdateDisplay();
    EXPECT_EQ(FrameSource(), "");
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM SYSTEM_FORMAT3"), "2");
}

TEST_F(SubPageCtrlTest, PropertiesBeforeAnyPageAttached)
{
    std::string text = "unchanged";
    // A failed read returns -1 and must leave the caller's string alone, hence the preset text.
    EXPECT_EQ(control->GetProperty("mainTableOuterHTML", text), -1);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(control->GetObjectProperty("ctrlFormat"), nullptr);
    control->SetBindingText("F1");
    std::string binding;
    EXPECT_EQ(control->GetProperty("bindingValue", binding), 0);
    EXPECT_EQ(binding, "F1");
}
} // namespace

namespace
{
TEST_F(SubPageCtrlTest, AStartingPageAttachesAndAnnouncesItsTableAndFormat)
{
    // The sub-page's parser shows this test page's document, which holds the main table; it starts with the
    // parameters of the address the control gave its frame.
    parser->controls["sp1"] = control.Get();
    const RefPtr<parsertest::TestParser> child = MakeRef<parsertest::TestParser>();
    child->SetDisplayDocument(document.Get());
    const RefPtr<CExtendDataSection> childFormat = parsertest::NewFormat("F1", "子页");
    child->SetCtrlFormat(childFormat.Get());
    child->SetHostParameters({{"desktopID", ""},
                              {"wndType", "P"},
                              {"SubWndID", "sp1"},
                              {"parentParser", std::to_string(CHandleTable::HandleOf(parser.Get()))}});
    // Cleared here so that the count below covers only what Initialize causes.
    parser->notices.clear();
    child->Initialize();
    EXPECT_EQ(control->GetSubParser(), child.Get());
    // The started page's own announcement, then the control's of the page it attached.
    ASSERT_EQ(parser->notices.size(), 2U);
    EXPECT_EQ(parser->notices.back(), "sp1.mainTableOuterHTML,sp1.ctrlFormat");
    EXPECT_EQ(parser->lastKind, CPageParser::kControlChanged);
    std::string html;
    // Property names match in any case.
    EXPECT_EQ(control->GetProperty("MAINTABLEOUTERHTML", html), 0);
    // rfind with position 0 tests only the start of the string, so 0 means the HTML begins with
    // this tag.
    EXPECT_EQ(html.rfind("<table id=\"mainTable\">", 0), 0U) << html;
    const RefPtr<CBase> format = AdoptRef(control->GetObjectProperty("ctrlFormat"));
    EXPECT_EQ(format.Get(), static_cast<CBase *>(childFormat.Get()));
    // The document belongs to the fixture and was only lent to the child, which gives it up before
    // the test ends.
    child->SetDisplayDocument(nullptr);
}
} // namespace
