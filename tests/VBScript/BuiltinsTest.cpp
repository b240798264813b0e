// The built-in functions, Dictionary and RegExp, each through small scripts and what they print.
#include "tests/VBScript/ScriptCase.h"

#include <gtest/gtest.h>

namespace
{
using vbstest::ScriptCase;
using Case = ScriptCase;

// Adds nothing to the shared base; it exists so that gtest has a suite name of its own to which
// the five tables below are attached.
class Builtins : public vbstest::ScriptPrints
{
};

TEST_P(Builtins, PrintWhatTheLanguageDefines)
{
    // The base fixture runs the row's script and compares what it prints. Conformance uses the
    // same call, so a change there reaches both suites.
    RunAndCompare();
}

// Passed to each instantiation below to name its rows. gtest needs the names within one
// instantiation to be unique and made of letters, digits and underscores, which a new row has to
// respect.
const auto Name = vbstest::ScriptCaseName;

// A row is a name, a script and the exact output, in which Echo puts one space between its
// arguments and a line break at the end. Positions count from 1 over the whole text even when a
// start is given: InStr(4, "hello", "l") is 4, not 1. Replace differs, since a start also drops
// what lies before it: "aaaa" from 2 gives "bbb", three characters. Splitting an empty text gives
// an array without elements, hence UBound -1.
const Case kText[] = {
    {"Len", "WScript.Echo Len(\"abc\"), Len(\"\"), IsNull(Len(Null)), Len(123)", "3 0 True 3\n"},
    {"MidLeftRight", "WScript.Echo Mid(\"abcdef\", 2, 3), Mid(\"abc\", 2), Mid(\"abc\", 5) = \"\", Left(\"abc\", 2), Right(\"abc\", 2), Left(\"ab\", 9)", "bcd bc True ab bc ab\n"},
    {"InStr", "WScript.Echo InStr(\"hello\", \"l\"), InStr(4, \"hello\", \"l\"), InStr(\"hello\", \"z\"), InStr(1, \"HeLLo\", \"ll\", 1), InStr(\"abc\", \"\")", "3 4 0 3 1\n"},
    {"InStrRev", "WScript.Echo InStrRev(\"hello\", \"l\"), InStrRev(\"hello\", \"l\", 3), InStrRev(\"abc\", \"z\")", "4 3 0\n"},
    {"Replace", "WScript.Echo Replace(\"aaaa\", \"a\", \"b\"), Replace(\"aaaa\", \"a\", \"b\", 2), Replace(\"aaaa\", \"a\", \"b\", 1, 2), Replace(\"AbA\", \"a\", \"x\", 1, -1, 1)", "bbbb bbb bbaa xbx\n"},
    {"SplitJoin", "a = Split(\"a,b,,c\", \",\")\nWScript.Echo UBound(a), Join(a, \"|\"), UBound(Split(\"\")), Join(Split(\"a b\")), UBound(Split(\"a,b,c\", \",\", 2))", "3 a|b||c -1 a b 1\n"},
    {"Filter", "WScript.Echo Join(Filter(Array(\"apple\", \"banana\", \"cherry\"), \"an\")), Join(Filter(Array(\"apple\", \"banana\"), \"an\", False))", "banana apple\n"},
    {"StrComp", "WScript.Echo StrComp(\"a\", \"b\"), StrComp(\"b\", \"a\"), StrComp(\"A\", \"a\"), StrComp(\"A\", \"a\", 1)", "-1 1 -1 0\n"},
    {"Case", "WScript.Echo LCase(\"AbC\"), UCase(\"aBc\")", "abc ABC\n"},
    {"Trim", "WScript.Echo \"[\" & Trim(\"  a  \") & \"]\", \"[\" & LTrim(\"  a \") & \"]\", \"[\" & RTrim(\" a  \") & \"]\"", "[a] [a ] [ a]\n"},
    {"SpaceString", "WScript.Echo \"[\" & Space(3) & \"]\", String(3, \"xy\"), String(2, 65)", "[   ] xxx AA\n"},
    {"ChrAsc", "WScript.Echo Chr(65), Asc(\"a\"), AscW(ChrW(20013)), Len(vbCrLf), Asc(vbTab)", "A 97 20013 2 9\n"},
    {"StrReverse", "WScript.Echo StrReverse(\"abc\")", "cba\n"},
    {"EscapeUnescape", "WScript.Echo Escape(\"a b&\"), Unescape(\"%41%u4E2D\") = \"A\" & ChrW(&H4E2D)", "a%20b%26 True\n"},
};
INSTANTIATE_TEST_SUITE_P(Text, Builtins, testing::ValuesIn(kText), Name);

// Round takes a half to the even neighbour (2.5 gives 2, 3.5 gives 4), but FormatNumber takes it
// away from zero, so 1234.5 without decimals becomes 1235. Fix cuts towards zero and Int goes
// down: -2.7 gives -2 and -3. Rnd with a negative argument must come before Randomize for the
// sequence to repeat. The FormatCurrency row skips the first character, so it does not depend on
// the currency sign.
const Case kMath[] = {
    {"FixInt", "WScript.Echo Fix(2.7), Fix(-2.7), Int(2.7), Int(-2.7), TypeName(Int(2.5))", "2 -2 2 -3 Double\n"},
    {"AbsSgn", "WScript.Echo Abs(-3), Abs(2.5), Sgn(-4), Sgn(0), Sgn(9)", "3 2.5 -1 0 1\n"},
    {"Sqr", "WScript.Echo Sqr(16), Sqr(2)", "4 1.4142135623731\n"},
    {"Round", "WScript.Echo Round(2.5), Round(3.5), Round(2.346, 2), Round(-1.5), Round(1.2345, 3)", "2 4 2.35 -2 1.234\n"},
    {"Trig", "WScript.Echo Round(Sin(0), 5), Round(Cos(0), 5), Round(Atn(1) * 4, 5), Round(Exp(1), 5), Round(Log(100) / Log(10), 5)", "0 1 3.14159 2.71828 2\n"},
    {"RndRange", "Randomize 3\nok = True\nFor i = 1 To 100\n r = Rnd\n If r < 0 Or r >= 1 Then ok = False\nNext\nWScript.Echo ok, TypeName(Rnd)", "True Single\n"},
    {"RndRepeatsWithNegativeSeed", "Rnd -1 : Randomize 5 : a = Rnd\nRnd -1 : Randomize 5 : b = Rnd\nWScript.Echo a = b", "True\n"},
    {"FormatNumber", "WScript.Echo FormatNumber(1234.5), FormatNumber(0.5, 1, 0), FormatNumber(-3, 0, , -1), FormatNumber(1234.5, 0, , , 0)", "1,234.50 .5 (3) 1235\n"},
    {"FormatPercent", "WScript.Echo FormatPercent(0.256), FormatPercent(1, 0)", "25.60% 100%\n"},
    {"FormatCurrency", "WScript.Echo Mid(FormatCurrency(12.5), 2)", "12.50\n"},
};
INSTANTIATE_TEST_SUITE_P(Math, Builtins, testing::ValuesIn(kMath), Name);

// Parts out of range roll over: month 13 of 2024 is January 2025, and day 0 of March is 29
// February. DateAdd instead holds to the last day of a shorter month, so 31 January plus one month
// is 29 February. DateDiff counts boundaries crossed, not time passed: 31 December to 1 January is
// one year. Day 138 for 17 May 2024 is 31 + 29 + 31 + 30 + 17. A date at midnight prints without
// its time. The last row reads the real clock, so it checks types and relations, not values.
const Case kDates[] = {
    {"DateSerialAndParts", "d = DateSerial(2024, 2, 29)\nWScript.Echo Year(d), Month(d), Day(d), Weekday(d), WeekdayName(Weekday(d)), MonthName(2, True)", "2024 2 29 5 Thursday Feb\n"},
    {"DateSerialRollsOver", "WScript.Echo DateSerial(2024, 13, 1), DateSerial(2024, 3, 0), DateSerial(99, 1, 1)", "2025/1/1 2024/2/29 1999/1/1\n"},
    {"TimeParts", "t = TimeSerial(13, 45, 30)\nWScript.Echo Hour(t), Minute(t), Second(t), t", "13 45 30 13:45:30\n"},
    {"DateAdd", "d = #1/31/2024#\nWScript.Echo DateAdd(\"m\", 1, d), DateAdd(\"d\", -1, d), DateAdd(\"yyyy\", 1, #2/29/2024#), DateAdd(\"h\", 36, d)", "2024/2/29 2024/1/30 2025/2/28 2024/2/1 12:00:00\n"},
    {"DateDiff", "WScript.Echo DateDiff(\"d\", #1/1/2024#, #3/1/2024#), DateDiff(\"m\", #1/31/2024#, #2/1/2024#), DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#), DateDiff(\"n\", #1/1/2024 10:00#, #1/1/2024 11:30#)", "60 1 1 90\n"},
    {"DatePart", "d = #5/17/2024 08:09:10#\nWScript.Echo DatePart(\"q\", d), DatePart(\"y\", d), DatePart(\"h\", d), DatePart(\"w\", d)", "2 138 8 6\n"},
    {"DateValueTimeValue", "WScript.Echo DateValue(\"2024/5/6 7:08:09\"), TimeValue(\"2024/5/6 7:08:09\")", "2024/5/6 7:08:09\n"},
    {"FormatDateTime", "d = #5/6/2024 07:08:09#\nWScript.Echo FormatDateTime(d, 2), FormatDateTime(d, 3), FormatDateTime(d, 4)", "2024/5/6 7:08:09 07:08\n"},
    {"NowDateTime", "WScript.Echo TypeName(Now), Int(Now) = Date, Time <= 1, TypeName(Timer)", "Date True True Single\n"},
};
INSTANTIATE_TEST_SUITE_P(Dates, Builtins, testing::ValuesIn(kDates), Name);

// Holds more than arrays: the tests on Empty, the engine's version, the constants and RGB are here
// too. RGB keeps red in the lowest byte, so pure blue is 255 * 65536 = 16711680. A variable that
// was declared but not set is Empty, which is neither Null nor an object.
const Case kArrays[] = {
    {"ArrayBounds", "a = Array(1, 2, 3)\nWScript.Echo LBound(a), UBound(a), IsArray(a), IsArray(1), UBound(Array())", "0 2 True False -1\n"},
    {"InspectionOfEmpty", "Dim x\nWScript.Echo IsEmpty(x), IsNull(x), IsObject(x)", "True False False\n"},
    {"ScriptEngine", "WScript.Echo ScriptEngine, ScriptEngineMajorVersion & \".\" & ScriptEngineMinorVersion", "VBScript 5.8\n"},
    {"Constants", "WScript.Echo vbTextCompare, vbString, vbSunday, vbLongDate, Len(vbNewLine), vbObjectError", "1 8 1 1 2 -2147221504\n"},
    {"Rgb", "WScript.Echo RGB(255, 0, 0), RGB(0, 0, 255)", "255 16711680\n"},
};
INSTANTIATE_TEST_SUITE_P(Arrays, Builtins, testing::ValuesIn(kArrays), Name);

// Dictionary keys keep their type: 1 and "1" are two entries, and removing the number leaves "y"
// under the text. Reading a missing key adds it with an Empty item, so Count becomes 1. A renamed
// key keeps its place in the order, which gives "w1y2". CompareMode is set while the dictionary is
// still empty. For regular expressions, FirstIndex and the index of SubMatches count from 0, so
// "34" in "a12b34" stands at 4, and Replace changes just the first match unless Global is set.
const Case kObjects[] = {
    {"Dictionary", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1 : d.Add \"b\", 2 : d(\"c\") = 3\nWScript.Echo d.Count, d(\"b\"), d.Item(\"c\"), d.Exists(\"a\"), d.Exists(\"z\"), Join(d.Keys), Join(d.Items)", "3 2 3 True False a b c 1 2 3\n"},
    {"DictionaryRemove", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, \"x\" : d.Add \"1\", \"y\" : d.Add 2, \"z\"\nd.Remove 1\nWScript.Echo d.Count, d(\"1\"), Join(d.Keys)\nd.RemoveAll\nWScript.Echo d.Count", "2 y 1 2\n0\n"},
    {"DictionaryCompareMode", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.CompareMode = vbTextCompare\nd.Add \"Key\", 1\nWScript.Echo d.Exists(\"KEY\"), d.CompareMode", "True 1\n"},
    {"DictionaryForEachAndKeyRename", "Set d = CreateObject(\"Scripting.Dictionary\")\nd(\"x\") = 1 : d(\"y\") = 2\nd.Key(\"x\") = \"w\"\nFor Each k In d : s = s & k & d(k) : Next\nWScript.Echo s", "w1y2\n"},
    {"DictionaryObjectsAsItems", "Set d = CreateObject(\"Scripting.Dictionary\")\nSet d(\"self\") = CreateObject(\"Scripting.Dictionary\")\nd(\"self\").Add \"in\", 5\nWScript.Echo d(\"self\")(\"in\")", "5\n"},
    {"DictionaryMissingKeyAddsEmpty", "Set d = CreateObject(\"Scripting.Dictionary\")\nx = d(\"none\")\nWScript.Echo IsEmpty(x), d.Count", "True 1\n"},
    {"RegExpTest", "Set r = New RegExp\nr.Pattern = \"^\\d{3}$\"\nWScript.Echo r.Test(\"123\"), r.Test(\"12a\")", "True False\n"},
    {"RegExpIgnoreCase", "Set r = New RegExp\nr.Pattern = \"abc\" : r.IgnoreCase = True\nWScript.Echo r.Test(\"xABCx\"), r.IgnoreCase", "True True\n"},
    {"RegExpReplace", "Set r = New RegExp\nr.Pattern = \"(\\w+)@(\\w+)\"\nWScript.Echo r.Replace(\"a@b c@d\", \"$2#$1\")\nr.Global = True\nWScript.Echo r.Replace(\"a@b c@d\", \"$2#$1\")", "b#a c@d\nb#a d#c\n"},
    {"RegExpExecute", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"(\\d)(\\d)\" : r.Global = True\nSet ms = r.Execute(\"a12b34\")\nWScript.Echo ms.Count, ms(1).Value, ms(1).FirstIndex, ms(1).Length, ms(0).SubMatches(1)\nFor Each m In ms : s = s & m : Next\nWScript.Echo s", "2 34 4 2 2\n1234\n"},
    {"ErrObject", "On Error Resume Next\nErr.Raise 1000, \"Mine\", \"custom\"\nWScript.Echo Err.Number, Err.Source, Err.Description\nErr.Clear\nWScript.Echo Err.Number, Err.Description = \"\"", "1000 Mine custom\n0 True\n"},
};
INSTANTIATE_TEST_SUITE_P(Objects, Builtins, testing::ValuesIn(kObjects), Name);

} // namespace
