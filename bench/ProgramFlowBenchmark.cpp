// The program-flow executor on a loop of 1,000,000 simple statements (250,000 passes of a While whose body
// adds to a sum, runs an If with one assignment and counts on), beside the same loop in the VBScript
// engine (bench/vbscript/flowloop.vbs). Statements per second are reported as a counter. Both sides count
// processor time. Build with CMAKE_BUILD_TYPE=Release for figures:
//   build-release/bench/ProgramFlowBenchmark --benchmark_repetitions=9
// Figures (Release, shared machine of 8 cores under load 5-7; fastest of 9 repetitions in each of three
//   runs): flow executor 15.9-17.4 ms, VBScript 7.92-8.62 ms per 1,000,000 statements (2.0x). Before
//   conditions on kept integer operands were decided without evaluating them and the executor's common
//   steps (after-item checks, remembered assignment cells and expressions, assignment statements, the end
//   of a run) were reached without calls: 20.8-22.4 against 7.34-8.19 ms (2.6-2.9x, load 9-13). Before the
//   executor kept the variables it reads and assigns in cells and ran leading plain assignments of bodies
//   itself: 135 ms against 8.2 ms (16x, medians of 5 under load 20-30); 50x before local variables were
//   read and written through slots (422 against 8.5 ms under load 12)
//   instructions (callgrind, one pass of the flow, the program's start-up taken off): 0.314 G, VBScript
//   0.149 G (0.417 G before the shortcuts above, 1.83 G before the cells, 5.04 G before the slots)
// FlowBesideVBScript runs both loops in turn in each iteration, so that both meet the same load, and
// reports the ratio of their processor times ("ratio", target at most 3). Figures (Release, load 5-9,
// medians of 3 repetitions in each of four runs, each beside a run of the build before the shortcuts):
// 2.11, 2.13, 2.01 and 2.23 against 2.96, 3.00, 2.99 and 3.24 before; VBScript 9.6-13.9 ms. The executor's
// instructions are spread over the condition tests (about 20%), folding remembered expressions (19%), the
// item loop (16%), the assignments (16%) and the leading assignments of If bodies (12%).
#include "BenchSupport.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/ProgramFlow.h"
#include "Platform/CodePage.h"
#include "VBScript/Engine.h"
#include "tests/support/FakeProgramFlow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace
{
constexpr int kPasses = 250000;
constexpr double kStatements = 4.0 * kPasses;

double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void AddItem(CExtendData *expression, const std::string &text, bool local, char op)
{
    CExtendData *item = expression->AddSection(23009);
    item->AddStringItem(3010, text.c_str());
    if (local)
        item->AddCharItem(3040, 'H');
    if (op != 0)
        item->AddEmptyItem(3038)->SetInt1Value(static_cast<signed char>(op));
    item->AddEmptyItem(3027)->SetInt1Value(4);
}

void Assign(CExtendData *flow, const char *target, const char *left, const char *right)
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 2);
    CExtendData *property = statement->AddSection(23009);
    property->AddCharItem(3011, 'H');
    property->AddStringItem(5071, target);
    CExtendData *expression = statement->AddSection(23030);
    AddItem(expression, left, true, right != nullptr ? '+' : 0);
    if (right != nullptr)
        AddItem(expression, right, right[0] < '0' || right[0] > '9', 0);
}

void Compare(CExtendData *condition, const char *name, int relation, const char *value)
{
    CExtendData *entry = condition->AddSection(25021);
    AddItem(entry->AddSection(23009), name, true, 0);
    AddItem(entry->AddSection(23002), value, false, 0);
    entry->AddEmptyItem(3031)->SetInt1Value(static_cast<signed char>(relation));
}

RefPtr<CExtendData> LoopFlow()
{
    RefPtr<CExtendData> flow = NewExtendDataSection(25200);
    CExtendData *loop = flow->AddSection(25260);
    loop->AddInt4Item(5360, 11);
    Compare(loop->AddSection(25020), "i", 3, std::to_string(kPasses).c_str());
    CExtendData *body = loop->AddSection(25200);
    Assign(body, "s", "s", "i");
    CExtendData *branch = body->AddSection(25260);
    branch->AddInt4Item(5360, 1);
    Compare(branch->AddSection(25020), "i", 1, "10");
    Assign(branch->AddSection(25200), "t", "i", nullptr);
    Assign(body, "i", "i", "1");
    return flow;
}

