// Merging a large answer of the service's marks into a book's mark files: 1,000, 2,000 and 4,000 new
// notes and bookmarks, as the window merges them when the book opens. Reported: the time the caller (the
// window) spends (the benchmark's time) and, as to_disk_ms, the time until the files are written behind it.
// Run from a Release build:
//   build-release/bench/MarkMergeBenchmark
// Goal: 4,000 marks in under 0.5 s on the window, growing about in step with the number of marks.
// Before the merge wrote each document once, behind the window: 15, 32 and 114 s (each record rewrote and
// synced the whole file, on the window).

#include "reader/data/DataFileWriter.h"
#include "reader/data/ReadingMarks.h"
#include "reader/data/ServerMarkMerge.h"

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace
{

QList<MarkRecord> serviceMarks(int count)
{
    QList<MarkRecord> records;
    for (int index = 0; index < count; ++index)
    {
        MarkRecord record;
        const bool bookmark = index % 4 == 0;
        record.type = bookmark ? QStringLiteral("BOOKMARK") : QStringLiteral("NOTE");
        record.operation = QStringLiteral("ADD");
        record.position = QStringLiteral("%1_0").arg(index + 10);
        record.end = bookmark ? QString() : QStringLiteral("%1_12").arg(index + 10);
        record.ruid = QStringLiteral("srv-%1").arg(index);
        record.createTime = QStringLiteral("2026-12-16 15:44:40");
        record.content = QStringLiteral("书中的一句话，第%1处。").arg(index);
        record.note = bookmark ? QString() : QStringLiteral("读到这里想到的一段话。");
        record.color = bookmark ? QString() : QStringLiteral("#6BC468");
        records.append(record);
    }
    return records;
}

void BM_MergeNewMarks(benchmark::State &state)
{
    const QList<MarkRecord> records = serviceMarks(static_cast<int>(state.range(0)));
    double toDisk = 0;
    QTemporaryDir folder;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++round;
        ReadingMarks marks;
        marks.open(folder.filePath(QStringLiteral("bookmark%1.xml").arg(round)),
                   folder.filePath(QStringLiteral("booknote%1.xml").arg(round)));
        marks.setBookId("b1");
        marks.setUserId("u1");
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        servermarks::applyServerRecords(marks, records);
        state.PauseTiming();
        datafilewriter::flush();
        toDisk = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["to_disk_ms"] = toDisk;
}
BENCHMARK(BM_MergeNewMarks)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::RunQtBenchmarks(argc, argv);
}
