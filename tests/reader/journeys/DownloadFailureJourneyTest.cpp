// Downloads that go wrong on this machine: a full disk or a reader killed in the middle never costs the
// member the loan or the book. The stand-in service's loans and requests, book.xml and the book folder
// are the judges.

#include "reader/net/DownloadThread.h"
#include "reader/shell/OffersController.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/FullDisk.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

const QString kBookId = QStringLiteral("d7");
const char *const kChildService = "ORLISK_JOURNEY_CHILD_SERVICE";
const char *const kChildMachine = "ORLISK_JOURNEY_CHILD_MACHINE";

// The files of the book's name under the machine's folder (the book and what a download leaves beside it).
QStringList BookFiles(const QString &root, const QString &name)
{
    QStringList found;
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (files.next().section('/', -1).startsWith(name))
            found << files.filePath();
    return found;
}

// The record of the book in book.xml as it lies on disk.
QString DownloadStateOnDisk(const QString &bookId)
{
    QFile file(DataFolder::current().bookShelfFile());
    if (!file.open(QIODevice::ReadOnly))
        return "<no book.xml>";
    QDomDocument document;
    document.setContent(file.readAll());
    const QDomNodeList books = document.elementsByTagName("book");
    for (int i = 0; i < books.size(); ++i)
        if (books.at(i).toElement().attribute("bookid") == bookId)
            return books.at(i).toElement().attribute("download");
    return "<no record>";
}

class DownloadFailureJourneyTest : public readertest::JourneyTest
{
protected:
    QJsonObject loan() const { return serviceUser().value("loans").toObject().value(kBookId).toObject(); }
};

TEST_F(DownloadFailureJourneyTest, AFullDiskKeepsTheLoanAndTheBookAndSaysSo)
{
    const testsupport::ServiceBook book = qvbfBook(kBookId, QStringLiteral("山中夜读"), false);
    ASSERT_FALSE(book.content.isEmpty());
    startService({book});
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));

    // Borrowed as the offer asks; the lent book comes down onto a disk that takes nothing more.
    prompter().answer(0); // 是否借阅？
    prompter().answer(1); // not now, when the download failed
    {
        readertest::FullDisk full;
        window.bookInHand().setRecord(readertest::bookRecord({{"bookid", kBookId}}));
        window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
        ASSERT_TRUE(waitUntil(
            [&] {
                window.requests().waitForRequests();
                return prompter().texts().join('\n').contains(QStringLiteral("下载失败"));
            },
            60000));
    }
    const QString told = prompter().texts().last();
    EXPECT_TRUE(told.contains(QStringLiteral("磁盘空间不足"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("重新下载"))) << told.toStdString();
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_FALSE(loan().isEmpty());
    EXPECT_TRUE(requestsTo("EBookReturn").isEmpty());
    EXPECT_FALSE(recordOf(window, kBookId).isEmpty());
    EXPECT_NE(attributeValue(recordOf(window, kBookId), "download"), "1");

    // Room again: the tile fetches the book whole, and the loan is still the member's.
    ASSERT_TRUE(download(window, kBookId));
    EXPECT_EQ(DownloadStateOnDisk(kBookId), "1");
    ReadWidget *view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(loan().isEmpty());
    EXPECT_TRUE(requestsTo("EBookReturn").isEmpty());
}

// Run by the journey below in a process of its own, which it kills in the middle of the download.
TEST_F(DownloadFailureJourneyTest, ChildReaderKilledWhileDownloading)
{
    const QString base = qEnvironmentVariable(kChildService);
    const QString root = qEnvironmentVariable(kChildMachine);
    if (base.isEmpty() || root.isEmpty())
        GTEST_SKIP() << "started by AReaderKilledWhileDownloadingLeavesNoBrokenBook";
    pointAt(base);
    MainWindow &window = enterMachineAt(root);
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    // Killed as soon as the first bytes are written, before anything could tidy up.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (CDownloadThread *worker = window.lending().flow().worker())
        {
            watch.stop();
            QObject::connect(worker, &CDownloadThread::signal_downProgress, [] { ::kill(::getpid(), SIGKILL); });
        }
    });
    watch.start(0);
    // Borrowed as the offer asks; the lent book starts coming down.
    prompter().answer(0); // 是否借阅？
    window.bookInHand().setRecord(readertest::bookRecord({{"bookid", kBookId}}));
    window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
    waitUntil([] { return false; }, 60000);
    FAIL() << "the download never wrote a byte";
}

TEST_F(DownloadFailureJourneyTest, AReaderKilledWhileDownloadingLeavesNoBrokenBook)
{
    const testsupport::ServiceBook book = qvbfBook(kBookId, QStringLiteral("山中夜读"), false);
    ASSERT_FALSE(book.content.isEmpty());
    startService({book});
    const QString root = QString::fromStdString(WorkPath("machine"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildService, m_service.BaseUrl());
    environment.insert(kChildMachine, root);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DownloadFailureJourneyTest.ChildReaderKilledWhileDownloading"});
    ASSERT_TRUE(child.waitForFinished(180000));
    const std::string output = child.readAll().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output;

    // What the killed reader left: part of the book beside its place, nothing in its place.
    const QStringList left = BookFiles(root, kBookId + ".qvbf");
    EXPECT_FALSE(left.isEmpty()) << output;
    for (const QString &file : left)
        EXPECT_NE(file.section('/', -1), kBookId + ".qvbf")
            << file.toStdString() << " holds " << QFileInfo(file).size() << " bytes";
    EXPECT_FALSE(loan().isEmpty());

    // The next start finds the book still lent and on the shelf, resumes it: the book comes down whole
    // and opens, and the loan is still the member's.
    MainWindow &window = enterMachine("machine");
    ASSERT_FALSE(recordOf(window, kBookId).isEmpty());
    EXPECT_NE(attributeValue(recordOf(window, kBookId), "download"), "1");
    ASSERT_TRUE(download(window, kBookId));
    EXPECT_EQ(DownloadStateOnDisk(kBookId), "1");
    const QStringList done = BookFiles(root, kBookId + ".qvbf");
    ASSERT_EQ(done.size(), 1) << done.join(' ').toStdString();
    QFile file(done.first());
    QFile served(m_book.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(served.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), served.readAll());
    bool resumed = false;
    for (const QJsonObject &line : m_service.LoggedRequests())
        resumed = resumed || (line.value("path").toString().startsWith("/files/") &&
                              line.value("headers").toObject().value("Range").toString().startsWith("bytes="));
    EXPECT_TRUE(resumed);
    EXPECT_NE(openQvbf(window, kBookId), nullptr);
    EXPECT_FALSE(loan().isEmpty());
    EXPECT_TRUE(requestsTo("EBookReturn").isEmpty());
}

} // namespace
