// The reader's PDF reading area on the 117-page sample book, in an offscreen main window: opening the
// book until its first page is shown, a page turn from the toolbar when the neighbours were drawn ahead,
// a jump to a far page (drawn on the renderer's thread), and scrolling the whole book with the pages
// kept and the resident size meanwhile. Run from a Release build:
//   build-release/bench/PdfAreaBenchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Figures (Release, offscreen, a shared machine under load 19-32; mean of 3 repetitions):
//   opening to the first page shown: 65 ms (target below 1 s)
//   toolbar page turn, neighbours drawn ahead: 8.3 ms, every next page already drawn (target 50 ms);
//     before pages were drawn ahead and off the window's thread it drew the page in the call
//   jump to a far page: 42 ms until shown, the window busy for at most 12 ms of it (loading the page's
//     text); the drawing is done on the renderer's thread
//   whole book scrolled by a third of the view, down and back up: at most 11 pages hold pictures;
//     resident size 78 MB open, 120 MB half way, 144 MB at the end, 146 MB back at the top (pages met
//     once cost nothing more), peak 156 MB, 66 MB after closing

#include "BenchSupport.h"
#include "reader/common/ReaderPrompter.h"
#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ScriptedPrompter.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

const char *const bookName = "009-pdflatex-geotopo_GeoTopo-komprimiert.pdf";

double residentMegabytes()
{
    return double(workingSetSize()) / (1024.0 * 1024.0);
}

// The reader's folders in the run's temporary folder, a prompter that answers the import dialog, and a
// main window with the sample book on its shelf.
struct Reader
{
    QString root;
    ScriptedPrompter prompter;
    std::unique_ptr<ReaderPrompterScope> scope;
    std::unique_ptr<MainWindow> window;
    bool opened = true;

    Reader()
    {
        root = QString::fromStdString(bench::TemporaryFolder().Path().string());
        DataFolder::install(DataFolder(root + "/data", root + "/state",
                                       QString::fromStdString(bench::ProgramFolder().string())));
        ReaderSettings::install(ReaderSettings());
        scope = std::make_unique<ReaderPrompterScope>(prompter);
        window = std::make_unique<MainWindow>();
        window->account().switchAccount("e30.eyJ1cnVpZCI6InUxIn0.sig");
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
        prompter.answerFile(QString::fromStdString(bench::PdfSample(bookName).string()));
        window->shelfScreen().importFile();
        QApplication::processEvents();
    }
    ~Reader()
    {
        window.reset();
        scope.reset();
    }

    bool onShelf() const { return window->shelfScreen().list()->model()->rowCount() > 0; }

    ShelfEntry shelfEntry() const { return window->shelfScreen().list()->entryAt(0); }

    // The page the view stands on has been drawn. The reader opens a book at the page last read, so this
    // is the first page only the first time.
    bool currentPageShown() const
    {
        const PdfPageView *view = window->readingSide().pdfView();
        const int current = view->currentPage();
        return current >= 0 && current < view->pages().size() && view->pages()[current]->hasContent();
    }

    // Opens the book; false when it shows no page. After one failure it fails at once.
    bool open()
    {
        if (!opened)
            return false;
        window->readingSide().openBook(shelfEntry());
        opened = QTest::qWaitFor([this] { return currentPageShown(); }, 10000);
        return opened;
    }
    void close()
    {
        window->readingSide().backToShelf();
        QApplication::processEvents();
    }
    bool settle()
    {
        return QTest::qWaitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }, 30000);
    }
    QScrollBar *scrollBar() const { return window->readingSide().pdfView()->scrollArea()->verticalScrollBar(); }
};

Reader *current = nullptr;
std::string absence;

// The reader with the sample book on its shelf, or null after skipping the benchmark with the reason.
Reader *reader(benchmark::State &state)
{
    if (current == nullptr)
        state.SkipWithError(absence.c_str());
    return current;
}

// The reader with the sample book opened, or null after skipping the benchmark with the reason.
Reader *openedReader(benchmark::State &state)
{
    Reader *r = reader(state);
    if (r != nullptr && !r->open())
    {
        state.SkipWithError("the sample book did not open");
        return nullptr;
    }
    return r;
}

