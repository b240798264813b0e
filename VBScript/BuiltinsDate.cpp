/*
 * Implements the date and time functions of the script language. A date is a double whose whole
 * part counts days and whose fraction is the time of day, so days can be added directly and
 * calendar fields come from SplitDate. Arguments pass through DateArg, which converts them but
 * hands Null on, and most functions then return Null as their result. FirstDay and WeekdayOf give
 * the weekday and week functions one shared numbering. AddDateBuiltins offers the functions to the
 * common table.
 */
#include "VBScript/BuiltinSupport.h"

#include "Platform/Clock.h"

#include <cmath>
#include <cstdio>

namespace vbs
{

namespace
{
// Null is returned as it is instead of being converted, so a caller must test for it before using
// AsReal.
Value DateArg(Args a, std::size_t i)
{
    Value v = Arg(a, i);
    if (v.IsNull())
        return v;
    return Value::Date(ToDate(v));
}

// The time of day is the size of the fraction, whatever the sign of the date. In this date format
// -1.25 means day -1 at 06:00, so the result is 0.25 and not 0.75.
double TimePart(double date)
{
    return std::fabs(date - std::trunc(date));
}

Value Now(Interpreter &, Args)
{
    return Value::Date(NowAsDate());
}

Value DateFunction(Interpreter &, Args)
{
    return Value::Date(std::floor(NowAsDate()));
}

Value TimeFunction(Interpreter &, Args)
{
    double now = NowAsDate();
    return Value::Date(now - std::floor(now));
}

// Gives the seconds since local midnight with milliseconds as the fraction: 01:02:03.500 is 3600 +
// 120 + 3 + 0.5 = 3723.5.
Value Timer(Interpreter &, Args)
{
    platform::LocalTime now = platform::CurrentLocalTime();
    return Value::Single(static_cast<float>(now.hour * 3600 + now.minute * 60 + now.second + now.millisecond / 1000.0));
}

Value DateSerial(Interpreter &, Args a)
{
    return Value::Date(DateFromParts(LongArg(a, 0), LongArg(a, 1), LongArg(a, 2)));
}

Value TimeSerial(Interpreter &, Args a)
{
    double t = TimeFromParts(LongArg(a, 0), LongArg(a, 1), LongArg(a, 2));
    return Value::Date(t);
}

Value DateValue(Interpreter &, Args a)
{
    Value v = DateArg(a, 0);
    if (v.IsNull())
        return v;
    // Cuts towards zero, because the whole part names the day for negative dates too: -1.25
    // belongs to day -1, where floor would give day -2.
    return Value::Date(std::trunc(v.AsReal()));
}

Value TimeValue(Interpreter &, Args a)
{
    Value v = DateArg(a, 0);
    if (v.IsNull())
        return v;
    return Value::Date(TimePart(v.AsReal()));
}

// One body serves Year, Month, Day, Hour, Minute and Second. The member pointer given as template
// argument picks the field of DateParts, and each table row names its own.
template <int DateParts::*field> Value Part(Interpreter &, Args a)
{
    Value v = DateArg(a, 0);
    if (v.IsNull())
        return v;
    return Value::Integer(static_cast<std::int16_t>(SplitDate(v.AsReal()).*field));
}

// Reads the optional "first day of the week" argument, 1 for Sunday to 7 for Saturday. Omitted and
// 0, the value of vbUseSystemDayOfWeek, both mean Sunday.
int FirstDay(Args a, std::size_t i)
{
    std::int32_t first = LongArg(a, i, 1);
    if (first == 0)
        first = 1;
    if (first < 1 || first > 7)
        Throw(err::InvalidCall);
    return first;
}

int WeekdayOf(double date, int firstDay)
{
    int w = SplitDate(date).weekday; // 1 = Sunday
    // Renumbers the weekday so that firstDay becomes 1. With Monday (2) as first day, a Sunday
    // gives (1 - 2 + 7) % 7 + 1 = 7. Adding 7 keeps the left side of % from going negative, as the
    // difference can be as low as -6.
    return (w - firstDay + 7) % 7 + 1;
}

Value Weekday(Interpreter &, Args a)
{
    Value v = DateArg(a, 0);
    if (v.IsNull())
        return v;
    return Value::Integer(static_cast<std::int16_t>(WeekdayOf(v.AsReal(), FirstDay(a, 1))));
}

const char16_t *const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t *const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

Value MonthName(Interpreter &, Args a)
{
    std::int32_t m = LongArg(a, 0);
    if (m < 1 || m > 12)
        Throw(err::InvalidCall);
    std::u16string name = kMonths[m - 1];
    // The short form is the first three letters, which works for the English names in these
    // tables.
    if (Given(a, 1) && ToBool(Arg(a, 1)))
        name = name.substr(0, 3);
    return Value::Text(name);
}

Value WeekdayName(Interpreter &, Args a)
{
    std::int32_t d = LongArg(a, 0);
    if (d < 1 || d > 7)
        Throw(err::InvalidCall);
    int first = FirstDay(a, 2);
    // Both numbers count from 1, hence the two subtractions. Day 1 of a week starting on Monday
    // gives (0 + 1) % 7 = 1, Monday; day 7 gives (6 + 1) % 7 = 0, Sunday.
    std::u16string name = kDays[(d - 1 + first - 1) % 7];
    if (Given(a, 1) && ToBool(Arg(a, 1)))
        name = name.substr(0, 3);
    return Value::Text(name);
}

// Moves a date by whole months and shortens the day where the target month is too short, so that
// it does not run over into the next month.
double AddMonths(double date, std::int64_t months)
{
    DateParts p = SplitDate(date);
    // Counts months from year 0, so that one division gives the year and the month. January 2024
    // plus one month is 2024 * 12 + 0 + 1 = 24289, which splits into year 2024 and remainder 1,
    // February.
    std::int64_t total = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
    int year = static_cast<int>(total / 12), month = static_cast<int>(total % 12) + 1;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets its extra day by the Gregorian rule, so 31 January 2024 plus one month is 29
    // February, and in 2023 it is 28 February.
    int last = lengths[month - 1] + (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0));
    int day = std::min(p.day, last);
    if (year < 100 || year > 9999)
        Throw(err::InvalidCall);
    double base = DateFromParts(year, month, day);
    return base + (date < 0 ? -TimePart(date) : TimePart(date));
}

// Years, quarters and months go through AddMonths because their length varies; the other intervals
// are fixed fractions or multiples of a day. Here "y", "d" and "w" all add days, and only "ww"
// adds weeks.
Value DateAdd(Interpreter &, Args a)
{
    std::u16string interval = Lower(TextArg(a, 0));
    // The fraction is dropped, so adding 1.9 days adds one day.
    double number = std::trunc(ToDouble(Arg(a, 1)));
    Value d = DateArg(a, 2);
    if (d.IsNull())
        return d;
    double date = d.AsReal();
    double result;
    if (interval == u"yyyy")
        result = AddMonths(date, static_cast<std::int64_t>(number) * 12);
    else if (interval == u"q")
        result = AddMonths(date, static_cast<std::int64_t>(number) * 3);
    else if (interval == u"m")
        result = AddMonths(date, static_cast<std::int64_t>(number));
    else if (interval == u"y" || interval == u"d" || interval == u"w")
        result = date + number;
    else if (interval == u"ww")
        result = date + number * 7;
    else if (interval == u"h")
        result = date + number / 24.0;
    else if (interval == u"n")
        result = date + number / 1440.0;
    else if (interval == u"s")
        result = date + number / 86400.0;
    else
        Throw(err::InvalidCall);
    if (result < -657434 || result > 2958466)
        Throw(err::InvalidCall);
    return Value::Date(result);
}

std::int64_t DayNumber(double date)
{
    return static_cast<std::int64_t>(std::floor(date));
}

// Counts the calendar boundaries between two dates rather than full intervals: from 31 December
// 2023 to 1 January 2024 is one year, one quarter, one month and one day. The result is negative
// when the second date is earlier. "w" is the exception, as it counts spans of seven days.
Value DateDiff(Interpreter &, Args a)
{
    std::u16string interval = Lower(TextArg(a, 0));
    Value v1 = DateArg(a, 1), v2 = DateArg(a, 2);
    if (v1.IsNull() || v2.IsNull())
        return Value::Null();
    double d1 = v1.AsReal(), d2 = v2.AsReal();
    DateParts p1 = SplitDate(d1), p2 = SplitDate(d2);
    // Rounds to whole seconds first, because most times have no exact binary fraction and plain
    // truncation could land one second, and so one minute or hour, too low.
    auto seconds = [](double d) { return static_cast<std::int64_t>(std::llround(d * 86400.0)); };
    std::int64_t result;
    if (interval == u"yyyy")
        result = p2.year - p1.year;
    else if (interval == u"q")
        result = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
    else if (interval == u"m")
        result = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
    else if (interval == u"y" || interval == u"d")
        result = DayNumber(d2) - DayNumber(d1);
    else if (interval == u"w")
        result = (DayNumber(d2) - DayNumber(d1)) / 7;
    else if (interval == u"ww")
    {
        int first = FirstDay(a, 3);
        // Moves each date back to the start of its week, so the difference is a multiple of 7.
        // With weeks starting on Sunday, Saturday 6 to Sunday 7 January 2024 is one week here,
        // although "w" gives 0.
        auto weekStart = [&](double d) { return DayNumber(d) - (WeekdayOf(d, first) - 1); };
        result = (weekStart(d2) - weekStart(d1)) / 7;
    }
    else if (interval == u"h")
        result = seconds(d2) / 3600 - seconds(d1) / 3600;
    else if (interval == u"n")
        result = seconds(d2) / 60 - seconds(d1) / 60;
    else if (interval == u"s")
        result = seconds(d2) - seconds(d1);
    else
        Throw(err::InvalidCall);
    return Value::Long(static_cast<std::int32_t>(result));
}

// Returns one field of a date as a Long. Interval names are those of DateDiff, but "w" means the
// weekday here and "y" the day of the year, so 1 February gives 31 + 1 = 32.
Value DatePart(Interpreter &, Args a)
{
    std::u16string interval = Lower(TextArg(a, 0));
    Value v = DateArg(a, 1);
    if (v.IsNull())
        return v;
    double d = v.AsReal();
    DateParts p = SplitDate(d);
    int result;
    if (interval == u"yyyy")
        result = p.year;
    else if (interval == u"q")
        result = (p.month - 1) / 3 + 1;
    else if (interval == u"m")
        result = p.month;
    else if (interval == u"y")
        result = static_cast<int>(DayNumber(d) - DayNumber(DateFromParts(p.year, 1, 1))) + 1;
    else if (interval == u"d")
        result = p.day;
    else if (interval == u"w")
        result = WeekdayOf(d, FirstDay(a, 2));
    else if (interval == u"ww")
    {
        double jan1 = DateFromParts(p.year, 1, 1);
        int first = FirstDay(a, 2);
        // The week that holds 1 January is week 1, and its days before that date are added to the
        // distance. In 2024, with weeks starting on Sunday, 1 January is weekday 2: 6 January
        // gives (5 + 1) / 7 + 1 = 1 and 7 January gives (6 + 1) / 7 + 1 = 2.
        result = static_cast<int>((DayNumber(d) - DayNumber(jan1) + (WeekdayOf(jan1, first) - 1)) / 7) + 1;
    }
    else if (interval == u"h")
        result = p.hour;
    else if (interval == u"n")
        result = p.minute;
    else if (interval == u"s")
        result = p.second;
    else
        Throw(err::InvalidCall);
    return Value::Long(result);
}

// Unlike the functions that return Null for Null, this one raises an error. The formats 0 to 4
// match the constants vbGeneralDate to vbShortTime, and other numbers are refused.
Value FormatDateTime(Interpreter &, Args a)
{
    Value v = DateArg(a, 0);
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    double d = v.AsReal();
    std::int32_t format = LongArg(a, 1, 0);
    DateParts p = SplitDate(d);
    char buffer[64];
    switch (format)
    {
    case 0:
        return Value::Text(DateText(d));
    // The long date puts year, month and day, without leading zeros, each before its East Asian
    // character.
    case 1: {
        std::snprintf(buffer, sizeof buffer, "%d", p.year);
        std::u16string text = FromAscii(buffer) + u"\u5E74";
        std::snprintf(buffer, sizeof buffer, "%d", p.month);
        text += FromAscii(buffer) + u"\u6708";
        std::snprintf(buffer, sizeof buffer, "%d", p.day);
        text += FromAscii(buffer) + u"\u65E5";
        return Value::Text(text);
    }
    case 2:
        return Value::Text(DateOnlyText(d));
    case 3:
        return Value::Text(TimeOnlyText(d));
    case 4:
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", p.hour, p.minute);
        return Value::Text(FromAscii(buffer));
    default:
        Throw(err::InvalidCall);
    }
}
} // namespace

