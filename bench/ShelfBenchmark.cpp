// The bookshelf with 5,000 books: merging the service's shelf list, reading the shelf file, showing the
// first screen of tiles, re-sorting and filtering, scrolling; and the same shelf in the list model drawn
// by its delegate (ShelfBookView). The shelf is written by merging a generated shelf list as the service
// sends it. Run from a Release build:
//   build-release/bench/ShelfBenchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Figures (5,000 books, offscreen, Release, on a shared machine under load 9-25; median of 5, fastest):
//   first screen after the file is read: before 420 ms as timed then (teardown included; counting,
//     showing and painting 155 ms, 36 tiles made); after 87 ms, fastest 80 ms (the 18 tiles in view made
//     at once, those around them next)
//   re-sort: before 536 ms (the shelf file written on every sort, and read again by the reader); after 136 ms, fastest
//     92 ms (the file written 1.5 s later, BM_SaveShelf: 420 ms)
//   filter by a search: before 56 ms; after 30 ms, fastest 27 ms
// Records read as ShelfBook values, tiles as before (load 13-17; the runs swing by a third between minutes):
//   first screen: before 50.6 ms, fastest 46.9 ms; after 60.0 ms, fastest 54.9 ms
//   re-sort: before 65.9 ms, fastest 64.9 ms; after 79.2 ms, fastest 76.1 ms
//   filter by a search: before 16.0 ms, fastest 14.6 ms; after 25.9 ms, fastest 25.8 ms (passes over every
//     book read only the attributes they test; reading all of them had made it 47 ms)
//   one wheel notch (three scroll steps) and its repaint, tiles made as they come into view: cover view
//     35.8 ms, fastest 34.0 ms; list view 8.7 ms, fastest 8.6 ms. The cover view misses a 16 ms frame.
// The list model and its delegate, same shelf (BM_Model*); the covers are web covers not yet cached, so
// each entry that comes into sight starts its cover's fetch, as the tiles do:
//   first screen (every shown record read into the model, the first screen painted): 42.5 ms, fastest
//     37.6 ms, of which painting 0.7 ms
//   one wheel notch and its repaint: cover view 6.9 ms, fastest 6.0 ms; list view 3.1 ms, fastest 2.4 ms
// The shelf page on that model instead of tiles (BM_FirstScreen, BM_SortAndFilter, BM_ScrollStep; load 5;
// median of 3, fastest): first screen 50.6 ms, fastest 49.6 ms (showing 34 ms, painting 1.8 ms); re-sort
// 54.3 ms, fastest 50.0 ms; filter by a search 11.2 ms, fastest 7.1 ms; one wheel notch and its repaint:
// cover view 4.4 ms, fastest 4.1 ms; list view 3.2 ms, fastest 3.1 ms.
// A new machine's first screen from the service's list (BM_ListedFirstScreen, load 19): 10.2 ms, of which
// the form check about a quarter, the pass for the order a third (nearly twice that while it made a text of every
// key) and the 100 records the rest.

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/data/ShelfBook.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/shell/ShelfSync.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "reader/view/ShelfList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{

constexpr int kBooks = 5000;

// The machine is shared: the fastest repetition is the figure least disturbed by others' work.
double fastest(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

QByteArray shelfListAnswer()
{
    QVariantList books;
    for (int index = 0; index < kBooks; ++index)
        books.append(QVariantMap{{"bookId", QString::number(100000 + index)},
                                 {"time", QStringLiteral("2021/%1/%2 10:%3:00")
                                              .arg(1 + index % 12, 2, 10, QChar('0'))
                                              .arg(1 + index % 28, 2, 10, QChar('0'))
                                              .arg(index % 60, 2, 10, QChar('0'))},
                                 {"fileType", index % 3},
                                 {"filesize", "2.50MB"},
                                 {"title", QStringLiteral("第%1本书 长篇小说").arg(index)},
                                 {"cover", QStringLiteral("http://127.0.0.1:1/cover/%1.jpg").arg(index)},
                                 {"className", index % 4 == 0 ? QString() : QStringLiteral("分类%1").arg(index % 7)},
                                 {"author", QStringLiteral("作者%1").arg(index % 50)},
                                 {"press", QStringLiteral("出版社")}});
    return serializeJson(QVariantMap{
        {"rc", 1}, {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"rc", kBooks}, {"dolist", books}}}}}}});
}

