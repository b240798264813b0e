// From the reader's process start to its first frame with tiles, for a returning user with 10 and with
// 5,000 books on the shelf, and for the same user's first start on a new machine (no shelf file, the
// data folders removed before each run): the stand-in platform service runs with a generated library
// whose user has that many books on the service's shelf, listed as a real service lists them (in an order
// of their own, added over a whole year, each with a cover to fetch); one untimed run before the timed ones merges the
// service's list into the shelf file, as the user's earlier sessions would have. Each timed run starts Orlisk with a
// login token (as scripts/run.sh does) and "--report-start", which prints when the main window shows and
// when the first frame with tiles is painted, and ends the run. Offscreen. Run from a Release build:
//   build-release/bench/StartToShelfBenchmark
// Reported: the time to the first shelf (the benchmark's time) and after_shown, the part of it after the
// main window showed.
// Figures (Release, offscreen, shared machine of 8 cores; median of 3 runs of 5):
//   load 2.5: 10 books 87 ms, 8 ms of it after the window showed; 5,000 books (the 3.6 MB shelf file)
//     202 ms, 21 ms after the window showed: 2.3 times the time of 10 books
//   load 8.5: 10 books 113 ms, 12 ms after the window showed; 5,000 books 334 ms, 36 ms after it: 3.0
//     times. The 5,000 books' file is read on several threads, which a loaded machine slows most; the
//     program waits for that read on the event loop's first turn, which is most of the difference.
//   load 11.5, the books' attribute names made once and each book's attributes no longer copied by the
//     stream reader, measured alternately with the version before: 10 books 110 ms (before: 104-117 ms);
//     5,000 books 209-240 ms, 22-26 ms after the window showed (before: 263-280 ms, 28-31 ms after it):
//     1.9-2.2 times the time of 10 books (before: 2.3-2.7). Still above 1.5 times: the program waited for
//     the whole file's attribute nodes before the first tiles.
//   load 10-16, the first screen made from the file's first books (about 128 KB, read before the rest)
//     while the rest is still read, the rest read on a quarter of the cores, and the file written in the
//     order the shelf first shows: six alternate runs of each version, each the median of 3 repetitions
//     of 5: 10 books 119-186 ms (median 149), 5,000 books 188-258 ms (median 201), 22-33 ms of it after
//     the window showed; 1.12-1.80 times the time of 10 books in the same round (median 1.38). The version
//     before in the same rounds: 10 books 118-172 ms (median 133), 5,000 books 264-358 ms (median 354),
//     2.07-2.76 times (median 2.33). With the rest read on half or all of the cores the 5,000 books took
//     1.6-1.9 times: those threads slow the window's making and the service's answers. Three more
//     alternate rounds at load 6-8: 10 books 105-130 ms (median 129), 5,000 books 140-164 ms (median
//     142), 15-18 ms after the window showed, 1.08-1.56 times (median 1.09); the version before: 10 books
//     103-168 ms, 5,000 books 222-266 ms, 1.45-2.15 times (median 2.00).
// The new machine (2026-12-16, two rounds at load 5-8 and 4-6, median of 3 runs of 5): 10 books 255 and
//   274 ms, 5,000 books 332 and 404 ms, 142-153 ms after the window showed: 1.30 and 1.47 times. Before the first
//   screen was drawn ahead of the merge (load 11-14): 424 ms and 2,114 ms, 5.0 times: the merge, posted on a zero
//   timer, ran before the list view's delayed layout and the low-priority paint request, so the first frame waited for
//   the whole list's merge and save.
//   With the stand-in writing its shelf list as text (it had taken 70-220 ms to build 5,000 books as a tree of JSON
//   values) and the reader's pick comparing keys as written (five rounds at load 18-20): 10 books 130-158 ms,
//   5,000 books 156-186 ms, 35-51 ms after the window showed (19-24 ms with 10 books): 0.99-1.26 times.
// Steps on the way (5,000 books, load 8-10): the file read by a streaming reader on a worker thread
// from the start, the merge saved in the background and no second read: 421 ms (10 books 124 ms), 63 ms
// after the window showed; the books read in pieces on several threads, the read started before the
// application object: 290 ms; the first screen of 100 tiles before the rest: 286 ms (10 books 120 ms),
// 30 ms after the window showed; the window made while the file is still read: above. Before these
// changes the first shelf came only after the service's list had merged (0.5 s with 10 books, 3.3-7.3 s
// with 5,000, as reported when this work began; not timed by this benchmark, which needs the program's
// start report). Reading the 5,000 books' file in one streaming pass on one thread (ShelfBenchmark
// BM_LoadShelfFile): 290 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
const QString kPrograms = QStringLiteral(PROGRAM_FOLDER);
constexpr int kCustomerCode = 100;

