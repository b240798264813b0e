#include "VBScript/Convert.h"

#include "VBScript/Errors.h"
#include "Platform/Clock.h"

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

namespace vbs
{

char16_t FoldCase(char16_t c)
{
    // ASCII is folded by arithmetic, so keywords and month names compare the same in every locale;
    // other characters depend on the C locale through towlower.
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return static_cast<char16_t>(std::towlower(c));
}

// Maps one code unit to one code unit, so the result has the length of the input and positions
// found in it also hold in the original text.
std::u16string Lower(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t &c : out)
        c = FoldCase(c);
    return out;
}

std::u16string Upper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t &c : out)
    {
        if (c < 0x80)
            c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        else
            c = static_cast<char16_t>(std::towupper(c));
    }
    return out;
}

// Orders by code unit value, not by dictionary rules, and returns -1, 0 or 1. With ignoreCase both
// sides are folded to lower case, which also moves letters relative to the signs between 'Z' and
// 'a': "A" sorts before "_" in an exact comparison but after it when case is ignored.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        char16_t x = ignoreCase ? FoldCase(a[i]) : a[i];
        char16_t y = ignoreCase ? FoldCase(b[i]) : b[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The shared part is equal here, so the shorter text comes first: "abc" before "abcd".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Widens byte by byte without decoding, so the text must be 7-bit ASCII, as the number and date
// texts built here are.
std::u16string FromAscii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Lossy: each code unit from 0x80 up becomes one '?', so a character stored as a surrogate pair
// gives two.
std::string ToAscii(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Reduces an object to the value of its default member; other values come back with just their
// reference followed. An object reference that holds nothing raises ObjectNotSet.
Value ToPrimitive(const Value &value)
{
    const Value &plain = value.Deref();
    if (plain.Type() != vtObject)
        return plain;
    Object *object = plain.AsObject();
    if (!object)
        Throw(err::ObjectNotSet);
    Value result = object->Invoke(Object::kDefaultMember, Object::kGet, {});
    if (result.IsObject())
        Throw(err::NoSuchMember);
    return result;
}

// The common numeric path. Empty counts as 0, Null raises its own error, and types without a
// numeric meaning raise TypeMismatch.
double ToDouble(const Value &input)
{
    const Value &value = input.Deref();
    switch (value.Type())
    {
    case vtEmpty:
        return 0;
    case vtNull:
        Throw(err::InvalidUseOfNull);
    case vtInteger:
    case vtLong:
    case vtByte:
    case vtBoolean:
    case vtError:
        return value.AsInt();
    case vtSingle:
    case vtDouble:
    case vtDate:
        return value.AsReal();
    case vtCurrency:
        // Currency is an integer count of ten-thousandths: 12500 becomes 1.25.
        return static_cast<double>(value.AsCurrency()) / 10000.0;
    case vtString: {
        double out = 0;
        if (!ParseNumber(value.Text(), out))
            Throw(err::TypeMismatch);
        // ParseNumber accepts a literal too large for a double, such as "1e999", and hands back
        // infinity; here that becomes an overflow error.
        if (std::isinf(out))
            Throw(err::Overflow);
        return out;
    }
    case vtObject:
        return ToDouble(ToPrimitive(value));
    default:
        Throw(err::TypeMismatch);
    }
}

std::int32_t RoundToLong(double value)
{
    double rounded = std::nearbyint(value);
    // The range is tested after rounding, so 2147483647.4 still fits while 2147483647.5 overflows.
    // The negated form also catches NaN, for which both comparisons are false; casting it would be
    // undefined.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        Throw(err::Overflow);
    return static_cast<std::int32_t>(rounded);
}

// Integral types skip the trip through double; the rest are converted and then rounded.
std::int32_t ToLong(const Value &input)
{
    const Value &value = input.Deref();
    switch (value.Type())
    {
    case vtInteger:
    case vtLong:
    case vtByte:
    case vtBoolean:
        return value.AsInt();
    default:
        return RoundToLong(ToDouble(value));
    }
}

// The range check follows ToLong's rounding, so 32767.4 is accepted and 32767.5, which rounds to
// 32768, overflows. ToByte works the same way with 0 to 255.
std::int16_t ToInteger(const Value &value)
{
    std::int32_t v = ToLong(value);
    if (v < -32768 || v > 32767)
        Throw(err::Overflow);
    return static_cast<std::int16_t>(v);
}

std::uint8_t ToByte(const Value &value)
{
    std::int32_t v = ToLong(value);
    if (v < 0 || v > 255)
        Throw(err::Overflow);
    return static_cast<std::uint8_t>(v);
}

float ToSingle(const Value &value)
{
    double v = ToDouble(value);
    // Only finite values are checked against the float range: an infinity or NaN already present
    // in the value passes through unchanged.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        Throw(err::Overflow);
    return static_cast<float>(v);
}

std::int64_t ToCurrency(const Value &value)
{
    const Value &plain = value.Deref();
    if (plain.Type() == vtCurrency)
        return plain.AsCurrency();
    // Ten-thousandths over the whole 64-bit range, up to 922,337,203,685,477.5807: the whole part is
    // scaled as an integer, where a double would lose the last digits.
    double v = ToDouble(plain);
    // The fraction is rounded to four places on its own and then added: 1.23456 gives 10000 + 2346
    // = 12346. The limit on the whole part keeps the multiplication by 10000 within 64 bits, and
    // the checked addition catches a fraction that goes past the end.
    double whole = std::trunc(v);
    std::int64_t result = 0;
    if (!(std::fabs(whole) <= 922337203685477.0) ||
        __builtin_add_overflow(static_cast<std::int64_t>(whole) * 10000,
                               static_cast<std::int64_t>(std::nearbyint((v - whole) * 10000.0)), &result))
        Throw(err::Overflow);
    return result;
}

bool ToBool(const Value &input)
{
    const Value &value = input.Deref();
    switch (value.Type())
    {
    case vtBoolean:
        return value.AsBool();
    case vtString: {
        std::u16string text = Lower(value.Text());
        // "#TRUE#" and "#FALSE#" are the texts Write # gives Booleans.
        if (text == u"true" || text == u"#true#")
            return true;
        if (text == u"false" || text == u"#false#")
            return false;
        double out = 0;
        if (!ParseNumber(text, out))
            Throw(err::TypeMismatch);
        return out != 0;
    }
    default:
        return ToDouble(value) != 0;
    }
}

// Empty becomes an empty text, but Null raises an error, so callers that accept Null must test for
// it first.
std::u16string ToText(const Value &input)
{
    const Value &value = input.Deref();
    switch (value.Type())
    {
    case vtEmpty:
        return {};
    case vtNull:
        Throw(err::InvalidUseOfNull);
    case vtString:
        return std::u16string(value.Text());
    case vtBoolean:
        return value.AsBool() ? u"True" : u"False";
    case vtInteger:
    case vtLong:
    case vtByte:
        return FromAscii(std::to_string(value.AsInt()));
    case vtError:
        return u"Error " + FromAscii(std::to_string(value.AsInt()));
    case vtSingle:
        return SingleText(static_cast<float>(value.AsReal()));
    case vtDouble:
        return NumberText(value.AsReal());
    case vtCurrency:
        return CurrencyText(value.AsCurrency());
    case vtDate:
        return DateText(value.AsReal());
    case vtObject:
        return ToText(ToPrimitive(value));
    default:
        Throw(err::TypeMismatch);
    }
}

double ToDate(const Value &input)
{
    const Value &value = input.Deref();
    if (value.Type() == vtDate)
        return value.AsReal();
    if (value.Type() == vtString)
    {
        double out = 0;
        if (ParseDate(value.Text(), out))
            return out;
        if (ParseNumber(value.Text(), out))
            return out;
        Throw(err::TypeMismatch);
    }
    return ToDouble(value);
}

// The whole text must be one number, with blanks allowed around it and after the sign; an empty
// text is not a number. Returns false without touching out on failure.
bool ParseNumber(std::u16string_view text, double &out)
{
    std::size_t i = 0, n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
            ++i;
    };
    skipSpace();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
    {
        negative = text[i] == u'-';
        ++i;
        skipSpace();
    }
    if (i + 1 < n && text[i] == u'&' && (text[i + 1] == u'H' || text[i + 1] == u'h' || text[i + 1] == u'O' ||
                                         text[i + 1] == u'o'))
    {
        int base = (text[i + 1] == u'H' || text[i + 1] == u'h') ? 16 : 8;
        i += 2;
        std::uint64_t v = 0;
        std::size_t digits = 0;
        while (i < n)
        {
            char16_t c = text[i];
            int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                    : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                    : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                               : 99;
            if (d >= base)
                break;
            v = v * base + d;
            // Stops as soon as the value passes 32 bits, so v cannot wrap however many digits
            // follow. Leading zeros do no harm.
            if (v > 0xFFFFFFFFull)
                return false;
            ++digits, ++i;
        }
        skipSpace();
        if (digits == 0 || i != n)
            return false;
        // Hexadecimal literals of up to four digits are signed 16-bit values and the others signed
        // 32-bit: "&HFFFF" is -1, while "&H0FFFF", with five digits, is 65535.
        double result = v <= 0xFFFF && digits <= 4 && base == 16 ? static_cast<std::int16_t>(v)
                                                                 : static_cast<std::int32_t>(v);
        out = negative ? -result : result;
        return true;
    }
    // The accepted characters are copied to an ASCII buffer, so strtod sees just the syntax
    // checked here and none of its own extras, such as "inf" or "nan".
    std::string ascii;
    std::size_t digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ascii.push_back(static_cast<char>(text[i++])), ++digits;
    if (i < n && text[i] == u'.')
    {
        ascii.push_back('.');
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ascii.push_back(static_cast<char>(text[i++])), ++digits;
    }
    // Digits on either side of the point are enough: ".5" and "5." pass, a lone "." does not.
    if (digits == 0)
        return false;
    // 'd' is accepted as an exponent mark too and rewritten as 'e', the form strtod knows.
    if (i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D'))
    {
        std::size_t mark = i;
        std::string exponent = "e";
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            exponent.push_back(static_cast<char>(text[i++]));
        std::size_t expDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            exponent.push_back(static_cast<char>(text[i++])), ++expDigits;
        // Without exponent digits the position returns to the mark, which then counts as trailing
        // text, so "1e" is rejected below.
        if (expDigits == 0)
            i = mark;
        else
            ascii += exponent;
    }
    skipSpace();
    if (i != n)
        return false;
    double result = std::strtod(ascii.c_str(), nullptr);
    out = negative ? -result : result;
    return true;
}

bool IsNumericValue(const Value &input)
{
    const Value &value = input.Deref();
    switch (value.Type())
    {
    case vtEmpty:
    case vtInteger:
    case vtLong:
    case vtSingle:
    case vtDouble:
    case vtCurrency:
    case vtByte:
    case vtBoolean:
        return true;
    case vtString: {
        double out;
        return ParseNumber(value.Text(), out);
    }
    default:
        return false;
    }
}

namespace
{
// %G drops trailing zeros and changes to exponent form when the exponent reaches the digit count:
// with 15 digits, 1e15 is written "1E+15". Infinity and NaN are handled first because their printf
// spelling differs from the texts used here.
std::u16string FormatReal(double value, int digits)
{
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value < 0 ? u"-1.#INF" : u"1.#INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    std::u16string text = FromAscii(buffer);
    // Negative zero would otherwise show its sign.
    if (text == u"-0")
        text = u"0";
    return text;
}
} // namespace

std::u16string NumberText(double value)
{
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 is written "0.3".
    return FormatReal(value, 15);
}

std::u16string SingleText(float value)
{
    // A float is widened to double for printing, and seven digits keep the extra digits from
    // showing: 0.1f gives "0.1".
    return FormatReal(value, 7);
}

// Works on integers throughout, so no digit is lost. For -12500 the magnitude splits into 1 and
// 2500, and stripping zeros gives "-1.25".
std::u16string CurrencyText(std::int64_t scaled)
{
    bool negative = scaled < 0;
    // Negating in unsigned arithmetic is defined even for the smallest 64-bit value, whose
    // magnitude does not fit in a signed integer.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string text = std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction)
    {
        char buffer[8];
        // The padding keeps leading zeros: a fraction of 500 must read "0500", hence ".05", not
        // ".5".
        std::snprintf(buffer, sizeof buffer, "%04u", static_cast<unsigned>(fraction));
        std::string digits = buffer;
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return FromAscii((negative ? "-" : "") + text);
}

namespace
{
// Days from 1970-01-01 of a proleptic Gregorian date (the well-known civil calendar algorithm).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The adjustment for negative years makes the division
    // round down, so yoe stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 in this count. That date gives era 4, yoe 369 and doy
    // 306, so doe is 135080 and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, using the same eras and March-based years; the two must keep the
// same offset.
void CivilFromDays(std::int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, so 10 and 11 are January and February, and those add one to the
    // year below.
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

constexpr std::int64_t kEpochOffset = 25569; // days from 1899-12-30 to 1970-01-01
} // namespace

// Builds the day count for a date: 2020, 1, 1 gives 43831. Day 0 is the last day of the month
// before.
double DateFromParts(int year, int month, int day)
{
    // Months outside 1..12 roll into neighbouring years; days roll through the month.
    std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
    // Rounds down for negative months too: month 13 of 2020 is January 2021, and month 0 is m0 =
    // -1, December 2019.
    std::int64_t y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    int m = static_cast<int>(((m0 % 12) + 12) % 12) + 1;
    // Two-digit years fall in 1930..2029: 29 means 2029 and 30 means 1930.
    if (y < 100 && y >= 0 && year >= 0 && year < 100)
        y += y < 30 ? 2000 : 1900;
    if (y < 100 || y > 9999)
        Throw(err::InvalidCall);
    std::int64_t days = DaysFromCivil(y, m, 1) + kEpochOffset + (static_cast<std::int64_t>(day) - 1);
    return static_cast<double>(days);
}

// Ranges are not checked here; ParseTime checks them before calling. 18:00:00 gives 0.75.
double TimeFromParts(int hour, int minute, int second)
{
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// Takes a day count apart into calendar date, time of day and weekday. For -1.25 the day is -1,
// 1899-12-29, and the time is 6:00.
DateParts SplitDate(double date)
{
    DateParts parts{};
    double whole = std::floor(date);
    // Negative dates keep their time of day as a positive fraction away from zero.
    double fraction = std::fabs(date - (date < 0 ? std::ceil(date) : whole));
    if (date < 0)
        whole = std::ceil(date);
    // Rounding to the nearest second undoes the binary error of the fraction; truncating could
    // show a time one second early.
    std::int64_t seconds = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
    if (seconds >= 86400)
    {
        seconds -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    std::int64_t days = static_cast<std::int64_t>(whole) - kEpochOffset;
    CivilFromDays(days, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    // Sunday is 1 and Saturday 7, so day 0 gives 4 + 1 = 5. The remainder is negative for days
    // before 1970 and is shifted up first.
    std::int64_t w = (days + 4) % 7; // 1970-01-01 was a Thursday
    if (w < 0)
        w += 7;
    parts.weekday = static_cast<int>(w) + 1;
    return parts;
}

namespace
{
// Reads at most maxDigits digits and leaves i after them. The limit prevents overflow and also
// rejects longer numbers, because the next digit stands where the caller expects a separator.
bool ReadInt(std::u16string_view text, std::size_t &i, int &out, int maxDigits = 4)
{
    int digits = 0;
    out = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < maxDigits)
        out = out * 10 + (text[i++] - u'0'), ++digits;
    return digits > 0;
}

void SkipSpaces(std::u16string_view text, std::size_t &i)
{
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
}

// Reads h:mm or h:mm:ss with an optional AM or PM. The position may have moved when it fails.
bool ParseTime(std::u16string_view text, std::size_t &i, double &out)
{
    int hour = 0, minute = 0, second = 0;
    if (!ReadInt(text, i, hour, 2))
        return false;
    if (i >= text.size() || text[i] != u':')
        return false;
    ++i;
    if (!ReadInt(text, i, minute, 2))
        return false;
    if (i < text.size() && text[i] == u':')
    {
        ++i;
        if (!ReadInt(text, i, second, 2))
            return false;
    }
    SkipSpaces(text, i);
    if (i + 1 < text.size() && (text[i + 1] == u'M' || text[i + 1] == u'm'))
    {
        char16_t c = FoldCase(text[i]);
        if (c == u'a' || c == u'p')
        {
            if (hour < 1 || hour > 12)
                return false;
            // Twelve wraps to 0 first, so 12 AM is hour 0 and 12 PM is hour 12.
            hour = hour % 12 + (c == u'p' ? 12 : 0);
            i += 2;
        }
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    out = TimeFromParts(hour, minute, second);
    return true;
}

bool ValidDay(int year, int month, int day)
{
    static const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before the table is indexed; February's entry of 29 is narrowed by the
    // leap year test below.
    if (month < 1 || month > 12 || day < 1 || day > lengths[month - 1])
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day <= 28 || leap;
}

// "Jan", "january", ...: the month's number, or 0.
int MonthOfName(std::u16string_view word)
{
    static const char *const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    // Three letters are enough to tell the months apart; longer prefixes such as "sept" match as
    // well.
    if (word.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m)
    {
        std::string_view name = names[m];
        if (word.size() > name.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k)
            same = FoldCase(word[k]) == static_cast<char16_t>(name[k]);
        if (same)
            return m + 1;
    }
    return 0;
}

// The system's long date, "2020年1月2日".
bool ParseLongDate(std::u16string_view text, std::size_t &i, double &out)
{
    int year = 0, month = 0, day = 0;
    if (!ReadInt(text, i, year) || i >= text.size() || text[i++] != u'\u5E74' || !ReadInt(text, i, month, 2) ||
        i >= text.size() || text[i++] != u'\u6708' || !ReadInt(text, i, day, 2) || i >= text.size() ||
        text[i++] != u'\u65E5')
        return false;
    // Checked before DateFromParts, which would roll an impossible day into the next month instead
    // of refusing it.
    if (!ValidDay(year, month, day) || year < 100 || year > 9999)
        return false;
    out = DateFromParts(year, month, day);
    return true;
}

// A date that names its month: "Jan 1, 2020", "January 1 2020", "1 January 2020", "1-Jan-2020".
bool ParseNamedMonthDate(std::u16string_view text, std::size_t &i, double &out)
{
    // Numbers are kept in the order they appear: the first is the day and the second the year,
    // wherever the month name stands.
    int numbers[2] = {0, 0};
    int count = 0, month = 0;
    for (;;)
    {
        while (i < text.size() && (text[i] == u' ' || text[i] == u',' || text[i] == u'-' || text[i] == u'.'))
            ++i;
        if (count == 2 || i >= text.size())
            break;
        std::size_t at = i;
        int number = 0;
        if (ReadInt(text, i, number))
        {
            if (i < text.size() && text[i] == u':')
            {
                i = at; // the time of day
                break;
            }
            numbers[count++] = number;
            continue;
        }
        while (i < text.size() && ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z')))
            ++i;
        // Fails on a second month name, on a character that is neither digit, letter nor
        // separator, and on a word that names no month.
        if (month || i == at || !(month = MonthOfName(text.substr(at, i - at))))
            return false;
    }
    if (!month || count == 0)
        return false;
    // "January 2020" is its first day; "Jan 5" is in this year.
    int day = numbers[0], year = numbers[1];
    // A single number above 31 cannot be a day, so it is the year: "Jan 2020" is 2020-01-01.
    if (count == 1 && day > 31)
        year = day, day = 1;
    else if (count == 1)
        year = platform::CurrentLocalTime().year;
    if (year < 100)
        year += year < 30 ? 2000 : 1900;
    if (!ValidDay(year, month, day) || year > 9999)
        return false;
    out = DateFromParts(year, month, day);
    return true;
}
} // namespace

// Accepts a date, a time, or a date followed by a time, and must use up the whole text. out is
// written on success only.
bool ParseDate(std::u16string_view text, double &out)
{
    std::size_t i = 0;
    SkipSpaces(text, i);
    std::size_t start = i;
    double date = 0, time = 0;
    bool haveDate = false, haveTime = false;
    int a = 0, b = 0, c = 0;
    std::size_t mark = i;
    // A failed attempt leaves i somewhere inside the text, so each further form starts again from
    // the saved position.
    if (ParseNamedMonthDate(text, i, date) || (i = start, ParseLongDate(text, i, date)))
    {
        haveDate = true;
        SkipSpaces(text, i);
    }
    else if (i = start; ReadInt(text, i, a) && i < text.size() && (text[i] == u'/' || text[i] == u'-' || text[i] == u'.'))
    {
        char16_t separator = text[i++];
        if (!ReadInt(text, i, b, 2) || i >= text.size() || text[i] != separator)
            return false;
        ++i;
        if (!ReadInt(text, i, c))
            return false;
        int year, month, day;
        // A first number of 100 or more must be the year: 2020/1/2 is January 2, and so is
        // 1/2/2020. With month first, 13/1/2020 is rejected.
        if (i - mark > 0 && a >= 100)
            year = a, month = b, day = c; // y/m/d
        else
            month = a, day = b, year = c; // m/d/y
        if (year < 100)
            year += year < 30 ? 2000 : 1900;
        if (!ValidDay(year, month, day) || year > 9999)
            return false;
        date = DateFromParts(year, month, day);
        haveDate = true;
        SkipSpaces(text, i);
    }
    else
        i = start;
    // Whatever follows the date, or the whole text when no date was found, has to be a time of
    // day.
    if (i < text.size())
    {
        if (!ParseTime(text, i, time))
            return false;
        haveTime = true;
        SkipSpaces(text, i);
    }
    // Rejects trailing text as well as an empty or blank string, which reaches this point with
    // neither part found.
    if (i != text.size() || (!haveDate && !haveTime))
        return false;
    out = date + time;
    return true;
}

// Writes year first and without padding, as in "2020/1/2", a form ParseDate reads back through its
// y/m/d case.
std::u16string DateOnlyText(double date)
{
    DateParts p = SplitDate(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", p.year, p.month, p.day);
    return FromAscii(buffer);
}

std::u16string TimeOnlyText(double date)
{
    DateParts p = SplitDate(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", p.hour, p.minute, p.second);
    return FromAscii(buffer);
}

// Leaves out the part that is zero: 0.75 is "18:00:00" and 43831 is "2020/1/1". A value of 0 has
// neither part and is written as the date 1899/12/30.
std::u16string DateText(double date)
{
    bool hasTime = date != std::trunc(date);
    bool hasDate = std::trunc(date) != 0;
    if (hasDate && hasTime)
        return DateOnlyText(date) + u" " + TimeOnlyText(date);
    if (hasTime)
        return TimeOnlyText(date);
    return DateOnlyText(date);
}

// Local time in whole seconds, in the same day count as the other dates.
double NowAsDate()
{
    platform::LocalTime now = platform::CurrentLocalTime();
    return DateFromParts(now.year, now.month, now.day) + TimeFromParts(now.hour, now.minute, now.second);
}

} // namespace vbs
