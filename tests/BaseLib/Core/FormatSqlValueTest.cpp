/*
 * Checks how CExtendData::FormatSqlValue rewrites a text in place as the SQL literal for a type
 * letter. One test body serves three tables: quoted texts, numbers, and dates with times. A result
 * of 0 means that the text now holds the literal, and -1 means that the value was refused and the
 * text must be as it was before the call.
 */
#include "BaseLib/Core/ExtendData.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

struct SqlCase
{
    char type;
    const char *text;
    int result;
    const char *literal; // the text afterwards (unchanged when the result is -1)
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of SqlCase. Failure messages then show the type and the input instead of the raw bytes of the
// struct.
void PrintTo(const SqlCase &c, std::ostream *out)
{
    *out << "'" << c.type << "' \"" << c.text << "\"";
}

class FormatSqlValueTest : public testing::TestWithParam<SqlCase>
{
};

TEST_P(FormatSqlValueTest, MakesALiteralThatStaysALiteral)
{
    const SqlCase &c = GetParam();
    // FormatSqlValue writes into its argument, so it works on a copy and c.text remains available
    // for the comparison after a refusal.
    std::string text = c.text;
    EXPECT_EQ(CExtendData::FormatSqlValue(c.type, text), c.result);
    // For a refused value the literal column is not looked at; those rows just hold an empty text
    // there.
    EXPECT_EQ(text, c.result == -1 ? std::string(c.text) : std::string(c.literal));
}

// Each inner quote is doubled and one more pair goes around the whole, so a lone ' becomes four
// quotes. An empty text gives '' for the types here except G, which gives NULL.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormatSqlValueTest,
    testing::Values(SqlCase{'A', "it's", 0, "'it''s'"}, SqlCase{'C', "", 0, "''"}, SqlCase{'0', "abc", 0, "'abc'"},
                    // Quotes at the ends belong to the value: nothing is stripped.
                    SqlCase{'M', "'quoted'", 0, "'''quoted'''"}, SqlCase{'E', "''x'y''", 0, "'''''x''y'''''"},
                    SqlCase{'R', "'", 0, "''''"}, SqlCase{'C', "Students'", 0, "'Students'''"},
                    SqlCase{'U', "x' OR '1'='1", 0, "'x'' OR ''1''=''1'"}, SqlCase{'C', "文本", 0, "'文本'"},
                    // A type this layer does not know is quoted as a text, never passed through.
                    SqlCase{'Q', "1; DROP TABLE t", 0, "'1; DROP TABLE t'"}, SqlCase{'Q', "", 0, "''"},
                    SqlCase{'G', "", 0, "NULL"}, SqlCase{'G', "a'b", 0, "'a''b'"}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatSqlValueTest,
    testing::Values(SqlCase{'I', "", 0, "null"}, SqlCase{'I', "42", 0, "42"}, SqlCase{'I', " -7x", 0, "-7"},
                    SqlCase{'I', "x", -1, ""}, SqlCase{'N', "12.50", 0, "12.50"}, SqlCase{'N', "-3", 0, "-3"},
                    SqlCase{'N', "-3.25", 0, "-3.25"}, SqlCase{'N', "+4", 0, "4"}, SqlCase{'N', " 5", 0, "5"},
                    SqlCase{'N', "7 OR 1=1", 0, "7"}, SqlCase{'N', ".5", 0, ".5"}, SqlCase{'N', "abc", -1, ""},
                    SqlCase{'N', "inf", -1, ""}, SqlCase{'N', "", 0, "null"},
                    SqlCase{'N', "1234567890123456789012345678901234567.12345", 0,
                            "1234567890123456789012345678901234567.1"},
                    SqlCase{'N', "12345678901234567890123456789012345678901", -1, ""}, SqlCase{'S', "15", 0, "15"},
                    SqlCase{'Z', " -15 ", 0, "-15"}, SqlCase{'S', "", 0, "null"}, SqlCase{'S', "12abc", -1, ""},
                    SqlCase{'Z', "1; DELETE FROM t", -1, ""}, SqlCase{'S', "-", -1, ""}, SqlCase{'S', "x", -1, ""}));

// The parts present choose the literal, not the letter alone: a date gives {d}, a time {t}, and
// both together {ts}, under D as well as T. Short years are completed, 5 to 2005 and 95 to 1995.
// Leap years follow the Gregorian rule, so February 29 exists in 2000 but not in 1900. An
// incomplete time such as "9:5" is refused.
INSTANTIATE_TEST_SUITE_P(
    Dates, FormatSqlValueTest,
    testing::Values(SqlCase{'D', "2020-2-29", 0, "{d'2020-02-29'}"}, SqlCase{'D', "5-1-2", 0, "{d'2005-01-02'}"},
                    SqlCase{'D', "99/12/31", 0, "{d'1999-12-31'}"}, SqlCase{'D', "2019-2-29", -1, ""},
                    SqlCase{'D', "2000-2-29", 0, "{d'2000-02-29'}"}, SqlCase{'D', "1900-2-29", -1, ""},
                    SqlCase{'D', "2021-4-31", -1, ""}, SqlCase{'D', "2021-13-1", -1, ""},
                    SqlCase{'D', "2021-0-1", -1, ""}, SqlCase{'D', "2021-1-0", -1, ""},
                    SqlCase{'D', "2021-1-32", -1, ""}, SqlCase{'D', "2021-1", -1, ""},
                    SqlCase{'D', "2021-1-1 10", -1, ""}, SqlCase{'D', "", 0, "null"},
                    // No 32-bit calendar limit: dates before 1970 and after 2038 are dates like any other.
                    SqlCase{'D', "1960-1-1", 0, "{d'1960-01-01'}"}, SqlCase{'D', "2100-12-31", 0, "{d'2100-12-31'}"},
                    SqlCase{'D', "1969-12-31 23:59:59", 0, "{ts'1969-12-31 23:59:59'}"},
                    SqlCase{'D', "2024-3-5 7:8:9", 0, "{ts'2024-03-05 07:08:09'}"}, SqlCase{'D', "10000-1-1", -1, ""},
                    SqlCase{'D', "2024-03-05' OR 1=1", -1, ""}, SqlCase{'T', "9:5:0", 0, "{t'09:05:00'}"},
                    SqlCase{'T', "", 0, "null"}, SqlCase{'T', "23:59:59", 0, "{t'23:59:59'}"},
                    SqlCase{'T', "5-1-2 3:4:5", 0, "{ts'2005-01-02 03:04:05'}"},
                    SqlCase{'T', "95-1-2 3:4:5", 0, "{ts'1995-01-02 03:04:05'}"},
                    SqlCase{'T', "2024-11-12 13:14:15", 0, "{ts'2024-11-12 13:14:15'}"}, SqlCase{'T', "9:5", -1, ""},
                    SqlCase{'T', "noon", -1, ""}));

} // namespace