bool WriteJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small cover picture, shared by every book's cover address.
bool WriteCover(const QString &path)
{
    QImage cover(150, 200, QImage::Format_RGB32);
    cover.fill(QColor(0x4a, 0x7a, 0xb0));
    return cover.save(path, "JPEG");
}

// A library of one institution and one user, "reader" / "reader123", with the given number of books all
// on the user's shelf, in seven categories and unclassified. The shelf list comes as a real service's
// does: in an order of its own (not the shelf's), the books added over a whole year, each with its own
// cover address (the covers share one picture file).
bool WriteLibrary(const QString &folder, int books)
{
    const QString salt = QString::fromLatin1(QCryptographicHash::hash("reader", QCryptographicHash::Md5).toHex());
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash((salt + "reader123").toUtf8(), QCryptographicHash::Sha256).toHex());
    std::vector<int> listed(static_cast<size_t>(books));
    std::iota(listed.begin(), listed.end(), 0);
    std::mt19937 random(20261216);
    std::shuffle(listed.begin(), listed.end(), random);
    const QDateTime yearStart(QDate(2025, 12, 1), QTime(0, 0));
    std::uniform_int_distribution<qint64> withinYear(0, 365LL * 24 * 3600 - 1);
    QJsonArray library, shelf;
    for (int index = 0; index < books; ++index)
    {
        const QString bookId = QString::number(100000 + index);
        library.append(QJsonObject{{"bookid", bookId},
                                   {"bookname", QStringLiteral("第%1本书 长篇小说").arg(index)},
                                   {"author", QStringLiteral("作者%1").arg(index % 50)},
                                   {"press", QStringLiteral("出版社")},
                                   {"publishdate", "2020.01"},
                                   {"fileType", index % 3 == 0 ? 0 : 1},
                                   {"file", bookId + ".qvbf"},
                                   {"filesize", "2621440"},
                                   {"totalpage", "100"},
                                   {"cover", "cover.jpg"},
                                   {"free", true},
                                   {"lendable", true}});
    }
    for (int index : listed)
    {
        const QString bookId = QString::number(100000 + index);
        shelf.append(
            QJsonObject{{"bookId", bookId},
                        {"time", yearStart.addSecs(withinYear(random)).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))},
                        {"className", index % 4 == 0 ? QString() : QStringLiteral("分类%1").arg(index % 7)}});
    }
    QJsonArray categories;
    for (int category = 0; category < 7; ++category)
        categories.append(QStringLiteral("分类%1").arg(category));
    const QJsonObject user{
        {"uid", "reader"},        {"nm", "读者"},         {"uruid", "u1001"}, {"cusid", QString::number(kCustomerCode)},
        {"ccode", kCustomerCode}, {"tel", "13800000000"}, {"salt", salt},     {"passwordSha256", digest},
        {"mode", "borrow"},       {"usertype", 1},        {"type", 1}};
    const QJsonObject institution{{"libName", "演示图书馆"}, {"libID", "demo"},  {"customerCode", kCustomerCode},
                                  {"serverUrl", ""},         {"uniauthurl", ""}, {"m_url", ""},
                                  {"app_url", ""},           {"loginType", 0},   {"webUrl", ""},
                                  {"carsiIdp", ""}};
    return QDir().mkpath(folder + "/files") && QDir().mkpath(folder + "/covers") &&
           WriteCover(folder + "/covers/cover.jpg") &&
           WriteJson(folder + "/library.json",
                     QJsonObject{{"institutions", QJsonArray{institution}},
                                 {"users", QJsonArray{user}},
                                 {"books", library},
                                 {"client", QJsonObject{{"version", "1.0.0"}, {"force", false}}}}) &&
           WriteJson(folder + "/state.json",
                     QJsonObject{
                         {"users", QJsonObject{{"u1001", QJsonObject{{"shelf", shelf}, {"categories", categories}}}}}});
}

// The service of one library, the reader's own data folders and a login token.
struct Setup
{
    QTemporaryDir folder;
    QProcess service;
    QString address;
    QString token;
    bool ready = false;

