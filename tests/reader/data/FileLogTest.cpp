/*
 * Tests the log at two levels: the byte helpers that unescape, format and mask text, and the
 * writes that put finished lines into one file per day below the state root. The table tests copy
 * each input, let the helper change the copy in place and compare the bytes. Most write tests pass
 * a fixed time and read that day's file back through the fixture. The threaded one logs at the
 * current time, so it gathers whatever files it finds.
 */
#include "reader/data/FileLog.h"

#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace
{

class FileLogTest : public readertest::ReaderTest
{
protected:
    QByteArray readLog(const QDate &date)
    {
        QFile file(FileLog::fileName(date));
        // The marker keeps a file that could not be opened apart from one that is merely empty
        // when a comparison fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

struct UnescapeCase
{
    QByteArray input;
    QByteArray expected;
};

TEST_F(FileLogTest, UnescapeUnicodeTable)
{
    // Results holding a zero byte carry an explicit length, because a QByteArray built from a
    // plain literal stops at the first zero and would expect just "x".
    const UnescapeCase cases[] = {
        {"caf\\u00e9", "caf\xA8\xA6"},                      // é in GBK
        {"\\u4e2d\\u6587", "\xD6\xD0\xCE\xC4"},             // 中文
        {"{\"a\":\"\\u4E2D\"}", "{\"a\":\"\xD6\xD0\"}"},    // upper-case digits
        {"x\\uzzzzy", QByteArray("x\0y", 3)},               // not hexadecimal: one zero byte
        {"\\u005cu0041", "A"},                              // the backslash it makes is resolved again
        {"end\\u41", "endA"},                               // fewer than four digits at the end
        {"end\\u", QByteArray("end\0", 4)},                 // no digits at all
        {"plain \\n text", "plain \\n text"},               // other escapes stay
        {"", ""},
    };
    for (const UnescapeCase &c : cases)
    {
        QByteArray bytes = c.input;
        FileLog::unescapeUnicode(bytes);
        EXPECT_EQ(bytes, c.expected) << c.input.toStdString();
    }
}

TEST_F(FileLogTest, LineFormat)
{
    // The 65 milliseconds are padded to three digits, so the stamp ends in 065. It appears twice:
    // after the R with the tag directly behind it, then alone between tabs.
    QDateTime time(QDate(2020, 6, 12), QTime(9, 8, 7, 65));
    EXPECT_EQ(FileLog::formatLine("10001", time), "R2020061209080706510001\t20200612090807065\t");
    EXPECT_EQ(FileLog::formatLine("", time), "R20200612090807065\t20200612090807065\t");
    EXPECT_EQ(FileLog::formatLine("标签", time), "R20200612090807065\xB1\xEA\xC7\xA9\t20200612090807065\t");
}

TEST_F(FileLogTest, EntriesGoToTheFileOfTheirDay)
{
    // Nothing has been logged yet, so finding the file later shows that writeAt creates the
    // directory too.
    ASSERT_FALSE(QDir(stateRoot() + "/log").exists());
    // Two milliseconds apart, yet on different days: the file follows the date of the time passed
    // in, not the moment of the call.
    QDateTime beforeMidnight(QDate(2020, 6, 12), QTime(23, 59, 59, 999));
    QDateTime afterMidnight(QDate(2020, 6, 13), QTime(0, 0, 0, 1));
    FileLog::writeAt(beforeMidnight, "10014", "first");
    FileLog::writeAt(afterMidnight, "10014", "second");
    FileLog::writeAt(afterMidnight, "10015", "third");
    EXPECT_TRUE(QFile::exists(stateRoot() + "/log/log_20200612.log"));
    EXPECT_EQ(readLog(beforeMidnight.date()), "R2020061223595999910014\t20200612235959999\tfirst\r\n");
    EXPECT_EQ(readLog(afterMidnight.date()), "R2020061300000000110014\t20200613000000001\tsecond\r\n"
                                             "R2020061300000000110015\t20200613000000001\tthird\r\n");
}

TEST_F(FileLogTest, TextIsUnescapedBeforeItIsWritten)
{
    QDateTime time(QDate(2021, 1, 2), QTime(3, 4, 5));
    FileLog::writeAt(time, "1", "{\"text\":\"\\u767b\\u5f55\"}");
    EXPECT_TRUE(readLog(time.date()).endsWith("{\"text\":\"\xB5\xC7\xC2\xBC\"}\r\n"));
}

TEST_F(FileLogTest, SecretsAreMasked)
{
    // Long tokens and session ids keep their first four characters, while the passwords and the
    // five-character token vanish whole. The stars number six whatever the length, so they do not
    // reveal it. Names that merely contain a key, such as booktoken, do not match.
    const UnescapeCase cases[] = {
        {"username=ann&password=s3cret&type=1", "username=ann&password=******&type=1"},
        {"BookId=7&SessionId=abcdef0123456789", "BookId=7&SessionId=abcd******"},
        {"{\"token\":\"eyJhbGciOi.payload.sig\",\"rc\":1}", "{\"token\":\"eyJh******\",\"rc\":1}"},
        {"{\"Password\" : \"x\\\"y\"}", "{\"Password\" : \"******\"}"},
        {"Authorization: eyJhbGciOiJIUzI1", "Authorization: eyJh******"},
        {"token=short", "token=******"},
        {"password=", "password="},
        {"booktoken=1&tokens=2", "booktoken=1&tokens=2"},
    };
    for (const UnescapeCase &c : cases)
    {
        QByteArray bytes = c.input;
        FileLog::maskSecrets(bytes);
        EXPECT_EQ(bytes, c.expected) << c.input.toStdString();
    }
    QDateTime time(QDate(2021, 1, 3), QTime(1, 0));
    // Masking has to happen inside writeAt as well, not just when the helper is called directly.
    FileLog::writeAt(time, "10001", "username=ann&password=s3cret");
    EXPECT_FALSE(readLog(time.date()).contains("s3cret"));
}

TEST_F(FileLogTest, WritersOnSeveralThreadsLoseNoLine)
{
    std::vector<QThread *> threads;
    // The lambda copies t, since the loop variable has changed or gone by the time a thread runs.
    for (int t = 0; t < 4; ++t)
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < 50; ++i)
                FileLog::write(QString::number(t), "entry");
        }));
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads)
    {
        // A QThread must have finished before it is deleted; destroying a running one aborts the
        // program.
        thread->wait();
        delete thread;
    }
    QByteArray all;
    // A run that crosses midnight spreads its lines over two files, so all of them are joined
    // before counting.
    for (const QString &name : QDir(stateRoot() + "/log").entryList(QDir::Files))
    {
        QFile file(stateRoot() + "/log/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        all += file.readAll();
    }
    // Four threads write 50 entries each. The tab and line end belong to the pattern, so an entry
    // torn apart by another writer is not counted.
    EXPECT_EQ(all.count("\tentry\r\n"), 200);
}

} // namespace
