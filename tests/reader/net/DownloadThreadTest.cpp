/*
 * Runs a download worker against a local test service and compares the files it leaves on disk,
 * byte for byte, with what the service was given. A typical test starts the service with a book,
 * logs in, borrows the book, makes a worker for the target file and runs it until its finish
 * signal. That order matters, because the token from the login goes into both the borrow request
 * and the download address. Results are then read from the worker's state, the folder and, for
 * resumed transfers, the service's request log.
 */
#include "ServiceFixture.h"

#include "reader/net/DownloadThread.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

class DownloadThreadTest : public ServiceFixture
{
protected:
    void TearDown() override
    {
        // Workers are destroyed before the base fixture is torn down, so none outlives what the
        // base set up.
        m_workers.clear();
        ServiceFixture::TearDown();
    }

    // A worker on the GUI thread, as the main window runs it, for the first file of a download.
    CDownloadThread *MakeWorker(const QString &url, const QString &fileName)
    {
        // Each worker has its own heap allocation, so the returned pointer stays valid when the
        // vector grows for a second worker.
        m_workers.push_back(std::make_unique<CDownloadThread>());
        CDownloadThread *worker = m_workers.back().get();
        auto *file = new QFile(fileName);
        // ReadWrite creates a missing file and keeps the content of an existing one, so an empty
        // target is already on disk before a first download starts.
        EXPECT_TRUE(file->open(QIODevice::ReadWrite));
        worker->setFile(file);
        worker->setUrl(url);
        return worker;
    }

    // True means that the download ended with exactly one finish signal within 30 seconds, not
    // that it succeeded; callers check the outcome themselves. The start is queued, so the slot
    // runs inside the wait's event loop, after the spy is connected.
    static bool RunToEnd(CDownloadThread *worker)
    {
        QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
        QMetaObject::invokeMethod(worker, &CDownloadThread::on_downHandle_slot, Qt::QueuedConnection);
        const bool ended = finished.wait(30000);
        return ended && finished.count() == 1;
    }

    // The part goes last so that a caller can append further query fields to it: "ebk&partindex=1"
    // ends the address with "&part=ebk&partindex=1".
    QString DownloadUrl(const QByteArray &token, const QString &bookId, const QString &part)
    {
        return m_base + "/files/" + bookId + "?bookid=" + bookId + "&sessionid=" + token +
               "&serverurl=x&pagecount=10&part=" + part;
    }

    void Borrow(const QByteArray &token, const QString &bookId);

    std::vector<std::unique_ptr<CDownloadThread>> m_workers;
};

// A file that cannot be opened gives a non-empty marker, so a check for an empty file fails when
// the file is absent.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns void because the ASSERT macros need it. The token must come from an earlier login.
void DownloadThreadTest::Borrow(const QByteArray &token, const QString &bookId)
{
    // Borrowing through the service's own interface, as the reader's borrow request does.
    const QString command = "BookId=" + bookId + "&Condition=Borrow&version=1&networktype=x&SessionId=" + token;
    QProcess curl;
    curl.start("curl",
               {"-s", "--cacert", Certificates().authority, "-d", command, m_base + "/ebookapisso/api/EditEBook"});
    ASSERT_TRUE(curl.waitForFinished(20000));
    ASSERT_TRUE(curl.readAll().contains("\"code\":1"));
}

TEST_F(DownloadThreadTest, AContainerOfTenFilesIsFetchedPartByPart)
{
    QList<QByteArray> parts;
    // Lengths run from 2100 to 2900 bytes, all different, so a part saved under another part's
    // name fails the comparison.
    for (int i = 1; i <= 9; ++i)
        parts << Bytes(2000 + i * 100, 10 + i);
    const QByteArray base = Bytes(50000, 1);
    StartService({Book("c1", 0, base, parts)});
    const QByteArray token = Login();
    Borrow(token, "c1");

    const QString target = QString::fromStdString(WorkPath("c1.ebk"));
    CDownloadThread *worker = MakeWorker(DownloadUrl(token, "c1", "ebk&partindex=1"), target);
    worker->setSequentialParts(true);
    // Ten counts the base file plus the nine parts.
    worker->setPartCount(10);
    QSignalSpy progress(worker, &CDownloadThread::signal_downProgress);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_TRUE(worker->lastFileComplete()) << worker->errorText().toStdString();
    EXPECT_EQ(FileBytes(target), base);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(FileBytes(target + ".part" + QString::number(i)), parts[i - 1]) << i;
    ASSERT_FALSE(progress.isEmpty());
    // The base file is one of ten, so the first report may reach at most 100 / 10 percent; the
    // small margin absorbs rounding.
    EXPECT_LE(progress.first().first().toDouble(), 10.0 + 1e-9);
    EXPECT_NEAR(progress.last().first().toDouble(), 100.0, 1e-6);
}

