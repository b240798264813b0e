// The format view: a control format loaded from the forms server, its display page (named relative to
// the format's folder) loaded into the view's own browser, and the parser started from that page.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QImage>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <gtest/gtest.h>

namespace
{
// Serves a format record and its display page from a loopback forms server and lets format view
// parsers load them into a real browser window. ViewFormat builds the record: it names the page
// and one control, and the page holds an element with that control's id. LoadFormat reads the
// record and sends the browser on, but the controls appear only after the page has arrived, so the
// tests wait on GetControlCount. The first test lets the parser own its browser; the other two
// lend it one and check what stays behind when a parser goes first.
RefPtr<CExtendDataSection> ViewFormat(const char *display)
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("F500", "格式");
    format->AddSection(DataItem::ParserSection)->AddStringItem(DataItem::dspFmtURL, display);
    // The id matches the h3 element of the served page; this one control is what makes
    // GetControlCount reach 1 once the parser has started.
    CExtendData *control = format->AddSection(70001);
    control->AddStringItem(DataItem::ctrlID, "title");
    control->AddInt4Item(DataItem::ctrlType, 20);
    parsertest::DeclareInput(format.Get(), "shown");
    // The format goes below a root section because that is the shape in which the record file is
    // served.
    RefPtr<CExtendDataSection> root = parsertest::NewSection(DataItem::RootSection);
    root->AddChild(format.Get());
    return root;
}

TEST(FormatViewParserTest, LoadFormatSendsTheBrowserToTheDisplayPageAndTheParserStartsFromIt)
{
    parsertest::EnsureParserClasses();
    RegisterHtmlDataTypes();
    RegisterBasicCtrlTypes();
    SetProcessSystemURL("");
    testsupport::FormsServerFixture server;
    // The display path is resolved against the folder of the record: format/release/format2/ plus
    // ../format1/view.htm gives format/release/format1/view.htm, the path under which the page is
    // served next.
    server.SetRecordFile("format/release/format2/F500.xml", ViewFormat("../format1/view.htm").Get());
    server.SetFile("format/release/format1/view.htm",
                   "<html><head><meta charset='gbk'></head><body style='font-family:sans-serif'>"
                   "<h3 id='title'>格式视图</h3></body></html>");
    const RefPtr<CFormatViewParser> parser = MakeRef<CFormatViewParser>();
    // Without a browser the call fails only after the record has been read, so the format is
    // already there although the result is -1.
    EXPECT_EQ(parser->LoadFormat(server.URL("format/release/format2/F500.xml"), nullptr), -1);
    EXPECT_EQ(parser->GetErrorMessage(), "没有提供装载显示各格式的浏览器");
    ASSERT_NE(parser->GetCtrlFormat(), nullptr);

    ASSERT_EQ(parser->CreateBrowserWindow(nullptr, QRect(0, 0, 360, 160)), 0);
    // A parser takes one browser window; a second create is refused and the first one stays in
    // use.
    EXPECT_EQ(parser->CreateBrowserWindow(nullptr, QRect(0, 0, 360, 160)), -1);
    ASSERT_EQ(parser->LoadFormat(server.URL("format/release/format2/F500.xml"), nullptr), 0)
        << parser->GetErrorMessage();
    EXPECT_EQ(parser->GetHostWindow(), parser->GetBrowserWindow()->GetHandle());
    // LoadFormat returns before the page is loaded, so the control count has to be awaited while
    // events are processed. On a timeout the message shows whether the page was requested at all.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return parser->GetControlCount() == 1; }))
        << parser->GetErrorMessage() << " " << server.Count("format/release/format1/view.htm");
    EXPECT_EQ(parser->GetControlAt(0)->GetCtrlID(), "title");
    EXPECT_NE(parser->FindParameter("shown"), nullptr);
    // The page is fetched once: the earlier call without a browser read the record but did not ask
    // for the page.
    EXPECT_EQ(server.Count("format/release/format1/view.htm"), 1);
    const QImage shot = parser->GetBrowserWindow()->grab().toImage();
    EXPECT_TRUE(shot.save(htmlwndtest::ScreenshotPath("format_view_parser.png")));

    // A record that can't be loaded also drops the format of the load before it, so a failed call
    // leaves no stale format behind.
    EXPECT_EQ(parser->LoadFormat(server.URL("format/release/format2/none.xml"), nullptr), -1);
    EXPECT_EQ(parser->GetCtrlFormat(), nullptr);
    parser->Destroy();
    SetProcessSystemURL("");
}

