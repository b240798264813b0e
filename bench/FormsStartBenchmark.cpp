// From the loader's start to the forms host's first grid page on screen: the stand-in forms service runs
// for the whole benchmark (SQLite in a temporary folder) and offers the forms host to the loader; the
// loader's local configuration names only that server (as scripts/run.sh forms writes it) and one run
// before the timed ones installs the module. Each iteration starts Korvand with the function "forms",
// which reads the service's configuration, finds the module current and starts it; the time ends when
// the host reports the grid's first page shown. The host alone is measured beside it. The loader runs
// from a copy in the run's temporary folder, beside links to the other programs and libraries, so its
// configuration and the module it installs stay out of the program folder. Offscreen. Run from a Release build:
//   build-release/bench/FormsStartBenchmark --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// Figures (Release, offscreen, shared machine of 8 cores under load 12-16; medians of 3 runs of 3, the
// module installed from the service before the timed runs):
//   Korvand's start to the first grid page on screen: 285 ms (mean 319 ms)
//   the forms host alone, start to the first grid page: 144 ms (mean 173 ms)

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
QString Programs()
{
    return QString::fromStdString(bench::ProgramFolder().string());
}

// A folder of the loader's own in the run's temporary folder: a copy of the loader (it takes the folder
// of its program file as its own) and links to everything else of the program folder. Empty when it
// cannot be made.
QString LoaderFolder()
{
    static const QString folder = [] {
        namespace fs = std::filesystem;
        const fs::path made = bench::TemporaryFolder().Path() / "loader";
        std::error_code error;
        fs::create_directories(made, error);
        for (const fs::directory_entry &entry : fs::directory_iterator(bench::ProgramFolder(), error))
        {
            const std::string name = entry.path().filename().string();
            if (name == "Korvand")
                fs::copy_file(entry.path(), made / name, error);
            else if (name != "Korvand.xml" && name != "forms")
                fs::create_symlink(entry.path(), made / name, error);
            if (error)
                return QString();
        }
        return error ? QString() : QString::fromStdString(made.string());
    }();
    return folder;
}

struct ServiceRun
{
    QProcess process;
    QString systemURL;
    QString loaderServer;

    ~ServiceRun()
    {
        process.kill();
        process.waitForFinished();
    }
};

ServiceRun &Service()
{
    static std::unique_ptr<ServiceRun> run = [] {
        auto started = std::make_unique<ServiceRun>();
        const QString data = QString::fromStdString(bench::TemporaryFolder().File("forms-data"));
        started->process.start(Programs() + "/forms-service",
                               {"--data", data, "--log", data + "/forms-service.log", "--module",
                                Programs() + "/forms-host"});
        while (started->loaderServer.isEmpty() &&
               (started->process.canReadLine() || started->process.waitForReadyRead(20000)))
        {
            const QByteArray line = started->process.readLine().trimmed();
            if (line.startsWith("listening on "))
                started->systemURL = QString::fromUtf8(line.mid(13));
            else if (line.startsWith("loader at "))
                started->loaderServer = QString::fromUtf8(line.mid(10));
        }
        return started;
    }();
    return *run;
}

double TimeToFirstPage(const QString &program, const QStringList &arguments);

// Writes the loader's local configuration beside its copy, naming the running service, and installs the
// module with one untimed run.
bool PrepareLoader(const QString &loaderServer)
{
    const QString loader = LoaderFolder();
    if (loader.isEmpty())
        return false;
    QFile sample(QString::fromStdString((bench::CheckoutFolder() / "forms-host" / "Korvand.xml.in").string()));
    QFile config(loader + "/Korvand.xml");
    if (!sample.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly))
        return false;
    config.write(sample.readAll().replace("@LOADER_SERVER@", loaderServer.toUtf8()));
    config.close();
    return TimeToFirstPage(loader + "/Korvand", {"func=forms&quit=1"}) >= 0;
}

// Runs the program until the host says the first page is shown; the elapsed milliseconds, or -1.
double TimeToFirstPage(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    // Through a pipe that cat drains: the loader ends once the host runs, and the host's lines come after
    // that on the pipe it inherited.
    process.start("/bin/sh", QStringList{"-c", "\"$0\" \"$@\" | cat", program} + arguments);
    QByteArray seen;
    while (timer.elapsed() < 30000)
    {
        process.waitForReadyRead(100);
        seen += process.readAll();
        if (seen.contains("first grid page shown"))
        {
            const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            process.waitForFinished(10000);
            return elapsed;
        }
    }
    std::fprintf(stderr, "%s\n", seen.constData());
    process.kill();
    process.waitForFinished();
    return -1;
}

void Measure(benchmark::State &state, bool throughLoader)
{
    ServiceRun &service = Service();
    if (service.systemURL.isEmpty() || (throughLoader && !PrepareLoader(service.loaderServer)))
    {
        state.SkipWithError("the forms service or the loader's configuration is not ready");
        return;
    }
    for (auto _ : state)
    {
        const double milliseconds =
            throughLoader ? TimeToFirstPage(LoaderFolder() + "/Korvand", {"func=forms&quit=1"})
                          : TimeToFirstPage(Programs() + "/forms-host",
                                            {"--system-url", service.systemURL, "--quit", "1"});
        if (milliseconds < 0)
        {
            state.SkipWithError("the first grid page did not come");
            return;
        }
        state.SetIterationTime(milliseconds / 1000);
    }
}

void BM_KorvandStartToFirstGridPage(benchmark::State &state)
{
    Measure(state, true);
}
BENCHMARK(BM_KorvandStartToFirstGridPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FormsHostStartToFirstGridPage(benchmark::State &state)
{
    Measure(state, false);
}
BENCHMARK(BM_FormsHostStartToFirstGridPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::TemporaryFolder();
    QCoreApplication application(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
