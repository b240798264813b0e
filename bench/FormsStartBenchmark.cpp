// From the loader's start to the forms host's first grid page on screen: the stand-in forms service runs
// for the whole benchmark (SQLite in a temporary folder); each iteration starts Korvand with the function
// "forms" (local configuration, as scripts/run.sh forms writes it), which starts the forms host; the
// time ends when the host reports the grid's first page shown. The host alone is measured beside it.
// Offscreen. Run from a Release build:
//   build-release/bench/FormsStartBenchmark --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// Figures (Release, offscreen, shared machine of 8 cores under load 24-28; medians of 3 runs of 3):
//   Korvand's start to the first grid page on screen: 1351 ms (mean 1430 ms)
//   the forms host alone, start to the first grid page: 987 ms (mean 1009 ms)

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{
const QString kPrograms = QStringLiteral(PROGRAM_FOLDER);

struct ServiceRun
{
    QTemporaryDir folder;
    QProcess process;
    QString systemURL;
};

ServiceRun &Service()
{
    static std::unique_ptr<ServiceRun> run = [] {
        auto started = std::make_unique<ServiceRun>();
        started->process.start(kPrograms + "/forms-service", {"--data", started->folder.path()});
        started->process.waitForReadyRead(20000);
        const QByteArray line = started->process.readLine().trimmed();
        if (line.startsWith("listening on "))
            started->systemURL = QString::fromUtf8(line.mid(13));
        return started;
    }();
    return *run;
}

// Writes the loader's configuration beside it, naming the running service.
bool PrepareLoader(const QString &systemURL)
{
    QFile sample(QStringLiteral(SOURCE_FOLDER "/forms-host/Korvand.xml.in"));
    QFile config(kPrograms + "/Korvand.xml");
    if (!sample.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly))
        return false;
    config.write(sample.readAll().replace("@SYSTEM_URL@", systemURL.toUtf8()));
    QDir().mkpath(kPrograms + "/forms");
    QFile::remove(kPrograms + "/forms/forms-host");
    return QFile::link("../forms-host", kPrograms + "/forms/forms-host");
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
    if (service.systemURL.isEmpty() || (throughLoader && !PrepareLoader(service.systemURL)))
    {
        state.SkipWithError("the forms service or the loader's configuration is not ready");
        return;
    }
    for (auto _ : state)
    {
        const double milliseconds =
            throughLoader ? TimeToFirstPage(kPrograms + "/Korvand", {"func=forms&quit=1"})
                          : TimeToFirstPage(kPrograms + "/forms-host",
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
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
