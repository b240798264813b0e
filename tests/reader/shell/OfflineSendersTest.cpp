// The offline queue sent to the stand-in service after the network came back: every kind reaches its
// request, and what the service confirmed leaves the queue.
#include "reader/shell/MainWindow.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/ReadingSide.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

class OfflineSendersTest : public readertest::ShellServiceTest
{
protected:
    // An underline of book b1 as the reading view queues it.
    static QVariantMap underline(const MainWindow &window)
    {
        return {{"SessionId", QString::fromUtf8(window.account().token())},
                {"BookId", "b1"},
                {"Color", "#6BC468"},
                {"StartParam", "1"},
                {"StartCharIndex", "2"},
                {"EndParam", "1"},
                {"EndCharIndex", "9"},
                {"Type", 1},
                {"Text", QStringLiteral("一段")},
                {"Note", ""}};
    }
};

TEST_F(OfflineSendersTest, EveryKindReachesItsRequestAndLeavesTheQueue)
{
    startService();
    auto session = readySession();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    MainWindow &window = session->mainWindow();

    const QVariantMap mark = underline(window);
    const QVariantMap reading{{"bookid", "b1"}, {"lengthtime", 60}};
    window.offline().keep(QVariantList{mark}, "bookmark");
    window.offline().keep(QVariantList{"r1", "r2"}, "delmark");
    window.offline().keep(reading, "offlog");
    window.offline().keep(reading, "offlog");
    const QString file = session->offlineQueue().queueFile();
    ASSERT_EQ(OfflineQueue::read(file).value("offlog").toList().size(), 2);

    window.offline().sendKept();
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        QApplication::processEvents();
        return !QFile::exists(file);
    }));
    QMap<QString, QJsonObject> seen;
    for (const QJsonObject &line : m_service.LoggedRequests())
        seen.insert(line.value("path").toString().section('/', -1), line);
    ASSERT_TRUE(seen.contains("AddBookMarkArrayByCreateTime"));
    ASSERT_TRUE(seen.contains("DelBookMark"));
    ASSERT_TRUE(seen.contains("AddOffReadBook"));
    const QJsonObject offlog =
        QJsonDocument::fromJson(seen["AddOffReadBook"].value("body").toString().toUtf8()).object();
    EXPECT_EQ(offlog.value("offlinereadlist").toArray().size(), 2);
    EXPECT_EQ(offlog.value("userid").toString(), window.account().userId());
    EXPECT_TRUE(seen["DelBookMark"].value("body").toString().contains("r2"));
    EXPECT_FALSE(window.readingSide().reading().hasPendingDeletions());
}

TEST_F(OfflineSendersTest, AFailedBatchStaysQueuedWhenTheReadingViewsOwnMarksAreConfirmed)
{
    startService();
    MainWindow &window = loggedIn();
    window.requests().waitForRequests();
    QApplication::processEvents();
    const QVariantMap queued = underline(window);
    window.offline().keep(QVariantList{queued}, "bookmark");
    const QString file = m_session->offlineQueue().queueFile();

    // The batch goes out while the service is unreachable and comes back empty.
    const int port = m_service.Port();
    m_service.Stop();
    window.offline().sendKept();
    window.requests().waitForRequests();
    QApplication::processEvents();
    ASSERT_EQ(OfflineQueue::read(file).value("bookmark").toList().size(), 1);

    // The service is back; the reading view uploads marks of its own, and the service takes them.
    QString output;
    ASSERT_TRUE(m_service.Start({m_dataFolder, QString(), -1, port}, &output)) << output.toStdString();
    QVariantMap own = queued;
    own.insert("Text", QStringLiteral("另一段"));
    own.insert("StartParam", "4");
    window.readingSide().reading().uploadMarkItems(QVariantList{own});
    window.requests().waitForRequests();
    QApplication::processEvents();
    const QList<QJsonObject> uploads = requestsTo("AddBookMarkArrayByCreateTime");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads.first().value("body").toString().contains(QStringLiteral("另一段")));

    // The queued mark never reached the service, so it is still queued ...
    EXPECT_EQ(OfflineQueue::read(file).value("bookmark").toList().size(), 1);
    // ... and the next send delivers it and only then empties the queue.
    window.offline().sendKept();
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        QApplication::processEvents();
        return !QFile::exists(file);
    }));
    const QList<QJsonObject> after = requestsTo("AddBookMarkArrayByCreateTime");
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(after.last().value("body").toString().contains(QStringLiteral("一段")));
}

} // namespace
