/*
 * Runs one HTTP exchange on a single libcurl easy handle and gathers the final response's head
 * into the caller's HttpReply. A TransferState on the stack links the libcurl callbacks to the
 * request and the reply: header lines fill the reply, body pieces go to the request's body
 * function, and upload bytes come from its upload function. Without an address rule libcurl
 * follows redirects itself; with one, GET and HEAD go through a loop that checks each target
 * before connecting to it.
 */
#include "BaseLib/HttpClient/HttpTransfer.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "BaseLib/HttpClient/PeerVerification.h"
#include "Platform/AsciiCase.h"

namespace
{
struct TransferState
{
    const HttpTransferRequest *request;
    HttpReply *reply;
    // Redirects are followed here, not by libcurl: their bodies are nobody's.
    bool followingOurselves = false;
    std::string location; // the last reply's Location header, as written
};

// Other 3xx statuses, such as 304, count as final replies and their bodies are handed out.
bool IsRedirect(std::int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string Trim(std::string text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Digits only, so "", "-5" and "12abc" all give -1, the same value as a missing header. A digit
// string too large for long long sets ERANGE and gives -1 too, which is why errno is cleared
// first.
std::int64_t ParseLength(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? -1 : value;
}

// libcurl calls this once per header line, the status line included. Any return value other than
// the full length would make it fail the transfer, so ignored lines return the length as well.
std::size_t OnHeader(char *data, std::size_t size, std::size_t count, void *context)
{
    auto *state = static_cast<TransferState *>(context);
    const std::size_t length = size * count;
    const std::string line(data, length);
    // A status line starts a new response head, which happens again after a 1xx reply or a
    // redirect. Resetting here keeps fields of the earlier head out of the final one. From
    // "HTTP/1.1 200 OK" the text after the first space yields 200.
    if (line.rfind("HTTP/", 0) == 0)
    {
        *state->reply = HttpReply();
        state->location.clear();
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            state->reply->status = std::atoi(line.c_str() + space + 1);
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return length;
    // Header names are case-insensitive, so they are lowered before the comparison; values keep
    // their case.
    const std::string name = platform::LowerAscii(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "content-length")
        state->reply->contentLength = ParseLength(value);
    else if (name == "content-type")
        state->reply->contentType = value;
    else if (name == "last-modified")
        state->reply->lastModified = value;
    else if (name == "location")
        state->location = value;
    return length;
}

std::size_t OnBody(char *data, std::size_t size, std::size_t count, void *context)
{
    auto *state = static_cast<TransferState *>(context);
    const std::size_t length = size * count;
    // Claiming the full length discards the piece without stopping the transfer, so a redirect's
    // body never reaches the caller.
    if (!state->request->body || (state->followingOurselves && IsRedirect(state->reply->status)))
        return length;
    // Returning 0 for a non-empty piece makes libcurl end the transfer with a write error.
    return state->request->body(*state->reply, reinterpret_cast<const unsigned char *>(data), length) ? length : 0;
}

std::size_t OnUpload(char *buffer, std::size_t size, std::size_t count, void *context)
{
    auto *state = static_cast<TransferState *>(context);
    if (!state->request->upload)
        return 0;
    return state->request->upload(buffer, size * count);
}

int OnProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *state = static_cast<TransferState *>(context);
    // A non-zero result makes libcurl abort the transfer.
    if (state->request->keepGoing && !state->request->keepGoing())
        return 1;
    return 0;
}

struct CurlFree
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

struct HeaderListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
} // namespace

int PerformHttpTransfer(const HttpTransferRequest &request, HttpReply &reply)
{
    // curl_global_init must run before other libcurl use, and call_once keeps simultaneous first
    // calls from racing.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    reply = HttpReply();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return CURLE_FAILED_INIT;
    TransferState state{&request, &reply, false, {}};
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which matters in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    // Together these two end a transfer that stays below 1 byte per second for stallSeconds.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    if (request.totalSeconds > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.totalSeconds);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    // libcurl leaves the progress function uncalled unless this is 0, and keepGoing would then go
    // unasked.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    ApplyPeerVerification(handle);
    if (request.method == "HEAD")
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // POST sets neither way of following, so a redirect status is its final reply, body included.
    if (request.method == "POST")
    {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, OnUpload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &state);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.uploadLength));
    }
    else if (!request.allowAddress)
    {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    }
    else
        state.followingOurselves = true;
    // Checked before anything is sent, and for POST too.
    if (request.allowAddress && !request.allowAddress(request.url))
        return kHttpTransferRefusedAddress;
    curl_slist *list = nullptr;
    for (const std::string &header : request.headers)
        list = curl_slist_append(list, header.c_str());
    // libcurl keeps only the pointer to the list, so it must live through every perform below, the
    // redirected ones included.
    std::unique_ptr<curl_slist, HeaderListFree> headers(list);
    if (list != nullptr)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    const auto started = std::chrono::steady_clock::now();
    CURLcode code = curl_easy_perform(handle);
    // Allows the same five redirects as the libcurl setting above: the sixth redirect reply ends
    // the exchange with an error.
    for (int redirects = 0; state.followingOurselves && code == CURLE_OK && IsRedirect(reply.status); ++redirects)
    {
        const char *location = nullptr;
        // A redirect status without a usable target leaves that reply as the final one.
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
            break;
        // location points into memory of the handle, so it is copied before the handle is used
        // again.
        if (redirects == 5)
            return CURLE_TOO_MANY_REDIRECTS;
        // libcurl writes the address it would go to in its own form ("2130706433" becomes "127.0.0.1"):
        // an absolute address must pass as the server wrote it too.
        const std::string next = location;
        const bool absolute = state.location.find("://") != std::string::npos;
        if (!request.allowAddress(next) || (absolute && !request.allowAddress(state.location)))
            return kHttpTransferRefusedAddress;
        // CURLOPT_TIMEOUT counts anew for each perform, so only the remainder is granted: with 60
        // in total and 20 spent, the next one gets 40. A remainder of 0 would mean no limit to
        // libcurl, hence the earlier return.
        if (request.totalSeconds > 0)
        {
            const long spent = static_cast<long>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
            if (spent >= request.totalSeconds)
                return CURLE_OPERATION_TIMEDOUT;
            curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.totalSeconds - spent);
        }
        curl_easy_setopt(handle, CURLOPT_URL, next.c_str());
        reply = HttpReply();
        code = curl_easy_perform(handle);
    }
    long status = 0;
    // The code is 0 when no response arrived; the status parsed from the head is then kept.
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0)
        reply.status = static_cast<std::int32_t>(status);
    return static_cast<int>(code);
}

std::string HttpTransferErrorText(int code)
{
    // Handled first because this value is not a libcurl code and curl_easy_strerror has no text
    // for it.
    if (code == kHttpTransferRefusedAddress)
        return "the address, or an address it redirects to, is refused";
    return curl_easy_strerror(static_cast<CURLcode>(code));
}
