// From the reader's process start to its first tile on the screen, for a returning user with 10 and with
// 5,000 books on the shelf, and for the same user's first start on a new machine (no shelf file, the data
// folders removed before each run): the stand-in platform service runs with a generated library whose
// user has that many books on the service's shelf, listed as a real service lists them (in an order of
// their own, added over a whole year, each with a cover to fetch); one untimed run before the timed ones
// merges the service's list into the shelf file, as the user's earlier sessions would have. Each timed run
// starts Orlisk with a login token (as scripts/run.sh does) and "--report-start", on a virtual X display
// (Xvfb) of the benchmark's own: the benchmark reads the display's pixels while the reader starts, and the
// first tile is there when a cover's colour (the books' covers have a colour nothing else on the screen
// has) covers a tile's worth of the screen, as a person would see it. The reader lives on until the
// service's list has merged ("shelf merged"), so that a merge that holds the window's thread holds the
// frame too. Without Xvfb the run is offscreen and timed to the reader's own report of its first frame.
// Run from a Release build:
//   build-release/bench/StartToShelfBenchmark
// Reported: the time to the first tile on the screen (the benchmark's time); after_shown_ms, the part of
// it after the main window showed; painted_ms, when the reader painted its first frame with tiles (its own
// report); merged_ms, when the list had merged.
// Figures: README.md, "Benchmarks". The history of the offscreen measurement before, to the reader's own
// report of its first painted frame:
//   load 2.5: 10 books 87 ms; 5,000 books (the 3.6 MB shelf file) 202 ms: 2.3 times the time of 10 books;
//   the file read on several threads, the first screen made from the file's first books while the rest
//   is still read, the file written in the order the shelf first shows: 10 books 119-186 ms, 5,000 books
//   188-258 ms (load 10-16), 105-130 and 140-164 ms (load 6-8).
//   The new machine: the first screen drawn ahead of the merge, the stand-in writing its list as text and
//   the reader's pick comparing keys as written: 10 books 130-158 ms, 5,000 books 156-186 ms (load 18-20).
//   That report came when the frame was painted into Qt's buffer and ended the run there; the whole list's
//   merge (0.6 s for 5,000 books) then ran on the window's thread before the frame left the process.

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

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

#ifdef WATCH_X_SCREEN
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The books' cover colour: nothing else on the reader's screen has it.
const QColor kCoverColour(0xc8, 0x1e, 0x96);

// A small cover picture, shared by every book's cover address.
bool WriteCover(const QString &path)
{
    QImage cover(150, 200, QImage::Format_RGB32);
    cover.fill(kCoverColour);
    return cover.save(path, "JPEG", 95);
}

#ifdef WATCH_X_SCREEN
// A virtual X display of the benchmark's own, whose screen it reads.
class VirtualScreen
{
public:
    VirtualScreen()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-br"});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 10000)
        {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return;
        m_name = ":" + QString::fromLatin1(number.trimmed());
        m_display = XOpenDisplay(m_name.toLatin1().constData());
    }
    ~VirtualScreen()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    VirtualScreen(const VirtualScreen &) = delete;
    VirtualScreen &operator=(const VirtualScreen &) = delete;

    bool ready() const { return m_display != nullptr; }
    QString name() const { return m_name; }

    // The screen's pixels of the cover colour, counting every other pixel of every other row.
    int coverPixels() const
    {
        const Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, root, &attributes))
            return 0;
        XImage *image = XGetImage(m_display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int found = 0;
        if (image->bits_per_pixel == 32)
        {
            for (int y = 0; y < image->height; y += 2)
            {
                const auto *row = reinterpret_cast<const quint32 *>(image->data + y * image->bytes_per_line);
                for (int x = 0; x < image->width; x += 2)
                    found += IsCoverColour(row[x]) ? 1 : 0;
            }
        }
        XDestroyImage(image);
        return found;
    }

private:
    static bool IsCoverColour(quint32 pixel)
    {
        constexpr int kTolerance = 16;
        return std::abs(static_cast<int>((pixel >> 16) & 0xff) - kCoverColour.red()) <= kTolerance &&
               std::abs(static_cast<int>((pixel >> 8) & 0xff) - kCoverColour.green()) <= kTolerance &&
               std::abs(static_cast<int>(pixel & 0xff) - kCoverColour.blue()) <= kTolerance;
    }

    QProcess m_server;
    QString m_name;
    Display *m_display = nullptr;
};
#else
class VirtualScreen
{
public:
    bool ready() const { return false; }
    QString name() const { return QString(); }
    int coverPixels() const { return 0; }
};
#endif