TEST_F(DownloadThreadTest, ACutTransferResumesAndCompletesWithTheSameBytes)
{
    const QByteArray content = Bytes(300000, 7);
    // bounded() yields 0 to 299997, so the cut falls between 1 and 299998: something is always let
    // through and the whole file never is.
    const qint64 cutAt = 1 + QRandomGenerator::global()->bounded(content.size() - 2);
    StartService({Book("q1", 1, content)}, {}, cutAt);
    const QByteArray token = Login();
    Borrow(token, "q1");
    const QString target = QString::fromStdString(WorkPath("q1.qvbf"));

    CDownloadThread *first = MakeWorker(DownloadUrl(token, "q1", "qvbf&partindex=1"), target);
    first->setSingleFile(true);
    ASSERT_TRUE(RunToEnd(first));
    EXPECT_FALSE(first->lastFileComplete()) << "cut at " << cutAt;
    // What arrived waits beside the target, which stays as it was.
    EXPECT_TRUE(FileBytes(target).isEmpty());
    // Fewer bytes than the cut may have been stored, so the test asks only for a true prefix of
    // the content.
    const QByteArray partial = FileBytes(CDownloadThread::gatheringName(target));
    EXPECT_LT(partial.size(), content.size());
    EXPECT_EQ(partial, content.left(partial.size()));

    CDownloadThread *second = MakeWorker(DownloadUrl(token, "q1", "qvbf&partindex=1"), target);
    second->setSingleFile(true);
    ASSERT_TRUE(RunToEnd(second));
    EXPECT_TRUE(second->lastFileComplete()) << second->errorText().toStdString();
    EXPECT_EQ(FileBytes(target), content);
    EXPECT_FALSE(QFile::exists(CDownloadThread::gatheringName(target)));
    // Equal bytes alone would not tell a resumed transfer from a fresh one, so the log must show a
    // range starting at the stored size: 120000 stored bytes call for "bytes=120000-". With
    // nothing stored there is nothing to resume.
    bool resumed = false;
    for (const QJsonObject &request : m_service.LoggedRequests())
        resumed = resumed || request.value("headers").toObject().value("Range").toString() ==
                                 "bytes=" + QString::number(partial.size()) + "-";
    EXPECT_TRUE(resumed || partial.isEmpty());
}

TEST_F(DownloadThreadTest, AFileAlreadyWholeBesideItsPlaceEndsCompleteWhenTheServiceAnswersRangeUnsatisfiable)
{
    const QByteArray content = Bytes(4000, 11);
    StartService({Book("q1", 1, content)}, {}, 3999);
    const QByteArray token = Login();
    Borrow(token, "q1");
    const QString target = QString::fromStdString(WorkPath("q1.qvbf"));
    CDownloadThread *first = MakeWorker(DownloadUrl(token, "q1", "qvbf&partindex=1"), target);
    first->setSingleFile(true);
    ASSERT_TRUE(RunToEnd(first));
    ASSERT_FALSE(first->lastFileComplete());
    // The last byte had arrived when the reader was stopped, before the file was put in its place.
    QFile gathered(CDownloadThread::gatheringName(target));
    ASSERT_TRUE(gathered.open(QIODevice::Append));
    // Exactly one byte must be missing here, or the append below would not make the file whole.
    ASSERT_EQ(gathered.size(), 3999);
    gathered.write(content.right(1));
    gathered.close();

    CDownloadThread *worker = MakeWorker(DownloadUrl(token, "q1", "qvbf&partindex=1"), target);
    worker->setSingleFile(true);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_TRUE(worker->lastFileComplete()) << worker->errorText().toStdString();
    EXPECT_EQ(FileBytes(target), content);
    // Offsets of a 4000-byte file end at 3999, so a range from 4000 has nothing to return, and the
    // worker must still finish the file.
    bool asked = false;
    for (const QJsonObject &request : m_service.LoggedRequests())
        asked = asked || request.value("headers").toObject().value("Range").toString() == "bytes=4000-";
    EXPECT_TRUE(asked);
}

