/*
 * Signs in to the test service with a real session and follows books between the service's shelf,
 * the local one and the window. A book edit first puts books on the service's shelf, and a sync
 * then merges that list into the local shelf, which is also written to its file. The other tests
 * start from such a merged shelf, act through the shelf screen or hand in an answer, then look at
 * the shelf, the history page and the paths the service logged. In each test the books must be set
 * up before the session signs in, and requests must be finished before their effects are read.
 */
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/data/Json.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/ReadedWidget.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

class ShelfServiceTest : public readertest::ShellServiceTest
{
protected:
    // Only b1 and b2 are later moved to a shelf. b3 stays known to the service but off the shelf,
    // which the tests that add a book rely on.
    void startWithBooks()
    {
        QList<testsupport::ServiceBook> books;
        books.append({"b1", QStringLiteral("三体"), 0, "container", {}, true, true, {}});
        books.append({"b2", QStringLiteral("活着"), 1, "qvbf", {}, true, true, {}});
        books.append({"b3", QStringLiteral("围城"), 0, "container", {}, true, true, {}});
        startService(books);
    }

    // Signs in and puts the books on the service's shelf and then on the local one.
    MainWindow &signedInWithShelf(ReaderSession &session)
    {
        login(session, testsupport::kServiceUser, testsupport::kServicePassword);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, so it does not compile
        // in a function that returns a reference.
        EXPECT_TRUE(waitUntil([&] { return session.mainWindow().isVisible(); }));
        MainWindow &window = session.mainWindow();
        window.shelfScreen().controller().requestBookEdit(
            ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b1", "b2"}));
        // The edit has to be finished before the sync asks for the list, or the answer could lack
        // the two books and the count of 2 below would not be reached.
        window.requests().waitForRequests();
        QApplication::processEvents();
        window.readingSide().bookRequests().requestShelfSync();
        EXPECT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 2; }));
        // The window belongs to the session passed in, so the caller must keep that session alive
        // while using it.
        return window;
    }

    QStringList loggedPaths() const
    {
        QStringList paths;
        for (const QJsonObject &request : m_service.LoggedRequests())
            paths.append(request.value("path").toString());
        return paths;
    }

    // Compares only the end of the path, so whatever stands before it does not matter. The result
    // tells that a request was logged at some time, not when or how often.
    bool wasSent(const QString &pathEnd) const
    {
        for (const QString &path : loggedPaths())
            if (path.endsWith(pathEnd))
                return true;
        return false;
    }
};

TEST_F(ShelfServiceTest, TheServicesShelfMergesIntoTheLocalShelf)
{
    startWithBooks();
    auto session = readySession();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    MainWindow &window = session->mainWindow();
    // The window works on the session's shelf.
    EXPECT_EQ(&window.shelfScreen().controller(), &session->shelf());
    // Two books reach the service's shelf, one in a category of its own.
    QVariantList moves = ShelfRequests::bookMoves(QString(), QStringLiteral("文学"), {"b1"});
    // Both moves are joined into one list and go out with a single edit.
    moves += ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b2"});
    window.shelfScreen().controller().requestBookEdit(moves);
    window.requests().waitForRequests();
    QApplication::processEvents();

    window.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 2; }));
    const QDomNamedNodeMap first = window.shelf().findBook("userid", "u1", "bookid", "b1");
    const QDomNamedNodeMap second = window.shelf().findBook("userid", "u1", "bookid", "b2");
    EXPECT_EQ(attributeValue(first, "classify"), QStringLiteral("文学"));
    // The category 书架 sent for b2 comes back on the local shelf as 未分类, whereas 文学 keeps its name.
    EXPECT_EQ(attributeValue(second, "classify"), QStringLiteral("未分类"));
    EXPECT_TRUE(attributeValue(second, "filepath").endsWith("/books/u1/b2/b2.qvbf.prev"));
    EXPECT_EQ(attributeValue(first, "booknameori"), QStringLiteral("三体"));
    // The two books carry two different classify values, yet the category tree shows a single
    // entry under its root.
    EXPECT_EQ(window.shelfScreen().categories()->root()->childCount(), 1);

    // The merged shelf is in the file.
    DefaultShelf stored;
    // A second shelf object loads the same file, so the count comes from what was written and not
    // from the window's memory.
    stored.setFileName(window.shelf().fileName());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(stored.bookCount(), 2);
}

} // namespace

