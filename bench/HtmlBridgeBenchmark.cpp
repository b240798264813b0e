// The page bridge on a page of 1,000 elements, offscreen: one property read from the framework (an
// element's id, its trimmed inner text, a typed attribute), and one page event delivered to a framework
// handler (100 clicks raised by one script, per click; beside the same clicks without a handler). Run
// from a Release build:
//   build-release/bench/HtmlBridgeBenchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Figures (Release, offscreen, on a shared machine of 8 cores under load 13-18; medians of 9, two runs):
//   one property read from the framework: id 10.6 / 11.6 us, trimmed inner text 12.0 / 12.6 us, typed
//     attribute 9.8 / 12.9 us
//   one click delivered to a framework handler: 11.4 / 13.5 us (the click alone, without handler, 3.7 /
//     2.8 us); with the handler reading the event's type: 11.2 / 16.8 us
//
// The first second after a page loads (BM_FirstReadAfterLoad, BM_SpacedReadsOfOldPage; Release, offscreen,
// load 8; three runs): the first read of an element's id right after the load takes 68-95 us (median of five
// loads), the reads right after it 6-10 us; reads once every 10 ms for the rest of the second take 195-278 us
// (median), and reads every 10 ms on a page loaded long before take as long, 182-274 us, nearly all of it
// processor time of the reading thread (173-276 us). What is slow is not the new page but a read that
// comes after the event loop has waited: a read is one evaluated script call, through the script engine's
// parser, interpreter and the page's bindings, and that path runs from cold processor caches after a
// wait (back to back it takes 8 us; after 10 ms of busy event processing about 50 us). The first read of
// a page adds the first call of the page script's functions on that page, which the engine compiles then.
// A first read within 50 us would need a read that does not go through an evaluated script call, or reads
// that follow one another; a bridge call on its own after a pause cannot stay within it on this machine.
// Later runs (Release, the machine idle, load 0.1-1; medians of three repetitions of five loads): 25-33 us
// in one hour, 84-153 us in the next with the same binary. Counted in instructions (callgrind), the first
// read of a page took 171-182 thousand against 41-43 thousand for the read right after it: the page engine
// made its prototype objects for elements and compiled the page script's reader then, whichever element
// was read. The page script now reads an element of its own when it is set up in the page (PageShim.js),
// and the first read takes 65-73 thousand instructions, as much as any read whose call text is new: the
// read right after it (41 thousand) sends the same text, which the engine keeps parsed, while a read of
// another property of the same element takes 69-73 thousand again. Timed alternately with the binary
// before, in the slow hour: 52-73 us against 123-154 us; in scripts/bench.sh 61 us. What is left above
// the reads that follow is the parsing of a new call text and the run through code and data that the
// load pushed out of the processor's caches, as after any pause (reads every 10 ms on an old page take
// longer still, above): a bridge call right after a load cannot be held within 50 us on this machine in
// such an hour.
// Then the call text was made one per function (`__fwCall("g")`), the arguments handed over through the
// frame's bridge object, so the engine parses each function's text once for the whole run instead of a
// new text for nearly every call: a read of a new property or element takes 40 thousand instructions like
// the read after it, the first read of a page included. This benchmark with the library before and after,
// alternating, three runs of three repetitions (medians): read of an id 11.0-17.6 -> 4.0-8.4 us, trimmed
// inner text 13.5-14.8 -> 4.7-8.4 us, typed attribute 13.4-15.0 -> 4.6-8.3 us, first read after a load
// 68-90 -> 33-43 us; clicks delivered to a handler (the page calling the framework) unchanged. The page
// script's own set-up text is the same for every page too (its table number and token come through the
// bridge object): setting it up in a new page took 3.0-4.5 ms, now 1.5-2.8 ms after the run's first page.

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "tests/support/HtmlTestPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kElements = 1000;
constexpr int kClicksPerScript = 100;

QString ThousandElements()
{
    QString html = QStringLiteral("<html><body><div id='list'>");
    for (int index = 0; index < kElements - 4; ++index)
        html += QStringLiteral("<span id='e%1' class='item' data-n='%1'> item %1 </span>").arg(index);
    html += QStringLiteral("</div><input type='checkbox' id='box'></body></html>");
    return html;
}

struct Fixture
{
    testsupport::HtmlTestPage page;
    CHtmlDocument document;
    CHtmlElement element;
    CHtmlElement box;

    Fixture()
    {
        if (!page.LoadHtml(ThousandElements()) || document.AttachFrame(page.Frame()) != 0 ||
            document.GetElementByID("e500", element) != 0 || document.GetElementByID("box", box) != 0)
            std::abort();
    }
};

Fixture &Page()
{
    static Fixture *fixture = new Fixture;
    return *fixture;
}

class Counter : public CHtmlBase
{
public:
    void OnClick(CHtmlEventObj *event, CBase *)
    {
        ++clicks;
        if (readType)
            event->GetType(type);
    }
    long clicks = 0;
    bool readType = false;
    std::string type;
};

