// The service goes away while a member works on the shelf (its port refuses, its connections are cut)
// and comes back at its address: the reader, watching the network as it does when it runs, finds it
// again by itself, what the member did meanwhile reaches it without a restart, and nothing alarming is
// said in between.

#include "reader/shell/LoginDialog.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueController.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace
{

class ReconnectJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        CLoginDialog::setWatchNetwork(true);
        startService();
    }

    QStringList serviceCategories() const
    {
        QStringList names;
        for (const QJsonValue &name : serviceUser().value("categories").toArray())
            names.append(name.toString());
        return names;
    }

    void restartService(int port)
    {
        testsupport::PlatformServiceProcess::Options options{m_dataFolder, QString(), -1, port};
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
    }
};

TEST_F(ReconnectJourneyTest, CategoriesMadeWhileTheServiceIsAwayReachItOnceItIsBack)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(window.isOnline());
    const int port = m_service.Port();
    prompter().clear();

    // At once after the service went: the reader has not noticed yet.
    m_service.Stop();
    makeCategory(window, QStringLiteral("途中"));
    // Later, once the network watch has seen it gone.
    ASSERT_TRUE(waitUntil([&] { return !window.isOnline(); }, 40000));
    makeCategory(window, QStringLiteral("断网时"));
    const QVariantMap queued = OfflineQueue::read(m_session->offlineQueue().queueFile());
    EXPECT_EQ(queued.value("classopr").toList().size(), 2) << queued.keys().join(' ').toStdString();

    restartService(port);
    const bool arrived = waitUntil(
        [&] {
            window.requests().waitForRequests();
            return serviceCategories().contains(QStringLiteral("途中")) &&
                   serviceCategories().contains(QStringLiteral("断网时"));
        },
        40000);
    EXPECT_TRUE(arrived) << serviceCategories().join('|').toStdString();
    EXPECT_TRUE(window.isOnline());
    EXPECT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        return OfflineQueue::read(m_session->offlineQueue().queueFile()).value("classopr").toList().isEmpty();
    }));
    // Nothing was said about the outage: the member worked on as if the service had been there.
    for (const QString &told : prompter().texts())
        for (const QString &alarm : {QStringLiteral("网络"), QStringLiteral("连接"), QStringLiteral("服务器"),
                                     QStringLiteral("失败"), QStringLiteral("超时")})
            EXPECT_FALSE(told.contains(alarm)) << told.toStdString();
    EXPECT_FALSE(readertest::saveScreenshot(window, "reconnected-shelf").isEmpty());
}

} // namespace
