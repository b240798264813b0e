/*
 * Checks what the shelf shows while a session starts on a shelf file left from before. Each test
 * writes that file through a DefaultShelf of its own, then starts a session and records the tile
 * model at every reset, so the first entry is the first screen and the last is the settled one.
 * The file must be saved before the session signs in, and the recorder connected before the login,
 * or the first screen would be missed. The cases are a short shelf that the service's list then
 * changes, a long one shown in two steps, and one whose file is still being read.
 */
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReaderSession.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

class ShelfStartTest : public readertest::ShellServiceTest
{
protected:
    // Sorted, so that comparisons depend on which books are shown and not on the order of their
    // tiles.
    static QStringList shownIds(const ShelfBookModel &model)
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.bookAt(row).bookId);
        ids.sort();
        return ids;
    }
};

// A returning user sees the books of the shelf file as soon as the window shows; the service's list then
// merges into them, and the merged shelf reaches the file.
TEST_F(ShelfStartTest, TheShelfFileShowsBeforeTheServicesListMergesIntoIt)
{
    startService({{"b1", QStringLiteral("三体"), 0, "container", {}, true, true, {}},
                  {"b2", QStringLiteral("活着"), 1, "qvbf", {}, true, true, {}}});
    {
        MainWindow &window = loggedIn();
        window.shelfScreen().controller().requestBookEdit(
            ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b1", "b2"}));
        window.requests().waitForRequests();
        QApplication::processEvents();
        window.readingSide().bookRequests().requestShelfSync();
        ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 2; }));
        // The first session ends here, before the file is changed below, so it cannot write its
        // own shelf over that change.
        m_session.reset();
    }
    // A book the service no longer lists is still in the file from an earlier session.
    DefaultShelf earlier;
    earlier.setFileName(DataFolder::current().bookShelfFile());
    ASSERT_EQ(earlier.load(), 0);
    // The file was loaded first, so b1 and b2 stay in it and b9 joins them. b9 is not among the
    // books given to the service, so the merge has to drop it.
    earlier.addBook(makeAttributeMap({{"bookid", "b9"}, {"userid", "u1"}, {"bookname", QStringLiteral("围城")}}), "b9");
    ASSERT_EQ(earlier.save(), 0);

    auto session = readySession();
    ShelfBookModel &model = *session->mainWindow().shelfScreen().list()->model();
    QList<QStringList> screens;
    // Copies the ids at the moment of each reset; the model itself later holds only the final
    // state.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { screens.append(shownIds(model)); });
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    MainWindow &window = session->mainWindow();
    // Waits for the shelf and the tiles together, since the window already shows b9 from the file
    // before the list has been merged.
    ASSERT_TRUE(waitUntil([&] {
        return window.isVisible() && window.shelf().findBook("userid", "u1", "bookid", "b9").isEmpty() &&
               shownIds(model) == QStringList({"b1", "b2"});
    }));
    ASSERT_FALSE(screens.isEmpty());
    // b9 can only have come from the file, so its presence here proves that the file was shown
    // before the service's list took effect.
    EXPECT_EQ(screens.first(), QStringList({"b1", "b2", "b9"}));

    DefaultShelf stored;
    stored.setFileName(DataFolder::current().bookShelfFile());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(stored.bookCount(), 2);
    EXPECT_TRUE(stored.findBook("userid", "u1", "bookid", "b9").isEmpty());
}

} // namespace

namespace
{

// A long shelf shows its first screen of tiles first and all its books right after.
TEST_F(ShelfStartTest, ALongShelfShowsItsFirstScreenAndThenEveryBook)
{
    startService();
    DefaultShelf earlier;
    earlier.setFileName(DataFolder::current().bookShelfFile());
    // Imported books have neither a book id nor a user, so they differ in path and name. The
    // minute repeats after sixty books: indexes 7, 67 and 127 all get 10:07:00.
    for (int index = 0; index < 150; ++index)
        earlier.addBook(
            makeAttributeMap({{"bookid", ""},
                              {"userid", ""},
                              {"local", "true"},
                              {"filepath", QStringLiteral("/书/%1.pdf").arg(index)},
                              {"bookname", QStringLiteral("导入%1").arg(index)},
                              {"readtime", QStringLiteral("2021-01-01 10:%1:00").arg(index % 60, 2, 10, QChar('0'))}}),
            {});
    ASSERT_EQ(earlier.save(), 0);

    auto session = readySession();
    ShelfBookModel &model = *session->mainWindow().shelfScreen().list()->model();
    QList<int> screens;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { screens.append(model.rowCount()); });
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    MainWindow &window = session->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && model.rowCount() == 150; }));
    // At least two resets are needed: one for the first 100 tiles and one that brings the shelf to
    // 150.
    ASSERT_GE(screens.size(), 2);
    EXPECT_EQ(screens.first(), 100);
    EXPECT_EQ(window.shelf().bookCount(), 150);
}

} // namespace

