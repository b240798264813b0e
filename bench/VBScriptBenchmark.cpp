// The VBScript engine beside Lua 5.4 on the same three programs (bench/vbscript/*.vbs and *.lua): a
// recursive Fibonacci, a text built piece by piece, and a Dictionary filled, read and thinned. Lua runs
// as the lua5.4 program; its time is measured inside the Lua process (os.clock), so start-up is not
// counted. Build with CMAKE_BUILD_TYPE=Release for figures.
#include "Platform/CodePage.h"
#include "Platform/Process.h"
#include "VBScript/Engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadProgram(const std::string &name)
{
    std::ifstream file(std::string(BENCH_PROGRAMS) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void RunVBScript(benchmark::State &state, const char *program)
{
    std::u16string source;
    platform::Utf8ToUtf16(ReadProgram(program), source);
    for (auto _ : state)
    {
        vbs::Engine engine;
        vbs::Limits limits;
        limits.time = std::chrono::minutes(5);
        engine.SetLimits(limits);
        auto start = std::chrono::steady_clock::now();
        vbs::ErrorInfo error;
        if (engine.Run(source, &error) != vbs::RunResult::Completed)
        {
            state.SkipWithError("script failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void RunLua(benchmark::State &state, const char *program)
{
    std::string code = ReadProgram(program);
    std::string wrapper = "local t0 = os.clock()\n" + code + "\nio.write(string.format('%.9f', os.clock() - t0))";
    std::string path = std::string(BENCH_OUTPUT) + "/timed-" + program;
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
        state.SetIterationTime(std::stod(output));
    }
}
} // namespace

BENCHMARK_CAPTURE(RunVBScript, Fibonacci27, "fib.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, Fibonacci27, "fib.lua")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunVBScript, StringBuilding, "strings.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, StringBuilding, "strings.lua")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunVBScript, Dictionary, "dictionary.vbs")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunLua, Dictionary, "dictionary.lua")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
