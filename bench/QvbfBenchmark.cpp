// Opening and paginating a book of 1,000,000 paragraphs, and rendering one page as HTML, through the
// exports of libFolvex.so. The book is written once per run by qvbf-make into a temporary folder.

#include "Folvex/Folvex.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kParagraphs = 1000000;
constexpr int kPageWidth = 600;
constexpr int kPageHeight = 800;

class BigBook
{
public:
    BigBook()
    {
        m_folder = std::filesystem::temp_directory_path() / ("qvbf-benchmark-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_path = (m_folder / "big.qvbf").string();
        const std::string command = "'" + std::string(PROGRAM_FOLDER) + "/qvbf-make' --out '" + m_path +
                                    "' --synthetic " + std::to_string(kParagraphs) + " --seed 7";
        if (std::system(command.c_str()) != 0)
        {
            std::fprintf(stderr, "qvbf-make failed: %s\n", command.c_str());
            m_path.clear();
        }
    }
    ~BigBook()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BigBook(const BigBook &) = delete;
    BigBook &operator=(const BigBook &) = delete;

    const std::string &Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

const BigBook &Book()
{
    static BigBook book;
    return book;
}

const QvbfStyleEntry *Styles()
{
    static const std::vector<QvbfStyleEntry> styles = {
        {32, 0, 16, 0, 48, 19, 19}, {28, 0, 14, 0, 42, 19, 19}, {24, 0, 12, 0, 36, 19, 19},
        {22, 0, 11, 0, 33, 19, 19}, {20, 0, 10, 0, 30, 19, 19}, {18, 0, 9, 0, 27, 19, 19},
    };
    return styles.data();
}

void ReportPageList(benchmark::State &state, int pageCount)
{
    state.counters["paragraphs"] = kParagraphs;
    state.counters["pages"] = pageCount;
    // The page list is one (paragraph, character) pair per page.
    state.counters["pageListBytes"] = static_cast<double>(pageCount) * 2 * sizeof(int32_t);
}

// The whole path the reader takes before it shows the first page: open the book and paginate it.
void OpenAndPaginate(benchmark::State &state)
{
    if (Book().Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    int pageCount = 0;
    for (auto _ : state)
    {
        QVBFHandle book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
        QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
        benchmark::DoNotOptimize(pages);
        FreePageInfo(pages);
        FreeQVBF(book);
    }
    ReportPageList(state, pageCount);
}
BENCHMARK(OpenAndPaginate)->Unit(benchmark::kMillisecond);

// Pagination alone, on a book whose paragraph table is already loaded.
void PaginateOpenBook(benchmark::State &state)
{
    if (Book().Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    QVBFHandle book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
    int pageCount = 0;
    FreePageInfo(Page(book, Styles(), kPageWidth, kPageHeight, &pageCount));
    for (auto _ : state)
    {
        QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
        benchmark::DoNotOptimize(pages);
        FreePageInfo(pages);
    }
    ReportPageList(state, pageCount);
    FreeQVBF(book);
}
BENCHMARK(PaginateOpenBook)->Unit(benchmark::kMillisecond);

// One page's HTML, rendered for the first time (each iteration takes the next page, so none comes from
// the cache).
void PageHtmlOfOnePage(benchmark::State &state)
{
    if (Book().Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    QVBFHandle book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
    int pageCount = 0;
    QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
    int pageNo = pageCount / 2;
    for (auto _ : state)
    {
        if (pageNo >= pageCount)
        {
            // Every page was rendered once and a book keeps its pages: a new book has none cached.
            state.PauseTiming();
            FreePageInfo(pages);
            FreeQVBF(book);
            book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
            pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
            pageNo = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(PageHtml(book, pages, Styles(), kPageWidth, kPageHeight, pageNo++));
    }
    FreePageInfo(pages);
    FreeQVBF(book);
}
BENCHMARK(PageHtmlOfOnePage)->Unit(benchmark::kMicrosecond);

// Resident size of the process in MiB.
double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Every page of the book as HTML, then the book freed: the texts a book hands out live until it is
// freed, so the resident size grows with the pages rendered and goes back when the book goes.
void RenderEveryPageThenFree(benchmark::State &state)
{
    if (Book().Path().empty())
    {
        state.SkipWithError("no book");
        return;
    }
    double before = 0;
    double rendered = 0;
    double freed = 0;
    int pageCount = 0;
    for (auto _ : state)
    {
        before = ResidentMiB();
        QVBFHandle book = OpenQVBF(Book().Path().c_str(), "bench", nullptr);
        QVBFPageList pages = Page(book, Styles(), kPageWidth, kPageHeight, &pageCount);
        for (int n = 0; n < pageCount; ++n)
            benchmark::DoNotOptimize(PageHtml(book, pages, Styles(), kPageWidth, kPageHeight, n));
        rendered = ResidentMiB();
        FreePageInfo(pages);
        FreeQVBF(book);
        freed = ResidentMiB();
    }
    state.counters["pages"] = pageCount;
    state.counters["residentBeforeMiB"] = before;
    state.counters["residentRenderedMiB"] = rendered;
    state.counters["residentFreedMiB"] = freed;
}
BENCHMARK(RenderEveryPageThenFree)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
