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
    ReaderSession::connectOfflineQueue(window, offline);
    window.switchAccount(tokenFor("u1"), false);
    window.readingSide().deleteMark("ruid-9");
    EXPECT_FALSE(window.readingSide().reading().hasPendingDeletions());
    QFile queue(DataFolder::current().userFolder("u1") + "/offline.dat");
    ASSERT_TRUE(queue.open(QIODevice::ReadOnly));
    const QVariantMap entries = parseJson(queue.readAll()).toMap();
    EXPECT_EQ(entries.value("delmark").toList(), QVariantList{"ruid-9"});
}

} // namespace
