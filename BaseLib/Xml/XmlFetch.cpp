/*
 * Tells URLs from plain paths and passes web addresses to a fetcher that is registered at run
 * time.
 */
#include "BaseLib/Xml/XmlFetch.h"

#include <atomic>
#include <cctype>

namespace
{
std::atomic<WebDocumentFetcher> g_fetcher{nullptr};
} // namespace

bool HasUrlScheme(const std::string &text)
{
    const std::size_t colon = text.find(':');
    // A colon at position 1 is a drive letter, as in C:\a.xml; in file: it stands at 4.
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool FetchWebDocument(const std::string &url, std::string &body, std::string &error)
{
    body.clear();
    if (!IsWebAddress(url))
    {
        error = "only http and https addresses";
        return false;
    }
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // fetcher meanwhile.
    const WebDocumentFetcher fetcher = g_fetcher.load();
    if (fetcher == nullptr)
    {
        error = "no network client";
        return false;
    }
    return fetcher(url, body, error);
}

void SetWebDocumentFetcher(WebDocumentFetcher fetcher)
{
    g_fetcher.store(fetcher);
}
