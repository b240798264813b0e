// Converting PDF into containers (DBF2EBK) and exporting containers for online reading (EBK2Online)
// through the exports of libFolvex.so, each beside a command-line tool doing the same job on the same
// input in the same iteration:
//   DBF2EBK     beside  qpdf --linearize SOURCE.pdf OUT.pdf (the library linearizes through qpdf's library)
//               and     mutool clean -gl SOURCE.pdf OUT.pdf (MuPDF's own garbage-collecting linearizer)
//   EBK2Online  beside  mutool draw -F pnm at the export's page-image size, on the PDF the container holds
// The iteration time is the library's alone; "tool_ms" is the tool's mean, "ratio" the library's mean over
// the tool's and "ratioFastest" the same of the fastest runs; "ratioCpu" compares the processor time
// (user and system) of both, the steadiest figure on a busy machine. Targets: DBF2EBK ratio at most 1.0
// beside qpdf --linearize, and EBK2Online ratio at most 1.05. A benchmark whose tool (mupdf-tools, qpdf) is
// missing is skipped, and so is every one without the real-world sample.
// GetEBKBuffer of the container's first part is measured beside opening the container and reading as
// many bytes into a new buffer ("ratio", target at most 1.5). Figures (Release, load 8-10, three runs):
// before, ratio 1.41-1.43 (the container opened a second time for the part, and the caller's buffer zeroed
// first, a sixth of the time); after, 1.06-1.09, openReadUs 120-132 for the part of 1.7 MB.
// Run from a Release build:
//   build-rel/bench/ContainerBenchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "BenchSupport.h"
#include "Folvex/Folvex.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace
{

namespace fs = std::filesystem;

const char *const kSampleName = "009-pdflatex-geotopo_GeoTopo-komprimiert.pdf";
// The export's page images of the sample's A4 pages (595 x 841 whole points) are 1061 x 1500 pixels.
const char *const kImageWidth = "1061";
const char *const kImageHeight = "1500";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool OnPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= folders.size())
    {
        const size_t end = std::min(folders.find(':', from), folders.size());
        const std::string candidate = folders.substr(from, end - from) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        from = end + 1;
    }
    return false;
}

