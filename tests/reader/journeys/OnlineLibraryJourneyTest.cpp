// A member opens the online library from the title bar, browses and searches it, borrows a book that is
// not free on the book's page and follows the page's link back into the reader, which downloads the book
// and opens it.

#include "reader/common/SingleInstanceLock.h"
#include "reader/shell/BrowserOpener.h"
#include "reader/shell/TitleBar.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QPainter>
#include <QProcess>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{

// The member's browser: keeps the links it is asked to follow outside the web (the reader's own).
class BrowserPage : public QWebPage
{
public:
    QUrl outsideLink;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override
    {
        const QString scheme = request.url().scheme();
        if (scheme != "http" && scheme != "https")
        {
            outsideLink = request.url();
            return false;
        }
        return QWebPage::acceptNavigationRequest(frame, request, type);
    }
};

class OnlineLibraryJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const testsupport::ServiceBook lent = qvbfBook("w1", QStringLiteral("围城"), false);
        testsupport::ServiceBook free = lent;
        free.bookId = "w2";
        free.title = QStringLiteral("山中夜读");
        free.free = true;
        startService({lent, free});
    }

    // Runs the action (a load, a click) and waits until the page has loaded what it led to.
    bool loaded(BrowserPage &page, const std::function<void()> &action)
    {
        bool done = false;
        bool ok = false;
        const QMetaObject::Connection connection = QObject::connect(&page, &QWebPage::loadFinished, [&](bool result) {
            done = true;
            ok = result;
        });
        action();
        const bool finished = waitUntil([&] { return done; }, 20000);
        QObject::disconnect(connection);
        return finished && ok;
    }

    static QString pageText(BrowserPage &page) { return page.mainFrame()->toPlainText(); }

    static void screenshot(BrowserPage &page, const QString &name)
    {
        page.setViewportSize(QSize(900, 600));
        QImage image(900, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page.mainFrame()->render(&painter);
        painter.end();
        EXPECT_TRUE(image.save(readertest::screenshotFolder() + "/" + name + ".png"));
    }
};

TEST_F(OnlineLibraryJourneyTest, ABookBorrowedOnItsPageComesDownAndOpensInTheReader)
{
    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());
    MainWindow &window = enterMachine("machine");

    // 在线书库 hands the site's address to the browser.
    QUrl opened;
    const browser::OpenerScope browserScope([&](const QUrl &url) {
        opened = url;
        return true;
    });
    QPushButton *online = window.titleBar()->findChild<QPushButton *>("online");
    ASSERT_NE(online, nullptr);
    QTest::mouseClick(online, Qt::LeftButton);
    ASSERT_TRUE(opened.isValid());
    EXPECT_TRUE(opened.path().endsWith("/web/Account/opacLoginBySso")) << opened.toString().toStdString();

    // The site lists the library's books and finds them by title.
    BrowserPage page;
    ASSERT_TRUE(loaded(page, [&] { page.mainFrame()->load(opened); }));
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("围城")));
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("山中夜读")));
    screenshot(page, "online-library-browse");
    ASSERT_TRUE(loaded(page, [&] {
        page.mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('q').value='围';"
                                                            "document.getElementById('search').click();"));
    }));
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("围城")));
    EXPECT_FALSE(pageText(page).contains(QStringLiteral("山中夜读")));

    // The book's page offers to borrow it; borrowed, it links into the reader.
    ASSERT_TRUE(
        loaded(page, [&] { page.mainFrame()->findFirstElement("a.title").evaluateJavaScript("this.click()"); }));
    EXPECT_FALSE(page.mainFrame()->findFirstElement("#borrow").isNull());
    ASSERT_TRUE(
        loaded(page, [&] { page.mainFrame()->findFirstElement("#borrow").evaluateJavaScript("this.click()"); }));
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("借阅成功")));
    screenshot(page, "online-library-borrowed");
    QWebElement read = page.mainFrame()->findFirstElement("#read");
    ASSERT_FALSE(read.isNull());
    read.evaluateJavaScript("this.click()");
    ASSERT_TRUE(waitUntil([&] { return page.outsideLink.isValid(); }));
    EXPECT_EQ(page.outsideLink.scheme(), "qvreader");

    // The link reaches the running reader through Quilfer; the reader asks, downloads and shows the book.
    prompter().clear();
    prompter().answer(0); // 是否立即下载？ "是"
    QProcess quilfer;
    quilfer.start(readertest::programFolder() + "/Quilfer", {page.outsideLink.toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(quilfer.waitForFinished(20000));
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }));
    ASSERT_TRUE(waitUntil(
        [&] {
            window.requests().waitForRequests();
            return window.lending().flow().state().idle && attributeValue(recordOf(window, "w1"), "download") == "1";
        },
        60000));
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_FALSE(prompter().texts().contains(QStringLiteral("该书未借阅，请先借阅")));
    ReadWidget *view = openQvbf(window, "w1");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bookId(), "w1");
    EXPECT_FALSE(readertest::saveScreenshot(window, "online-library-reading").isEmpty());
    ASSERT_TRUE(leaveBook(window));
}

} // namespace
