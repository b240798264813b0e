#include "reader/data/DomDocument.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/DownloadsController.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

QByteArray filled(char letter, int size)
{
    return QByteArray(size, letter);
}

class DownloadServiceTest : public readertest::ShellServiceTest
{
protected:
    // A container of a main file and nine part files, on the stand-in and on the logged-in user's shelf.
    void startWithContainer(qint64 cutFirstDownloadAfter = -1)
    {
        // The parts differ in letter and length, from 40001 times 'b' to 40009 times 'j', so a
        // mix-up between them shows in the comparison.
        m_parts.clear();
        for (int part = 1; part <= 9; ++part)
            m_parts.append(filled(static_cast<char>('a' + part), 40000 + part));
        QList<testsupport::ServiceBook> books;
        books.append({"b1", QStringLiteral("三体"), 0, "container", m_parts, true, true, {}});
        // Replaces the short placeholder with 120000 bytes, enough for a cut in the middle. It has
        // to happen before startService(), which is handed the list.
        books.first().content = filled('m', 120000);
        // A limit of 50000 breaks off the first download after that many bytes; the default of -1
        // lets it run to the end.
        startService(books, cutFirstDownloadAfter);
    }

    // Changes and saves the record, then rebuilds the book in hand from it, so that the download
    // starts from the new address and page count.
    void setRecord(MainWindow &window, const QMap<QString, QString> &values)
    {
        const QDomNamedNodeMap record = window.shelf().findBook("userid", window.account().userId(), "bookid", "b1");
        window.shelf().setAttributes(record, values);
        window.shelf().save();
        window.bookInHand().setRecord(ShelfBook::fromAttributes(record));
    }

    QDomNamedNodeMap record(MainWindow &window)
    {
        return window.shelf().findBook("userid", window.account().userId(), "bookid", "b1");
    }

    // Returns one line for each file request, in order: the query followed by " range=" and the
    // Range header. A request for a whole file has no such header, so its line ends with "range=",
    // while a resumed one ends like "range=bytes=50000-".
    QStringList fileRequests() const
    {
        QStringList queries;
        for (const QJsonObject &line : m_service.LoggedRequests())
            if (line.value("path").toString().startsWith("/files/"))
                queries.append(line.value("query").toString() +
                               " range=" + line.value("headers").toObject().value("Range").toString());
        return queries;
    }

    QList<QByteArray> m_parts;
};

TEST_F(DownloadServiceTest, AContainerArrivesWithItsNinePartFilesAndProgressOnTheTile)
{
    startWithContainer();
    MainWindow &window = loggedInWithShelfBook("b1");
    // The address is already in the record, so the download starts without asking the service for
    // an operation. Twenty pages is the smallest count that brings the part files too.
    setRecord(window, {{"downloadURL", m_service.BaseUrl() + "/files/b1"}, {"totalpagecount", "20"}, {"part", ""}});
    // The list view's tiles show the percentage.
    window.shelfScreen().list()->viewSwitch()->click();
    ASSERT_TRUE(window.shelfScreen().list()->isListView());
    // Looks the tile up anew at each call instead of keeping it, since the shelf may be shown
    // again during the download.
    const auto tile = [&window] { return window.shelfScreen().page()->shownBook(false, "b1"); };
    ASSERT_TRUE(tile().has_value());

    window.lending().startDownload();
    // Both are checked before the event loop runs again: the start itself sets the state and
    // creates the worker.
    ASSERT_TRUE(window.lending().flow().state().downloading);
    ASSERT_NE(window.lending().flow().worker(), nullptr);
    QList<int> tileProgress;
    QObject::connect(&window.lending().downloads(), &DownloadsController::progressed, &window,
                     [&] { tileProgress.append(tile()->downloadProgressValue()); });
    EXPECT_EQ(tile()->actionText(), QStringLiteral("暂停下载"));

    // A second start while the first runs is refused and starts nothing.
    window.lending().startDownload();
    ASSERT_TRUE(waitUntil([&] { return window.lending().flow().state().idle; }, 60000));

    const QString folder = window.account().bookFolder("b1");
    EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk"), filled('m', 120000));
    for (int part = 1; part <= 9; ++part)
        EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk.part" + QString::number(part)), m_parts.at(part - 1)) << part;
    const QStringList requests = fileRequests();
    // The main file and nine parts make ten. Had the second start been accepted, there would be
    // more.
    ASSERT_EQ(requests.size(), 10) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.first().contains("part=ebk&partindex=1")) << requests.first().toStdString();
    EXPECT_TRUE(requests.first().contains("pagecount=20"));
    EXPECT_TRUE(requests.last().contains("part=part&partindex=9")) << requests.last().toStdString();
    EXPECT_EQ(attributeValue(record(window), "download"), "1");
    // An empty part together with download 1 means that nothing is left to resume.
    EXPECT_EQ(attributeValue(record(window), "part"), "");
    EXPECT_FALSE(window.lending().flow().state().downloading);
    EXPECT_EQ(window.lending().flow().worker(), nullptr);
    ASSERT_FALSE(tileProgress.isEmpty());
    // Only the highest percentage counts, so the test does not depend on how many signals arrive
    // or when.
    EXPECT_GT(*std::max_element(tileProgress.begin(), tileProgress.end()), 50);
}

