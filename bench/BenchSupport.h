#pragma once

// What every benchmark finds when it runs rather than when the build was configured, so that a moved or
// copied build, or a fresh clone without the real-world samples, still runs: the checkout, the program
// folder, the samples folder, and a temporary folder that is the only place a benchmark writes to.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench
{

namespace fs = std::filesystem;

// The folder of the running benchmark program.
inline fs::path OwnFolder()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : self.parent_path();
}

// The checkout: the nearest folder above the program that holds this folder's sources, else the source
// folder the build was made from.
inline fs::path CheckoutFolder()
{
    std::error_code error;
    for (fs::path folder = OwnFolder(); !folder.empty(); folder = folder.parent_path())
    {
        if (fs::exists(folder / "bench" / "BenchSupport.h", error))
            return folder;
        if (folder == folder.parent_path())
            break;
    }
    return fs::path(SOURCE_FOLDER);
}

// The programs and libraries of the build: bin/ beside the benchmarks' folder.
inline fs::path ProgramFolder()
{
    std::error_code error;
    const fs::path beside = OwnFolder().parent_path() / "bin";
    return fs::is_directory(beside, error) ? beside : fs::path(PROGRAM_FOLDER);
}

// The real-world PDF samples: the environment variable PDF_SAMPLES_FOLDER ("" for none), else
// ../shared/testdata/pdf-samples beside the checkout.
inline fs::path PdfSamplesFolder()
{
    if (const char *given = std::getenv("PDF_SAMPLES_FOLDER"))
        return fs::path(given);
    return CheckoutFolder().parent_path() / "shared" / "testdata" / "pdf-samples";
}

inline fs::path PdfSample(const std::string &name)
{
    return PdfSamplesFolder() / name;
}

// Why a benchmark on the sample cannot run, or "" when the sample is there.
inline std::string PdfSampleAbsence(const std::string &name)
{
    if (PdfSamplesFolder().empty())
        return "real-world PDF samples not used: PDF_SAMPLES_FOLDER is empty";
    std::error_code error;
    const fs::path path = PdfSample(name);
    return fs::is_regular_file(path, error) ? std::string() : "real-world PDF sample absent: " + path.string();
}

// Skips the benchmark with the reason when the sample is absent; true when it may go on.
inline bool RequirePdfSample(benchmark::State &state, const std::string &name)
{
    const std::string absence = PdfSampleAbsence(name);
    if (absence.empty())
        return true;
    state.SkipWithError(absence.c_str());
    return false;
}

// A temporary folder for the whole run, removed at exit. The homes of settings, data, logs and caches
// point into it, for this process and the programs it starts, so nothing is written anywhere else.
class RunFolder
{
public:
    RunFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "library-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("cannot make a temporary folder");
            std::exit(1);
        }
        m_folder = pattern;
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        {
            const fs::path home = m_folder / name;
            fs::create_directories(home);
            ::setenv(name, home.c_str(), 1);
        }
    }
    ~RunFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    const fs::path &Path() const { return m_folder; }
    std::string File(const std::string &name) const { return (m_folder / name).string(); }

private:
    fs::path m_folder;
};

// The run's folder, made on first use (call it at the start of main so the homes are set before anything
// reads them).
inline RunFolder &TemporaryFolder()
{
    static RunFolder folder;
    return folder;
}

// The body of a benchmark program's main: the run's folder first, then every benchmark asked for.
inline int RunBenchmarks(int &argc, char **argv)
{
    TemporaryFolder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
