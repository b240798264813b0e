#include "reader/net/DownOnline.h"
#include "reader/net/HandoffSegment.h"
#include "reader/common/SingleInstanceLock.h"

#include "tests/support/IsolatedEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace
{

constexpr char kOtherReaderRole[] = "ORLISK_TEST_OTHER_READER";

// Started as the other reader of these tests, this test program plays that part before its main and runs
// no test: "died" makes the hand-off segment and ends without removing it; "live" takes the instance lock
// and the segment, writes 'y' (or 'n' when it could not) to standard output and waits to be killed.
// (A fork of the test program would have to allocate in a child of a process with threads, which can
// hang for good.)
const bool playsOtherReader = [] {
    const QByteArray role = qgetenv(kOtherReaderRole);
    if (role.isEmpty())
        return false;
    auto *segment = new QSharedMemory;
    if (role == "died")
        _exit(HandoffSegment::useKey(*segment) && segment->create(HandoffSegment::kSize) ? 0 : 1);
    auto *lock = new SingleInstanceLock;
    const char state =
        lock->tryAcquire() && HandoffSegment::useKey(*segment) && segment->create(HandoffSegment::kSize) ? 'y' : 'n';
    if (write(STDOUT_FILENO, &state, 1) != 1)
        _exit(1);
    for (;;)
        pause();
}();

// Starts this test program as the other reader in role, its standard output going to output.
pid_t StartOtherReader(const char *role, int output)
{
    std::vector<std::string> settings{std::string(kOtherReaderRole) + "=" + role};
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, kOtherReaderRole, sizeof kOtherReaderRole - 1) != 0)
            settings.emplace_back(*entry);
    std::vector<char *> environment;
    for (std::string &setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char *arguments[] = {program, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, program, &actions, nullptr, arguments, environment.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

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
    EXPECT_EQ(RunQuilfer("qvreader://open?bookid=9&title=书名"), 0);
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
    EXPECT_EQ(RunQuilfer(fits), 0);
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(1000));
    EXPECT_EQ(delivered.first().first().toByteArray(), fits);

    EXPECT_EQ(RunQuilfer(fits + "a"), 0);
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
    EXPECT_EQ(RunQuilfer("qvreader://open?type=1"), 0);
    EXPECT_FALSE(delivered.wait(1200));
}

TEST_F(HandoffListenerTest, ASegmentLeftByAReaderThatDiedIsTakenOver)
{
    // A reader that created the segment and died without removing it.
    const pid_t child = StartOtherReader("died", -1);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        QSharedMemory probe;
        ASSERT_TRUE(HandoffSegment::useKey(probe));
        ASSERT_FALSE(probe.create(HandoffSegment::kSize));
        ASSERT_EQ(probe.error(), QSharedMemory::AlreadyExists);
    }

    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy unavailable(&listener, &CDownOnline::signal_unavailable);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    EXPECT_EQ(RunQuilfer("bookid=3"), 0);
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
    const pid_t other = StartOtherReader("live", ready[1]);
    ASSERT_GT(other, 0);
    pollfd answer{ready[0], POLLIN, 0};
    char state = 0;
    if (poll(&answer, 1, 20000) == 1)
    {
        EXPECT_EQ(read(ready[0], &state, 1), 1);
    }
    if (state != 'y')
    {
        kill(other, SIGKILL);
        waitpid(other, nullptr, 0);
    }
    ASSERT_EQ(state, 'y');
    EXPECT_EQ(CDownOnline::createSegment(), nullptr);
    kill(other, SIGKILL);
    int status = 0;
    waitpid(other, &status, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_TRUE(m_lock.tryAcquire());
    EXPECT_NE(CDownOnline::createSegment(), nullptr);
}

TEST_F(HandoffListenerTest, TheSegmentIsTheUsersOwnNotOneUnderANameEveryAccountKnows)
{
    // Another account (or any program) made a segment under a fixed name in the shared temporary
    // folder before the reader started.
    QSharedMemory squatter;
    squatter.setKey("Quilferaramter");
    ASSERT_TRUE(squatter.create(HandoffSegment::kSize) || squatter.attach());

    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    const QByteArray forged = HandoffSegment::encode("bookid=666&x=1");
    squatter.lock();
    std::memcpy(squatter.data(), forged.constData(), static_cast<size_t>(forged.size()));
    squatter.unlock();
    EXPECT_FALSE(delivered.wait(1200));

    EXPECT_EQ(RunQuilfer("bookid=4"), 0);
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(1000));
    EXPECT_EQ(delivered.first().first().toByteArray(), "bookid=4");
    EXPECT_EQ(HandoffSegment::decode(static_cast<const char *>(squatter.constData()), squatter.size()),
              "bookid=666&x=1");
    EXPECT_TRUE(HandoffSegment::nativeKey().startsWith(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + "/"));
}

TEST_F(HandoffListenerTest, ASegmentOfAnotherAccountUnderTheKeyIsNeitherUsedNorWrittenTo)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs the rights to act as another account";
    // Another account made a segment readable by all under the system key of the reader's key file.
    const QString key = HandoffSegment::nativeKey();
    // The system number comes from the key file's inode; while some segment already has it (left by a
    // process killed elsewhere, or another test's), a further file that keeps the old inode busy gives
    // the key file a new one.
    key_t systemKey = -1;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        if (attempt > 0)
        {
            ASSERT_TRUE(QFile::rename(key, key + ".busy" + QString::number(attempt)));
        }
        QFile keyFile(key);
        ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
        keyFile.close();
        systemKey = ftok(QFile::encodeName(key).constData(), 'Q');
        ASSERT_NE(systemKey, -1);
        if (shmget(systemKey, 0, 0) == -1)
            break;
    }
    const pid_t other = fork();
    if (other == 0)
        _exit(setresuid(65534, 65534, 65534) == 0 &&
                      shmget(systemKey, HandoffSegment::kSize, IPC_CREAT | IPC_EXCL | 0666) != -1
                  ? 0
                  : 1);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int foreign = shmget(systemKey, 0, 0);
    ASSERT_NE(foreign, -1);
    const std::unique_ptr<void, std::function<void(void *)>> removal(reinterpret_cast<void *>(1), [foreign](void *) {
        shmctl(foreign, IPC_RMID, nullptr);
    });

    CDownOnline listener;
    QSignalSpy delivered(&listener, &CDownOnline::signal_downParam);
    QSignalSpy listening(&listener, &CDownOnline::signal_listening);
    listener.start();
    ASSERT_TRUE(listening.wait(5000));
    EXPECT_EQ(RunQuilfer("bookid=5"), 0);
    ASSERT_TRUE(delivered.count() == 1 || delivered.wait(5000));
    EXPECT_EQ(delivered.first().first().toByteArray(), "bookid=5");
    void *bytes = shmat(foreign, nullptr, SHM_RDONLY);
    ASSERT_NE(bytes, reinterpret_cast<void *>(-1));
    EXPECT_TRUE(HandoffSegment::decode(static_cast<const char *>(bytes), HandoffSegment::kSize).isEmpty());
    shmdt(bytes);
}

} // namespace
