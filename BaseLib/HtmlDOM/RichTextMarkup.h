#pragma once

// The markup a rich-text box keeps. Its text is typed by people and travels through the server, while the
// page around it is the server's: before it is shown and before it is stored it is parsed as HTML and
// written again with only text formatting, lists, tables, links to http and https addresses and pictures
// of the service's own picture page. Scripts, event attributes, other address schemes, styles that could
// load anything, frames, forms and element ids go.

#include <optional>
#include <string>

namespace richtextmarkup
{
// The kept markup of an HTML fragment in UTF-8. systemURL is the system address as the parser knows it
// ("host:port/application"); a picture given by an absolute address must be below it. Nothing for a
// fragment too large or with too many tags to be a text someone wrote (4 MB, 20,000 tags).
std::optional<std::string> KeepAllowedUtf8(const std::string &utf8, const std::string &systemURL);
// The same for a text in the system code page (GBK); false when it is not such a text or not kept (out then
// empty).
bool KeepAllowed(const std::string &ansi, const std::string &systemURL, std::string &out);
// Whether a picture address names the service's picture page ("DownloadImage.aspx?RUID=...") relative to
// the page or below the system address.
bool IsServicePicture(const std::string &src, const std::string &systemURL);
} // namespace richtextmarkup
