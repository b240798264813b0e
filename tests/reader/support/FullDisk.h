#pragma once

// Writes that would make a file larger than the limit fail (as on a full disk) instead of stopping the
// program, for the scope.

#include <csignal>

#include <sys/resource.h>

namespace readertest
{

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_limit);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_limit;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_limit{};
    void (*m_handler)(int) = nullptr;
};

// The disk is full for the scope: every write fails.
class FullDisk : public FileSizeLimit
{
public:
    FullDisk() : FileSizeLimit(0) {}
};

} // namespace readertest
