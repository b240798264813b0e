// Scripts that compile code as they run (Execute, ExecuteGlobal, Eval) stay inside their memory and
// time limits while the engine compiles, not only between statements.
#include "tests/VBScript/ScriptRunner.h"
#include "VBScript/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VBS_HEAP_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VBS_HEAP_WATCH 1
#endif
#endif

#ifdef VBS_HEAP_WATCH
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, std::size_t),
                                                         void (*onFree)(const volatile void *));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);
#endif

namespace
{
// The heap the process holds, followed through the address sanitizer's allocation hooks: its highest
// point since the watch was reset. Without the sanitizer nothing is watched.
class HeapWatch
{
public:
    static bool Available()
    {
#ifdef VBS_HEAP_WATCH
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        return installed;
#else
        return false;
#endif
    }
    static void Reset()
    {
        peak = current.load();
        base = peak.load();
    }
    // The most the heap grew over where it stood at the reset.
    static std::size_t Growth() { return peak.load() > base ? peak.load() - base : 0; }

private:
#ifdef VBS_HEAP_WATCH
    static void OnMalloc(const volatile void *, std::size_t size)
    {
        std::size_t now = current.fetch_add(size) + size;
        std::size_t high = peak.load();
        while (now > high && !peak.compare_exchange_weak(high, now))
        {
        }
    }
    static void OnFree(const volatile void *pointer)
    {
        if (pointer)
            current.fetch_sub(__sanitizer_get_allocated_size(pointer));
    }
#endif
    static inline std::atomic<std::size_t> current{0};
    static inline std::atomic<std::size_t> peak{0};
    static inline std::size_t base = 0;
};

struct CompileCase
{
    const char *name;
    const char *script;
    std::size_t memoryMegabytes; // each small enough to be reached soon under the sanitizers
};

// Each compiles without end: one large text, or ever new texts that the engine keeps.
const CompileCase kCompiling[] = {
    {"OneLargeText", "s = \"a = a + 1 : \"\nFor i = 1 To 18 : s = s & s : Next\nExecute s", 24},
    {"LargeTextsInALoop",
     "s = \"a = a + 1 : \"\nFor i = 1 To 9 : s = s & s : Next\nFor i = 1 To 100000000 : Execute s & \"' \" & i : Next", 6},
    {"NewProcedures",
     "For i = 1 To 100000000\n ExecuteGlobal \"Function F\" & i & \"(a) : F\" & i & \" = a + \" & i & \" : End Function\"\nNext", 8},
    {"NewGlobals", "For i = 1 To 100000000 : ExecuteGlobal \"Dim v\" & i & \" : v\" & i & \" = \" & i : Next", 8},
};

auto CaseName = [](const testing::TestParamInfo<CompileCase> &info) { return std::string(info.param.name); };

class CompilingScripts : public testing::TestWithParam<CompileCase>
{
};

// What an engine takes for itself running a script of one statement: its stack, tables and objects.
std::size_t EngineGrowth()
{
    HeapWatch::Reset();
    vbstest::RunScript("x = 1");
    return HeapWatch::Growth();
}

TEST_P(CompilingScripts, StopWithinTheirMemoryLimit)
{
    const std::size_t limit = GetParam().memoryMegabytes << 20;
    vbs::Limits limits;
    limits.memoryBytes = limit;
    // Generous: the memory limit must decide, not a loaded machine.
    limits.time = std::chrono::minutes(5);
    bool watched = HeapWatch::Available();
    std::size_t engine = EngineGrowth();
    HeapWatch::Reset();
    vbstest::Outcome outcome = vbstest::RunScript(GetParam().script, limits);
    std::size_t growth = HeapWatch::Growth();
    EXPECT_EQ(outcome.error.number, vbs::err::OutOfMemory) << vbstest::Utf8(outcome.error.description);
    if (watched)
    {
        EXPECT_LE(growth, engine + limit + limit / 10)
            << "the heap grew by " << (growth >> 10) << " KiB, the engine alone takes " << (engine >> 10) << " KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Execute, CompilingScripts, testing::ValuesIn(kCompiling), CaseName);

// A script of a million statements.
std::string LargeScript()
{
    std::string script;
    for (int i = 0; i < 1000000; ++i)
        script += "a = a + 1\n";
    return script;
}

TEST(CompileLimits, StopAtTheTimeLimitWhileCompiling)
{
    const std::string scripts[] = {kCompiling[0].script, kCompiling[1].script, LargeScript()};
    for (const std::string &script : scripts)
    {
        vbs::Limits limits;
        limits.time = std::chrono::milliseconds(500);
        limits.memoryBytes = std::size_t(4) << 30;
        auto start = std::chrono::steady_clock::now();
        vbstest::Outcome outcome = vbstest::RunScript(script, limits);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.error.number, vbs::err::TimeLimit) << vbstest::Utf8(outcome.error.description);
        EXPECT_FALSE(outcome.error.compile);
        // Loose, for a loaded machine and the sanitizers' slow freeing of what was built: without the clock
        // watched inside compilation these run for minutes.
        EXPECT_LT(took, std::chrono::seconds(10)) << script.substr(0, 40);
    }
}

TEST(CompileLimits, TheFirstCompilationKeepsTheMemoryLimit)
{
    vbs::Limits limits;
    limits.memoryBytes = 8u << 20;
    vbstest::Outcome outcome = vbstest::RunScript(LargeScript(), limits);
    EXPECT_EQ(outcome.error.number, vbs::err::OutOfMemory) << vbstest::Utf8(outcome.error.description);
    EXPECT_FALSE(outcome.error.compile);
}

TEST(CompileLimits, CompiledTextsRunAgainFromTheCacheWithoutMoreMemory)
{
    vbs::Limits limits;
    limits.memoryBytes = 4u << 20;
    vbstest::Outcome outcome =
        vbstest::RunScript("For i = 1 To 20000 : Execute \"x = x + 1\" : y = Eval(\"x * 2\") : Next\nWScript.Echo x, y", limits);
    EXPECT_EQ(outcome.result, vbs::RunResult::Completed) << vbstest::Utf8(outcome.error.description);
    EXPECT_EQ(outcome.output, "20000 40000\n");
}

} // namespace
