/*
 * Fetches one document with a blocking libcurl transfer. DownloadWebDocument sets up the handle
 * and performs it, while libcurl hands each block to Collect, which appends to the caller's body
 * through the Download record on the stack. On failure the body is emptied, so no partial document
 * remains.
 */
#include "BaseLib/HttpClient/WebDocumentFetch.h"

#include <cstddef>

#include <curl/curl.h>

#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/HttpClient/PeerVerification.h"

namespace
{
struct Download
{
    std::string *body;
    std::size_t limit;
    bool tooLarge = false;
};

std::size_t Collect(char *data, std::size_t size, std::size_t count, void *context)
{
    auto *download = static_cast<Download *>(context);
    const std::size_t bytes = size * count;
    // Checked before appending, so the body can reach the limit but not pass it. Returning 0 for a
    // non-empty block makes libcurl abort the transfer with a write error.
    if (download->body->size() + bytes > download->limit)
    {
        download->tooLarge = true;
        return 0;
    }
    download->body->append(data, bytes);
    return bytes;
}
} // namespace

bool DownloadWebDocument(const std::string &url, std::string &body, std::string &error)
{
    body.clear();
    CURL *curl = curl_easy_init();
    if (curl == nullptr)
    {
        error = "libcurl";
        return false;
    }
    Download download{&body, extenddata::GetItemLimit()};
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // No limit on total time: a transfer is dropped after 60 seconds below one byte per second.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    ApplyPeerVerification(curl);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
    {
        // The size flag is asked first, because libcurl would report just a write error.
        error = download.tooLarge ? "document too large" : (message[0] != '\0' ? message : curl_easy_strerror(result));
        body.clear();
        return false;
    }
    return true;
}
