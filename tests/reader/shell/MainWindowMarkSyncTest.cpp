/*
 * Checks that deleting a mark without a connection ends up in the user's offline queue, and that
 * window and session share one reading controller. An account is switched in first, since the
 * queue file lies in that user's folder. The tests then delete a mark through the reading side and
 * read offline.dat back as JSON.
 */
#include "reader/data/DataFolder.h"
#include "reader/data/Json.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/MainWindowFixture.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

using readertest::tokenFor;

class MainWindowMarkSyncTest : public readertest::ReaderTest
{
};

TEST_F(MainWindowMarkSyncTest, ADeletionWhileOfflineIsQueued)
{
    MainWindow window;
    OfflineQueueController offline;
    // A window made on its own has no queue, so it is connected by hand here. ReaderSession does
    // without this step in the next test.
    ReaderSession::connectOfflineQueue(window, offline);
    window.account().switchAccount(tokenFor("u1"));
    window.readingSide().deleteMark("ruid-9");
    // The deletion has moved to the queue, so the controller holds none back.
    EXPECT_FALSE(window.readingSide().reading().hasPendingDeletions());
    QFile queue(DataFolder::current().userFolder("u1") + "/offline.dat");
    // The file is read straight after the call, so the queue must be written at once and not at
    // exit.
    ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
    const QVariantMap entries = parseJson(queue.readAll()).toMap();
    EXPECT_EQ(entries.value("delmark").toList(), QVariantList{"ruid-9"});
}

// The session makes the reading controller and hands it to its window: the window's deletions reach the
// session's queue through it, and the window's paged view is made on it.
TEST_F(MainWindowMarkSyncTest, TheWindowWorksWithTheSessionsReadingController)
{
    auto session = std::make_unique<ReaderSession>();
    MainWindow &window = session->mainWindow();
    ReadingController &reading = session->reading();
    EXPECT_EQ(&window.readingSide().reading(), &reading);
    window.account().switchAccount(tokenFor("u1"));
    window.readingSide().deleteMark("ruid-7");
    QFile queue(DataFolder::current().userFolder("u1") + "/offline.dat");
    ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(queue.readAll()).toMap().value("delmark").toList(), QVariantList{"ruid-7"});
    EXPECT_EQ(reading.pdfView(), window.readingSide().pdfView());
    EXPECT_NE(reading.pdfView(), nullptr);
}

TEST_F(MainWindowMarkSyncTest, AWindowWithoutASessionMakesItsOwnReadingController)
{
    MainWindow first;
    MainWindow second;
    // Separate controllers keep one window's book and deletions out of the other.
    EXPECT_NE(&first.readingSide().reading(), &second.readingSide().reading());
    EXPECT_NE(first.readingSide().pdfView(), nullptr);
}

} // namespace