void AddDateBuiltins(std::vector<Builtin> &t)
{
    // The last two numbers are the fewest and most arguments. DateArg and FirstDay treat a missing
    // argument as omitted, so an optional one needs no separate row.
    t.insert(t.end(), {
                          {u"now", Now, 0, 0},
                          {u"date", DateFunction, 0, 0},
                          {u"time", TimeFunction, 0, 0},
                          {u"timer", Timer, 0, 0},
                          {u"dateserial", DateSerial, 3, 3},
                          {u"timeserial", TimeSerial, 3, 3},
                          {u"datevalue", DateValue, 1, 1},
                          {u"timevalue", TimeValue, 1, 1},
                          {u"year", Part<&DateParts::year>, 1, 1},
                          {u"month", Part<&DateParts::month>, 1, 1},
                          {u"day", Part<&DateParts::day>, 1, 1},
                          {u"hour", Part<&DateParts::hour>, 1, 1},
                          {u"minute", Part<&DateParts::minute>, 1, 1},
                          {u"second", Part<&DateParts::second>, 1, 1},
                          {u"weekday", Weekday, 1, 2},
                          {u"monthname", MonthName, 1, 2},
                          {u"weekdayname", WeekdayName, 1, 3},
                          {u"dateadd", DateAdd, 3, 3},
                          {u"datediff", DateDiff, 3, 5},
                          {u"datepart", DatePart, 2, 4},
                          {u"formatdatetime", FormatDateTime, 1, 2},
                      });
}

} // namespace vbs
