// The reader's PDF engine on the 117-page sample book, beside MuPDF's own command-line renderer and
// pdftotext + grep on the same file in the same run. Run from a Release build:
//   build-release/bench/PdfBenchmark --benchmark_repetitions=8 --benchmark_report_aggregates_only=true

#include "BenchSupport.h"
#include "reader/engine/PdfDocument.h"
#include "reader/engine/PdfPage.h"
#include "reader/engine/TextSearch.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

const char *const bookName = "009-pdflatex-geotopo_GeoTopo-komprimiert.pdf";
const char *const keyword = "Raum";
constexpr float scale96 = 96.0f / 72.0f;

std::string bookPath()
{
    return bench::PdfSample(bookName).string();
}

// The sample book opened, or null after skipping the benchmark with the reason.
std::unique_ptr<PdfDocument> openBook(benchmark::State &state)
{
    if (!bench::RequirePdfSample(state, bookName))
        return nullptr;
    auto document = PdfDocument::openFile(QString::fromStdString(bookPath()));
    if (document && document->pageCount() > 20)
        return document;
    state.SkipWithError(("the sample book did not open: " + bookPath()).c_str());
    return nullptr;
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The machine is shared: the fastest of several runs is the figure least disturbed by other work.
double fastest(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

bool runCommand(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// Every page at 96 dpi through PdfPage, the document opened in the run as the command-line tool does.
void BM_PdfPageRenderAllPages(benchmark::State &state)
{
    double peak = 0, afterTen = 0;
    if (!bench::RequirePdfSample(state, bookName))
        return;
    for (auto _ : state)
    {
        auto document = PdfDocument::openFile(QString::fromStdString(bookPath()));
        if (!document)
        {
            state.SkipWithError("cannot open the sample book");
            return;
        }
        const int count = document->pageCount();
        for (int i = 0; i < count; ++i)
        {
            auto page = document->page(i);
            QImage image;
            if (page)
                page->renderPage(image, scale96, scale96, 0);
            benchmark::DoNotOptimize(image.constBits());
            if (i == 9)
                afterTen = residentMegabytes();
            peak = std::max(peak, residentMegabytes());
        }
    }
    state.counters["rss_after_10_pages_MB"] = afterTen;
    state.counters["rss_peak_MB"] = peak;
}
BENCHMARK(BM_PdfPageRenderAllPages)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// The same pages through `mutool draw -r 96` (drawn, not written anywhere).
void BM_MutoolDrawAllPages(benchmark::State &state)
{
    if (!bench::RequirePdfSample(state, bookName))
        return;
    const std::string command = "mutool draw -q -r 96 '" + bookPath() + "' 1-N > /dev/null 2>&1";
    for (auto _ : state)
    {
        if (!runCommand(command))
        {
            state.SkipWithError("mutool draw failed (is mupdf-tools installed?)");
            return;
        }
    }
}
BENCHMARK(BM_MutoolDrawAllPages)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// A page drawn once (load, display list, render), and the same kept page drawn again at another zoom.
void BM_PdfPageFirstDraw(benchmark::State &state)
{
    auto document = openBook(state);
    if (!document)
        return;
    for (auto _ : state)
    {
        auto page = document->page(20);
        QImage image;
        page->renderPage(image, scale96, scale96, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PdfPageFirstDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

void BM_PdfPageRedrawKeptPage(benchmark::State &state)
{
    auto document = openBook(state);
    if (!document)
        return;
    auto page = document->page(20);
    QImage warm;
    page->renderPage(warm, scale96, scale96, 0);
    for (auto _ : state)
    {
        QImage image;
        page->renderPage(image, scale96 * 1.25f, scale96 * 1.25f, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PdfPageRedrawKeptPage)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// Opening the book until its first page is drawn.
void BM_OpenBookFirstPageShown(benchmark::State &state)
{
    if (!openBook(state))
        return;
    for (auto _ : state)
    {
        auto document = PdfDocument::openFile(QString::fromStdString(bookPath()));
        auto page = document->page(0);
        QImage image;
        page->renderPage(image, scale96, scale96, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OpenBookFirstPageShown)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// Full-text search of the whole book, as the search thread does it (its own document, every page text).
void BM_SearchWholeBook(benchmark::State &state)
{
    qsizetype hits = 0;
    if (!openBook(state))
        return;
    for (auto _ : state)
    {
        auto document = PdfDocument::openFile(QString::fromStdString(bookPath()));
        hits = searchPdfParts({document.get()}, QString::fromLatin1(keyword), document->pageCount()).size();
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_SearchWholeBook)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

void BM_PdftotextGrep(benchmark::State &state)
{
    if (!bench::RequirePdfSample(state, bookName))
        return;
    const std::string command =
        "pdftotext -q '" + bookPath() + "' - | grep -o '" + std::string(keyword) + "' > /dev/null";
    for (auto _ : state)
    {
        if (!runCommand(command))
        {
            state.SkipWithError("pdftotext + grep failed (is poppler-utils installed?)");
            return;
        }
    }
}
BENCHMARK(BM_PdftotextGrep)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

} // namespace

int main(int argc, char **argv)
{
    return bench::RunBenchmarks(argc, argv);
}