// Nineteen pages is one below the limit. The service still offers all nine parts, so the single
// request and the missing part1 file show that the page count made the choice.
TEST_F(DownloadServiceTest, AFewPagesComeAsOneFile)
{
    startWithContainer();
    MainWindow &window = loggedInWithShelfBook("b1");
    setRecord(window, {{"downloadURL", m_service.BaseUrl() + "/files/b1"}, {"totalpagecount", "19"}});
    window.lending().startDownload();
    ASSERT_TRUE(waitUntil([&] { return window.lending().flow().state().idle; }, 60000));
    const QString folder = window.account().bookFolder("b1");
    EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk").size(), 120000);
    EXPECT_FALSE(QFile::exists(folder + "/b1.ebk.part1"));
    EXPECT_EQ(fileRequests().size(), 1);
}

// Two sessions share one service. The first is cut off and must leave enough on disk and in the
// record; the second must fetch just the rest of the main file and then the nine parts.
TEST_F(DownloadServiceTest, ACutTransferKeepsItsPlaceAndResumesAfterARestart)
{
    startWithContainer(50000);
    QString folder;
    {
        MainWindow &window = loggedInWithShelfBook("b1");
        setRecord(window, {{"downloadURL", m_service.BaseUrl() + "/files/b1"}, {"totalpagecount", "20"}});
        // Cleared so that the first text found later is the question asked after the cut, and
        // answered beforehand because the question comes up during the wait.
        prompter().clear();
        prompter().answer(1); // not now, when the reader offers to try again
        window.lending().startDownload();
        ASSERT_TRUE(
            waitUntil([&] { return window.lending().flow().state().idle && !prompter().texts().isEmpty(); }, 60000));
        EXPECT_TRUE(prompter().texts().first().contains(QStringLiteral("是否重新下载")))
            << prompter().texts().join('|').toStdString();
        // Nothing counts as downloaded: the record keeps the unfinished state, and what arrived waits
        // beside the file with the edition it belongs to.
        EXPECT_EQ(attributeValue(record(window), "download"), "-1");
        // Part 0 stands for the main file, the first of the ten, so the cut came before any
        // numbered part.
        EXPECT_EQ(attributeValue(record(window), "part"), "0");
        EXPECT_GT(attributeValue(record(window), "downprogress").toInt(), 0);
        folder = window.account().bookFolder("b1");
        EXPECT_EQ(QFile(folder + "/b1.ebk.download").size(), 50000);
        EXPECT_TRUE(QFile::exists(folder + "/b1.ebk.download.edition"));
        EXPECT_FALSE(QFile::exists(folder + "/b1.ebk"));
        // The window must be gone before the second login, as the program would be after a
        // restart. The reference dies with the session, which is why this half has a block of its
        // own.
        window.close();
        m_session.reset();
    }
    // The next start goes on from the byte where the cut came, for the same edition only.
    const int before = fileRequests().size();
    MainWindow &window = loggedInWithShelfBook("b1");
    // Part 0 and download -1 are the same values the first session was just seen to leave in the
    // record.
    setRecord(window, {{"downloadURL", m_service.BaseUrl() + "/files/b1"},
                       {"totalpagecount", "20"},
                       {"part", "0"},
                       {"download", "-1"}});
    window.lending().startDownload();
    ASSERT_TRUE(waitUntil([&] { return window.lending().flow().state().idle; }, 60000));
    const QStringList requests = fileRequests().mid(before);
    // Again ten requests, but the first asks for the main file from byte 50000 on, which leaves
    // 70000 of its 120000 bytes to fetch.
    ASSERT_EQ(requests.size(), 10) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.first().contains("part=ebk&partindex=1")) << requests.first().toStdString();
    EXPECT_TRUE(requests.first().contains("range=bytes=50000-")) << requests.first().toStdString();
    EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk"), filled('m', 120000));
    for (int part = 1; part <= 9; ++part)
        EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk.part" + QString::number(part)), m_parts.at(part - 1)) << part;
    // The partial file and its edition note must not outlive the finished file, or a later start
    // could take them for an unfinished download.
    EXPECT_FALSE(QFile::exists(folder + "/b1.ebk.download"));
    EXPECT_FALSE(QFile::exists(folder + "/b1.ebk.download.edition"));
    EXPECT_EQ(attributeValue(record(window), "download"), "1");
}

