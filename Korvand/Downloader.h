#pragma once

// The loader's side of the download engine (libfetchwell, loaded at run time): the engine's lifetime,
// and CDownloader, one download task that turns a list of source addresses (split at ';') and a target
// path into an engine task, watches it from a monitor thread, reports progress and ends with a result:
// 8 the file is complete (and matches the SHA-256 when one was given), 6 or 7 the engine ended or was
// stopped without it (7 also when the time limit passed), 0 a stop request. Every address, the
// redirects' included, must be https or http from the loopback host. The engine writes into the work
// file "<target>.vexton" and renames it to a staged name beside the target; only a checked file replaces
// the target.

#include <atomic>
#include <cstdint>
#include <string>

class CLoaderLog;

// Loads and initialises the engine once; 0 when ready, -1 otherwise. A name without '/' is looked up in
// the program folder.
int LoadDownloadEngine(const std::string &fileName);
// Where LoadDownloadEngine looks for the engine's library (UTF-8).
std::string DownloadEnginePath(const std::string &fileName);
int ReleaseDownloadEngine();
void SetWorkFileExtension(const std::string &extension);
// The engine's connect and stall time-outs in seconds (applied by the next LoadDownloadEngine, or at once
// when the engine is loaded).
void SetDownloadTimeouts(unsigned connectSeconds, unsigned stallSeconds);
// The monitor's poll interval (1000 ms unless changed).
void SetMonitorInterval(unsigned milliseconds);
// Trusted authorities for https (a PEM file; empty for the system's).
void SetDownloadAuthorityFile(const std::string &path);
// The free bytes of the file system that holds the path (Linux has no drive letters); all bits set when
// the query fails.
std::uint64_t GetDriveFreeBytes(const std::string &path);

class CDownloader
{
public:
    using ProgressCallback = void (*)(void *context, std::uint64_t expected, std::uint64_t have);

    CDownloader(const std::string &urls, const std::string &targetPath);
    virtual ~CDownloader();
    CDownloader(const CDownloader &) = delete;
    CDownloader &operator=(const CDownloader &) = delete;
    // Stops a running task, then sets every field as the constructor does (log and callback cleared).
    void Reset(const std::string &urls, const std::string &targetPath);

    void SetLog(CLoaderLog *log) { m_log = log; }
    void SetProgressCallback(ProgressCallback callback, void *context);
    void SetSize(std::uint64_t size) { m_expected = size; }
    std::uint64_t GetSize() const { return m_expected; }
    // The SHA-256 (64 lower-case hex digits) the file must have; empty: not checked.
    void SetExpectedSha256(const std::string &sha256) { m_sha256 = sha256; }
    // The size probe, and the transfer from its start to its end, each end after this many seconds
    // (0: no limit); a transfer that ran out of time ends with 7.
    void SetTimeLimit(long seconds) { m_timeLimit = seconds; }
    bool TimedOut() const { return m_timedOut.load(); }
    void RequestStop() { m_stop.store(true); }

    // The size from the first source that answers a HEAD request; 0 when none does.
    std::uint64_t ProbeSize();
    int Start();
    int WaitForEnd();
    void Stop();
    // The engine's download rate of the running task; 0 without a task or an engine.
    double GetRate() const;

    const std::string &Identity() const { return m_identity; }
    const std::string &WorkFilePath() const { return m_workPath; }
    const std::string &ErrorText() const { return m_error; }
    static std::string IdentityOf(const std::string &urls);

private:
    void Monitor();
    bool PlaceTarget();
    void SetTarget(const std::string &targetPath);

    std::atomic<int> m_result{0};
    std::string m_workPath;
    std::string m_stagedPath;
    void *m_handle = nullptr;
    std::string m_fileName;
    std::string m_folder;
    CLoaderLog *m_log = nullptr;
    std::string m_stamp;
    std::atomic<bool> m_stop{false};
    ProgressCallback m_callback = nullptr;
    void *m_context = nullptr;
    std::string m_identity;
    std::uint64_t m_expected = 0;
    std::string m_urls;
    std::string m_sha256;
    std::string m_error;
    long m_timeLimit = 0;
    std::atomic<bool> m_timedOut{false};
};
