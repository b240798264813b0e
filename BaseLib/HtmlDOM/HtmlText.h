#pragma once

// Framework texts (GBK) where they meet Qt and the page: converted as GB18030, which reads and writes
// every GBK sequence unchanged and carries the rest of Unicode too.

#include <QString>

#include <string>

namespace htmltext
{
QString ToQString(const std::string &text);
std::string FromQString(const QString &text);
// White space removed at both ends.
std::string TrimBlanks(const std::string &text);
} // namespace htmltext