// The flow executor with the loop flow and its host, set up once.
struct FlowRun
{
    testsupport::FlowHostParser parser;
    testsupport::FlowOwner owner;
    RefPtr<CExtendData> flow;

    FlowRun()
    {
        InitExtendDataDictionary();
        testsupport::RegisterStatementItems();
        SetProgramFlowExecutorFactory(&CProgramFlow::Create);
        owner.record = false;
        owner.SetParser(&parser);
        flow = LoopFlow();
    }

    // Runs the flow once; its processor seconds, or -1 when it did not run to its end.
    double Once()
    {
        const RefPtr<CExtendData> locals = NewExtendDataSection(callparam::kParameterSection);
        for (const char *name : {"i", "s", "t"})
            AddCallParameterText(locals.Get(), name, "0");
        const double start = ProcessorSeconds();
        const std::int32_t result =
            owner.RunProgramFlowWithParameters(&owner, flow.Get(), nullptr, locals.Get(), nullptr);
        const double seconds = ProcessorSeconds() - start;
        CExtendData *sum = FindLocalVariable(locals.Get(), "s");
        return result == 0 && sum != nullptr && sum->GetString(3015) == "31249875000" ? seconds : -1;
    }
};

// The same loop in the VBScript engine.
struct ScriptRun
{
    std::u16string source;

    ScriptRun()
    {
        std::ifstream file(bench::CheckoutFolder() / "bench" / "vbscript" / "flowloop.vbs", std::ios::binary);
        platform::Utf8ToUtf16(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()),
                              source);
    }

    // Runs the script once; its processor seconds, or -1 when it failed.
    double Once() const
    {
        if (source.empty())
            return -1;
        vbs::Engine engine;
        vbs::Limits limits;
        limits.time = std::chrono::minutes(5);
        engine.SetLimits(limits);
        const double start = ProcessorSeconds();
        vbs::ErrorInfo error;
        const bool completed = engine.Run(source, &error) == vbs::RunResult::Completed;
        const double seconds = ProcessorSeconds() - start;
        return completed ? seconds : -1;
    }
};

void ReportStatements(benchmark::State &state)
{
    state.counters["statements/s"] =
        benchmark::Counter(kStatements * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ProgramFlowLoop(benchmark::State &state)
{
    FlowRun run;
    for (auto _ : state)
    {
        const double seconds = run.Once();
        if (seconds < 0)
        {
            state.SkipWithError("the flow did not run to its end");
            return;
        }
        state.SetIterationTime(seconds);
    }
    ReportStatements(state);
}

void VBScriptLoop(benchmark::State &state)
{
    const ScriptRun run;
    for (auto _ : state)
    {
        const double seconds = run.Once();
        if (seconds < 0)
        {
            state.SkipWithError("script failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    ReportStatements(state);
}

// Both loops in turn in each iteration, so that they meet the same load: "ratio" is the flow's processor
// time over the script's (sums), "ratioFastest" the same of the fastest runs.
void FlowBesideVBScript(benchmark::State &state)
{
    FlowRun flow;
    const ScriptRun script;
    std::vector<double> flowTimes, scriptTimes;
    for (auto _ : state)
    {
        const double scriptSeconds = script.Once();
        const double flowSeconds = flow.Once();
        if (scriptSeconds < 0 || flowSeconds < 0)
        {
            state.SkipWithError(scriptSeconds < 0 ? "script failed" : "the flow did not run to its end");
            return;
        }
        scriptTimes.push_back(scriptSeconds);
        flowTimes.push_back(flowSeconds);
        state.SetIterationTime(flowSeconds);
    }
    const double flowTotal = std::accumulate(flowTimes.begin(), flowTimes.end(), 0.0);
    const double scriptTotal = std::accumulate(scriptTimes.begin(), scriptTimes.end(), 0.0);
    state.counters["scriptMs"] = scriptTotal * 1000 / static_cast<double>(scriptTimes.size());
    state.counters["ratio"] = scriptTotal > 0 ? flowTotal / scriptTotal : 0;
    state.counters["ratioFastest"] = *std::min_element(flowTimes.begin(), flowTimes.end()) /
                                     *std::min_element(scriptTimes.begin(), scriptTimes.end());
}
} // namespace

BENCHMARK(ProgramFlowLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VBScriptLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FlowBesideVBScript)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::RunBenchmarks(argc, argv);
}
