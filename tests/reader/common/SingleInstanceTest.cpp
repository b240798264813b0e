/*
 * Holds the instance lock and listens on the channel in the test process, then starts the real
 * program against them. The second process must find the lock taken, send "activate" and end with
 * code 0, whatever its arguments were.
 */
#include "reader/shell/InstanceChannel.h"
#include "reader/common/SingleInstanceLock.h"
#include "tests/reader/support/ReaderTest.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

using readertest::ReaderTest;

class SingleInstanceTest : public ReaderTest
{
};

// A second start only brings the running reader forward: its parameter is no hand-off (those come from
// Quilfer through the hand-off segment), so it never reaches the running reader as one.
TEST_F(SingleInstanceTest, SecondStartActivatesTheFirstAndEnds)
{
    SingleInstanceLock first;
    // Taken before any child starts; otherwise the child would be the first instance and keep
    // running until the time limit.
    ASSERT_TRUE(first.tryAcquire());
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QList<QByteArray> messages;
    QObject::connect(&channel, &InstanceChannel::signal_message, [&](QByteArray message) { messages.append(message); });

    const struct
    {
        QStringList arguments;
        QList<QByteArray> expected;
    } cases[] = {
        {{"&user=a&token=t&from=b"}, {"activate"}},
        {{"&&x"}, {"activate"}},
        {{""}, {"activate"}},
        {{}, {"activate"}},
    };
    for (const auto &c : cases)
    {
        messages.clear();
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        second.setProcessEnvironment(environment);
        second.start(readertest::programFolder() + "/Orlisk", c.arguments);
        QElapsedTimer timer;
        timer.start();
        // Both conditions are needed, as the child may end before its message has been delivered
        // here. Events are processed in small steps because the channel receives nothing while
        // this thread is blocked.
        while (second.state() != QProcess::NotRunning || messages.size() < c.expected.size())
        {
            ASSERT_LT(timer.elapsed(), 30000) << second.readAllStandardError().toStdString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        // Comparing the whole list also catches an extra message, such as the parameter sent along
        // with the activation.
        EXPECT_EQ(messages, c.expected);
    }
}

} // namespace