// Counted pixels (a quarter of the screen's) that make a tile's cover: about 40 by 40 pixels.
constexpr int kTileCoverPixels = 400;

VirtualScreen &WatchedScreen()
{
    static VirtualScreen screen;
    return screen;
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
        ready = !address.isEmpty() && !token.isEmpty() && Run().firstTile() > 0 && Run().firstTile() > 0;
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

    // What one start measured, in milliseconds from the process start; -1 for what did not come.
    struct Times
    {
        double shown = -1;
        double painted = -1;
        double onScreen = -1;
        double merged = -1;
        // The benchmark's time: the first tile on the screen, or without a screen to watch the reader's
        // own report of its first painted frame.
        double firstTile() const { return WatchedScreen().ready() ? onScreen : painted; }
    };

    // Starts the reader and watches it until the service's list has merged. On a new machine the
    // reader's data and state folders are gone: no shelf file, no downloaded books.
    Times Run(bool newMachine = false)
    {
        if (newMachine)
        {
            QDir(folder.path() + "/data").removeRecursively();
            QDir(folder.path() + "/state").removeRecursively();
        }
        const VirtualScreen &screen = WatchedScreen();
        QProcess reader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (screen.ready())
        {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", screen.name());
        }
        else
        {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        }
        environment.insert("XDG_DATA_HOME", folder.path() + "/data");
        environment.insert("XDG_STATE_HOME", folder.path() + "/state");
        environment.insert("XDG_RUNTIME_DIR", folder.path() + "/runtime");
        QDir().mkpath(folder.path() + "/runtime");
        reader.setProcessEnvironment(environment);
        reader.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        const auto now = [&timer] { return static_cast<double>(timer.nsecsElapsed()) / 1e6; };
        reader.start(kPrograms + "/Orlisk", {"--website-url", address, "--institution", QString::number(kCustomerCode),
                                             "--report-start", "user=reader&token=" + token + "&from=demo"});
        QByteArray seen;
        Times times;
        while (timer.elapsed() < 60000)
        {
            reader.waitForReadyRead(screen.ready() ? 1 : 5);
            seen += reader.readAll();
            if (times.shown < 0 && seen.contains("window shown"))
                times.shown = now();
            if (times.painted < 0 && seen.contains("first shelf"))
                times.painted = now();
            if (times.merged < 0 && seen.contains("shelf merged"))
                times.merged = now();
            if (screen.ready() && times.onScreen < 0)
            {
                // The pixels were there when the grab was asked for.
                const double asked = now();
                if (screen.coverPixels() >= kTileCoverPixels)
                    times.onScreen = asked;
            }
            if ((times.merged >= 0 && times.firstTile() >= 0) || reader.state() == QProcess::NotRunning)
                break;
        }
        if (times.firstTile() < 0 || times.merged < 0)
            std::fprintf(stderr, "%s\n", seen.constData());
        // The reader lingers after its last report; what was to be seen has been.
        reader.kill();
        reader.waitForFinished(60000);
        return times;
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
    double afterShown = 0, painted = 0, merged = 0;
    for (auto _ : state)
    {
        const Setup::Times times = setup.Run(newMachine);
        if (times.firstTile() < 0 || times.merged < 0)
        {
            state.SkipWithError("the first tile or the merge did not come");
            return;
        }
        afterShown += times.firstTile() - times.shown;
        painted += times.painted;
        merged += times.merged;
        state.SetIterationTime(times.firstTile() / 1000);
    }
    state.counters["after_shown_ms"] = benchmark::Counter(afterShown, benchmark::Counter::kAvgIterations);
    state.counters["painted_ms"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
    state.counters["merged_ms"] = benchmark::Counter(merged, benchmark::Counter::kAvgIterations);
    state.SetLabel(WatchedScreen().ready() ? "on the screen (Xvfb)" : "offscreen, painted");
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
    return bench::RunQtBenchmarks(argc, argv);
}
