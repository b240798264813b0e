#pragma once

// Reading and writing of numbers in value texts, as the framework's "%d", "%lf" and "%g" do, but on
// byte ranges that need no terminating zero and in the C form whatever locale the program set.

#include <string>

namespace extenddata
{
// "%d": blanks skipped, an optional sign, at least one digit; values beyond the 32-bit range saturate.
// On success the end of the number is written to next (when given).
bool ScanInt(const char *begin, const char *end, int &value, const char **next = nullptr);
// "%lf": blanks skipped, then a decimal number (with exponent), "inf" or "nan".
bool ScanDouble(const char *begin, const char *end, double &value, const char **next = nullptr);
// "%d%c%d%c..." with up to count numbers: answers the number of conversions, numbers and separators
// counted alike (0 when nothing was read).
int ScanNumberList(const char *begin, const char *end, int *numbers, int count);

// "%d" and "%g".
std::string FormatInt(long long value);
std::string FormatG(double value);

// Conversions that never leave the range of the target (NaN gives 0).
int TruncateToInt(double value);
float NarrowToFloat(double value);

// Replaces the first "%s" (or "%d") of a message pattern.
std::string FormatMessageText(const char *pattern, const std::string &argument);
} // namespace extenddata
