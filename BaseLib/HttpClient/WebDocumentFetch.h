#pragma once

// The XML library's web-document fetcher, over libcurl: peers verified, redirects only to http and https,
// bodies beyond the item limit of extend data refused.

#include <string>

// The body of a successful answer from an http or https address; false with a reason otherwise.
bool DownloadWebDocument(const std::string &url, std::string &body, std::string &error);