TEST_F(DownloadThreadTest, TheRefusalTextRemovesTheTarget)
{
    StartService({Book("q1", 1, Bytes(1000, 3))});
    const QByteArray token = Login(); // the book is not lent
    const QString target = QString::fromStdString(WorkPath("q1.qvbf"));
    CDownloadThread *worker = MakeWorker(DownloadUrl(token, "q1", "qvbf&partindex=1"), target);
    worker->setSingleFile(true);
    ASSERT_TRUE(RunToEnd(worker));
    // A refusal also ends with the finish signal; the target that MakeWorker created must be gone
    // afterwards.
    EXPECT_TRUE(worker->refused());
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(DownloadThreadTest, AnExistingLaterPartEndsTheDownload)
{
    StartService({Book("c1", 0, Bytes(3000, 1), {Bytes(100, 2), Bytes(100, 3)})});
    const QByteArray token = Login();
    Borrow(token, "c1");
    const QString target = QString::fromStdString(WorkPath("c1.ebk"));
    // The four bytes differ from the service's 100-byte part, so overwriting would show.
    ASSERT_TRUE(testsupport::WriteFileBytes((target + ".part1").toStdString(), "kept"));
    CDownloadThread *worker = MakeWorker(DownloadUrl(token, "c1", "ebk&partindex=1"), target);
    worker->setSequentialParts(true);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(FileBytes(target + ".part1"), "kept");
    EXPECT_FALSE(QFile::exists(target + ".part2"));
}

TEST_F(DownloadThreadTest, APartTheServiceLacksIsNothingSentForTheBookOnlyWhenNoEarlierFileIsHere)
{
    // The service has the base file and part 1 of the container, not part 2.
    StartService({Book("c1", 0, Bytes(3000, 1), {Bytes(100, 2)})});
    const QByteArray token = Login();
    Borrow(token, "c1");
    for (const bool earlierHere : {true, false})
    {
        SCOPED_TRACE(earlierHere ? "base file and part 1 here" : "nothing of the book here");
        // Separate folders keep the first round's files out of the second.
        const std::string folder = earlierHere ? "with" : "without";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(WorkPath(folder))));
        const QString base = QString::fromStdString(WorkPath(folder + "/c1.ebk"));
        if (earlierHere)
        {
            ASSERT_TRUE(testsupport::WriteFileBytes(base.toStdString(), Bytes(3000, 1).toStdString()));
            ASSERT_TRUE(testsupport::WriteFileBytes((base + ".part1").toStdString(), Bytes(100, 2).toStdString()));
        }
        // A download that goes on from part 2, as one resumed there does.
        CDownloadThread *worker = MakeWorker(DownloadUrl(token, "c1", "part&partindex=2"), base + ".part2");
        // The part number agrees with partindex in the address and with the file's suffix.
        worker->setPart(2);
        worker->setPartCount(10);
        worker->setSequentialParts(true);
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(worker->failure(), CDownloadThread::Failure::NotOnService);
        EXPECT_EQ(worker->currentPart(), 2);
        EXPECT_EQ(worker->somethingArrived(), earlierHere);
        EXPECT_EQ(worker->sentNothingForTheBook(), !earlierHere);
        EXPECT_EQ(QFile::exists(base + ".part1"), earlierHere);
    }
}

TEST_F(DownloadThreadTest, ListedPartsFetchTheBaseFileAndTheNamedParts)
{
    const QList<QByteArray> parts{Bytes(900, 21), Bytes(800, 22), Bytes(700, 23)};
    const QByteArray base = Bytes(5000, 20);
    StartService({Book("c1", 0, base, parts)});
    const QByteArray token = Login();
    Borrow(token, "c1");
    const QString target = QString::fromStdString(WorkPath("c1.ebk"));
    CDownloadThread *worker = MakeWorker(DownloadUrl(token, "c1", "ebk&partindex=1"), target);
    worker->setPartCount(3);
    // The second number of each pair names the part: 1 and 3 arrive, 2 is left out.
    worker->setPartList({{1, 1}, {2, 3}});
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_TRUE(worker->lastFileComplete()) << worker->errorText().toStdString();
    EXPECT_EQ(FileBytes(target), base);
    EXPECT_EQ(FileBytes(target + ".part1"), parts[0]);
    EXPECT_FALSE(QFile::exists(target + ".part2"));
    EXPECT_EQ(FileBytes(target + ".part3"), parts[2]);
}

// 12800 / 1024 is 12.50, while exactly 1024 still stays in bytes. GB is the largest unit expected,
// so 3 * 1024 GB is not shortened further.
TEST(DownloadSpeedTest, SpeedTextsAndRates)
{
    EXPECT_EQ(CDownloadThread::speedText(12800), "12.50 KB/S");
    EXPECT_EQ(CDownloadThread::speedText(0), "0.00 B/S");
    EXPECT_EQ(CDownloadThread::speedText(1024), "1024.00 B/S");
    EXPECT_EQ(CDownloadThread::speedText(3LL * 1024 * 1024 * 1024 * 1024), "3072.00 GB/S");
    // Both results fit a whole-number division made before scaling by 1000: 999 / 1000 gives 0,
    // and a zero divisor taken as 1 gives 5000 * 1000.
    EXPECT_EQ(CDownloadThread::rateOf(999, 1000), 0);
    EXPECT_EQ(CDownloadThread::rateOf(5000, 0), 5000000);
}

} // namespace
