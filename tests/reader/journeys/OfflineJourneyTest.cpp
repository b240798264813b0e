// A reader marks a book while the service cannot be reached: the marks wait in the offline queue and
// go out once the service is back, none lost and none doubled, and no late "移动成功" pops up.

#include "reader/shell/LoginDialog.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("o3");

class OfflineJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startServiceWithQvbfBook(kBookId);
    }

    // Selects characters [from, to) of a paragraph by dragging the mouse over them.
    static QString dragOver(ReadWidget *view, int paragraph, int from, int to)
    {
        QWebFrame *frame = view->columns().pageView(0)->page()->mainFrame();
        const QVariantList box =
            frame
                ->evaluateJavaScript(
                    QStringLiteral("(function(){var s=document.querySelector('span[data-paragraph=\"%1\"]');"
                                   "if(!s)return [];var w=document.createTreeWalker(s,NodeFilter.SHOW_TEXT,null,false);"
                                   "var t=w.nextNode();var r=document.createRange();function at(i){r.setStart(t,i);"
                                   "r.setEnd(t,i+1);var b=r.getBoundingClientRect();return [b.left+b.width/2,"
                                   "b.top+b.height/2];}return at(%2).concat(at(%3));})()")
                        .arg(paragraph)
                        .arg(from)
                        .arg(to - 1))
                .toList();
        if (box.size() != 4)
            return {};
        const QPoint start(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
        const QPoint end(qRound(box[2].toDouble()), qRound(box[3].toDouble()));
        MyWebView *page = view->columns().pageView(0);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, end, page->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, end);
        QApplication::processEvents();
        return view->selectedText();
    }

    int bodyParagraph(ReadWidget *view) const
    {
        for (int p = view->pageStarts()[view->currentPage()].first + 1; p < m_book.paragraphs.size(); ++p)
            if (m_book.paragraphs[p].startsWith(QStringLiteral("〔")))
                return p;
        return 0;
    }

    QJsonArray heldMarks() const { return serviceUser().value("marks").toObject().value(kBookId).toArray(); }
};

TEST_F(OfflineJourneyTest, MarksMadeWhileTheServiceIsDownReachItOnceItIsBack)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(download(window, kBookId));
    ReadWidget *view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);

    // The service goes away and the network watch says so.
    const int port = m_service.Port();
    m_service.Stop();
    m_session->loginDialog().on_networkState_slot(false);
    ASSERT_FALSE(window.isOnline());

    QTest::mouseClick(view->columns().markButton(0), Qt::LeftButton);
    const int paragraph = bodyParagraph(view);
    ASSERT_GT(paragraph, 0);
    ASSERT_FALSE(dragOver(view, paragraph, 1, 7).isEmpty());
    QPushButton *underline = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (underline = buttonWithText<QPushButton>(view->bubble(), QStringLiteral("划词"))); }, 5000));
    QTest::mouseClick(underline, Qt::LeftButton);
    window.requests().waitForRequests();
    QApplication::processEvents();
    ASSERT_EQ(view->marks().readRecords(true).size(), 1);
    ASSERT_EQ(view->marks().readRecords(false).size(), 1);
    QTest::mouseClick(window.readingSide().toolBar()->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->currentPage() == 1 && !view->columns().currentPageHtml().isEmpty(); }));
    // A position without its character part is sent as the start of the book.
    const QString leftAt = view->position().contains('_') ? view->position() : QStringLiteral("0_0");
    ASSERT_TRUE(leaveBook(window));
    // The book is put back on the shelf's main category too, as its move menu does.
    window.readingSide().bookRequests().sendBookMoves(QString(), QStringLiteral("书架"), {kBookId});
    const QVariantMap queued = OfflineQueue::read(m_session->offlineQueue().queueFile());
    EXPECT_EQ(queued.value("bookmark").toList().size(), 2);
    // Where the book was left waits too.
    EXPECT_EQ(queued.value("position").toList().size(), 1);
    EXPECT_FALSE(queued.value("bookmove").toList().isEmpty());

    // The service is back at its address: the queue goes out and empties.
    testsupport::PlatformServiceProcess::Options options{m_dataFolder, QString(), -1, port};
    QString output;
    ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
    prompter().clear();
    m_session->loginDialog().on_networkState_slot(true);
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        QApplication::processEvents();
        return heldMarks().size() == 2;
    })) << QJsonDocument(serviceUser()).toJson().toStdString();
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_TRUE(OfflineQueue::read(m_session->offlineQueue().queueFile()).value("bookmark").toList().isEmpty());
    EXPECT_EQ(
        serviceUser().value("positions").toObject().value(kBookId).toObject().value("startparar_charindex").toString(),
        leftAt);
    EXPECT_TRUE(OfflineQueue::read(m_session->offlineQueue().queueFile()).value("position").toList().isEmpty());
    EXPECT_FALSE(prompter().texts().contains(QStringLiteral("移动成功"))) << prompter().texts().join('|').toStdString();

    // Back online again later: nothing is sent twice.
    m_session->loginDialog().on_networkState_slot(false);
    m_session->loginDialog().on_networkState_slot(true);
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_EQ(heldMarks().size(), 2);

    // Another machine gets both marks.
    MainWindow &other = enterMachine("other");
    other.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return other.shelf().bookCount() == 1; }));
    ASSERT_TRUE(download(other, kBookId));
    view = openQvbf(other, kBookId);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(waitUntil(
        [&] { return view->marks().readRecords(true).size() == 1 && view->marks().readRecords(false).size() == 1; }));
}

// The reader who logged in last starts the program while the service is down: the program enters with
// the stored session as it does at start, and the shelf shows the books book.xml holds at once.
TEST_F(OfflineJourneyTest, StartedWithTheServiceDownTheShelfShowsTheStoredBooksAtOnce)
{
    MainWindow &first = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(first, {kBookId}));
    first.requests().waitForRequests();
    QApplication::processEvents();

    // The next start finds the service gone: the last user enters without it.
    m_session.reset();
    QApplication::processEvents();
    m_service.Stop();
    m_session = std::make_unique<ReaderSession>();
    prompter().clear();
    m_session->loginDialog().checkUpdate(true);
    MainWindow &window = m_session->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    window.resize(1280, 800);
    QApplication::processEvents();
    ASSERT_FALSE(window.isOnline());

    ShelfList *list = window.shelfScreen().list();
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_TRUE(list->countText().contains(QStringLiteral(">1<"))) << list->countText().toStdString();
    EXPECT_FALSE(entryRect(window, kBookId).isNull());

    // The title bar's tabs and the user's name each keep a place of their own.
    CTitleBar *bar = window.findChild<CTitleBar *>();
    ASSERT_NE(bar, nullptr);
    QList<QWidget *> shown;
    for (QWidget *child : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->width() > 2)
            shown.append(child);
    for (int one = 0; one < shown.size(); ++one)
        for (int other = one + 1; other < shown.size(); ++other)
            EXPECT_FALSE(shown[one]->geometry().intersects(shown[other]->geometry()))
                << shown[one]->objectName().toStdString() << " " << shown[other]->objectName().toStdString();
    EXPECT_FALSE(readertest::saveScreenshot(window, "offline-start-shelf").isEmpty());
}

} // namespace
