/*
 * Checks the downloads controller in two halves. The first calls its static functions with tables
 * of cases: from the kind of file and the page count they derive target path, address, number of
 * files and the attributes to record at the end. The second starts real jobs and follows the
 * worker: a successful start creates or keeps it, a failed start or stop() removes it.
 */
#include "reader/shell/DownloadsController.h"
#include "reader/net/DownloadThread.h"
#include "tests/reader/support/ReaderTest.h"

#include <gtest/gtest.h>

namespace
{

TEST(DownloadsControllerNamesTest, TargetsOfEveryKind)
{
    const struct
    {
        const char *kind;
        const char *target;
        bool container;
    } cases[] = {
        {"qvbf", "/d/b1.qvbf", false},
        {"ebk", "/d/b1.ebk", true},
        {"3", "/d/b1.ebk.part3", true},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(DownloadsController::downloadTarget("/d", "b1", c.kind), c.target) << c.kind;
        EXPECT_EQ(DownloadsController::isContainerKind(c.kind), c.container) << c.kind;
    }
}

// The limit lies between 19 and 20 pages: below it there is one file, from it on the main file and
// nine parts. An unknown count of 0 falls on the side of one file.
TEST(DownloadsControllerNamesTest, PartCountsByPageCount)
{
    const struct
    {
        int pages;
        int parts;
    } cases[] = {{0, 1}, {19, 1}, {20, 10}, {500, 10}};
    for (const auto &c : cases)
        EXPECT_EQ(DownloadsController::downloadPartCount(c.pages), c.parts) << c.pages;
}

// A main file is sent as partindex=1 although its part is 0, whereas part 4 keeps its number and
// has the kind "part". The server address goes into the query unescaped, as the expected text
// shows.
TEST(DownloadsControllerNamesTest, AddressOfTheMainFileOrAPart)
{
    const struct
    {
        const char *kind;
        int part;
        const char *tail;
    } cases[] = {
        {"qvbf", 0, "part=qvbf&partindex=1"},
        {"ebk", 0, "part=ebk&partindex=1"},
        {"4", 4, "part=part&partindex=4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadsController::downloadAddress("http://h/d", "b1", "t", "http://h/api", "40", c.kind, c.part),
                  QStringLiteral("http://h/d?bookid=b1&sessionid=t&serverurl=http://h/api&pagecount=40&") + c.tail)
            << c.kind;
}

// Each case passes progress 37 and part 3. A complete end clears the progress, and a cut one keeps
// 37 with download -1. For container files the part is emptied at the end or saved as 3 on a cut.
// The whole flag adds downloadall just when the last file is complete, so the final case, cut but
// whole, does not have it.
TEST(DownloadsControllerNamesTest, RecordAtTheEndOfADownload)
{
    using Values = QMap<QString, QString>;
    const struct
    {
        const char *file;
        bool lastComplete;
        bool whole;
        Values values;
    } cases[] = {
        // A QVBF book cut short is no more downloaded than a container cut short.
        {"/d/b1.qvbf", false, false, Values{{"download", "-1"}, {"downprogress", "37"}}},
        {"/d/b1.qvbf", true, true, Values{{"download", "1"}, {"downprogress", ""}, {"downloadall", "true"}}},
        {"/d/b1.ebk.part9", true, false, Values{{"download", "1"}, {"downprogress", ""}, {"part", ""}}},
        {"/d/b1.ebk.part3", false, true, Values{{"download", "-1"}, {"downprogress", "37"}, {"part", "3"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadsController::finishedRecord(c.file, c.lastComplete, c.whole, 37, 3), c.values) << c.file;
}

class DownloadsControllerTest : public readertest::ReaderTest
{
};

TEST_F(DownloadsControllerTest, TargetThatCannotBeWrittenLeavesNoWorker)
{
    DownloadsController downloads;
    // A worker exists before the first failure, so that start must also remove one it did not
    // create. The second round begins without any.
    downloads.createWorker();
    // Two ways to fail: no target at all, and a target in a folder that does not exist.
    for (const QString &target : {QString(), QString::fromStdString(WorkPath("missing")) + "/b1.qvbf"})
    {
        DownloadsController::Job job;
        job.bookId = "b1";
        job.url = "http://127.0.0.1:9/none";
        job.target = target;
        EXPECT_FALSE(downloads.start(job)) << target.toStdString();
        EXPECT_EQ(downloads.worker(), nullptr);
        EXPECT_FALSE(downloads.isRunning());
    }
}

TEST_F(DownloadsControllerTest, StartedJobConfiguresTheWorkerOnce)
{
    DownloadsController downloads;
    DownloadsController::Job job;
    job.bookId = "b1";
    // The checks follow the start directly and need no answer from this address.
    job.url = "http://127.0.0.1:9/none";
    job.target = QString::fromStdString(WorkPath("b1.ebk.part3"));
    job.container = true;
    job.part = 3;
    job.totalPages = 40;
    ASSERT_TRUE(downloads.start(job));
    CDownloadThread *worker = downloads.worker();
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(downloads.isRunning());
    EXPECT_EQ(worker->bookId(), "b1");
    EXPECT_EQ(worker->currentPart(), 3);
    EXPECT_EQ(worker->fileName(), job.target);
    // A second file for the same worker keeps it.
    ASSERT_TRUE(downloads.start(job));
    EXPECT_EQ(downloads.worker(), worker);
    // The worker must be gone as soon as stop() returns, without a turn of the event loop.
    downloads.stop();
    EXPECT_EQ(downloads.worker(), nullptr);
    EXPECT_FALSE(downloads.isRunning());
}

} // namespace
