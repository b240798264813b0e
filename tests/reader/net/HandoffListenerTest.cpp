#include "reader/net/DownOnline.h"
#include "reader/net/HandoffSegment.h"
#include "reader/shell/SingleInstanceLock.h"

#include "tests/support/IsolatedEnvironment.h"

#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

int RunQuilfer(const QByteArray &argument)
{
    QProcess process;
    process.start(QString(PROGRAM_FOLDER) + "/Quilfer", {QString::fromUtf8(argument)});
    EXPECT_TRUE(process.waitForFinished(20000));
    return process.exitCode();
}

class HandoffListenerTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_TRUE(m_lock.tryAcquire());
    }

    void TearDown() override
    {
        m_lock.release();
        IsolatedTest::TearDown();
    }

    SingleInstanceLock m_lock;
};

TEST_F(HandoffListenerTest, ARequestFromQuilferArrivesWithinASecondExactlyOnce)
{
    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    EXPECT_EQ(RunQuilfer("qvreader://open?bookid=9&title=书名"), 1);
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(1000));
    EXPECT_EQ(delivered.first().first().toByteArray(), QString("bookid=9&title=书名").toUtf8());
    EXPECT_FALSE(delivered.wait(1200));
    EXPECT_EQ(delivered.count(), 1);
}

TEST_F(HandoffListenerTest, ARequestOf1020BytesFitsAndOneOf1021IsNeverDelivered)
{
    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    const QByteArray fits = "bookid=1&x=" + QByteArray(1020 - 11, 'a');
    EXPECT_EQ(RunQuilfer(fits), 1);
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(1000));
    EXPECT_EQ(delivered.first().first().toByteArray(), fits);

    EXPECT_EQ(RunQuilfer(fits + "a"), 1);
    EXPECT_FALSE(delivered.wait(1200));
    EXPECT_EQ(delivered.count(), 1);
}

TEST_F(HandoffListenerTest, ARequestWithoutBookidIsIgnored)
{
    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    EXPECT_EQ(RunQuilfer("qvreader://open?type=1"), 1);
    EXPECT_FALSE(delivered.wait(1200));
}

TEST_F(HandoffListenerTest, ASegmentLeftByAReaderThatDiedIsTakenOver)
{
    // A reader that created the segment and died without removing it.
    const pid_t child = fork();
    if (child == 0)
    {
        auto *segment = new QSharedMemory(HandoffSegment::kKey);
        _exit(segment->create(HandoffSegment::kSize) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        QSharedMemory probe(HandoffSegment::kKey);
        ASSERT_FALSE(probe.create(HandoffSegment::kSize));
        ASSERT_EQ(probe.error(), QSharedMemory::AlreadyExists);
    }

    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy unavailable(&listener, &CDownOnline::signal_unavailable);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    EXPECT_EQ(RunQuilfer("bookid=3"), 1);
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(1000));
    EXPECT_EQ(delivered.first().first().toByteArray(), "bookid=3");
    EXPECT_EQ(unavailable.count(), 0);
}

TEST_F(HandoffListenerTest, TheSegmentOfAnotherLiveReaderIsLeftAloneAndTakenOverOnceItIsGone)
{
    m_lock.release();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Another reader: it holds the lock and the segment until it is killed.
    const pid_t other = fork();
    if (other == 0)
    {
        SingleInstanceLock lock;
        auto *segment = new QSharedMemory(HandoffSegment::kKey);
        const char state = lock.tryAcquire() && segment->create(HandoffSegment::kSize) ? 'y' : 'n';
        if (write(ready[1], &state, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    {
        QSharedMemory segment;
        EXPECT_FALSE(CDownOnline::createSegment(segment));
    }
    kill(other, SIGKILL);
    int status = 0;
    waitpid(other, &status, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_TRUE(m_lock.tryAcquire());
    QSharedMemory segment;
    EXPECT_TRUE(CDownOnline::createSegment(segment));
}

} // namespace
