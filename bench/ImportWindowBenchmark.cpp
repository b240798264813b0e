// The reader's window while 导入 brings in a PDF file whose cover would hold the engine: Type 3 fonts
// whose glyphs each show the next font's glyph three times, a calculator function nested 100,000 deep, a
// JBIG2 picture declaring 60000 x 60000 pixels, and a plain page beside them. The window's own timer
// ticks every millisecond meanwhile; the figure is the longest it went without a tick (the window not
// answering), beside the whole import's time. Run from a Release build:
//   build-release/bench/ImportWindowBenchmark --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/shell/ScriptedPrompter.h"
#include "reader/shell/ShelfActions.h"
#include "reader/shell/ShelfPage.h"
#include "reader/view/ShelfList.h"
#include "tests/support/HostilePdf.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

std::string HostileFile(int which)
{
    switch (which)
    {
    case 0:
        return testsupport::MakeNestedType3Pdf(30, 3);
    case 1:
        return testsupport::MakeNestedCalculatorPdf(100000);
    case 2:
        return testsupport::MakeJbig2Pdf(60000, 60000);
    default:
        return testsupport::MakeSizedPdf({{200, 300}});
    }
}

const char *const kNames[] = {"type3-nested", "function-nested", "jbig2-huge", "plain"};

void BM_WindowWhileImporting(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(kNames[which]);
    QTemporaryDir folder;
    DataFolder::install(DataFolder(folder.path() + "/data", folder.path() + "/state", folder.path() + "/bin"));
    const std::string bytes = HostileFile(which);
    // A message box would wait for a click that never comes; any prompt means the import did not run.
    ScriptedPrompter prompter;
    ReaderPrompterScope prompterScope(prompter);
    double longestGap = 0;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        DefaultShelf shelf;
        shelf.setFileName(DataFolder::current().bookShelfFile());
        ShelfList list;
        list.initUi(0, nullptr);
        ShelfPage page(shelf, &list);
        page.setUserId("u1");
        ShelfActions actions(shelf, page, folder.path() + "/data");
        // A file of its own name each time, so that no import finds the last one on the shelf.
        const QString path = folder.path() + QStringLiteral("/in/%1-%2.pdf").arg(kNames[which]).arg(++round);
        QDir().mkpath(folder.path() + "/in");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.restart());
        });
        state.ResumeTiming();
        sinceTick.start();
        tick.start(1);
        benchmark::DoNotOptimize(actions.importPdfs({path}, -1));
        gap = std::max(gap, sinceTick.elapsed());
        tick.stop();
        longestGap = std::max(longestGap, static_cast<double>(gap));
        if (!prompter.prompts().isEmpty())
        {
            state.SkipWithError(prompter.texts().join(' ').toStdString().c_str());
            break;
        }
    }
    state.counters["longestGapMs"] = longestGap;
}
BENCHMARK(BM_WindowWhileImporting)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