namespace
{

TEST_F(ShelfServiceTest, DeletingAServiceBookReleasesItOnTheService)
{
    startWithBooks();
    auto session = readySession();
    MainWindow &window = signedInWithShelf(*session);
    // The path is taken while the book is still on the shelf; once it is deleted, findBook gives
    // nothing to read it from.
    const QString path = attributeValue(window.shelf().findBook("userid", "u1", "bookid", "b1"), "filepath");
    ASSERT_FALSE(path.isEmpty());
    window.shelfScreen().deleteBook(path, "b1", false);
    window.requests().waitForRequests();
    // The stand-in's institution lends its books: they go back as returns, not as releases.
    ASSERT_TRUE(window.account().isBorrowMode());
    EXPECT_TRUE(wasSent("api/EBookReturn")) << loggedPaths().join(' ').toStdString();
    EXPECT_FALSE(wasSent("api/BatchReleaseBF"));
    // b2 must survive: just the one book leaves the local shelf.
    EXPECT_EQ(window.shelf().bookCount(), 1);
    EXPECT_TRUE(window.shelf().findBook("userid", "u1", "bookid", "b1").isEmpty());
}

TEST_F(ShelfServiceTest, ABookListAnswerOfAnAddedBookPutsItOnTheShelfAndReportsItsCategory)
{
    startWithBooks();
    auto session = readySession();
    MainWindow &window = signedInWithShelf(*session);
    // Built by hand in the form of a book list answer, for b3, which the shelf does not hold yet.
    const QVariantMap entry{{"pda", false},
                            {"ebookdata", QVariantMap{{"bookid", "b3"},
                                                      {"bookname", QStringLiteral("围城")},
                                                      {"author", QStringLiteral("钱钟书")},
                                                      {"press", QStringLiteral("出版社")},
                                                      {"pic", ""},
                                                      {"filesize", ""},
                                                      {"sjflag", true}}}};
    // The answer goes straight to the window's handler as if a BookList request had returned it;
    // no such request is sent by this test.
    window.requests().receiveAnswer(ServiceRequests::BookList, serializeJson(QVariantMap{{"code", 1}, {"booklist", QVariantList{entry}}}));
    // Handling the answer starts further requests, whose paths are checked below, so they must end
    // first.
    window.requests().waitForRequests();
    const QDomNamedNodeMap added = window.shelf().findBook("userid", "u1", "bookid", "b3");
    ASSERT_FALSE(added.isEmpty());
    // The stored path may use the platform's own separators; they are turned into slashes so that
    // one expected ending fits every system.
    EXPECT_TRUE(QDir::fromNativeSeparators(attributeValue(added, "filepath")).endsWith("/books/u1/b3/b3.ebk"));
    EXPECT_EQ(attributeValue(added, "booknameori"), QStringLiteral("围城"));
    // The empty filesize of the answer is stored as a size of zero, not as an empty text.
    EXPECT_EQ(attributeValue(added, "filesize"), "0Byte");
    EXPECT_EQ(attributeValue(added, "readenable"), "true");
    EXPECT_TRUE(wasSent("api/GetBookButton"));
    EXPECT_TRUE(wasSent("api/GetCataLog"));
    // Lent books ask for their loan time.
    EXPECT_TRUE(wasSent("api/GetExpireTime"));
    EXPECT_TRUE(wasSent("fxapi/BookShelfBookEdit"));
    EXPECT_TRUE(window.shelfScreen().page()->shownBook(false, "b3").has_value());
}

TEST_F(ShelfServiceTest, AHistoryRowOfABookOffTheShelfAsksForItsDownload)
{
    startWithBooks();
    auto session = readySession();
    MainWindow &window = signedInWithShelf(*session);
    window.shelfScreen().showHistory(true);
    // Opening the history sends requests of its own; they are let finish before a row is added by
    // hand.
    window.requests().waitForRequests();
    ASSERT_NE(window.shelfScreen().historyPage(), nullptr);
    // dataid carries the book's id, the one rowActionText and openHistoryBook are called with
    // below; id is a separate value.
    window.shelfScreen().historyPage()->appendRecord({{"dataid", "b3"}, {"id", "31"}, {"title", "b3"}});
    ASSERT_EQ(window.shelfScreen().historyPage()->rowActionText("b3"), QStringLiteral("加入书架"));
    window.shelfScreen().openHistoryBook("b3");
    window.requests().waitForRequests();
    EXPECT_TRUE(wasSent("api/EditEBook"));
    // The same row changes its action from adding the book to reading it, which shows that the
    // answer reached the history page.
    EXPECT_EQ(window.shelfScreen().historyPage()->rowActionText("b3"), QStringLiteral("阅读"));
}

} // namespace
