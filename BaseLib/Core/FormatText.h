#pragma once

// printf-style formatting into a std::string, for messages that carry several values.

#include <string>

std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
