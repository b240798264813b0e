/*
 * Downloads one file on a worker thread, trying the sources in order and resuming whatever the
 * work file already holds. Init stores the paths, Execute starts Run, and Run calls Fetch per
 * source until one completes. Fetch performs a blocking libcurl transfer whose callbacks append
 * the body, watch redirects and poll the stop flag. Callers follow progress through atomics, while
 * the error text is guarded by a mutex. Init must precede Execute, and the strings it sets are
 * only read while the thread runs.
 */
#include "Fetchwell/DownloadTask.h"

#include "Fetchwell/Fetchwell.h"
#include "Platform/AsciiCase.h"
#include "Platform/UrlOrigin.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fetchwell
{

namespace
{
bool IsLoopbackHost(const std::string &host)
{
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

bool IsAllowedSource(const std::string &url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    const std::string scheme = Lower(url.substr(0, colon));
    std::string rest = url.substr(colon + 3);
    std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (host.empty())
        return false;
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    if (host.front() != '[')
        host = host.substr(0, host.find(':'));
    else
        host = host.substr(0, host.find(']') + 1);
    return IsLoopbackHost(Lower(host));
}

// The state of one transfer attempt, handed to the libcurl callbacks as their user pointer. Fetch
// fills it by position, so the order of the first five fields matters, and it keeps ownership of
// the descriptor. The have field counts the bytes in the work file, resumed ones included, and
// error holds the reason when a callback ends the transfer itself.
struct TransferCallbacks
{
    DownloadTask *task;
    int fd;
    std::uint64_t have;
    std::string error;
    std::string source;
    bool redirecting = false;

    static size_t Write(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<TransferCallbacks *>(user);
        const std::size_t length = size * count;
        DownloadTask &task = *self->task;
        // The test runs before anything is written: with 1000 expected and 900 present, a chunk of
        // 200 is refused whole. An expected size of 0 means unknown and turns the test off.
        if (task.m_expected > 0 && self->have + length > task.m_expected)
        {
            self->error = "the body is larger than the expected size";
            // Any return value other than the chunk's length makes libcurl end the transfer with
            // an error.
            return 0;
        }
        std::size_t written = 0;
        // A write may take only part of the chunk or be interrupted by a signal, so the loop goes
        // on from the bytes already taken.
        while (written < length)
        {
            const ssize_t result = ::write(self->fd, data + written, length - written);
            if (result < 0)
            {
                if (errno == EINTR)
                    continue;
                self->error = std::string("the work file cannot be written: ") + std::strerror(errno);
                return 0;
            }
            written += static_cast<std::size_t>(result);
        }
        self->have += length;
        task.m_have.store(self->have);
        task.m_state.store(FTK_STATE_RECEIVING);
        return length;
    }

    // Each answer's head, the redirects' among them: a redirect that leaves the source's origin ends the
    // transfer before libcurl follows it.
    static size_t Header(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<TransferCallbacks *>(user);
        const std::size_t length = size * count;
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/")
        {
            // The status code follows the first space: "HTTP/1.1 302 Found" sets the flag. The
            // next answer's status line sets it anew, so a Location header counts only within a
            // 3xx answer.
            const std::size_t space = line.find(' ');
            self->redirecting = space != std::string_view::npos && line.substr(space + 1, 1) == "3";
        }
        else if (self->redirecting && line.size() > 9 && platform::EqualsAsciiNoCaseUtf8(line.substr(0, 9), "location:") &&
                 !platform::StaysAtOrigin(self->source, line.substr(9)))
        {
            self->error = "a redirect leaves the address's scheme, host and port: " + std::string(line.substr(9));
            return 0;
        }
        return length;
    }

    // A nonzero result makes libcurl abort, which is how Stop reaches a transfer that is receiving
    // no data.
    static int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<TransferCallbacks *>(user)->task->m_stop.load() ? 1 : 0;
    }
};

// The thread uses this object's members, and destroying a joinable std::thread terminates the
// program, so it is joined first.
DownloadTask::~DownloadTask()
{
    Stop();
}

// Refuses to change the strings while a thread is attached, even a finished one that has not been
// joined.
bool DownloadTask::Init(std::vector<std::string> sources, std::string workPath, std::string targetPath,
                        std::uint64_t expected)
{
    if (sources.empty() || workPath.empty() || targetPath.empty() || m_thread.joinable())
        return false;
    m_sources = std::move(sources);
    m_workPath = std::move(workPath);
    m_targetPath = std::move(targetPath);
    m_expected = expected;
    m_state.store(FTK_STATE_READY);
    return true;
}

bool DownloadTask::Execute(const TransferSettings &settings)
{
    if (m_state.load() != FTK_STATE_READY || m_thread.joinable())
        return false;
    m_state.store(FTK_STATE_CONNECTING);
    // Set before the thread starts, like the state, so that Run's own state changes come later and
    // are not overwritten.
    m_started = std::chrono::steady_clock::now();
    m_thread = std::thread(&DownloadTask::Run, this, settings);
    return true;
}

// The flag is not cleared again: a task executed after Stop ends as stopped without fetching.
void DownloadTask::Stop()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

double DownloadTask::Rate() const
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    return seconds > 0 ? static_cast<double>(m_have.load()) / seconds : 0.0;
}

std::string DownloadTask::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void DownloadTask::Fail(const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_error = text;
}

void DownloadTask::Run(TransferSettings settings)
{
    for (const std::string &source : m_sources)
    {
        if (m_stop.load())
            break;
        if (Fetch(source, settings))
        {
            // Stored before the state, so a caller that sees the ended state already reads the
            // right completion flag. The ended state alone also covers the case where each source
            // failed.
            m_complete.store(true);
            m_state.store(FTK_STATE_ENDED);
            return;
        }
    }
    m_state.store(m_stop.load() ? FTK_STATE_STOPPED : FTK_STATE_ENDED);
}

bool DownloadTask::Fetch(const std::string &url, const TransferSettings &settings)
{
    if (!IsAllowedSource(url))
    {
        Fail("refused source (only https, or http from the loopback host): " + url);
        return false;
    }
    // O_APPEND puts each write at the current end, so resuming needs no seek and writing after a
    // truncation starts at byte 0. O_NOFOLLOW makes the open fail when the work path is a symbolic
    // link.
    const int fd = ::open(m_workPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        Fail("the work file cannot be opened: " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat status
    {
    };
    // The size is read anew for each source, so a later source continues after the bytes an
    // earlier one left; the sources must therefore serve identical content.
    std::uint64_t have = ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (m_expected > 0 && have > m_expected)
    {
        if (::ftruncate(fd, 0) != 0)
            have = m_expected + 1;
        else
            have = 0;
    }

    // A work file that already has the expected size needs no request and goes straight to the
    // rename.
    bool complete = m_expected > 0 && have == m_expected;
    // The second attempt exists only for a server that does not honour the range; it starts at 0,
    // so it cannot end in the same restart.
    for (int attempt = 0; attempt < 2 && !complete; ++attempt)
    {
        TransferCallbacks callbacks{this, fd, have, {}, url};
        m_have.store(have);
        CURL *curl = curl_easy_init();
        if (!curl)
            break;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Answers of 400 and above become errors, which keeps an error page's body out of the work
        // file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TransferCallbacks::Header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &callbacks);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.authorityFile.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, settings.authorityFile.c_str());
        if (!settings.userAgent.empty())
            curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connectSeconds);
        // Ends a transfer that stays below 1 byte per second for stallSeconds; there is no limit
        // on the total time.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.stallSeconds);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TransferCallbacks::Write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &callbacks);
        // Without this the progress callback is not called, and Stop would wait for the transfer
        // to end by itself.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &callbacks);
        if (have > 0)
            curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(have));
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        have = callbacks.have;
        if (result == CURLE_RANGE_ERROR && have > 0 && ::ftruncate(fd, 0) == 0)
        {
            // The server sends the whole file instead of the range: start again from the first byte.
            have = 0;
            continue;
        }
        if (result != CURLE_OK)
        {
            // A callback's own text goes first, because libcurl would report only a general write
            // or abort error for it.
            Fail(callbacks.error.empty() ? std::string(curl_easy_strerror(result)) + ": " + url : callbacks.error);
            break;
        }
        if (m_expected > 0 && have != m_expected)
        {
            Fail("the body is shorter than the expected size: " + url);
            break;
        }
        complete = true;
    }
    // Flushes the data before the rename, so the target name does not appear ahead of its content.
    // Partial files are flushed too and stay for the next resume.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!complete)
        return false;
    if (!synced || std::rename(m_workPath.c_str(), m_targetPath.c_str()) != 0)
    {
        Fail("the target cannot be written: " + std::string(std::strerror(errno)));
        return false;
    }
    m_have.store(have);
    return true;
}

} // namespace fetchwell