double Seconds(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double ProcessorSeconds(const rusage &usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Processor time of this process so far.
double OwnProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return ProcessorSeconds(usage);
}

// Runs the program with its output thrown away; false unless it ran and ended with 0. The processor time
// it took goes to *processorSeconds.
bool Run(const std::vector<std::string> &arguments, double *processorSeconds = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return false;
    if (processorSeconds != nullptr)
        *processorSeconds = ProcessorSeconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The run's temporary folder: the library's temporary and log folders point into it too.
bench::RunFolder &Folder()
{
    return bench::TemporaryFolder();
}

std::string SamplePath()
{
    return bench::PdfSample(kSampleName).string();
}

// The sample, or the sample merged with itself copies times by qpdf; empty when it cannot be made.
std::string SourcePdf(int copies)
{
    if (copies == 1)
        return SamplePath();
    const std::string merged = Folder().File("merged" + std::to_string(copies) + ".pdf");
    if (fs::exists(merged))
        return merged;
    std::vector<std::string> command = {"qpdf", "--empty", "--pages"};
    for (int k = 0; k < copies; ++k)
        command.push_back(SamplePath());
    command.insert(command.end(), {"--", merged});
    return Run(command) ? merged : std::string();
}

struct Timings
{
    std::vector<double> library;
    std::vector<double> tool;
    double libraryProcessor = 0;
    double toolProcessor = 0;

    void Report(benchmark::State &state) const
    {
        double libraryTotal = 0;
        double toolTotal = 0;
        for (size_t k = 0; k < library.size(); ++k)
        {
            libraryTotal += library[k];
            toolTotal += tool[k];
        }
        const double fastestLibrary = *std::min_element(library.begin(), library.end());
        const double fastestTool = *std::min_element(tool.begin(), tool.end());
        state.counters["tool_ms"] = toolTotal * 1000 / static_cast<double>(tool.size());
        state.counters["ratio"] = toolTotal > 0 ? libraryTotal / toolTotal : 0;
        state.counters["ratioFastest"] = fastestTool > 0 ? fastestLibrary / fastestTool : 0;
        state.counters["ratioCpu"] = toolProcessor > 0 ? libraryProcessor / toolProcessor : 0;
    }

    // Runs the tool, then the library's call, timing both; false when either failed.
    template <typename Call> bool Measure(benchmark::State &state, const std::vector<std::string> &command, Call &&call)
    {
        double toolSeconds = 0;
        const Clock::time_point toolStart = Clock::now();
        const bool toolRan = Run(command, &toolSeconds);
        tool.push_back(SecondsSince(toolStart));
        toolProcessor += toolSeconds;

        const double processorStart = OwnProcessorSeconds();
        const Clock::time_point libraryStart = Clock::now();
        const bool called = call();
        library.push_back(SecondsSince(libraryStart));
        libraryProcessor += OwnProcessorSeconds() - processorStart;
        state.SetIterationTime(library.back());
        if (!toolRan)
            state.SkipWithError(("failed: " + command[0] + " " + command[1]).c_str());
        else if (!called)
            state.SkipWithError("the library's call failed");
        return toolRan && called;
    }
};

// DBF2EBK on the sample (1 copy, 117 pages) and on merged copies of it, beside qpdf --linearize (tool 0)
// or mutool clean -gl (tool 1).
void ConvertPdf(benchmark::State &state)
{
    const int copies = static_cast<int>(state.range(0));
    const bool besideQpdf = state.range(1) == 0;
    const std::string tool = besideQpdf ? "qpdf" : "mutool";
    if (!bench::RequirePdfSample(state, kSampleName))
        return;
    if (!OnPath(tool) || (copies > 1 && !OnPath("qpdf")))
    {
        state.SkipWithError((tool + " or qpdf is not installed").c_str());
        return;
    }
    const std::string source = SourcePdf(copies);
    if (source.empty())
    {
        state.SkipWithError("the merged PDF could not be made");
        return;
    }
    const std::string container = Folder().File("converted.ebk");
    const std::string cleaned = Folder().File("cleaned.pdf");
    const std::vector<std::string> command = besideQpdf
                                                 ? std::vector<std::string>{"qpdf", "--linearize", source, cleaned}
                                                 : std::vector<std::string>{"mutool", "clean", "-gl", source, cleaned};
    state.SetLabel(command[0] + " " + command[1]);
    Timings timings;
    for (auto _ : state)
    {
        if (!timings.Measure(state, command,
                             [&] { return DBF2EBK(source.c_str(), container.c_str(), nullptr, "name=bench") == 1; }))
            return;
    }
    timings.Report(state);
    state.counters["pages"] = GetEBKPageCount(container.c_str(), 0, 0);
}
BENCHMARK(ConvertPdf)
    ->ArgNames({"copies", "tool"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The container of the sample, made once, and the PDF it holds as a file of its own.
struct ExportInput
{
    std::string container;
    std::string heldPdf;
};

const ExportInput &SampleContainer()
{
    static const ExportInput input = [] {
        ExportInput made;
        const std::string container = Folder().File("sample.ebk");
        if (DBF2EBK(SamplePath().c_str(), container.c_str(), nullptr, "name=bench") != 1)
            return made;
        int length = 0;
        char *bytes = GetEBKBuffer(container.c_str(), 0, &length);
        if (bytes == nullptr)
            return made;
        const std::string held = Folder().File("held.pdf");
        std::ofstream(held, std::ios::binary).write(bytes, length);
        FreeBuffer(bytes);
        made.container = container;
        made.heldPdf = held;
        return made;
    }();
    return input;
}

// EBK2Online on the sample's container: every page rendered to a JPEG image and stored.
void ExportOnline(benchmark::State &state)
{
    if (!OnPath("mutool"))
    {
        state.SkipWithError("mutool is not installed (mupdf-tools)");
        return;
    }
    if (!bench::RequirePdfSample(state, kSampleName))
        return;
    const ExportInput &input = SampleContainer();
    if (input.container.empty())
    {
        state.SkipWithError("the sample's container could not be made");
        return;
    }
    const std::string output = Folder().File("online.ebk");
    Timings timings;
    const std::vector<std::string> draw = {"mutool", "draw", "-q",        "-F", "pnm",        "-c", "rgb",
                                           "-o",     "/dev/null", "-w", kImageWidth, "-h", kImageHeight,
                                           "-f",     input.heldPdf};
    for (auto _ : state)
    {
        if (!timings.Measure(state, draw,
                             [&] { return EBK2Online(input.container.c_str(), output.c_str()) == 1; }))
            return;
    }
    timings.Report(state);
    state.counters["outputMiB"] = static_cast<double>(fs::file_size(output)) / (1024.0 * 1024.0);
}
BENCHMARK(ExportOnline)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Reads length bytes of the file into a new buffer the way a caller would without the library: open,
// read, close. False when the file has fewer.
bool OpenAndRead(const std::string &path, size_t length)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    char *bytes = static_cast<char *>(std::malloc(length > 0 ? length : 1));
    size_t got = 0;
    while (bytes != nullptr && got < length)
    {
        const ssize_t read = ::pread(descriptor, bytes + got, length - got, static_cast<off_t>(got));
        if (read <= 0)
            break;
        got += static_cast<size_t>(read);
    }
    benchmark::DoNotOptimize(bytes);
    std::free(bytes);
    ::close(descriptor);
    return got == length;
}

// GetEBKBuffer of the first part of the sample's container, beside opening the container and reading as
// many bytes into a new buffer, ten calls of each in turn in every iteration; the iteration time is the
// library's ten calls.
void ReadFirstPart(benchmark::State &state)
{
    if (!bench::RequirePdfSample(state, kSampleName))
        return;
    const ExportInput &input = SampleContainer();
    int length = 0;
    char *first = input.container.empty() ? nullptr : GetEBKBuffer(input.container.c_str(), 0, &length);
    FreeBuffer(first);
    if (first == nullptr)
    {
        state.SkipWithError("the sample's container could not be made or read");
        return;
    }
    constexpr int kCalls = 10;
    std::vector<double> library, plain;
    double libraryProcessor = 0, plainProcessor = 0;
    for (auto _ : state)
    {
        double processorStart = OwnProcessorSeconds();
        Clock::time_point start = Clock::now();
        bool read = true;
        for (int k = 0; k < kCalls; ++k)
            read = OpenAndRead(input.container, static_cast<size_t>(length)) && read;
        plain.push_back(SecondsSince(start) / kCalls);
        plainProcessor += OwnProcessorSeconds() - processorStart;

        processorStart = OwnProcessorSeconds();
        start = Clock::now();
        for (int k = 0; k < kCalls; ++k)
        {
            int partLength = 0;
            char *bytes = GetEBKBuffer(input.container.c_str(), 0, &partLength);
            read = bytes != nullptr && partLength == length && read;
            FreeBuffer(bytes);
        }
        library.push_back(SecondsSince(start) / kCalls);
        libraryProcessor += OwnProcessorSeconds() - processorStart;
        state.SetIterationTime(library.back() * kCalls);
        if (!read)
        {
            state.SkipWithError("a read failed");
            return;
        }
    }
    double libraryTotal = 0, plainTotal = 0;
    for (size_t k = 0; k < library.size(); ++k)
    {
        libraryTotal += library[k];
        plainTotal += plain[k];
    }
    state.counters["partKiB"] = length / 1024.0;
    state.counters["openReadUs"] = plainTotal * 1e6 / static_cast<double>(plain.size());
    state.counters["libraryUs"] = libraryTotal * 1e6 / static_cast<double>(library.size());
    state.counters["ratio"] = plainTotal > 0 ? libraryTotal / plainTotal : 0;
    state.counters["ratioFastest"] = *std::min_element(library.begin(), library.end()) /
                                     *std::min_element(plain.begin(), plain.end());
    state.counters["ratioCpu"] = plainProcessor > 0 ? libraryProcessor / plainProcessor : 0;
}
BENCHMARK(ReadFirstPart)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::RunBenchmarks(argc, argv);
}
