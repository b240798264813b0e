#pragma once

// Fetches an XML document over http or https, through the fetcher the network library registers (libcurl,
// peers verified, redirects only to http and https).

#include <string>

#include "BaseLib/Core/SystemAddress.h"

// Whether the text starts with a URL scheme ("file:", "ftp:", ...; a drive letter is no scheme).
bool HasUrlScheme(const std::string &text);
// The body of a successful answer; false with a reason otherwise. Bodies beyond the item limit of extend
// data are refused.
bool FetchWebDocument(const std::string &url, std::string &body, std::string &error);

// Fetches a web address's body (an http or https address, checked already), with the same answers.
using WebDocumentFetcher = bool (*)(const std::string &url, std::string &body, std::string &error);
// Registered once at start-up; without one every fetch fails. Null removes it.
void SetWebDocumentFetcher(WebDocumentFetcher fetcher);
