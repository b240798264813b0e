// Scripts written for the language as its reference defines it: grammar, statement separators,
// semantics under On Error Resume Next, error numbers and conversions.
#include "tests/VBScript/ScriptCase.h"

#include <gtest/gtest.h>

namespace
{
using vbstest::ScriptCase;
using Case = ScriptCase;

// Gives the rows below a suite name apart from the other tables that run on the same base fixture.
class Conformance : public vbstest::ScriptPrints
{
};

TEST_P(Conformance, PrintsWhatTheLanguageDefines)
{
    RunAndCompare();
}

// Serves both ScriptCase tables below; the Probe suite has another parameter type and brings its
// own naming function.
const auto Name = vbstest::ScriptCaseName;

// Many rows put a statement where a line break or colon would be expected, such as "Case 1 z =
// ..." or "x = 0 End Function End Class". The minus binds tighter than the power, so -3 ^ 2 is 9.
// "&hi" is a concatenation because i is no hex digit, while &h1F is the number 31. Declarations
// count even inside a block that never runs, so Hidden can be called and K is -7. While an element
// is passed by reference its array is locked: ReDim fails with 10, UBound stays 1, and the
// assignment to v still reaches a(0).
const Case kGrammar[] = {
    {"NegationBeforePower", "WScript.Echo -3 ^ 2, 2 ^ -1, -2 * 3, - - 2", "9 0.5 -6 2\n"},
    {"AmpersandBeforeAName", "hi = \"y\" : WScript.Echo \"x\" &hi, &h1F", "xy 31\n"},
    {"OtherComparisonSpellings", "WScript.Echo 3 => 2, 3 =< 2, 3 >< 2", "True False True\n"},
    {"OneLineFunctionWithOneLineIf", "Function F(n) : If n Then F=1 Else F=2 : End Function\nWScript.Echo F(True), F(False)", "1 2\n"},
    {"OneLineIfWithEndIf", "c = True\nIf c Then a = 1 Else a = 2 End If\nWScript.Echo a", "1\n"},
    {"StatementAfterElse", "If False Then\n x = 1\nElse x = 2\nEnd If\nWScript.Echo x", "2\n"},
    {"StatementAfterElseIf", "If False Then\n x = 0\nElseIf True Then x = 1\nEnd If\nWScript.Echo x", "1\n"},
    {"StatementAfterCase", "Select Case 2\nCase 1 z = \"one\"\nCase 2 z = \"two\"\nEnd Select\nWScript.Echo z", "two\n"},
    {"SubOnOneLine", "Sub S() w = 1 End Sub\nS\nWScript.Echo \"ran\"", "ran\n"},
    {"CallOfAnExpression", "Class C : Public Sub M : WScript.Echo \"M\" : End Sub : End Class\nCall (New C).M()", "M\n"},
    {"CallingAParenthesizedValue", "Function Twice(n) : Twice = n * 2 : End Function\nSet f = GetRef(\"Twice\")\na = Array(Array(5))\nv = (f)(4) : w = ((a))(0)(0)\nWScript.Echo v, w", "8 5\n"},
    {"DefaultAndPropertyAsNames", "default = 4 : property = 5\nWScript.Echo default + property", "9\n"},
    {"SubAssigningItsOwnName", "Sub R : R = True : End Sub\nR\nWScript.Echo \"ran\"", "ran\n"},
    {"ReDimInAProcedureResizesTheOuterArray", "Dim a()\nSub Grow : ReDim a(4) : End Sub\nGrow\nWScript.Echo UBound(a)", "4\n"},
    {"DeclarationsInBlocksAreHoisted", "Hidden\nWScript.Echo K\nIf False Then\n Sub Hidden : WScript.Echo \"hidden\" : End Sub\n Const K = -7\nEnd If", "hidden\n-7\n"},
    {"ArrayElementsPassByReference", "Sub Bump(v) : v = v + 1 : End Sub\na = Array(1, 2)\nBump a(0)\nDim m(1, 1)\nBump m(1, 1)\nWScript.Echo a(0), m(1, 1)", "2 1\n"},
    {"ReDimWhileAnElementIsPassedIsLocked", "Sub S(v) : On Error Resume Next : ReDim a(5) : WScript.Echo Err.Number : v = 3 : End Sub\nReDim a(1)\nS a(0)\nWScript.Echo a(0), UBound(a)", "10\n3 1\n"},
    {"ForEachOverAnEmptyDynamicArray", "Dim e()\nn = 0\nFor Each x In e : n = n + 1 : Next\nWScript.Echo n", "0\n"},
    {"DefaultPropertyThroughEmptyParentheses", "Class C : Public Default Property Get V : V = 5 : End Property : End Class\nSet o = New C\nWScript.Echo TypeName(o()), IsNumeric(o)", "Integer True\n"},
    {"EndFunctionRightAfterACall", "Function Check(c, m) : If Not c Then WScript.Echo m\nEnd Function\nFunction F(x)\nCall Check(x > 0, \"x\")End Function\nF 1\nWScript.Echo \"ran\"", "ran\n"},
    {"EndClassAfterAField", "Class C\nPublic x End Class\nSet o = New C : o.x = 3\nWScript.Echo o.x", "3\n"},
    {"EndFunctionAndEndClassAfterAStatement", "Class C\nFunction G(x)\nx = 0 End Function End Class\nv = 5 : Call (New C).G(v)\nWScript.Echo v", "0\n"},
    {"EndPropertyAfterAStatement", "Class C\nProperty Get P : P = 7 End Property\nEnd Class\nSet o = New C\nWScript.Echo o.P", "7\n"},
    {"ParenthesizedProcedureNamesAreCalledWithTheArgument", "Function F(n) : F = n * 2 : End Function\nSub S(n) : WScript.Echo \"S\", n : End Sub\nCall (((S))) (3)\ny = (F)(4)\nWScript.Echo y", "S 3\n8\n"},
    {"WrittenBooleansAsConditions", "If \"#TRUE#\" Then a = \"t\"\nIf \"#false#\" Then b = \"t\" Else b = \"f\"\nDo While \"#FALSE#\" : Loop\nWScript.Echo a, b", "t f\n"},
    {"UnaryPlusKeepsTheObject", "Class C : Public Default Property Get V : V = 5 : End Property : End Class\nSet o = New C\nSet p = +o\nWScript.Echo TypeName(p), p Is o, +o + 1", "C True 6\n"},
    {"JoinOfATableIsATypeMismatch", "Dim m(1, 1)\nOn Error Resume Next\nx = Join(m)\nWScript.Echo Err.Number", "13\n"},
    {"ProceduresThatExecuteDefinesAreCalledByName", "Execute \"Sub Foo : WScript.Echo \"\"foo\"\" : End Sub\"\nFoo\nExecute \"Function G : G = 4 : End Function\"\nx = 1 : x = x + G\nWScript.Echo x, G", "foo\n5 4\n"},
    {"ProceduresThatExecuteDefinesTakeArgumentsAndNoAssignment", "Sub Show(v) : WScript.Echo v : End Sub\nExecute \"Function G(a) : G = a * 3 : End Function\"\nShow G(2)\nOn Error Resume Next\nG = 5\nWScript.Echo Err.Number, G(1)", "6\n501 3\n"},
    {"BuiltInRegExpBeforeAClassOfThatName", "Class RegExp : End Class\nWScript.Echo TypeName(New RegExp)", "IRegExp2\n"},
};
// The prefix becomes part of the test name, so Grammar/Conformance.* selects this table alone.
INSTANTIATE_TEST_SUITE_P(Grammar, Conformance, testing::ValuesIn(kGrammar), Name);

// After a failure execution goes on with the next statement, which for a failed condition or
// header is the first one in the body. If, ElseIf, loops, For Each and With therefore enter their
// body, while Select Case runs no clause. In the loop rows C fails on each odd call and returns
// its argument on each even one, so each loop runs once and the result is "wdu". A later success
// does not reset Err: in the first row F(0) fails with 11, t collects 1 + 0.5, and 11 is still
// there at the end.
const Case kResumeNext[] = {
    {"ResumeNextAfterAFailingCallInALoop", "Function F(n) : F = 1 / n : End Function\nOn Error Resume Next\nFor i = 0 To 2\n  t = t + F(i)\nNext\nWScript.Echo Err.Number, t", "11 1.5\n"},
    {"AddInPlaceFromVariablesAndLiterals", "Dim a : a = 5 : b = 2.5 : a = a + b : a = a - 1 : c = \"x\" : d = \"y\" : c = c + d\nSub S(ByRef v, w) : v = v + w : v = v - 1 : End Sub\nS a, 10\nWScript.Echo a, c", "15.5 xy\n"},
    {"BuiltInArgumentCountAtRunTime", "On Error Resume Next\nCall LBound()\nWScript.Echo Err.Number", "450\n"},
    {"UnqualifiedMemberOutsideWith", "On Error Resume Next\nx = .prop\nWScript.Echo Err.Number", "505\n"},
    {"FailedIfConditionEntersTheBlock", "On Error Resume Next\nIf 1/0 Then x = 1\nWScript.Echo x, Err.Number", "1 11\n"},
    {"FailedElseIfConditionEntersItsBlock", "On Error Resume Next\nIf False Then\nElseIf 1/0 Then\n x = 1\nElse\n x = 2\nEnd If\nWScript.Echo x, Err.Number", "1 11\n"},
    {"FailedSelectSubjectRunsNoClause", "On Error Resume Next\nSelect Case 1/0\nCase 1\n x = \"first\"\nCase Else\n x = \"else\"\nEnd Select\nWScript.Echo \"[\" & x & \"]\", Err.Number", "[] 11\n"},
    {"FailedForEachCollectionRunsTheBodyOnce", "On Error Resume Next\nFor Each v In 5 : n = n + 1 : Next\nWScript.Echo n, Err.Number", "1 451\n"},
    {"FailedLoopConditionsEnterTheBody", "Dim k\nFunction C(v) : k = k + 1 : If k Mod 2 = 1 Then C = 1/0 Else C = v\nEnd Function\nOn Error Resume Next\n"
     "While C(False) : s = s & \"w\" : Wend\nDo While C(False) : s = s & \"d\" : Loop\nDo Until C(True) : s = s & \"u\" : Loop\nWScript.Echo s, Err.Number", "wdu 11\n"},
    {"FailedWithObjectEntersTheBody", "On Error Resume Next\nWith 42\n n = Err.Number : Err.Clear\n .x = 1\nEnd With\nWScript.Echo n, Err.Number", "424 424\n"},
    {"FailedForHeaderRunsOnce", "On Error Resume Next\nFor i = 1/0 To 3 : n = n + 1 : Next\nWScript.Echo n, Err.Number", "1 92\n"},
    {"ObjectRequired", "On Error Resume Next\nSet x = Nothing : x.Prop\nWScript.Echo Err.Number, Err.Description\nErr.Clear\nWith 42 : End With\nWScript.Echo Err.Number\nErr.Clear\ny = 5 : y.Go\nWScript.Echo Err.Description", "424 Object required\n424\nObject required\n"},
    {"RaiseKeepsWhatWasSet", "On Error Resume Next\nErr.Source = \"mine\" : Err.Description = \"earlier\"\nErr.Raise 1000\nWScript.Echo Err.Number, Err.Source, Err.Description\nErr.Clear\nErr.Raise 5, \"s\", \"d\", \"help.chm\", 42\nWScript.Echo Err.HelpFile, Err.HelpContext", "1000 mine earlier\nhelp.chm 42\n"},
    {"ClearEmptiesSourceAndHelp", "On Error Resume Next\nErr.Raise 5, \"src\", \"d\", \"hf\", 7\nErr.Clear\nWScript.Echo \"[\" & Err.Source & \"]\" & Err.HelpFile & \"|\" & Err.HelpContext\nErr.Raise 6, \"given\"\nWScript.Echo Err.Source\nErr.Clear\nErr.Raise 7, \"\"\nWScript.Echo \"[\" & Err.Source & \"]\"", "[]|0\ngiven\n[]\n"},
    {"RaiseMapsResultCodes", "On Error Resume Next\nErr.Raise &H8007000E&\nWScript.Echo Err.Number, Err.Description\nErr.Clear\nErr.Raise &H10000&\nWScript.Echo Err.Number\nErr.Clear\nErr.Raise &H800A0009&\nWScript.Echo Err.Number", "7 Out of memory\n5\n9\n"},
};
INSTANTIATE_TEST_SUITE_P(ResumeNext, Conformance, testing::ValuesIn(kResumeNext), Name);

// Each line is "expression -> result" or "expression -> Err n".
const char *const kProbe = "Sub T(code)\n On Error Resume Next\n Execute \"r = \" & code\n"
                           " If Err.Number Then WScript.Echo \"Err \" & Err.Number Else WScript.Echo TypeName(r) & \" \" & r\n"
                           "End Sub\n"
                           "Function RegReplace(pattern, text, replacement)\n"
                           " Set re = New RegExp : re.Pattern = pattern : re.Global = True\n"
                           " RegReplace = re.Replace(text, replacement)\n"
                           "End Function\n";

// Builds one script from the helpers in kProbe and one call of T for each expression. T runs the
// expression through Execute under its own On Error Resume Next, so an error is printed as a line
// and the next expression still runs. An expression has to fit on one line, since it is placed
// inside a VBScript string literal. An empty list gives a script that prints nothing.
std::string Probes(std::initializer_list<const char *> expressions)
{
    std::string script = kProbe;
    for (const char *e : expressions)
    {
        script += "T \"";
        // Quotes are doubled, as VBScript requires inside a literal: Join(Array("a")) turns into T
        // "Join(Array(""a""))". Other bytes are copied one at a time, which leaves UTF-8 sequences
        // such as the Chinese date below intact.
        for (const char *p = e; *p; ++p)
            script += *p == '"' ? std::string("\"\"") : std::string(1, *p);
        script += "\"\n";
    }
    return script;
}

// One test made of several expressions that share a script, and so also its global state.
struct ProbeCase
{
    const char *name;
    // The list only refers to its strings. That holds for the rows of kProbes, because the array
    // behind each list lives as long as kProbes itself, and the copies gtest makes point to the
    // same array. A ProbeCase filled from a braced list inside a function and then returned would
    // be left with a dangling list.
    std::initializer_list<const char *> expressions;
    // One line for each expression, in the same order, as type and value or as "Err n". Adding an
    // expression means adding its line at the same place.
    const char *output;
};

class Probe : public testing::TestWithParam<ProbeCase>
{
};

TEST_P(Probe, GivesTheLanguagesResultOrError)
{
    const ProbeCase &c = GetParam();
    vbstest::Outcome outcome = vbstest::RunScript(Probes(c.expressions));
    // Errors of single expressions are caught in T and show up in the output, so a run that does
    // not complete points to the script as a whole, and comparing its output would say little.
    ASSERT_EQ(outcome.result, vbs::RunResult::Completed) << vbstest::Utf8(outcome.error.description);
    EXPECT_EQ(outcome.output, c.output);
}

// Where an expression calls TypeName itself, the outer type is String and the inner one follows,
// as in "String Integer". A text has two bytes per character, so LenB("abc") is 6 and "b" starts
// at byte 3. A Single is compared with a Double in single precision: CSng(0.1) = 0.1 holds, but
// not after CDbl. String(2, 321) uses 321 - 256 = 65, an "A". In replacements a group that the
// pattern lacks stays as written: "(a)|b" has no second group, so "[$1$2$$]" gives "[a$2$]" for
// the a.
const ProbeCase kProbes[] = {
    {"NullAndRangeErrorsOfText",
     {"InStrRev(\"abc\", \"b\", 0)", "InStrRev(\"abc\", \"b\", Null)", "Join(Null)", "Join(Array(1), Null)",
      "Replace(Null, \"a\", \"b\")", "Replace(\"abc\", \"a\", \"b\", 0)", "Mid(\"abc\", 0)", "Mid(\"abc\", Null)",
      "InStr(0, \"a\", \"a\")", "InStr(Null, \"a\", \"a\")", "InStr(1, \"a\", \"a\", 5)", "Split(Null)",
      "Split(\"a,b\", \",\", -2)", "Right(\"abc\", -1)", "Right(\"abc\", Null)", "IsNull(Right(Null, 1))"},
     "Err 5\nErr 94\nErr 94\nErr 94\nErr 94\nErr 5\nErr 5\nErr 94\nErr 5\nErr 94\nErr 5\nErr 94\nErr 5\nErr 5\nErr 94\n"
     "Boolean True\n"},
    {"NullAndRangeErrorsOfNumbersAndDates",
     {"FormatCurrency(Null)", "FormatCurrency(\"abc\")", "FormatCurrency(1, -2)", "Weekday(#1/1/2020#, 8)",
      "IsNull(Weekday(Null))", "MonthName(0)", "MonthName(13)", "MonthName(Null)"},
     "Err 94\nErr 13\nErr 5\nErr 5\nBoolean True\nErr 5\nErr 5\nErr 94\n"},
    {"Conversions",
     {"CBool(\"#TRUE#\")", "CBool(\"#false#\")", "CByte(True)", "TypeName(&h10&)", "TypeName(&hFFFF&) & &hFFFF&", "TypeName(Round(True))",
      "TypeName(Round(CInt(5)))", "CSng(1.5) = 1.5", "TypeName(vbRed)", "Rnd(0)", "CSng(0.001 * 0.001) = 0.000001",
      "CSng(0.1) = 0.1", "CSng(0.1) < 0.1", "CDbl(CSng(0.1)) = 0.1"},
     "Boolean True\nBoolean False\nByte 255\nString Integer\nString Long65535\nString Boolean\nString Integer\nBoolean True\nString Long\n"
     "Single 0.01953125\nBoolean True\nBoolean True\nBoolean False\nBoolean False\n"},
    {"JoinAndOmittedArguments",
     {"Join(CreateObject(\"Scripting.Dictionary\"))", "Join(Array(1, Null))", "Join(Array(Array(1)))", "Join(5)",
      "Mid(\"abc\", 2, )", "Mid(, 2)", "Left(, 1)"},
     "Err 438\nErr 13\nErr 13\nErr 13\nString bc\nErr 13\nErr 13\n"},
    {"ByteFormsLocaleAndNamedMonths",
     {"LenB(\"abc\")", "AscB(\"a\")", "MidB(\"abc\", 3, 2)", "LeftB(\"abc\", 2)", "RightB(\"abc\", 2)",
      "InStrB(\"abc\", \"b\")", "ChrB(65)", "IsNull(LenB(Null))", "GetLocale()", "SetLocale(1033)", "String(2, 321)",
      "CDate(\"Jan 1, 2020\")", "Month(\"May 1, 2024\")", "CDate(\"1-Jan-2020 10:30\")", "IsDate(\"Feb 30, 2024\")",
      "CDate(\"January 2020\")", "CDate(\"2020\xe5\xb9\xb4" "1\xe6\x9c\x88" "2\xe6\x97\xa5\")"},
     "Long 6\nInteger 97\nString b\nString a\nString c\nLong 3\nString A\nBoolean True\nLong 2052\nLong 2052\n"
     "String AA\nDate 2020/1/1\nInteger 5\nDate 2020/1/1 10:30:00\nBoolean False\nDate 2020/1/1\nDate 2020/1/2\n"},
    {"CurrencyAndDoubleLimits",
     {"CCur(922337203685477)", "CCur(-922337203685477)", "CCur(922337203685478)", "CDbl(\"1e309\")", "CDbl(\"1e308\")"},
     "Currency 922337203685477\nCurrency -922337203685477\nErr 6\nErr 6\nDouble 1E+308\n"},
    {"MessageBoxConstants",
     {"vbDefaultButton1 + vbDefaultButton2 + vbDefaultButton3 + vbDefaultButton4", "vbApplicationModal",
      "vbSystemModal", "vbMsgBoxHelpButton", "vbMsgBoxSetForeground", "vbMsgBoxRight", "vbMsgBoxRtlReading"},
     "Integer 1536\nInteger 0\nInteger 4096\nInteger 16384\nLong 65536\nLong 524288\nLong 1048576\n"},
    {"RegExpReplacements",
     {"RegReplace(\"(a)|b\", \"ab\", \"[$1$2$$]\")", "RegReplace(\"a\", \"ab\", True)", "RegReplace(\"(b)\", \"abc\", \"$'$`$&\")"},
     "String [a$2$][$2$]\nString Trueb\nString acabc\n"},
};
// Builtins is just the prefix here, giving Builtins/Probe.* as the filter; it has no tie to a
// fixture of that name.
INSTANTIATE_TEST_SUITE_P(Builtins, Probe, testing::ValuesIn(kProbes),
                         [](const testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

// The forms above in one script, as a conformance script mixes them: it must run to its end.
TEST(ConformanceScript, MixedFormsRunToTheEnd)
{
    // Check prints only when its condition is false, so silence means success. After On Error
    // Resume Next the count n reaches 3: the failed If, For Each and With each enter their body
    // once and the failed Select adds nothing. Zero then takes n by reference through the
    // parenthesized name and sets it to 0. The byte check is 4 + 97 = 101. Err.Clear stands before
    // the checks of Err.Number because a successful statement leaves an old error in place. The
    // three uses of the unsized e() must each fail with 9, and the Echo among them must print
    // nothing.
    vbstest::Outcome outcome = vbstest::RunScript(
        "Sub Check(c, m) : If Not c Then WScript.Echo \"failed: \" & m\nEnd Sub\n"
        "Class Box\nPublic v End Class\n"
        "Class Twice\nFunction Of(x)\nOf = x * 2 End Function End Class\n"
        "Function Positive(x)\nCall Check(x > 0, \"positive\")End Function\n"
        "Sub Zero(e) : e = 0 : End Sub\n"
        "Positive 1\n"
        "Set b = New Box : b.v = 1 : Call Check(b.v = 1, \"field\")\n"
        "Call Check((New Twice).Of(4) = 8, \"method\")\n"
        "On Error Resume Next\n"
        "n = 0\n"
        "If 1/0 Then n = n + 1\n"
        "Select Case 1/0\nCase 1\n n = n + 1\nEnd Select\n"
        "For Each x In Nothing : n = n + 1 : Next\n"
        "With 1/0\n n = n + 1\nEnd With\n"
        "Call Check(n = 3, \"bodies \" & n)\n"
        "Err.Clear\n"
        "If \"#TRUE#\" Then t = 1\nCall Check(t = 1, \"written Boolean\")\n"
        "Call Check(TypeName(&h10&) = \"Integer\", \"hex\")\n"
        "Set p = +b : Call Check(p Is b, \"plus\")\n"
        "Call (((Zero))) (n) : Call Check(n = 0, \"parenthesized call\")\n"
        "Err.Clear : x = Join(Null) : Call Check(Err.Number = 94, \"Join Null\")\n"
        "Err.Clear : x = Join(Array(1, Null)) : Call Check(Err.Number = 13, \"Join item\")\n"
        "Err.Clear : x = LenB(\"ab\") + AscB(\"a\") : Call Check(Err.Number = 0 And x = 101, \"bytes\")\n"
        "Err.Clear : Err.Raise 5, \"src\", \"d\", \"help\", 3 : Call Check(Err.HelpContext = 3, \"help\")\n"
        "Err.Clear : Call Check(Err.Source = \"\", \"source\")\n"
        "Dim e()\n"
        "e() = 5 : Call Check(Err.Number = 9, \"unsized store\")\n"
        "Err.Clear : Zero e() : Call Check(Err.Number = 9, \"unsized pass\")\n"
        "Err.Clear : WScript.Echo e() : Call Check(Err.Number = 9, \"unsized read\")\n"
        "WScript.Echo \"end\"");
    EXPECT_EQ(outcome.result, vbs::RunResult::Completed) << vbstest::Utf8(outcome.error.description);
    // Completion alone proves little, since most of the script runs under On Error Resume Next.
    // The single line "end" shows that no Check reported a failure and that the last statement was
    // reached.
    EXPECT_EQ(outcome.output, "end\n");
}

} // namespace
