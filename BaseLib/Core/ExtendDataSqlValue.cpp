// The SQL literal of a field value for the field type letters of the database layer. Every literal made
// here stands on its own in a statement: texts are quoted with inner quotes doubled, numbers must be
// numbers, dates and times are rebuilt from the numbers read.
#include <cstring>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataScan.h"

using namespace extenddata;

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 'text' with every quote doubled. Quotes at the ends are part of the value, so a value is never shortened
// into another one ("'" stays a quote, "Students'" keeps its apostrophe).
int QuoteText(std::string &text)
{
    if (text.find('\0') != std::string::npos)
        return -1;
    std::string quoted = "'";
    for (char c : text)
    {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    quoted += '\'';
    text = std::move(quoted);
    return 0;
}

std::string TwoDigits(int value)
{
    return (value < 10 ? "0" : "") + FormatInt(value);
}

std::string DateTimeLiteral(int year, const int *numbers)
{
    return "{ts'" + FormatInt(year) + "-" + TwoDigits(numbers[1]) + "-" + TwoDigits(numbers[2]) + " " +
           TwoDigits(numbers[3]) + ":" + TwoDigits(numbers[4]) + ":" + TwoDigits(numbers[5]) + "'}";
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year))
        return 29;
    return days[month - 1];
}

// "year-month-day" or "year-month-day hour:minute:second", any single separator characters.
int FormatDate(std::string &text)
{
    int numbers[6] = {};
    const int conversions = ScanNumberList(text.data(), text.data() + text.size(), numbers, 6);
    if (conversions != 5 && conversions != 11)
        return -1;
    int year = numbers[0];
    const int month = numbers[1];
    const int day = numbers[2];
    if (year < 10)
        year += 2000;
    else if (year < 100)
        year += 1900;
    // Any date of the calendar is a date: no calendar-time range limits it beyond the years a literal holds.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 9999)
        return -1;
    if (day > DaysInMonth(year, month))
        return -1;
    if (conversions == 5)
        text = "{d'" + FormatInt(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + "'}";
    else
        text = DateTimeLiteral(year, numbers);
    return 0;
}

// "hour:minute:second" or a date-time.
int FormatTime(std::string &text)
{
    int numbers[6] = {};
    const int conversions = ScanNumberList(text.data(), text.data() + text.size(), numbers, 6);
    if (conversions == 5)
    {
        text = "{t'" + TwoDigits(numbers[0]) + ":" + TwoDigits(numbers[1]) + ":" + TwoDigits(numbers[2]) + "'}";
        return 0;
    }
    if (conversions == 11)
    {
        const int year = numbers[0];
        const std::string prefix = year < 10 ? "200" : (year < 100 ? "19" : "");
        text = "{ts'" + prefix + FormatInt(year) + "-" + TwoDigits(numbers[1]) + "-" + TwoDigits(numbers[2]) + " " +
               TwoDigits(numbers[3]) + ":" + TwoDigits(numbers[4]) + ":" + TwoDigits(numbers[5]) + "'}";
        return 0;
    }
    return -1;
}

// A decimal number: its sign, the digits of the whole part and, when that part is all digits, the decimal
// digits; at most 39 characters.
int FormatNumber(std::string &text)
{
    double value = 0;
    if (!ScanDouble(text.data(), text.data() + text.size(), value))
        return -1;
    const std::size_t maxLength = 39;
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    std::string number;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    {
        if (text[at] == '-')
            number += '-';
        ++at;
    }
    bool wholeIsDigits = true;
    while (at < text.size() && text[at] != '.')
    {
        if (!IsDigit(text[at]))
        {
            wholeIsDigits = false;
            break;
        }
        number += text[at++];
    }
    if (number.size() > maxLength)
        return -1;
    if (wholeIsDigits && at < text.size() && text[at] == '.')
    {
        std::string decimals;
        for (++at; at < text.size() && IsDigit(text[at]); ++at)
            decimals += text[at];
        if (!decimals.empty() || number.find_first_of("0123456789") != std::string::npos)
        {
            number += '.';
            number += decimals;
        }
        // Decimals beyond the length a literal may have are cut; the whole part never is.
        if (number.size() > maxLength)
            number.resize(maxLength);
    }
    if (number.find_first_of("0123456789") == std::string::npos)
        return -1;
    text = std::move(number);
    return 0;
}

// An integer and nothing else, blanks around it allowed; the text keeps its form.
int CheckInteger(std::string &text)
{
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    std::size_t at = first;
    if (at < last && (text[at] == '+' || text[at] == '-'))
        ++at;
    if (at == last)
        return -1;
    for (; at < last; ++at)
    {
        if (!IsDigit(text[at]))
            return -1;
    }
    text = text.substr(first, last - first);
    return 0;
}
} // namespace

int CExtendData::FormatSqlValue(char fieldType, std::string &text)
{
    switch (fieldType)
    {
    case '0':
    case 'A':
    case 'C':
    case 'E':
    case 'M':
    case 'R':
    case 'U':
        if (text.empty())
        {
            text = "''";
            return 0;
        }
        return QuoteText(text);
    case 'D':
        if (text.empty())
        {
            text = "null";
            return 0;
        }
        return FormatDate(text);
    case 'T':
        if (text.empty())
        {
            text = "null";
            return 0;
        }
        return FormatTime(text);
    case 'G':
        if (text.empty())
        {
            text = "NULL";
            return 0;
        }
        return QuoteText(text);
    case 'I': {
        if (text.empty())
        {
            text = "null";
            return 0;
        }
        int value = 0;
        if (!ScanInt(text.data(), text.data() + text.size(), value))
            return -1;
        text = FormatInt(value);
        return 0;
    }
    case 'N':
        if (text.empty())
        {
            text = "null";
            return 0;
        }
        return FormatNumber(text);
    case 'S':
    case 'Z':
        if (text.empty())
        {
            text = "null";
            return 0;
        }
        return CheckInteger(text);
    default:
        // A type this layer does not know still gets a literal that cannot leave its quotes.
        if (text.empty())
        {
            text = "''";
            return 0;
        }
        return QuoteText(text);
    }
}