// From the tile's click to the first page drawn.
void BM_OpenBookToFirstPage(benchmark::State &state)
{
    if (reader(state) == nullptr)
        return;
    Reader &r = *current;
    for (auto _ : state)
    {
        if (!r.open())
        {
            state.SkipWithError("the sample book did not open");
            return;
        }
        state.PauseTiming();
        state.counters["pages"] = r.window->readingSide().pdfView()->pages().size();
        r.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBookToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The toolbar's next-page command until the next page is on screen, its neighbours drawn ahead before.
void BM_PageTurnWithNeighboursAhead(benchmark::State &state)
{
    Reader *opened = openedReader(state);
    if (opened == nullptr)
        return;
    Reader &r = *opened;
    int shownAtOnce = 0, turns = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (r.window->readingSide().pdfView()->currentPage() >= r.window->readingSide().pdfView()->totalPages() - 2)
            r.window->readingSide().pdfView()->goToPageNumber(1);
        if (!r.settle())
            state.SkipWithError("pages were never drawn");
        const int next = r.window->readingSide().pdfView()->currentPage() + 1;
        state.ResumeTiming();
        r.window->readingSide().pdfView()->on_next_slot();
        class Page *page = r.window->readingSide().pdfView()->pages()[next];
        if (page->hasContent())
            ++shownAtOnce;
        else if (!QTest::qWaitFor([page] { return page->hasContent(); }, 30000))
            state.SkipWithError("a page was never drawn");
        r.window->readingSide().pdfView()->scrollArea()->viewport()->repaint();
        ++turns;
    }
    state.counters["shown_at_once_share"] = turns ? double(shownAtOnce) / turns : 0;
    r.close();
}
BENCHMARK(BM_PageTurnWithNeighboursAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A jump to a page far away: the page is drawn on the renderer's thread while the window stays free.
void BM_JumpToFarPage(benchmark::State &state)
{
    Reader *opened = openedReader(state);
    if (opened == nullptr)
        return;
    Reader &r = *opened;
    int target = 0;
    qint64 longestCall = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!r.settle())
            state.SkipWithError("pages were never drawn");
        target = (target + 37) % r.window->readingSide().pdfView()->totalPages();
        state.ResumeTiming();
        QElapsedTimer call;
        call.start();
        r.window->readingSide().pdfView()->goToPageNumber(target + 1);
        longestCall = std::max(longestCall, call.nsecsElapsed());
        class Page *page = r.window->readingSide().pdfView()->pages()[target];
        if (!QTest::qWaitFor([page] { return page->hasContent(); }, 30000))
            state.SkipWithError("a page was never drawn");
        r.window->readingSide().pdfView()->scrollArea()->viewport()->repaint();
    }
    state.counters["longest_window_call_ms"] = longestCall / 1e6;
    r.close();
}
BENCHMARK(BM_JumpToFarPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling from the first to the last page by a third of the viewport at a time, every page drawn
// before the next step; pages holding content and the resident size meanwhile.
void BM_ScrollWholeBook(benchmark::State &state)
{
    if (reader(state) == nullptr)
        return;
    Reader &r = *current;
    double rssOpen = 0, rssHalf = 0, rssPeak = 0, rssEnd = 0, rssSecondPass = 0, rssClosed = 0;
    int mostPages = 0, steps = 0;
    for (auto _ : state)
    {
        if (!r.open())
        {
            state.SkipWithError("the sample book did not open");
            return;
        }
        if (!r.settle())
            state.SkipWithError("pages were never drawn");
        rssOpen = residentMegabytes();
        QScrollBar *bar = r.scrollBar();
        const int step = std::max(1, r.window->readingSide().pdfView()->scrollArea()->viewport()->height() / 3);
        for (int y = 0; y <= bar->maximum(); y += step)
        {
            bar->setValue(y);
            if (!r.settle())
                state.SkipWithError("pages were never drawn");
            mostPages = std::max(mostPages, r.window->readingSide().pdfView()->renderedPages().size());
            rssPeak = std::max(rssPeak, residentMegabytes());
            if (y <= bar->maximum() / 2 && y + step > bar->maximum() / 2)
                rssHalf = residentMegabytes();
            ++steps;
        }
        rssEnd = residentMegabytes();
        // Back to the top and down again: pages met before cost no more memory.
        for (int y = bar->maximum(); y >= 0; y -= step)
        {
            bar->setValue(y);
            if (!r.settle())
                state.SkipWithError("pages were never drawn");
            mostPages = std::max(mostPages, r.window->readingSide().pdfView()->renderedPages().size());
            rssPeak = std::max(rssPeak, residentMegabytes());
        }
        rssSecondPass = residentMegabytes();
        state.PauseTiming();
        r.close();
        rssClosed = residentMegabytes();
        state.ResumeTiming();
    }
    state.counters["most_rendered_pages"] = mostPages;
    state.counters["scroll_steps"] = steps;
    state.counters["rss_open_MB"] = rssOpen;
    state.counters["rss_half_MB"] = rssHalf;
    state.counters["rss_peak_MB"] = rssPeak;
    state.counters["rss_end_MB"] = rssEnd;
    state.counters["rss_back_at_top_MB"] = rssSecondPass;
    state.counters["rss_closed_MB"] = rssClosed;
}
BENCHMARK(BM_ScrollWholeBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::TemporaryFolder();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    absence = bench::PdfSampleAbsence(bookName);
    {
        // Made and gone while the application exists.
        std::unique_ptr<Reader> made;
        if (absence.empty())
        {
            made = std::make_unique<Reader>();
            if (made->onShelf())
                current = made.get();
            else
                absence = "the sample book could not be put on the shelf";
        }
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
