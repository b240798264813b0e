// The stand-in platform service under many clients: 50 readers of one library (200 books on each one's
// shelf) ask for their shelf lists over and over, first alone, then while 25 more readers upload marks
// (five new ones a time, each reader's marks of its book growing through the run). Reported: the shelf
// list's median time in both phases, their ratio, and the service's peak resident size. Run from a
// Release build:
//   build-release/bench/PlatformServiceBenchmark
// Goals: the shelf list while marks go up takes at most twice its time without them; the service stays
// under 150 MB.
// Before the users' marks moved to a store of their own (each upload rewrote the whole state file under
// the store's one lock, each read copied a user's whole state), as measured then: the shelf list's median
// went from 9.8 ms to 360 ms, and the service reached 350-640 MB.
// After (Release, shared machine of 8 cores under load 29, one run): shelf list 15.9 ms alone, 14.8 ms
// while 1,137 uploads of five marks went up (0.93 times), service peak 36 MB.
//
// Also: one upload of 100,000 marks into a book, then a second one into the same book (its cost should
// not grow with what the store holds), the start after the service was killed right after them (the log
// replayed), and a plain request while 500 connections sit idle in the middle of their request head.
// The uploads and the start are measured with 50,000 marks too: the start's time per mark stays the same
// when the replay is linear.
// Goals: each upload well under a minute, the start a few seconds, the plain request under 2 s.
// Before the store's index by id (as reported): 100,000 marks took 872 s, a start after 30,000 and a
// kill 97 s; 70 idle connections stalled every other request for 29 s.

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

const QString kPrograms = QStringLiteral(PROGRAM_FOLDER);
constexpr int kCustomerCode = 100;
constexpr int kShelfReaders = 50;
constexpr int kMarkWriters = 25;
constexpr int kBooks = 1000;
constexpr int kShelfBooks = 200;
constexpr int kPhaseMs = 6000;

QString Account(int index)
{
    return QStringLiteral("reader%1").arg(index);
}

bool WriteJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One institution, kBooks free books and every reader with kShelfBooks of them on the shelf.
bool WriteLibrary(const QString &folder, int readers)
{
    QJsonArray books, users;
    QJsonObject states;
    for (int index = 0; index < kBooks; ++index)
        books.append(QJsonObject{{"bookid", QString::number(100000 + index)},
                                 {"bookname", QStringLiteral("第%1本书").arg(index)},
                                 {"author", QStringLiteral("作者%1").arg(index % 50)},
                                 {"fileType", 1},
                                 {"file", QStringLiteral("%1.qvbf").arg(index)},
                                 {"filesize", "2621440"},
                                 {"totalpage", "100"},
                                 {"free", true}});
    for (int reader = 0; reader < readers; ++reader)
    {
        const QString uid = Account(reader);
        const QString salt = QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Md5).toHex());
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash((salt + "secret").toUtf8(), QCryptographicHash::Sha256).toHex());
        const QString userId = QStringLiteral("u%1").arg(reader);
        users.append(QJsonObject{{"uid", uid},          {"nm", uid},     {"uruid", userId},
                                 {"cusid", QString::number(kCustomerCode)}, {"ccode", kCustomerCode},
                                 {"salt", salt},        {"passwordSha256", digest}, {"mode", "free"},
                                 {"usertype", 1},       {"type", 1}});
        QJsonArray shelf;
        for (int book = 0; book < kShelfBooks; ++book)
            shelf.append(QJsonObject{{"bookId", QString::number(100000 + (reader * 7 + book) % kBooks)},
                                     {"time", "2026/01/01 10:00:00"},
                                     {"className", QString()}});
        states.insert(userId, QJsonObject{{"shelf", shelf}});
    }
    const QJsonObject institution{{"libName", "图书馆"}, {"libID", "bench"}, {"customerCode", kCustomerCode},
                                  {"serverUrl", ""},     {"uniauthurl", ""}, {"m_url", ""},
                                  {"app_url", ""},       {"loginType", 0},   {"webUrl", ""},
                                  {"carsiIdp", ""}};
    return QDir().mkpath(folder + "/files") && QDir().mkpath(folder + "/covers") &&
           WriteJson(folder + "/library.json", QJsonObject{{"institutions", QJsonArray{institution}},
                                                           {"users", users},
                                                           {"books", books},
                                                           {"client", QJsonObject{{"version", "1.0.0"}}}}) &&
           WriteJson(folder + "/state.json", QJsonObject{{"users", states}});
}

