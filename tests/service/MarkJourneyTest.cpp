// The platform service killed and started again while several readers upload marks, with a full disk for
// a while in between: every mark it answered as saved is there at the end, and none it refused.
#include "HttpExchange.h"
#include "RawHttp.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using testsupport::PlatformServiceProcess;

namespace
{

constexpr int kClients = 4;
// Odd rounds fill the disk, so four rounds give two with a full disk (1 and 3) and two without (0
// and 2).
constexpr int kRounds = 4;

// Shared by the upload threads of all rounds, which hold the mutex to insert. The test reads the
// sets without it, after the threads have been joined.
struct Outcomes
{
    std::mutex mutex;
    QSet<QString> saved;
    QSet<QString> refused;
};

// Uploads a few new bookmarks at a time until told to stop, noting which the service answered as saved
// and which as refused (an upload cut off by a kill is neither).
void Upload(int port, const QByteArray &token, int client, int round, const std::atomic<bool> &stop, Outcomes &outcomes)
{
    // The flag is looked at only between uploads, so a thread finishes the exchange it is in
    // before it ends.
    for (int upload = 0; !stop; ++upload)
    {
        QJsonArray list;
        QStringList ruids;
        for (int mark = 0; mark < 3; ++mark)
        {
            // Client, round, upload and mark number make each id unique, e.g. "c2-r1-u0-m2", so an
            // id can end up in one of the two sets at most. It also serves as StartParam, which
            // keeps the marks at different positions.
            const QString ruid = QString("c%1-r%2-u%3-m%4").arg(client).arg(round).arg(upload).arg(mark);
            ruids.append(ruid);
            list.append(QJsonObject{{"BookId", "q1"},        {"Ruid", ruid},  {"Type", "BOOKMARK"},
                                    {"StartParam", ruid},    {"Text", "段"},  {"DateTime", "2026-12-16 15:44:40"},
                                    {"SessionId", QString::fromUtf8(token)}});
        }
        const QByteArray body = QJsonDocument(QJsonObject{{"BookMarkList", list}}).toJson(QJsonDocument::Compact);
        const QByteArray answer = rawhttp::Post(port, "/ebookapisso/api/AddBookMarkArrayByCreateTime", body);
        // An answer that is cut off or empty does not parse, so the code falls back to 0, which
        // counts as neither saved nor refused.
        const int code = QJsonDocument::fromJson(answer).object().value("code").toInt(0);
        // Taken only after the answer has arrived, so that clients do not wait for each other's
        // uploads.
        std::lock_guard<std::mutex> lock(outcomes.mutex);
        for (const QString &ruid : ruids)
            if (code == 1)
                outcomes.saved.insert(ruid);
            else if (code == -1)
                outcomes.refused.insert(ruid);
    }
}

class MarkJourneyTest : public testsupport::IsolatedTest
{
};

TEST_F(MarkJourneyTest, EveryMarkAnsweredAsSavedSurvivesKillsAndAFullDisk)
{
    const QString data = QString::fromStdString(WorkPath("service"));
    testsupport::ServiceBook book;
    book.bookId = "q1";
    book.title = "书";
    book.fileType = 1;
    book.content = QByteArray(100, 'x');
    book.free = true;
    ASSERT_TRUE(testsupport::WriteServiceLibrary(data, {book}));
    PlatformServiceProcess::Options options;
    options.dataFolder = data;
    options.fullDiskWhen = data + "/disk-full";
    PlatformServiceProcess service;
    QString output;
    ASSERT_TRUE(service.Start(options, &output)) << output.toStdString();
    // Later starts take the port of the first one, so the address stays the same across the kills.
    // The token is kept as well and has to be accepted by each restarted service.
    options.port = service.Port();
    const QJsonObject login = QJsonDocument::fromJson(
        HttpExchange::Run("POST", service.BaseUrl() + "/uniauth/qvinter/applogin", "uid=reader&pwd=secret&ccode=100").body)
        .object();
    const QByteArray token = login.value("out").toArray().first().toObject().value("jwt").toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());

    Outcomes outcomes;
    for (int round = 0; round < kRounds; ++round)
    {
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int client = 0; client < kClients; ++client)
            clients.emplace_back(Upload, options.port, token, client, round, std::cref(stop), std::ref(outcomes));
        QThread::msleep(400);
        if (round % 2 == 1)
        {
            // The disk fills, and is freed again, while the uploads go on.
            ASSERT_TRUE(QFile(options.fullDiskWhen).open(QIODevice::WriteOnly));
            QThread::msleep(300);
            ASSERT_TRUE(QFile::remove(options.fullDiskWhen));
            QThread::msleep(300);
        }
        // The kill comes before the stop flag, so that it hits the service while clients are still
        // uploading. The threads are joined before `stop` goes out of scope, since they hold a
        // reference to it.
        service.Kill();
        stop = true;
        for (std::thread &client : clients)
            client.join();
        ASSERT_TRUE(service.Start(options, &output)) << output.toStdString();
    }

    // An empty DateTime asks for all marks instead of those changed since a time.
    const QJsonObject answer = QJsonDocument::fromJson(
        rawhttp::Post(options.port, "/ebookapisso/api/GetBookMarkByTime",
                      "BookId=q1&DateTime=&apptype=pc&SessionId=" + token, 60000))
        .object();
    QSet<QString> held;
    for (const QJsonValue &mark : answer.value("bookmark").toArray())
        held.insert(mark.toObject().value("Ruid").toString());
    // With nothing saved, the check for lost marks below would pass without having tested
    // anything.
    ASSERT_GT(outcomes.saved.size(), 0);
    EXPECT_GT(outcomes.refused.size(), 0) << "the full disk refused nothing";
    QStringList lost;
    for (const QString &ruid : outcomes.saved)
        if (!held.contains(ruid))
            lost.append(ruid);
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << outcomes.saved.size() << " lost, e.g. "
                                << lost.value(0).toStdString();
    QStringList kept;
    for (const QString &ruid : outcomes.refused)
        if (held.contains(ruid))
            kept.append(ruid);
    EXPECT_TRUE(kept.isEmpty()) << kept.size() << " refused marks kept, e.g. " << kept.value(0).toStdString();
    EXPECT_EQ(service.Stop(), 0);
}

} // namespace
