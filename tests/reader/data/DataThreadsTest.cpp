// The threads that write the shelf and mark files behind the window never outlive what they use: the
// program finishes them before it ends, each file written whole, and no thread of theirs is left.

#include "reader/data/DataFileWriter.h"
#include "reader/data/DataFolder.h"
#include "reader/data/DataThreads.h"
#include "reader/data/ShelfFileWriter.h"
#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// The folder the child process of a death test shares with the test that started it.
const char *const kSharedFolder = "ORLISK_DATA_THREADS_FOLDER";

QByteArray wholeFile()
{
    QByteArray bytes;
    for (int line = 0; line < 40000; ++line)
        bytes += "<book bookid=\"" + QByteArray::number(line) + "\" name=\"whole\"/>\n";
    return bytes;
}

int threadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Hands both writers a long queue of files they cannot write (each failure goes to the log) and then the
// two files of the folder.
void queueWrites(const QString &folder)
{
    DataFolder::install(DataFolder(folder + "/data", folder + "/state", readertest::programFolder()));
    const QString missing = folder + "/missing/";
    for (int file = 0; file < 3000; ++file)
    {
        ShelfFileWriter::instance().post(missing + QString::number(file) + ".xml", [] { return QByteArray(64, 'x'); });
        datafilewriter::writeLater(missing + QString::number(file) + ".dat", QByteArray(64, 'y'), false);
    }
    ShelfFileWriter::instance().post(folder + "/book.xml", [] { return wholeFile(); });
    datafilewriter::writeLater(folder + "/marks.dat", wholeFile(), false);
}

class DataThreadsTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_folder = qEnvironmentVariable(kSharedFolder);
        if (m_folder.isEmpty())
        {
            m_folder = QString::fromStdString(WorkPath("threads"));
            qputenv(kSharedFolder, QFile::encodeName(m_folder));
        }
        QDir().mkpath(m_folder);
    }
    void TearDown() override
    {
        qunsetenv(kSharedFolder);
        ReaderTest::TearDown();
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_folder;
};

} // namespace

// The end of a program with writes still waiting, many of them failing and so logged, as main ends it:
// every file lands whole, the process ends cleanly, and no writer thread is left behind.
TEST_F(DataThreadsTest, AProgramEndingWithWritesWaitingWritesEachFileWholeAndLeavesNoWriterThread)
{
    EXPECT_EXIT(
        {
            const int before = threadCount();
            queueWrites(m_folder);
            finishDataThreads();
            std::exit(threadCount() == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("destroying locked")));
    EXPECT_EQ(fileBytes(m_folder + "/book.xml"), wholeFile());
    EXPECT_EQ(fileBytes(m_folder + "/marks.dat"), wholeFile());
}
