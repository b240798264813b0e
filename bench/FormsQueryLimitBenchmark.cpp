// The forms service's pages answering a plain query of one client while another client's endless recursive
// query runs again and again (each stopped at the request's time limit, here 1 s), beside the same plain
// query alone. The plain query waits at most for the runaway's remaining time.

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "service/forms/DemoForms.h"
#include "service/forms/FormsPages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
std::string SelectRequest(const std::string &sql)
{
    RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
    block->AddStringItem(DataItem::SQL, sql.c_str());
    return formsprotocol::ReplyBytes(block.Get());
}

void PlainQuery(benchmark::State &state)
{
    const bool withRunaway = state.range(0) != 0;
    InitExtendDataDictionary();
    std::string reason;
    const std::unique_ptr<formsservice::FormsDatabase> database = formsservice::OpenSqliteDatabase(":memory:", reason);
    if (!database || !formsservice::PrepareDemoDatabase(*database, reason))
    {
        state.SkipWithError(reason.c_str());
        return;
    }
    database->SetLimits(formsservice::DatabaseLimits{std::chrono::seconds(1), std::size_t(64) << 20});
    formsservice::FormsPages pages(*database, formsservice::DemoTables());
    const char page[] = "system/DataSource/SelectRecordSet.aspx";
    const std::string runaway = SelectRequest(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c WHERE x<0");
    const std::string plain = SelectRequest("SELECT TITLE FROM BOOKS WHERE RUID='B01'");

    std::atomic<bool> stop{false};
    std::atomic<int> stopped{0};
    std::thread hostile;
    if (withRunaway)
        hostile = std::thread([&] {
            while (!stop)
                if (pages.Answer(page, runaway).note.find("error") != std::string::npos)
                    ++stopped;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double slowest = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const formsservice::PageAnswer answer = pages.Answer(page, plain);
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (answer.note.find("error") != std::string::npos)
            state.SkipWithError(answer.note.c_str());
        benchmark::DoNotOptimize(answer.body.data());
    }
    stop = true;
    if (hostile.joinable())
        hostile.join();
    state.counters["slowest_ms"] = slowest;
    state.counters["runaways_stopped"] = static_cast<double>(stopped.load());
}
BENCHMARK(PlainQuery)->ArgName("runaway")->Arg(0)->Arg(1)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
