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

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "tests/support/HtmlTestPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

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
