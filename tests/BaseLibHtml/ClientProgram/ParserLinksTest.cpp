// Pages opened from a parser: its own page, the parent page, a frame by id, the features of a new
// window; the page's elements and the format's size texts; pop-up forms and the operations that reach
// links and pop-up forms.

#include <gtest/gtest.h>

#include <QWebFrame>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Link.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlTestPage.h"
#include "tests/support/IsolatedEnvironment.h"
#include <QGuiApplication>
#include <QScreen>

namespace
{
using parsertest::NewSection;
using parsertest::TestParser;

// Opens addresses through a parser bound to a loaded test page and checks where they land. SetUp
// loads a page with a div and an iframe, attaches a document to its frame and hands that to the
// parser; the target name then decides whether the page, a frame or a new window takes the
// address. Window features reach the parser in link records built by FeatureLink, and modal
// dialogs end in DialogParser, which answers them at once. Loading finishes in the event loop, so
// tests pump until an address, a request count or a page text appears.
class ParserWindowLinksTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_page.Add(QStringLiteral("/next.htm"), QStringLiteral("<html><body>下一页</body></html>"));
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without a
        // page or a document. The div "box" is there as an element that is not a frame.
        ASSERT_TRUE(m_page.LoadHtml(QStringLiteral("<html><body><div id='box'>书目</div>"
                                                   "<iframe id='detail' src='about:blank'></iframe></body></html>")));
        m_document = MakeRef<CHtmlDocument>();
        ASSERT_EQ(m_document->AttachFrame(m_page.Frame()), 0);
        m_parser = MakeRef<TestParser>();
        m_parser->systemURL = "sys.test";
        m_parser->SetDisplayDocument(m_document.Get());
    }

    // Only the path is compared, not the host. The check is polled because the navigation can
    // finish only while events are processed; a page that does not arrive gives false at the
    // limit.
    bool WaitForAddress(QWebFrame *frame, const QString &path)
    {
        return parsertest::PumpUntil([&] { return frame->url().path() == path; }, 5000);
    }

    // Declared first and so destroyed last, after the document and the parser that work on its
    // frame.
    testsupport::HtmlTestPage m_page;
    RefPtr<CHtmlDocument> m_document;
    RefPtr<TestParser> m_parser;
};