    explicit Setup(int books)
    {
        if (!WriteLibrary(folder.path() + "/service", books))
            return;
        service.start(kPrograms + "/platform-service", {"--data", folder.path() + "/service", "--port", "0"});
        while (address.isEmpty() && (service.canReadLine() || service.waitForReadyRead(20000)))
        {
            const QByteArray line = service.readLine().trimmed();
            if (line.startsWith("listening on "))
                address = QString::fromUtf8(line.mid(13));
        }
        token = Login();
        // The first run merges the service's list into the shelf file; the second starts as a returning
        // user does, so that the program's own files are warm in the page cache.
        ready = !address.isEmpty() && !token.isEmpty() && Run(nullptr) > 0 && Run(nullptr) > 0;
    }

    ~Setup()
    {
        service.terminate();
        service.waitForFinished(10000);
    }

    QString Login()
    {
        QProcess curl;
        // The password goes through standard input, not the command line.
        curl.start("curl", {"-s", "--data-urlencode", "uid=reader", "--data-urlencode", "pwd@-", "--data-urlencode",
                            QStringLiteral("ccode=%1").arg(kCustomerCode), "--data",
                            "appid=&openid=", address + "/uniauth/qvinter/applogin"});
        curl.write("reader123");
        curl.closeWriteChannel();
        curl.waitForFinished(20000);
        const QRegularExpressionMatch found =
            QRegularExpression("\"jwt\":\"([^\"]*)\"").match(QString::fromUtf8(curl.readAllStandardOutput()));
        return found.hasMatch() ? found.captured(1) : QString();
    }

    // Starts the reader and waits for its first frame with tiles: the milliseconds from the start, or -1.
    // afterShown gets the part after the main window showed. On a new machine the reader's data and
    // state folders are gone: no shelf file, no downloaded books.
    double Run(double *afterShown, bool newMachine = false)
    {
        if (newMachine)
        {
            QDir(folder.path() + "/data").removeRecursively();
            QDir(folder.path() + "/state").removeRecursively();
        }
        QProcess reader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_DATA_HOME", folder.path() + "/data");
        environment.insert("XDG_STATE_HOME", folder.path() + "/state");
        environment.insert("XDG_RUNTIME_DIR", folder.path() + "/runtime");
        QDir().mkpath(folder.path() + "/runtime");
        reader.setProcessEnvironment(environment);
        reader.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        reader.start(kPrograms + "/Orlisk", {"--website-url", address, "--institution", QString::number(kCustomerCode),
                                             "--report-start", "user=reader&token=" + token + "&from=demo"});
        QByteArray seen;
        double shown = -1;
        while (timer.elapsed() < 60000)
        {
            reader.waitForReadyRead(5);
            seen += reader.readAll();
            if (shown < 0 && seen.contains("window shown"))
                shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (seen.contains("first shelf"))
            {
                const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                if (afterShown)
                    *afterShown = elapsed - shown;
                reader.waitForFinished(60000);
                return elapsed;
            }
        }
        std::fprintf(stderr, "%s\n", seen.constData());
        reader.kill();
        reader.waitForFinished();
        return -1;
    }
};

Setup &SetupFor(int books)
{
    static std::map<int, std::unique_ptr<Setup>> made;
    std::unique_ptr<Setup> &setup = made[books];
    if (!setup)
        setup = std::make_unique<Setup>(books);
    return *setup;
}

void MeasureStart(benchmark::State &state, bool newMachine)
{
    Setup &setup = SetupFor(static_cast<int>(state.range(0)));
    if (!setup.ready)
    {
        state.SkipWithError("the service or the untimed first run did not come up");
        return;
    }
    double afterShownTotal = 0;
    for (auto _ : state)
    {
        double afterShown = 0;
        const double milliseconds = setup.Run(&afterShown, newMachine);
        if (milliseconds < 0)
        {
            state.SkipWithError("the first shelf did not come");
            return;
        }
        afterShownTotal += afterShown;
        state.SetIterationTime(milliseconds / 1000);
    }
    state.counters["after_shown_ms"] = benchmark::Counter(afterShownTotal, benchmark::Counter::kAvgIterations);
}

// A returning user: the shelf file holds the service's books.
void BM_StartToFirstShelf(benchmark::State &state)
{
    MeasureStart(state, false);
}
BENCHMARK(BM_StartToFirstShelf)->Arg(10)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A member's first start on a new machine: no shelf file, the first screen comes from the service's list.
void BM_StartToFirstShelfNewMachine(benchmark::State &state)
{
    MeasureStart(state, true);
}
BENCHMARK(BM_StartToFirstShelfNewMachine)
    ->Arg(10)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
