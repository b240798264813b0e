// Downloads that go wrong: a full disk or a reader killed in the middle never costs the member the loan or
// the book; a book whose file the service does not have goes back, unless part of it already came. The
// stand-in service's loans and requests, book.xml and the book folder are the judges.

#include "reader/net/DownloadThread.h"
#include "reader/shell/OffersController.h"
#include "tests/reader/data/DataTestSupport.h"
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
    const QByteArray bytes = datatest::writtenFileBytes(DataFolder::current().bookShelfFile());
    if (bytes.isEmpty())
        return "<no book.xml>";
    QDomDocument document;
    document.setContent(bytes);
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

    // The stand-in over the books in a data folder of the name, without the files named: it answers for
    // those with the status and no body at all.
    void startServiceLacking(const QString &name, const QList<testsupport::ServiceBook> &books,
                             const QStringList &lacking, int status)
    {
        m_dataFolder = QString::fromStdString(WorkPath(name.toStdString()));
        ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, books));
        for (const QString &file : lacking)
            ASSERT_TRUE(QFile::remove(m_dataFolder + "/files/" + file)) << file.toStdString();
        testsupport::PlatformServiceProcess::Options options;
        options.dataFolder = m_dataFolder;
        options.missingBookFileStatus = status;
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
        pointAt(m_service.BaseUrl());
    }

    // Borrows the shelf book through the offer box, as the member does (the prompter answers the
    // question); true once the download failed.
    bool borrowUntilTheDownloadFails(MainWindow &window)
    {
        window.bookInHand().setRecord(readertest::bookRecord({{"bookid", kBookId}}));
        window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
        return waitUntil(
            [&] {
                window.requests().waitForRequests();
                return prompter().texts().join('\n').contains(QStringLiteral("下载失败"));
            },
            60000);
    }

    // A container of nine parts borrowed from a service that lacks part 2: its download stops at that
    // part. The window, or null when the download did not stop.
    MainWindow *borrowAContainerLackingItsSecondPart(QList<QByteArray> &parts)
    {
        for (int part = 1; part <= 9; ++part)
            parts.append(QByteArray(30000 + part, static_cast<char>('a' + part)));
        const testsupport::ServiceBook book{
            kBookId, QStringLiteral("山中夜读"), 0, QByteArray(90000, 'm'), parts, false, true, {}};
        startServiceLacking(QStringLiteral("service"), {book}, {kBookId + ".ebk.part2"}, 404);
        MainWindow &window = enterMachine("machine");
        if (!shelveBooks(window, {kBookId}))
            return nullptr;
        // Pages enough for the container to come in its numbered parts.
        window.shelf().setAttributes(recordOf(window, kBookId), {{"totalpagecount", "20"}});
        window.shelf().save();
        prompter().answer(0); // 是否借阅？
        prompter().answer(1); // not now, when part 2 is missing
        return borrowUntilTheDownloadFails(window) ? &window : nullptr;
    }

    // The requests for the book's files, by the file each asked for ("ebk" the base file, else the part).
    QStringList partsAsked() const
    {
        QStringList parts;
        for (const QJsonObject &line : m_service.LoggedRequests())
        {
            const QString query = line.value("query").toString();
            if (line.value("path").toString().startsWith("/files/"))
                parts << (query.contains("part=ebk") ? QStringLiteral("ebk")
                                                     : query.section("partindex=", 1, 1).section('&', 0, 0));
        }
        return parts;
    }
};