namespace
{

// A returning user who starts the reader with a login token while the shelf file is still being read:
// the first screen comes from the file's first books and holds the first tiles of the whole shelf; then
// every book shows once.
TEST_F(ShelfStartTest, AShelfStillBeingReadShowsItsFirstScreenFromTheFilesFirstBooks)
{
    startService();
    // The first session serves only to obtain a token; it is gone before the long shelf file is
    // written.
    QByteArray token;
    {
        auto session = readySession();
        login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
        ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
        token = session->loginDialog().accessToken();
    }
    const QString file = DataFolder::current().bookShelfFile();
    DefaultShelf earlier;
    earlier.setSortMode(-1);
    earlier.setFileName(file);
    QStringList imported;
    for (int index = 0; index < 180; ++index)
    {
        // Reading times in no order; every sixth book is another user's.
        const int minutes = index * 37 % 180;
        const QString readTime =
            QStringLiteral("2021-01-01 1%1:%2:00").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
        // Indexes 5, 11, 17 and so on make 30 books of user u9, leaving 150 to be shown out of 180
        // in the file.
        const bool others = index % 6 == 5;
        const QString key = QString::number(1001 + index);
        const QString path = QStringLiteral("/书/%1.pdf").arg(key);
        earlier.addBook(makeAttributeMap({{"bookid", others ? key : QString()},
                                          {"userid", others ? "u9" : ""},
                                          {"local", others ? "false" : "true"},
                                          {"filepath", path},
                                          {"bookname", QStringLiteral("导入%1").arg(index)},
                                          {"readtime", readTime}}),
                        key);
        if (!others)
            imported.append(path);
    }
    ASSERT_EQ(earlier.save(), 0);

    // Reading starts before the session exists, so that the login can overtake it.
    DefaultShelf::readAhead(file);
    ReaderSession session;
    MainWindow &window = session.mainWindow();
    ShelfBookModel &model = *window.shelfScreen().list()->model();
    struct Screen
    {
        QStringList paths;
        // True when the shelf still held its first books apart at the reset, that is, before the
        // whole file had been taken in.
        bool whileWaiting;
        QString count;
    };
    QList<Screen> screens;
    // Everything is sampled inside the reset, because the waiting state and the count text change
    // once the rest of the file is in.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
        QStringList paths;
        for (int row = 0; row < model.rowCount(); ++row)
            paths.append(model.bookAt(row).filePath);
        screens.append({paths, window.shelf().firstBooksRead().has_value(), window.shelfScreen().list()->countText()});
    });
    // Signs in by the token in the start parameter, with no password entered.
    session.loginDialog().handleStartParameter("user=reader&token=" + token + "&from=demo");
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && model.rowCount() == 150; }));
    ASSERT_GE(screens.size(), 2);
    EXPECT_TRUE(screens.first().whileWaiting) << "the first screen waited for the whole shelf";
    const QStringList whole = screens.last().paths;
    // Compared in order: the early tiles must be exactly the first 100 of the final list, so that
    // no tile moves when the rest arrives.
    EXPECT_EQ(screens.first().paths, whole.mid(0, 100));
    // The total is not known before the whole file is read: no count rather than a wrong one.
    EXPECT_TRUE(screens.first().count.isEmpty()) << screens.first().count.toStdString();
    // The count covers the 150 books shown, while the shelf itself keeps all 180, those of u9
    // included.
    EXPECT_TRUE(window.shelfScreen().list()->countText().contains(QStringLiteral(">150<")))
        << window.shelfScreen().list()->countText().toStdString();
    // Both lists are sorted and compared whole, so a missing book or one shown twice would fail.
    QStringList shown = whole;
    shown.sort();
    imported.sort();
    EXPECT_EQ(shown, imported);
    EXPECT_EQ(window.shelf().bookCount(), 180);
    // Requests begun by the login may still be running, and the session is destroyed at the end of
    // this test.
    session.loginDialog().platformClient().waitForIdle();
}

} // namespace