struct Fixture
{
    QTemporaryDir folder;
    QString shelfFile;
    Fixture()
    {
        DataFolder::install(DataFolder(folder.path() + "/data", folder.path() + "/state", folder.path() + "/bin"));
        shelfFile = DataFolder::current().bookShelfFile();
        DefaultShelf shelf;
        shelf.setFileName(shelfFile);
        ShelfSync sync(shelf, folder.path() + "/bin", "u1");
        sync.apply(shelfListAnswer());
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

// The fixture's shelf file read, and a shelf list shown at the main window's size with its page for the
// fixture's user, nothing shown in it yet.
struct ShownShelf
{
    ShownShelf()
    {
        shelf.setFileName(fixture().shelfFile);
        shelf.load();
        list.initUi(0, nullptr);
        list.resize(1200, 800);
        list.show();
        page.emplace(shelf, &list);
        page->setUserId("u1");
    }
    DefaultShelf shelf;
    ShelfList list;
    std::optional<ShelfPage> page;
};

void BM_MergeShelfList(benchmark::State &state)
{
    const QByteArray answer = shelfListAnswer();
    for (auto _ : state)
    {
        QTemporaryDir folder;
        DefaultShelf shelf;
        shelf.setFileName(folder.path() + "/book.xml");
        ShelfSync sync(shelf, folder.path(), "u1");
        benchmark::DoNotOptimize(sync.apply(answer));
    }
}
BENCHMARK(BM_MergeShelfList)->Unit(benchmark::kMillisecond);

// A new machine's first screen from the service's list: the answer checked for its form and the first 100
// books of the shelf's order picked from it and made into records.
void BM_ListedFirstScreen(benchmark::State &state)
{
    const QByteArray answer = shelfListAnswer();
    DefaultShelf shelf;
    ShelfSync sync(shelf, fixture().folder.path() + "/bin", "u1");
    for (auto _ : state)
    {
        const ShelfListAnswer list(answer);
        benchmark::DoNotOptimize(sync.firstScreen(list, 2, 100));
    }
}
BENCHMARK(BM_ListedFirstScreen)->Unit(benchmark::kMillisecond);

void BM_LoadShelfFile(benchmark::State &state)
{
    for (auto _ : state)
    {
        DefaultShelf shelf;
        shelf.setFileName(fixture().shelfFile);
        benchmark::DoNotOptimize(shelf.load());
    }
}
BENCHMARK(BM_LoadShelfFile)->Unit(benchmark::kMillisecond);

// From a read shelf file to the first screen of entries painted. Only that span is timed: building the
// list before it and tearing it down after it are not the user's wait.
void BM_FirstScreen(benchmark::State &state)
{
    for (auto _ : state)
    {
        ShownShelf made;
        QApplication::processEvents();
        DefaultShelf &shelf = made.shelf;
        ShelfList &list = made.list;
        ShelfPage &page = *made.page;
        QElapsedTimer timer;
        timer.start();
        shelf.countUserBooks("u1");
        const qint64 counted = timer.nsecsElapsed();
        page.showCategory(QStringLiteral("全部分类"));
        const qint64 shown = timer.nsecsElapsed();
        list.repaint();
        const qint64 painted = timer.nsecsElapsed();
        state.SetIterationTime(painted / 1e9);
        state.counters["rows"] = list.model()->rowCount();
        state.counters["count_ms"] = counted / 1e6;
        state.counters["show_ms"] = (shown - counted) / 1e6;
        state.counters["paint_ms"] = (painted - shown) / 1e6;
    }
}
BENCHMARK(BM_FirstScreen)->UseManualTime()->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

// A shown shelf re-sorted as the main window does it (sorted in memory, the list cleared and the
// category shown again; the order is written later, see BM_SaveShelf) or filtered by a search.
void BM_SortAndFilter(benchmark::State &state)
{
    ShownShelf shown;
    DefaultShelf &shelf = shown.shelf;
    ShelfList &list = shown.list;
    ShelfPage &page = *shown.page;
    shelf.countUserBooks("u1");
    page.showCategory(QStringLiteral("全部分类"));
    const bool search = state.range(0) == 1;
    int mode = 0;
    for (auto _ : state)
    {
        if (search)
        {
            list.hideAllItems();
            page.setSearchText(mode++ % 2 ? QStringLiteral("作者7") : QStringLiteral("第12"));
            page.showCategory(QStringLiteral("全部分类"));
        }
        else
        {
            page.sortBooks(mode++ % 4);
            list.clearItems();
            page.reload(QStringLiteral("全部分类"), false);
        }
        list.repaint();
    }
}
BENCHMARK(BM_SortAndFilter)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"search"})
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);

