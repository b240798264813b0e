// The page web view on its own: script dialogs never wait, the page stays on its template and loads
// nothing from the network, and the hover tip finds its place.

#include "reader/data/DataFolder.h"
#include "reader/view/MyWebPage.h"
#include "reader/view/MyWebView.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebSettings>

#include <gtest/gtest.h>

namespace
{

// Builds views on the template page from the program's own folder, so the tests run against its
// actual scripts.
class PageViewTest : public readertest::ReaderTest
{
protected:
    QUrl templateUrl() const
    {
        return QUrl::fromLocalFile(DataFolder::current().programFile(QStringLiteral("web/qvbf.html")));
    }

    // A page view on the real template, loaded.
    std::unique_ptr<MyWebView> loadedView()
    {
        auto view = std::make_unique<MyWebView>();
        // The home address is set before the load starts, so the page already knows its template
        // when the first navigation arrives.
        view->webPage()->setHomeUrl(templateUrl());
        view->resize(600, 500);
        // The spy is connected before load(), since a local file may finish loading inside that
        // call.
        QSignalSpy loaded(view.get(), &QWebView::loadFinished);
        view->load(templateUrl());
        // wait() counts only signals that come after it is called. If the load were already
        // finished, it would sit out the full 5000 ms.
        if (loaded.isEmpty())
            loaded.wait(5000);
        return view;
    }
};

TEST_F(PageViewTest, ScriptDialogsAreAnsweredAtOnce)
{
    auto view = loadedView();
    QWebFrame *frame = view->page()->mainFrame();
    frame->evaluateJavaScript("alert('你好')");
    EXPECT_EQ(view->webPage()->lastDialogText(), QStringLiteral("你好"));
    // evaluateJavaScript returns only when the script is done, so a dialog waiting for a click
    // would hang the test here. The answers are those of a user who cancels: false, and null for
    // the prompt despite its default text.
    EXPECT_FALSE(frame->evaluateJavaScript("confirm('删除？')").toBool());
    EXPECT_TRUE(frame->evaluateJavaScript("prompt('名字', 'x')").isNull());
}

TEST_F(PageViewTest, ThePageStaysOnItsTemplateAndOffTheNetwork)
{
    auto view = loadedView();
    QWebSettings *settings = view->page()->settings();
    EXPECT_TRUE(settings->testAttribute(QWebSettings::JavascriptEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebSettings::PluginsEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
    QWebFrame *frame = view->page()->mainFrame();
    // Proves that the template's scripts ran; on a blank page the checks below would say little.
    EXPECT_TRUE(frame->evaluateJavaScript("typeof init === 'function' && typeof book.setTheme === 'function'").toBool());

    // A link of the book and a script both try to leave: the page stays.
    frame->evaluateJavaScript("document.querySelector('.text-area').innerHTML = "
                              "'<p><a id=\"out\" href=\"http://127.0.0.1:9/away\">away</a></p>';"
                              "document.getElementById('out').click();");
    // Navigation may be carried out later from the event loop, so the loop has to run for a while
    // before an unchanged address means anything.
    QTest::qWait(100);
    EXPECT_EQ(frame->url(), templateUrl());
    frame->evaluateJavaScript("window.location.href = 'http://127.0.0.1:9/elsewhere';");
    QTest::qWait(100);
    EXPECT_EQ(frame->url(), templateUrl());

    // A picture from the network does not load.
    frame->evaluateJavaScript("var i = new Image(); i.id = 'remote'; i.src = 'http://127.0.0.1:9/p.png';"
                              "document.body.appendChild(i);");
    QTest::qWait(200);
    // An image that has not loaded has a natural width of 0.
    EXPECT_EQ(frame->evaluateJavaScript("document.getElementById('remote').naturalWidth").toInt(), 0);
}

TEST_F(PageViewTest, HoverTipOverNothingAndItsPlace)
{
    auto view = loadedView();
    view->show();
    QTest::mouseMove(view.get(), QPoint(100, 100));
    EXPECT_EQ(view->tip(), nullptr);
    view->showTip(QStringLiteral("一条注释"), QPoint(300, 200));
    ASSERT_NE(view->tip(), nullptr);
    EXPECT_TRUE(view->tip()->isVisible());
    view->hideTip();
    EXPECT_EQ(view->tip(), nullptr);

    const QSize tip(100, 40);
    const QSize area(600, 500);
    // The tip is centred on the point and starts 12 below it: 300 - 50 = 250 and 200 + 12 = 212.
    EXPECT_EQ(MyWebView::tipPosition(tip, QPoint(300, 200), area), QPoint(250, 212));
    EXPECT_EQ(MyWebView::tipPosition(tip, QPoint(20, 200), area), QPoint(0, 212));
    // Centring would give x 530, and the tip would end at 630; it is pushed back to 600 - 100 =
    // 500. The case before is held at 0 in the same way.
    EXPECT_EQ(MyWebView::tipPosition(tip, QPoint(580, 200), area), QPoint(500, 212));
    // Below the point the tip would end at 482 + 40 = 522, past the area's 500, so it goes above:
    // 470 - 12 - 40 = 418.
    EXPECT_EQ(MyWebView::tipPosition(tip, QPoint(300, 470), area), QPoint(250, 418));
    EXPECT_EQ(MyWebView::tipPosition(tip, QPoint(300, 20), area), QPoint(250, 32));
    // In an area 60 high the tip does not fit below, and above it would start at -32, so it is
    // held at 0.
    EXPECT_EQ(MyWebView::tipPosition(tip, QPoint(300, 20), QSize(600, 60)), QPoint(250, 0));
}

TEST_F(PageViewTest, LoginPagesReportTheAddressesThatCarryTheirAnswer)
{
    MyWebPage page;
    EXPECT_FALSE(page.scrollBarsVisible());
    page.setScrollBarsVisible(true);
    EXPECT_EQ(page.mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAsNeeded);
    QList<QUrl> reported;
    QObject::connect(&page, &MyWebPage::signal_requestUrl, [&](QUrl &url) { reported << url; });
    const QString base = QUrl::fromLocalFile(QString::fromStdString(WorkPath("none.html"))).toString();
    // Only the addresses matter, and nothing here writes none.html. Of the four, exactly two may
    // be reported, in loading order: the one with a token, then one with type=2. The one with a
    // code is not reported.
    for (const QString &query : {QStringLiteral("?token=abc"), QStringLiteral("?type=2"),
                                 QStringLiteral("?type=2&redirect_uri=x"), QStringLiteral("?code=1")})
        page.mainFrame()->load(QUrl(base + query));
    QTest::qWait(100);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(QUrlQuery(reported[0]).queryItemValue("token"), QStringLiteral("abc"));
    EXPECT_EQ(QUrlQuery(reported[1]).queryItemValue("type"), QStringLiteral("2"));
}

} // namespace
