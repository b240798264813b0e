#pragma once

// One engine task: fetches a file from the first source that answers, into a work file that it resumes,
// and renames the work file to the target once complete.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fetchwell
{

struct TransferSettings
{
    std::string userAgent;
    std::string authorityFile;
    long connectSeconds = 30;
    long stallSeconds = 60;
};

class DownloadTask
{
public:
    ~DownloadTask();

    bool Init(std::vector<std::string> sources, std::string workPath, std::string targetPath, std::uint64_t expected);
    bool Execute(const TransferSettings &settings);
    int State() const { return m_state.load(); }
    std::uint64_t HaveSize() const { return m_have.load(); }
    double Rate() const;
    bool IsComplete() const { return m_complete.load(); }
    std::string LastError() const;
    // Ends a running transfer and waits for its thread.
    void Stop();

private:
    void Run(TransferSettings settings);
    // One source: true when the work file is complete afterwards.
    bool Fetch(const std::string &url, const TransferSettings &settings);
    void Fail(const std::string &text);

    friend struct TransferCallbacks;

    std::vector<std::string> m_sources;
    std::string m_workPath;
    std::string m_targetPath;
    std::uint64_t m_expected = 0;
    std::atomic<int> m_state{0};
    std::atomic<std::uint64_t> m_have{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_complete{false};
    std::chrono::steady_clock::time_point m_started;
    mutable std::mutex m_mutex;
    std::string m_error;
    std::thread m_thread;
};

// Whether the engine may fetch the address: https, or http from the loopback host.
bool IsAllowedSource(const std::string &url);

} // namespace fetchwell