void BM_ReadId(benchmark::State &state)
{
    CHtmlElement &element = Page().element;
    std::string value;
    for (auto _ : state)
    {
        element.GetProperty("ID", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadId)->Unit(benchmark::kMicrosecond);

void BM_ReadInnerText(benchmark::State &state)
{
    CHtmlElement &element = Page().element;
    std::string value;
    for (auto _ : state)
    {
        element.GetProperty("innerText", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadInnerText)->Unit(benchmark::kMicrosecond);

void BM_ReadTypedAttribute(benchmark::State &state)
{
    CHtmlElement &element = Page().element;
    std::string value;
    for (auto _ : state)
    {
        element.GetAttributeValue("data-n", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadTypedAttribute)->Unit(benchmark::kMicrosecond);

// The first second after a page has loaded, each iteration on a page loaded anew (the load and the
// element's lookup are not timed): the first read of an element's id, then one read every 10 ms for the
// rest of the second while the page's own work goes on in the event loop. The iteration time is the first
// read's; "first_read_us" is its median over the loads, "first_second_p50_us" and "first_second_max_us"
// the median and slowest of the later reads.
void BM_FirstReadAfterLoad(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    testsupport::HtmlTestPage page;
    const QString html = ThousandElements();
    std::vector<double> first, later;
    int loads = 0;
    const auto timedRead = [](CHtmlElement &element, std::string &value) {
        const Clock::time_point start = Clock::now();
        element.GetProperty("ID", value);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        CHtmlDocument document;
        CHtmlElement element;
        if (!page.LoadHtml(html, QStringLiteral("/page%1.htm").arg(loads++)) ||
            document.AttachFrame(page.Frame()) != 0 || document.GetElementByID("e500", element) != 0)
        {
            state.SkipWithError("the page did not load");
            return;
        }
        const Clock::time_point loaded = Clock::now();
        state.ResumeTiming();
        std::string value;
        first.push_back(timedRead(element, value));
        state.SetIterationTime(first.back() / 1e6);
        while (Clock::now() - loaded < std::chrono::seconds(1))
        {
            QTest::qWait(10);
            later.push_back(timedRead(element, value));
        }
        benchmark::DoNotOptimize(value);
    }
    std::sort(first.begin(), first.end());
    std::sort(later.begin(), later.end());
    state.counters["first_read_us"] = first[first.size() / 2];
    state.counters["first_second_p50_us"] = later.empty() ? 0 : later[later.size() / 2];
    state.counters["first_second_max_us"] = later.empty() ? 0 : later.back();
}
BENCHMARK(BM_FirstReadAfterLoad)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The same spaced reads on the page loaded once for the whole run: one read every 10 ms of an idle event
// loop. "p50_us" is the median read, "cpu_p50_us" the median of the thread's processor time per read.
void BM_SpacedReadsOfOldPage(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    CHtmlElement &element = Page().element;
    std::string value;
    std::vector<double> reads, processor;
    const auto threadMicroseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        QTest::qWait(10);
        state.ResumeTiming();
        const double processorStart = threadMicroseconds();
        const Clock::time_point start = Clock::now();
        element.GetProperty("ID", value);
        reads.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        processor.push_back(threadMicroseconds() - processorStart);
        state.SetIterationTime(reads.back() / 1e6);
    }
    benchmark::DoNotOptimize(value);
    std::sort(reads.begin(), reads.end());
    std::sort(processor.begin(), processor.end());
    state.counters["p50_us"] = reads[reads.size() / 2];
    state.counters["cpu_p50_us"] = processor[processor.size() / 2];
}
BENCHMARK(BM_SpacedReadsOfOldPage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

const QString kClicks = QStringLiteral("(function () { var b = document.getElementById('box');"
                                       " for (var i = 0; i < %1; i++) b.click(); })()")
                            .arg(kClicksPerScript);

void BM_ClicksWithoutHandler(benchmark::State &state)
{
    Fixture &fixture = Page();
    for (auto _ : state)
        fixture.page.Run(kClicks);
    state.SetItemsProcessed(state.iterations() * kClicksPerScript);
}
BENCHMARK(BM_ClicksWithoutHandler)->Unit(benchmark::kMicrosecond);

void DeliverClicks(benchmark::State &state, bool readType)
{
    Fixture &fixture = Page();
    RefPtr<Counter> counter = MakeRef<Counter>();
    counter->readType = readType;
    const std::int32_t binding = counter->AttachEventHandler(
        fixture.box, "onclick", static_cast<CHtmlBase::HtmlEventHandler>(&Counter::OnClick), nullptr);
    for (auto _ : state)
        fixture.page.Run(kClicks);
    state.SetItemsProcessed(state.iterations() * kClicksPerScript);
    if (counter->clicks != state.iterations() * kClicksPerScript)
        state.SkipWithError("a click did not reach the handler");
    fixture.box.DetachEvent(binding);
}

void BM_ClicksDeliveredToHandler(benchmark::State &state)
{
    DeliverClicks(state, false);
}
BENCHMARK(BM_ClicksDeliveredToHandler)->Unit(benchmark::kMicrosecond);

void BM_ClicksDeliveredToHandlerReadingTheEvent(benchmark::State &state)
{
    DeliverClicks(state, true);
}
BENCHMARK(BM_ClicksDeliveredToHandlerReadingTheEvent)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CRegisteredClasses classes;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
