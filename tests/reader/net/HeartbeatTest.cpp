#include "reader/net/Heartbeat.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace
{

QUrl UrlOf(quint16 port)
{
    return QUrl(QString("http://127.0.0.1:%1/ebookapisso").arg(port));
}

TEST(HeartbeatTest, AListeningPortOfTheServiceAddressIsReachableAndAClosedOneIsNot)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    EXPECT_TRUE(CHeartbeat::isReachable(UrlOf(port), 2000));
    server.close();
    EXPECT_FALSE(CHeartbeat::isReachable(UrlOf(port), 2000));
    EXPECT_FALSE(CHeartbeat::isReachable(QUrl(), 100));
}

TEST(HeartbeatTest, TheThreadReportsTheStateOfTheServiceAddress)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    CHeartbeat heartbeat;
    heartbeat.setServiceUrl(UrlOf(server.serverPort()));
    QSignalSpy reports(&heartbeat, &CHeartbeat::signal_netStatus);
    heartbeat.start();
    ASSERT_TRUE(reports.wait(5000));
    EXPECT_TRUE(reports.first().first().toBool());
    heartbeat.stop();

    server.close();
    reports.clear();
    heartbeat.start();
    ASSERT_TRUE(reports.wait(5000));
    EXPECT_FALSE(reports.first().first().toBool());
}

} // namespace

namespace
{

// Quitting never waits for the heartbeat: a stop in its pause between two checks ends the thread at
// once, whatever the pause's length (an hour here: a stop that waited for it would never come back).
TEST(HeartbeatTest, AStopInThePauseEndsTheThreadAtOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    CHeartbeat heartbeat;
    heartbeat.setServiceUrl(UrlOf(server.serverPort()));
    heartbeat.setPause(3600 * 1000);
    QSignalSpy reports(&heartbeat, &CHeartbeat::signal_netStatus);
    heartbeat.start();
    ASSERT_TRUE(reports.wait(5000));
    heartbeat.stop();
    EXPECT_TRUE(heartbeat.isFinished());

    // Started again after a stop, it checks and pauses as before.
    reports.clear();
    heartbeat.start();
    ASSERT_TRUE(reports.wait(5000));
    EXPECT_TRUE(reports.first().first().toBool());
    EXPECT_FALSE(reports.wait(300)); // pausing, not checking over and over
    heartbeat.stop();
    EXPECT_TRUE(heartbeat.isFinished());
}

} // namespace

namespace
{

// A stop never waits for a check either: not for one to an address that does not answer (its time-out is
// long), nor for a thread stopped the moment it was started.
TEST(HeartbeatTest, AStopDuringACheckOrRightAfterTheStartEndsTheThreadAtOnce)
{
    for (const int settle : {200, 0})
    {
        CHeartbeat heartbeat;
        heartbeat.setServiceUrl(QUrl("http://10.255.255.1:81/ebookapisso"));
        heartbeat.start();
        QThread::msleep(static_cast<unsigned long>(settle));
        QElapsedTimer timer;
        timer.start();
        heartbeat.stop();
        EXPECT_LT(timer.elapsed(), 500) << settle;
        EXPECT_TRUE(heartbeat.isFinished()) << settle;
    }
}

} // namespace