TEST(FormatViewParserTest, ABrowserLentToAParserNoLongerCallsItBackOnceItIsGone)
{
    parsertest::EnsureParserClasses();
    RegisterHtmlDataTypes();
    RegisterBasicCtrlTypes();
    SetProcessSystemURL("");
    testsupport::FormsServerFixture server;
    server.SetRecordFile("format/release/format2/F500.xml", ViewFormat("../format1/view.htm").Get());
    server.SetFile("format/release/format1/view.htm", "<html><body><h3 id='title'>x</h3></body></html>");
    server.SetFile("format/release/format1/later.htm", "<html><body><p id='later'>later</p></body></html>");
    // The browser is declared before the parser and belongs to the test, so it outlives the parser
    // that borrowed it.
    CHtmlWnd browser(nullptr, Qt::Window);
    ASSERT_EQ(browser.Create(QRect(0, 0, 200, 100)), 0);
    RefPtr<CFormatViewParser> parser = MakeRef<CFormatViewParser>();
    ASSERT_EQ(parser->LoadFormat(server.URL("format/release/format2/F500.xml"), &browser), 0);
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return parser->GetControlCount() == 1; }));
    // Destroy comes before the last reference is dropped: it ends the parser's tie to the browser
    // while the object still exists.
    parser->Destroy();
    parser.Reset();
    // The next page of the browser finds no parser to start (and reaches no freed one).
    browser.Navigate2(server.URL("format/release/format1/later.htm"));
    // Waiting for an element that only the second page has proves that this load finished, not
    // just that it began.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] {
        return browser.GetView()->page()->mainFrame()->findFirstElement(QStringLiteral("#later")).isNull() == false;
    }));
    // One more round of events lets a callback still queued behind the page load run while the
    // test can notice it.
    QCoreApplication::processEvents();
    SetProcessSystemURL("");
}

TEST(FormatViewParserTest, AParserGoneFromABrowserItLentLeavesTheNextParsersPendingCallback)
{
    parsertest::EnsureParserClasses();
    RegisterHtmlDataTypes();
    RegisterBasicCtrlTypes();
    SetProcessSystemURL("");
    testsupport::FormsServerFixture server;
    server.SetRecordFile("format/release/format2/F500.xml", ViewFormat("../format1/view.htm").Get());
    server.SetFile("format/release/format1/view.htm", "<html><body><h3 id='title'>x</h3></body></html>");
    CHtmlWnd browser(nullptr, Qt::Window);
    ASSERT_EQ(browser.Create(QRect(0, 0, 200, 100)), 0);
    RefPtr<CFormatViewParser> first = MakeRef<CFormatViewParser>();
    ASSERT_EQ(first->LoadFormat(server.URL("format/release/format2/F500.xml"), &browser), 0);
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return first->GetControlCount() == 1; }));
    // Both parsers borrow the same browser, and the second load starts while the first parser is
    // still alive, so the browser now has the second one's callback pending.
    const RefPtr<CFormatViewParser> second = MakeRef<CFormatViewParser>();
    ASSERT_EQ(second->LoadFormat(server.URL("format/release/format2/F500.xml"), &browser), 0);
    // The first parser goes while the browser is still loading the second one's page.
    first->Destroy();
    first.Reset();
    // If the first parser's Destroy had cleared whatever callback the browser held, the second
    // parser would never start and this wait would run out.
    EXPECT_TRUE(htmlwndtest::WaitFor([&] { return second->GetControlCount() == 1; }));
    second->Destroy();
    SetProcessSystemURL("");
}
} // namespace
