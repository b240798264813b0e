#include "reader/net/HandoffSegment.h"
#include "reader/common/SingleInstanceLock.h"

#include "tests/support/IsolatedEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QSysInfo>
#include <QThread>

#include <cstring>

#include <gtest/gtest.h>

namespace
{

QString QuilferPath()
{
    return QString(PROGRAM_FOLDER) + "/Quilfer";
}

struct QuilferRun
{
    int exitCode = 0;
    qint64 milliseconds = 0;
};

QuilferRun RunQuilfer(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitCode(), clock.elapsed()};
}

TEST(HandoffSegmentTest, AnEntryIsTheBigEndianLengthAndTheBytes)
{
    const QByteArray entry = HandoffSegment::encode("bookid=7&x=1");
    EXPECT_EQ(entry.left(4), QByteArray::fromHex("0000000c"));
    EXPECT_EQ(entry.mid(4), "bookid=7&x=1");
    QByteArray segment(HandoffSegment::kSize, '\0');
    segment.replace(0, entry.size(), entry);
    EXPECT_EQ(HandoffSegment::decode(segment.constData(), segment.size()), "bookid=7&x=1");
}

TEST(HandoffSegmentTest, TakenDamagedAndOverLongEntriesReadAsEmpty)
{
    QByteArray segment(HandoffSegment::kSize, '\0');
    EXPECT_TRUE(HandoffSegment::decode(segment.constData(), segment.size()).isEmpty());
    const QByteArray entry = HandoffSegment::encode("bookid=7");
    segment.replace(0, entry.size(), entry);
    segment.replace(0, 5, "close");
    EXPECT_TRUE(HandoffSegment::decode(segment.constData(), segment.size()).isEmpty());
    EXPECT_EQ(segment.mid(5, 7), "ookid=7"); // the old text stays behind the mark

    const QByteArray fits = HandoffSegment::encode("bookid" + QByteArray(HandoffSegment::kLargestRequest - 6, 'a'));
    EXPECT_EQ(HandoffSegment::decode(fits.constData(), HandoffSegment::kSize).size(), 1020);
    const QByteArray cut = HandoffSegment::encode("bookid" + QByteArray(HandoffSegment::kLargestRequest - 5, 'a'));
    EXPECT_TRUE(HandoffSegment::decode(cut.constData(), HandoffSegment::kSize).isEmpty());
    EXPECT_TRUE(HandoffSegment::decode(QByteArray::fromHex("ffffffff").constData(), 4).isEmpty());
}

TEST(HandoffSegmentTest, TheRequestStartsAtTheFirstBookid)
{
    EXPECT_EQ(HandoffSegment::requestOf("qvreader://open?bookid=12&type=1"), "bookid=12&type=1");
    EXPECT_TRUE(HandoffSegment::requestOf("qvreader://open?BookId=12").isEmpty());
    EXPECT_TRUE(HandoffSegment::isRequest("bookid=12&type=1"));
    EXPECT_FALSE(HandoffSegment::isRequest("type=1"));
    EXPECT_FALSE(HandoffSegment::isRequest(QByteArray("bookid=1\n&x", 11)));
}

class QuilferProgramTest : public testsupport::IsolatedTest
{
protected:
    // A copy of Quilfer beside a stand-in reader that records its arguments; the copy's folder.
    QString ProgramBesideStandInReader()
    {
        const QString folder = QString::fromStdString(WorkPath("program"));
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(QuilferPath(), folder + "/Quilfer"));
        QFile reader(folder + "/Orlisk");
        EXPECT_TRUE(reader.open(QIODevice::WriteOnly));
        reader.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.arguments.tmp\" && mv \"$0.arguments.tmp\" "
                     "\"$0.arguments\"\n");
        reader.close();
        reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    // "<count>|<first argument>" of the stand-in reader's start; empty when it did not start.
    static QByteArray StandInReaderArguments(const QString &folder)
    {
        QFile arguments(folder + "/Orlisk.arguments");
        QElapsedTimer clock;
        clock.start();
        while (!arguments.exists() && clock.elapsed() < 10000)
            QThread::msleep(20);
        return arguments.open(QIODevice::ReadOnly) ? arguments.readAll() : QByteArray();
    }
};

TEST_F(QuilferProgramTest, WithoutArgumentItEndsWithMinusOne)
{
    EXPECT_EQ(RunQuilfer(QuilferPath(), {}).exitCode, 255);
}

TEST_F(QuilferProgramTest, WithoutReaderItStartsTheReaderFromItsOwnFolderWithTheRequest)
{
    const QString folder = ProgramBesideStandInReader();
    EXPECT_EQ(RunQuilfer(folder + "/Quilfer", {"qvreader://x?bookid=42&a=b c"}).exitCode, 0);
    EXPECT_EQ(StandInReaderArguments(folder), "1|bookid=42&a=b c");
}

TEST_F(QuilferProgramTest, ALockFileNamingAnUnrelatedLiveProcessIsNoReader)
{
    // A reader that died left its lock file; its process id now belongs to another program.
    QProcess unrelated;
    unrelated.start("sleep", {"60"});
    ASSERT_TRUE(unrelated.waitForStarted(10000));
    QFile lockFile(SingleInstanceLock::lockPath());
    ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
    lockFile.write(QByteArray::number(unrelated.processId()) + "\nOrlisk\n" + QSysInfo::machineHostName().toUtf8() +
                   "\n");
    lockFile.close();
    EXPECT_EQ(SingleInstanceLock::liveOwner(), 0);

    const QString folder = ProgramBesideStandInReader();
    EXPECT_EQ(RunQuilfer(folder + "/Quilfer", {"bookid=8&t=1"}).exitCode, 0);
    EXPECT_EQ(StandInReaderArguments(folder), "1|bookid=8&t=1");
    unrelated.kill();
    unrelated.waitForFinished(10000);
}

TEST_F(QuilferProgramTest, AReaderWithoutSegmentIsGivenUpAfterTwoSeconds)
{
    SingleInstanceLock lock;
    // The lock of a live process other than Quilfer: this test program stands for the reader.
    ASSERT_TRUE(lock.tryAcquire());
    const QuilferRun run = RunQuilfer(QuilferPath(), {"bookid=1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.milliseconds, 1900);
}

TEST_F(QuilferProgramTest, ARunningReaderGetsTheRequestInItsSegment)
{
    SingleInstanceLock lock;
    ASSERT_TRUE(lock.tryAcquire());
    QSharedMemory segment;
    ASSERT_TRUE(HandoffSegment::useKey(segment));
    ASSERT_TRUE(segment.create(HandoffSegment::kSize));
    std::memset(segment.data(), 0, HandoffSegment::kSize);
    // A hand-over that reached the reader is a success for the desktop that opened the link.
    EXPECT_EQ(RunQuilfer(QuilferPath(), {"x?bookid=5&name=书"}).exitCode, 0);
    EXPECT_EQ(HandoffSegment::decode(static_cast<const char *>(segment.constData()), segment.size()),
              QString("bookid=5&name=书").toUtf8());
}

} // namespace