// One request on its own connection; the answer's body, empty when the exchange failed.
std::string Exchange(int port, const std::string &method, const std::string &target, const std::string &body,
                     const std::string &authorization = {})
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
    {
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!authorization.empty())
            request += "Authorization: " + authorization + "\r\n";
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        size_t sent = 0;
        while (sent < request.size())
        {
            const ssize_t written = ::send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (written <= 0)
                break;
            sent += static_cast<size_t>(written);
        }
        char buffer[65536];
        for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(socket);
    const size_t start = answer.find("\r\n\r\n");
    return answer.rfind("HTTP/1.1 200", 0) == 0 && start != std::string::npos ? answer.substr(start + 4) : std::string();
}

long ResidentKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Service
{
    QTemporaryDir folder;
    QProcess process;
    int port = 0;
    std::vector<std::string> tokens;

    bool Start()
    {
        if (!WriteLibrary(folder.path(), kShelfReaders + kMarkWriters))
            return false;
        process.start(kPrograms + "/platform-service", {"--data", folder.path(), "--port", "0"});
        QString address;
        while (address.isEmpty() && (process.canReadLine() || process.waitForReadyRead(20000)))
        {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("listening on "))
                address = QString::fromUtf8(line.mid(13));
        }
        port = QUrl(address).port();
        for (int reader = 0; reader < kShelfReaders + kMarkWriters; ++reader)
        {
            const std::string answer = Exchange(port, "POST", "/uniauth/qvinter/applogin",
                                                "uid=" + Account(reader).toStdString() +
                                                    "&pwd=secret&ccode=100&appid=1&openid=");
            const QString token = QJsonDocument::fromJson(QByteArray::fromStdString(answer))
                                      .object().value("out").toArray().first().toObject().value("jwt").toString();
            if (token.isEmpty())
                return false;
            tokens.push_back(token.toStdString());
        }
        return port > 0;
    }

    ~Service()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

