#pragma once

// The language's conversion rules between value types, and the texts of numbers and dates.

#include "VBScript/Value.h"

#include <string>
#include <string_view>

namespace vbs
{

// Case folding for names and text comparison.
char16_t FoldCase(char16_t c);
std::u16string Lower(std::u16string_view text);
std::u16string Upper(std::u16string_view text);
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
std::u16string FromAscii(std::string_view text);
std::string ToAscii(std::u16string_view text);

// The plain value behind a reference or an object's default property.
Value ToPrimitive(const Value &value);

double ToDouble(const Value &value);
std::int32_t ToLong(const Value &value);
std::int16_t ToInteger(const Value &value);
std::uint8_t ToByte(const Value &value);
bool ToBool(const Value &value);
std::u16string ToText(const Value &value);
double ToDate(const Value &value);
std::int64_t ToCurrency(const Value &value);
float ToSingle(const Value &value);
// Rounds half to even and checks the range, as the conversion functions do.
std::int32_t RoundToLong(double value);

bool ParseNumber(std::u16string_view text, double &out);
bool IsNumericValue(const Value &value);
std::u16string NumberText(double value);
std::u16string SingleText(float value);
std::u16string CurrencyText(std::int64_t scaled);

// Dates are days since 1899-12-30 with the time of day as the fraction.
double DateFromParts(int year, int month, int day);
double TimeFromParts(int hour, int minute, int second);
struct DateParts
{
    int year, month, day, hour, minute, second, weekday; // weekday 1 (Sunday) .. 7
};
DateParts SplitDate(double date);
bool ParseDate(std::u16string_view text, double &out);
std::u16string DateText(double date);
std::u16string DateOnlyText(double date);
std::u16string TimeOnlyText(double date);
double NowAsDate();

} // namespace vbs
