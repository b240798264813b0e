#pragma once

// Dotted version texts ("2.1", "1.10", "20161025").

#include <string>

namespace platform
{

// -1 when a is older than b, 0 when equal, 1 when newer, -2 when a compared part is not a number. Parts
// compare as numbers; with all compared parts equal the text with more parts is the newer.
int CompareVersionText(const std::string &a, const std::string &b);

} // namespace platform