TEST_F(ParserWindowLinksTest, TargetsOpenTheOwnPageTheParentPageOrAFrame)
{
    CHtmlElement box;
    EXPECT_EQ(m_parser->GetElementByID("box", box), 0);
    EXPECT_EQ(m_parser->GetElementByID("none", box), -1);

    EXPECT_EQ(m_parser->OpenURL("http://sys.test/next.htm", "detail", nullptr, nullptr, nullptr), 0);
    // The iframe's address is read by script straight after the call, without pumping, so OpenURL
    // has to set it before it returns.
    EXPECT_EQ(m_page.Run(QStringLiteral("document.getElementById('detail').src")).toString(),
              QStringLiteral("http://sys.test/next.htm"));
    // "box" exists but is a div and "nowhere" does not exist; both give -1, as a named target has
    // to be a frame.
    EXPECT_EQ(m_parser->OpenURL("http://sys.test/next.htm", "box", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(m_parser->OpenURL("http://sys.test/next.htm", "nowhere", nullptr, nullptr, nullptr), -1);

    // "_parent_" on a top page opens the page itself.
    EXPECT_EQ(m_parser->OpenURL("http://sys.test/next.htm", "_PARENT_", nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(WaitForAddress(m_page.Frame(), QStringLiteral("/next.htm")));
    // The page goes back to its own address first. Otherwise the wait below would be met at once
    // by the /next.htm left over from the step before.
    ASSERT_TRUE(m_page.Load(QStringLiteral("http://sys.test/page.htm")));
    EXPECT_EQ(m_parser->OpenURL("http://sys.test/next.htm", "", nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(WaitForAddress(m_page.Frame(), QStringLiteral("/next.htm")));
}

TEST_F(ParserWindowLinksTest, ANewWindowTakesTheLinksFeaturesInItsOwnForm)
{
    struct Case
    {
        const char *features;
        char type;
        const char *expected;
        bool maximised;
    };
    // For type P the names dialogWidth and dialogHeight become Width and Height and semicolons
    // become commas. A size of _max_px in either letter case reports a maximised window, keeps its
    // text and adds 600px sizes. A bare "_max_px" without those names passes through and does not
    // maximise. For type F with no features the defaults follow an empty text, which is why the
    // result starts with a comma.
    const Case cases[] = {
        {"dialogWidth:300px;dialogHeight:200px", 'P', "Width=300px,Height=200px", false},
        {"dialogWidth:_MAX_PX;dialogHeight:_max_px", 'P', "Width=_MAX_PX,Height=_max_px,width=600px,height=600px",
         true},
        {"", 'F', ",toolbar=no,menubar=no,location=no,resizable=yes,scrollbars=yes", false},
        {"_max_px", 'P', "_max_px", false},
    };
    for (const Case &item : cases)
    {
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        bool maximised = !item.maximised;
        EXPECT_EQ(CPageParser::NewWindowFeatures(item.features, item.type, maximised), item.expected) << item.features;
        EXPECT_EQ(maximised, item.maximised) << item.features;
    }
}

TEST_F(ParserWindowLinksTest, TheFormatGivesWidthAndHeightTexts)
{
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F1", "窗体");
    CExtendData *width = format->AddSection(DataItem::WidthSection);
    width->AddStringItem(DataItem::stringData, "600");
    width->AddStringItem(DataItem::lengthUnit, "px");
    // The height section is present but empty, unlike the width section with its number and unit.
    format->AddSection(DataItem::HeightSection);
    m_parser->SetCtrlFormat(format.Get());
    std::string text = "old";
    EXPECT_EQ(m_parser->GetWidthText(text), 0);
    EXPECT_EQ(text, "600px");
    // A failed call also clears the text: the "600px" left by the width must not survive as a
    // height.
    EXPECT_EQ(m_parser->GetHeightText(text), -1);
    EXPECT_EQ(text, "");
}

TEST_F(ParserWindowLinksTest, PopUpFormsAndLinksAreCheckedBeforeTheyOpen)
{
    struct Case
    {
        int operation;
        int content; // 0: no parameter, else the child section the parameter holds (-1: none)
        const char *message;
    };
    // The rows go one step deeper each time: no parameter, a parameter without a child, then a
    // form section without its RUID. Each stage has its own message, and none may open anything.
    const Case cases[] = {{65200, 0, "弹出窗体必须提供名称调用表单类型的参数"},
                          {65200, -1, "弹出窗体必须提供调用窗体的参数"},
                          {65200, parseritem::FormSection, "弹出窗体必须设置弹出窗体的格式ID"},
                          {65160, 0, "打开链接必须提供链接的参数"},
                          {65160, -1, "打开链接的参数不正确"}};
    for (const Case &item : cases)
    {
        // An empty list gives a record without parameters, while a list with one empty text gives
        // one empty parameter. This separates content 0 from content -1.
        const RefPtr<CExtendDataSection> record =
            parsertest::CallRecord(item.content == 0 ? std::vector<std::string>{} : std::vector<std::string>{""});
        if (item.content > 0)
        {
            CExtendData *parameter = GetCallParameter(0, record.Get());
            parameter->AddSection(item.content);
        }
        EXPECT_EQ(
            m_parser->ExecSystemOperation(m_parser.Get(), item.operation, record.Get(), nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(m_parser->GetErrorMessage(), item.message);
    }

    testsupport::FormsServerFixture server;
    // From here on the case succeeds: the parser has to point at the server first, since the
    // pop-up of form F77 loads the navigator page from it.
    m_parser->systemURL = server.SystemURL();
    server.SetFile("format/navigator.htm", "<html><body>导航</body></html>");
    const RefPtr<CExtendDataSection> record = parsertest::CallRecord({""});
    GetCallParameter(0, record.Get())->AddSection(parseritem::FormSection)->AddStringItem(DataItem::RUID, "F77");
    EXPECT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65200, record.Get(), nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(parsertest::PumpUntil([&] { return server.Count("format/navigator.htm") == 1; }));
    // The parser is shut down while the local server is still in scope.
    m_parser->Destroy();
}

// A link record of the type letter with the window features.
RefPtr<CLink> FeatureLink(char type, const char *features, const char *formID)
{
    const RefPtr<CExtendDataSection> record = NewSection(DataItem::RootSection);
    // The link is two nested sections of the same id: the outer one holds the type letter, the
    // inner one the features and the optional form.
    CExtendData *outer = record->AddSection(20020);
    outer->AddCharItem(DataItem::charData, type);
    CExtendData *inner = outer->AddSection(20020);
    inner->AddStringItem(156, features);
    // A null formID leaves out both the flag and the form section, which gives a link without a
    // form; an empty text would still add both.
    if (formID != nullptr)
    {
        inner->AddBoolItem(DataItem::boolData, 1);
        inner->AddSection(parseritem::FormSection)->AddStringItem(DataItem::RUID, formID);
    }
    RefPtr<CLink> link = MakeRef<CLink>(record.Get());
    link->Load(record.Get(), nullptr, nullptr, nullptr);
    return link;
}

TEST_F(ParserWindowLinksTest, ANewWindowIsCentredOrMaximisedAsItsFeaturesSay)
{
    EXPECT_EQ(m_parser->OpenURL("about:blank", "_BLANK_", nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(m_parser->GetOpenedWindows().size(), 1u);
    // The parser keeps the list of its windows and empties it in Destroy, so this pointer is not
    // used after that call.
    CHtmlWnd *centred = m_parser->GetOpenedWindows()[0];
    EXPECT_TRUE(centred->isVisible());
    EXPECT_FALSE(centred->isMaximized());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's centre may miss the screen's by 4 pixels in total, which leaves room for
    // rounding: 2 across and 2 down still pass.
    EXPECT_LE((centred->frameGeometry().center() - screen.center()).manhattanLength(), 4);

    const RefPtr<CLink> wide = FeatureLink('P', "dialogWidth:_max_px;dialogHeight:_max_px", nullptr);
    EXPECT_EQ(m_parser->OpenURL("about:blank", "_blank_", nullptr, nullptr, wide.Get()), 0);
    ASSERT_EQ(m_parser->GetOpenedWindows().size(), 2u);
    EXPECT_TRUE(m_parser->GetOpenedWindows()[1]->isMaximized());

    const RefPtr<CLink> sized = FeatureLink('P', "dialogWidth:300px;dialogHeight:200px", nullptr);
    // The page is carried in the address itself, so the window has something to show without a
    // server.
    EXPECT_EQ(m_parser->OpenURL("data:text/html,<body style='font:16px sans-serif'><h3>New window</h3>"
                                "<p>300 x 200</p></body>",
                                "_blank_", nullptr, nullptr, sized.Get()),
              0);
    ASSERT_EQ(m_parser->GetOpenedWindows().size(), 3u);
    CHtmlWnd *small = m_parser->GetOpenedWindows()[2];
    // QWidget's size leaves out the window frame, so 300 by 200 is the inner area and not the
    // outer edge.
    EXPECT_EQ(small->size(), QSize(300, 200));
    // The picture is taken only after the text has arrived; an earlier grab could show an empty
    // window.
    ASSERT_TRUE(parsertest::PumpUntil(
        [&] { return small->GetPage()->mainFrame()->toPlainText().contains(QStringLiteral("New window")); }, 5000));
    EXPECT_TRUE(
        small->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/parser_blank_window.png")));
    m_parser->Destroy();
    EXPECT_TRUE(m_parser->GetOpenedWindows().empty());
}

// Answers modal dialogs at once, since a real one would wait for a user and block the test run. It
// keeps the form id of each dialog in the order they were opened.
class DialogParser : public TestParser
{
public:
    int RunModalDialog(CWebPageDialog &dialog) override
    {
        formIDs.push_back(dialog.GetFormID());
        return 1;
    }
    std::vector<std::string> formIDs;
};

TEST_F(ParserWindowLinksTest, AModalDialogOfAFormLinkKnowsItsForm)
{
    const RefPtr<DialogParser> parser = MakeRef<DialogParser>();
    parser->systemURL = "sys.test";
    parser->SetDisplayDocument(m_document.Get());
    // The cast gives both entries the type const char *, without which the list's element type
    // could not be deduced from a literal and a bare nullptr.
    for (const char *formID : {"F200", static_cast<const char *>(nullptr)})
    {
        const RefPtr<CLink> link = FeatureLink('O', "dialogWidth:300px", formID);
        link->SetEvaluationContext(parser.Get());
        EXPECT_EQ(parser->OpenURL("about:blank", "_modalDialog_", nullptr, nullptr, link.Get()), 0);
    }
    // The link without a form still opens its dialog, but with an empty form id.
    EXPECT_EQ(parser->formIDs, (std::vector<std::string>{"F200", ""}));
    // The document belongs to the fixture, so this test's own parser lets go of it before it ends.
    parser->SetDisplayDocument(nullptr);
}
} // namespace