TEST_F(DownloadFailureJourneyTest, ABookFileAnsweredNotFoundOrGoneWithNoBodyGoesBackAndLeavesTheShelf)
{
    for (const int status : {404, 410})
    {
        SCOPED_TRACE(status);
        const testsupport::ServiceBook book = qvbfBook(kBookId, QStringLiteral("山中夜读"), false);
        ASSERT_FALSE(book.content.isEmpty());
        m_service.Stop();
        startServiceLacking(QStringLiteral("service-%1").arg(status), {book}, {kBookId + ".qvbf"}, status);
        const QString machine = QStringLiteral("machine-%1").arg(status);
        MainWindow &window = enterMachine(machine);
        ASSERT_TRUE(shelveBooks(window, {kBookId}));
        prompter().clear();
        prompter().answer(0); // 是否借阅？
        ASSERT_TRUE(borrowUntilTheDownloadFails(window));

        const QStringList told = prompter().texts();
        EXPECT_TRUE(told.contains(QStringLiteral("下载失败。"))) << told.join('|').toStdString();
        EXPECT_FALSE(told.join('\n').contains(QStringLiteral("重新下载"))) << told.join('|').toStdString();
        // The loan goes back, the record leaves book.xml, and nothing of the book is left in its folder.
        EXPECT_TRUE(waitUntil([&] {
            window.requests().waitForRequests();
            return !requestsTo("EBookReturn").isEmpty() && loan().isEmpty();
        }));
        EXPECT_EQ(DownloadStateOnDisk(kBookId), "<no record>");
        EXPECT_TRUE(recordOf(window, kBookId).isEmpty());
        const QStringList left = BookFiles(QString::fromStdString(WorkPath(machine.toStdString())), kBookId + ".qvbf");
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

TEST_F(DownloadFailureJourneyTest, AContainerWhosePartIsMissingKeepsTheLoanAndWhatCameAndGoesOnFromThatPart)
{
    QList<QByteArray> parts;
    MainWindow *stopped = borrowAContainerLackingItsSecondPart(parts);
    ASSERT_NE(stopped, nullptr);
    MainWindow &window = *stopped;
    EXPECT_EQ(attributeValue(recordOf(window, kBookId), "part"), "2");
    EXPECT_FALSE(loan().isEmpty());
    // Tried again, the download goes on from part 2, which the service still lacks.
    const auto tryAgain = [&] {
        window.shelf().setAttributes(recordOf(window, kBookId),
                                     {{"downloadURL", m_service.BaseUrl() + "/files/" + kBookId}, {"download", "-1"}});
        window.shelf().save();
        window.bookInHand().setRecord(ShelfBook::fromAttributes(recordOf(window, kBookId)));
        window.lending().startDownload();
    };
    prompter().answer(1); // not now, when it is missing again
    tryAgain();
    ASSERT_TRUE(waitUntil(
        [&] {
            window.requests().waitForRequests();
            return window.lending().flow().state().idle &&
                   prompter().texts().join('\n').count(QStringLiteral("下载失败")) == 2;
        },
        60000))
        << prompter().texts().join('|').toStdString();
    const QString told = prompter().texts().last();
    EXPECT_TRUE(told.contains(QStringLiteral("服务器上没有这本书的文件"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("重新下载"))) << told.toStdString();
    window.requests().waitForRequests();
    QApplication::processEvents();
    // The member keeps the loan and the book, unfinished, with the part that came; the record says where
    // to go on.
    EXPECT_FALSE(loan().isEmpty());
    EXPECT_TRUE(requestsTo("EBookReturn").isEmpty());
    EXPECT_EQ(DownloadStateOnDisk(kBookId), "-1");
    EXPECT_EQ(attributeValue(recordOf(window, kBookId), "part"), "2");
    const QString folder = window.account().bookFolder(kBookId);
    QFile first(folder + "/" + kBookId + ".ebk.part1");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), parts.at(0));
    const QStringList second = BookFiles(folder, kBookId + ".ebk.part2");
    EXPECT_TRUE(second.isEmpty()) << second.join(' ').toStdString();
    EXPECT_EQ(partsAsked(), (QStringList{"1", "2", "2"}));

    // Once the service has the part, trying again (as 重新下载 does) goes on from it: the book comes
    // down whole and the first part is not fetched again.
    QFile missing(m_dataFolder + "/files/" + kBookId + ".ebk.part2");
    ASSERT_TRUE(missing.open(QIODevice::WriteOnly));
    missing.write(parts.at(1));
    missing.close();
    tryAgain();
    ASSERT_TRUE(waitForDownloaded(window, kBookId));
    for (int part = 1; part <= 9; ++part)
    {
        QFile file(folder + "/" + kBookId + ".ebk.part" + QString::number(part));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << part;
        EXPECT_EQ(file.readAll(), parts.at(part - 1)) << part;
    }
    EXPECT_EQ(partsAsked(), (QStringList{"1", "2", "2", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(DownloadStateOnDisk(kBookId), "1");
    EXPECT_FALSE(loan().isEmpty());
    EXPECT_TRUE(requestsTo("EBookReturn").isEmpty());
}

// The member clicks the tile of the container left unfinished at its missing part, once the service has
// that part: the download goes on from it, and neither the base file nor the part that came is fetched
// again.
TEST_F(DownloadFailureJourneyTest, AClickOnTheTileOfAnUnfinishedContainerGoesOnFromTheMissingPart)
{
    QList<QByteArray> parts;
    MainWindow *stopped = borrowAContainerLackingItsSecondPart(parts);
    ASSERT_NE(stopped, nullptr);
    MainWindow &window = *stopped;
    window.requests().waitForRequests();
    QApplication::processEvents();
    ASSERT_EQ(attributeValue(recordOf(window, kBookId), "part"), "2");
    const QStringList before = partsAsked();

    QFile missing(m_dataFolder + "/files/" + kBookId + ".ebk.part2");
    ASSERT_TRUE(missing.open(QIODevice::WriteOnly));
    missing.write(parts.at(1));
    missing.close();
    clickTile(window, kBookId);
    ASSERT_TRUE(waitForDownloaded(window, kBookId)) << prompter().texts().join('|').toStdString();
    const QString folder = window.account().bookFolder(kBookId);
    for (int part = 1; part <= 9; ++part)
    {
        QFile file(folder + "/" + kBookId + ".ebk.part" + QString::number(part));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << part;
        EXPECT_EQ(file.readAll(), parts.at(part - 1)) << part;
    }
    EXPECT_EQ(partsAsked().mid(before.size()), (QStringList{"2", "3", "4", "5", "6", "7", "8", "9"}))
        << partsAsked().join(' ').toStdString();
    EXPECT_EQ(DownloadStateOnDisk(kBookId), "1");
    EXPECT_FALSE(loan().isEmpty());
}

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
