// The VBScript engine beside Lua 5.4 on the same programs (bench/vbscript/*.vbs and *.lua): a recursive
// Fibonacci, a summing loop, method calls on an object, a text built piece by piece, and a Dictionary
// filled, read and thinned. Both sides count processor time: the engine's inside this process, Lua's
// inside the lua5.4 program (os.clock), so its start-up is not counted. Lua missing skips its half.
// Build with CMAKE_BUILD_TYPE=Release for figures.
#include "BenchSupport.h"
#include "Platform/CodePage.h"
#include "Platform/Process.h"
#include "VBScript/Engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The program's text; "" when it cannot be read.
std::string ReadProgram(const std::string &name)
{
    std::ifstream file(bench::CheckoutFolder() / "bench" / "vbscript" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void RunVBScript(benchmark::State &state, const char *program)
{
    std::u16string source;
    platform::Utf8ToUtf16(ReadProgram(program), source);
    if (source.empty())
    {
        state.SkipWithError("the program could not be read");
        return;
    }
    for (auto _ : state)
    {
        vbs::Engine engine;
        vbs::Limits limits;
        limits.time = std::chrono::minutes(5);
        engine.SetLimits(limits);
        double start = ProcessorSeconds();
        vbs::ErrorInfo error;
        if (engine.Run(source, &error) != vbs::RunResult::Completed)
        {
            state.SkipWithError("script failed");
            return;
        }
        state.SetIterationTime(ProcessorSeconds() - start);
    }
}

void RunLua(benchmark::State &state, const char *program)
{
    std::string code = ReadProgram(program);
    if (code.empty())
    {
        state.SkipWithError("the program could not be read");
        return;
    }
    std::string wrapper = "local t0 = os.clock()\n" + code + "\nio.write(string.format('%.9f', os.clock() - t0))";
    std::string path = bench::TemporaryFolder().File(std::string("timed-") + program);
    std::ofstream(path, std::ios::binary) << wrapper;
    for (auto _ : state)
    {
        std::string output;
        int exitCode = -1;
        platform::ShellCommandFailure failure;
        int error = 0;
        if (!platform::RunShellCommand("lua5.4 '" + path + "'", output, &exitCode, failure, error) || exitCode != 0)
        {
            state.SkipWithError("lua5.4 is not installed or failed");
            return;
        }
        char *end = nullptr;
        const double seconds = std::strtod(output.c_str(), &end);
        if (end == output.c_str())
        {
            state.SkipWithError("lua5.4 printed no time");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
} // namespace

BENCHMARK_CAPTURE(RunVBScript, Fibonacci27, "fib.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, Fibonacci27, "fib.lua")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunVBScript, SummingLoop, "loop.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, SummingLoop, "loop.lua")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunVBScript, MethodCalls, "methods.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, MethodCalls, "methods.lua")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunVBScript, StringBuilding, "strings.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, StringBuilding, "strings.lua")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunVBScript, Dictionary, "dictionary.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, Dictionary, "dictionary.lua")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::RunBenchmarks(argc, argv);
}
