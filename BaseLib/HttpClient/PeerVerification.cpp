/*
 * Keeps one process-wide authority file path behind a mutex and applies it, with certificate and
 * host name checks, to the libcurl handles passed in.
 */
#include "BaseLib/HttpClient/PeerVerification.h"

#include <mutex>

#include <curl/curl.h>

namespace
{
std::mutex g_mutex;
std::string g_authorityFile;
} // namespace

void SetTrustedAuthorityFile(const std::string &path)
{
    std::lock_guard lock(g_mutex);
    g_authorityFile = path;
}

std::string GetTrustedAuthorityFile()
{
    std::lock_guard lock(g_mutex);
    return g_authorityFile;
}

void ApplyPeerVerification(void *curlHandle)
{
    CURL *curl = static_cast<CURL *>(curlHandle);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The path is a copy taken under the lock, so a concurrent change cannot alter it here.
    const std::string file = GetTrustedAuthorityFile();
    if (!file.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, file.c_str());
}