// The shelf readers ask for their lists until the time is up; the median time of one list, in ms.
double ShelfMedian(Service &service, std::atomic<bool> &failed)
{
    std::mutex mutex;
    std::vector<double> times;
    std::vector<std::thread> readers;
    QElapsedTimer phase;
    phase.start();
    for (int reader = 0; reader < kShelfReaders; ++reader)
        readers.emplace_back([&, reader] {
            while (phase.elapsed() < kPhaseMs && !failed)
            {
                QElapsedTimer one;
                one.start();
                if (Exchange(service.port, "GET", "/fxapi/SyncShlef?", {}, service.tokens[reader]).empty())
                    failed = true;
                const double ms = static_cast<double>(one.nsecsElapsed()) / 1e6;
                std::lock_guard<std::mutex> lock(mutex);
                times.push_back(ms);
            }
        });
    for (std::thread &reader : readers)
        reader.join();
    if (times.empty())
        return -1;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

void BM_ShelfListWhileMarksGoUp(benchmark::State &state)
{
    Service service;
    if (!service.Start())
    {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    for (auto _ : state)
    {
        std::atomic<bool> failed{false};
        const double alone = ShelfMedian(service, failed);

        std::atomic<bool> stop{false};
        std::atomic<long> uploads{0};
        std::vector<std::thread> writers;
        for (int writer = 0; writer < kMarkWriters; ++writer)
            writers.emplace_back([&, writer] {
                const std::string &token = service.tokens[kShelfReaders + writer];
                const std::string book = std::to_string(100000 + writer);
                for (int round = 0; !stop && !failed; ++round)
                {
                    QJsonArray items;
                    for (int mark = 0; mark < 5; ++mark)
                        items.append(QJsonObject{{"BookId", QString::fromStdString(book)},
                                                 {"Ruid", ""},
                                                 {"SessionId", QString::fromStdString(token)},
                                                 {"StartParam", QString::number(round)},
                                                 {"StartCharIndex", QString::number(mark)},
                                                 {"EndParam", QString::number(round)},
                                                 {"EndCharIndex", QString::number(mark + 20)},
                                                 {"Note", QStringLiteral("读到这里想到的一段话，写得长一些。")},
                                                 {"Text", QStringLiteral("书中的一句话 %1 %2").arg(round).arg(mark)},
                                                 {"Type", "NOTE"},
                                                 {"Color", "#6BC468"},
                                                 {"DateTime", "2026-12-16 15:44:40"}});
                    const QByteArray body = QJsonDocument(QJsonObject{{"BookMarkList", items}}).toJson(QJsonDocument::Compact);
                    if (Exchange(service.port, "POST", "/ebookapisso/api/AddBookMarkArrayByCreateTime",
                                 body.toStdString())
                            .empty())
                        failed = true;
                    ++uploads;
                }
            });
        const double loaded = ShelfMedian(service, failed);
        stop = true;
        for (std::thread &writer : writers)
            writer.join();
        if (failed || alone <= 0 || loaded <= 0)
        {
            state.SkipWithError("a request of the run failed");
            return;
        }
        state.counters["alone_ms"] = alone;
        state.counters["with_marks_ms"] = loaded;
        state.counters["ratio"] = loaded / alone;
        state.counters["uploads"] = static_cast<double>(uploads);
    }
    state.counters["peak_mb"] = static_cast<double>(ResidentKb(service.process.processId(), "VmHWM:")) / 1024.0;
}
BENCHMARK(BM_ShelfListWhileMarksGoUp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The service started on a folder; the time until it listens, in ms (negative when it did not).
double Launch(QProcess &process, const QString &folder, int *port)
{
    QElapsedTimer timer;
    timer.start();
    process.start(kPrograms + "/platform-service", {"--data", folder, "--port", "0"});
    QString address;
    while (address.isEmpty() && (process.canReadLine() || process.waitForReadyRead(600000)))
    {
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("listening on "))
            address = QString::fromUtf8(line.mid(13));
    }
    *port = QUrl(address).port();
    return *port > 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

std::string LoginToken(int port, int reader)
{
    const std::string answer = Exchange(port, "POST", "/uniauth/qvinter/applogin",
                                        "uid=" + Account(reader).toStdString() + "&pwd=secret&ccode=100&appid=1&openid=");
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer))
        .object().value("out").toArray().first().toObject().value("jwt").toString().toStdString();
}

// count new notes for one book, each with its own id; the upload's time in ms, negative when it failed.
double UploadMarks(int port, const std::string &token, int count, int first)
{
    QByteArray body = "{\"BookMarkList\":[";
    for (int index = 0; index < count; ++index)
        body += (index > 0 ? "," : "") + QByteArray("{\"BookId\":\"100000\",\"Ruid\":\"m") +
                QByteArray::number(first + index) + "\",\"Type\":\"NOTE\",\"StartParam\":\"" +
                QByteArray::number(first + index) + "\",\"Note\":\"n\",\"DateTime\":\"2026-12-16 15:44:40\"}";
    body += "],\"SessionId\":\"" + QByteArray::fromStdString(token) + "\"}";
    QElapsedTimer timer;
    timer.start();
    const std::string answer = Exchange(port, "POST", "/ebookapisso/api/AddBookMarkArrayByCreateTime", body.toStdString());
    const bool saved = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("code").toInt() == 1;
    return saved ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

// Two uploads of the argument's count of marks, the kill, and the start over the log of both.
void BM_LargeMarkUploadsAndAStartAfterAKill(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    if (!WriteLibrary(folder.path(), 1))
    {
        state.SkipWithError("no library");
        return;
    }
    for (auto _ : state)
    {
        QProcess process;
        int port = 0;
        if (Launch(process, folder.path(), &port) < 0)
        {
            state.SkipWithError("the stand-in service did not start");
            return;
        }
        const std::string token = LoginToken(port, 0);
        const double first = UploadMarks(port, token, count, 0);
        const double second = UploadMarks(port, token, count, count);
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(10000);
        const double start = Launch(process, folder.path(), &port);
        process.terminate();
        process.waitForFinished(60000);
        if (first < 0 || second < 0 || start < 0)
        {
            state.SkipWithError("an upload or the start failed");
            return;
        }
        state.counters["first_upload_ms"] = first;
        state.counters["second_upload_ms"] = second;
        state.counters["second_to_first"] = second / first;
        state.counters["start_after_kill_ms"] = start;
        // Equal for both counts when the replay's cost grows with the log alone.
        state.counters["start_us_per_mark"] = start * 1000.0 / (2.0 * count);
    }
}
BENCHMARK(BM_LargeMarkUploadsAndAStartAfterAKill)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PlainRequestWhileConnectionsIdle(benchmark::State &state)
{
    QTemporaryDir folder;
    QProcess process;
    int port = 0;
    if (!WriteLibrary(folder.path(), 1) || Launch(process, folder.path(), &port) < 0)
    {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    std::vector<int> idle;
    for (int index = 0; index < 500; ++index)
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            ::send(socket, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
        idle.push_back(socket);
    }
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        if (Exchange(port, "GET", "/client/config.json", {}).empty())
            state.SkipWithError("the plain request failed");
        state.counters["plain_request_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    for (const int socket : idle)
        ::close(socket);
    process.terminate();
    process.waitForFinished(10000);
}
BENCHMARK(BM_PlainRequestWhileConnectionsIdle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::RunQtBenchmarks(argc, argv);
}