// One wheel notch down the shown shelf (three scroll steps) and the repaint that follows: the entries
// that come into view are painted. At the end of the list it starts again from the top.
void BM_ScrollStep(benchmark::State &state)
{
    ShownShelf shown;
    ShelfList &list = shown.list;
    ShelfPage &page = *shown.page;
    if (state.range(0) == 1)
    {
        list.viewSwitch()->setChecked(true);
        list.on_switchListing_slot();
    }
    page.reload(QStringLiteral("全部分类"), false);
    QApplication::processEvents();
    QScrollBar *bar = list.bookView()->verticalScrollBar();
    for (auto _ : state)
    {
        const int next = bar->value() + 3 * bar->singleStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        QApplication::processEvents();
        list.repaint();
    }
    state.counters["rows"] = list.model()->rowCount();
}
BENCHMARK(BM_ScrollStep)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"list"})
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);

// The books the page shows for the user, read into the model's rows.
QVector<ShelfBook> shownBooks(const DefaultShelf &shelf, const QString &userId)
{
    ShelfFilter filter;
    filter.userId = userId;
    filter.all = true;
    const QList<int> selection = shelf.visibleBooks();
    QVector<ShelfBook> books;
    books.reserve(selection.size());
    for (int index : selection)
    {
        ShelfBook book = ShelfBook::fromAttributes(shelf.bookAt(index));
        if (filter.shows(book, true))
            books.append(std::move(book));
    }
    return books;
}

// From a read shelf file to the first screen painted by the list model and its delegate.
void BM_ModelFirstScreen(benchmark::State &state)
{
    for (auto _ : state)
    {
        DefaultShelf shelf;
        shelf.setFileName(fixture().shelfFile);
        shelf.load();
        ShelfBookModel model;
        ShelfBookView view;
        view.setBookModel(&model);
        view.resize(1200, 800);
        view.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        shelf.countUserBooks("u1");
        model.setBooks(shownBooks(shelf, "u1"));
        const qint64 shown = timer.nsecsElapsed();
        view.viewport()->repaint();
        const qint64 painted = timer.nsecsElapsed();
        state.SetIterationTime(painted / 1e9);
        state.counters["rows"] = model.rowCount();
        state.counters["show_ms"] = shown / 1e6;
        state.counters["paint_ms"] = (painted - shown) / 1e6;
    }
}
BENCHMARK(BM_ModelFirstScreen)->UseManualTime()->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

// One wheel notch down the model's view and its repaint, in cover view and in list view.
void BM_ModelScrollStep(benchmark::State &state)
{
    DefaultShelf shelf;
    shelf.setFileName(fixture().shelfFile);
    shelf.load();
    shelf.countUserBooks("u1");
    ShelfBookModel model;
    model.setBooks(shownBooks(shelf, "u1"));
    ShelfBookView view;
    view.setBookModel(&model);
    view.setListView(state.range(0) == 1);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    for (auto _ : state)
    {
        const int next = bar->value() + 3 * bar->singleStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        QApplication::processEvents();
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_ModelScrollStep)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"list"})
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);

// Writing the whole shelf: what a sort costs a moment after the user sees it.
void BM_SaveShelf(benchmark::State &state)
{
    DefaultShelf shelf;
    shelf.setFileName(fixture().shelfFile);
    shelf.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(shelf.save());
}
BENCHMARK(BM_SaveShelf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