TEST_F(DownloadServiceTest, APartLeftWithoutItsEditionIsFetchedWholeFromThePartItStopsAt)
{
    startWithContainer();
    MainWindow &window = loggedInWithShelfBook("b1");
    const QString folder = window.account().bookFolder("b1");
    // Nothing has been downloaded yet in this test, so the folder is created by hand for the files
    // placed in it.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Parts 1 and 2 there, part 3 half there with nothing saying which edition it began: those bytes
    // could belong to another edition and are not joined to this one.
    for (int part = 1; part <= 2; ++part)
    {
        QFile file(folder + "/b1.ebk.part" + QString::number(part));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_parts.at(part - 1));
    }
    {
        QFile file(folder + "/b1.ebk.part3.download");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Part 3 consists of the letter 'd', so if even one of these 'z' bytes were kept, the
        // comparison below would fail.
        file.write(filled('z', 1000));
    }
    // Part 3 with download -1 describes a download that stopped in the third part file.
    setRecord(window, {{"downloadURL", m_service.BaseUrl() + "/files/b1"},
                       {"totalpagecount", "20"},
                       {"part", "3"},
                       {"download", "-1"}});
    window.lending().startDownload();
    ASSERT_TRUE(waitUntil([&] { return window.lending().flow().state().idle; }, 60000));
    const QStringList requests = fileRequests();
    // Parts 3 to 9 make seven requests; the main file and parts 1 and 2 are not asked for again.
    ASSERT_EQ(requests.size(), 7) << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.first().contains("part=part&partindex=3")) << requests.first().toStdString();
    // No Range header: part 3 is fetched from its first byte although 1000 bytes of it were lying
    // there.
    EXPECT_TRUE(requests.first().endsWith("range=")) << requests.first().toStdString();
    for (int part = 3; part <= 9; ++part)
        EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk.part" + QString::number(part)), m_parts.at(part - 1)) << part;
    EXPECT_FALSE(QFile::exists(folder + "/b1.ebk.part3.download"));
    EXPECT_EQ(attributeValue(record(window), "download"), "1");
}

} // namespace
