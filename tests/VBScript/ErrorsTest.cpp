// Run-time errors with the language's numbers and texts, syntax errors with line and column, trapping.
#include "tests/VBScript/ScriptRunner.h"
#include "VBScript/Errors.h"

#include <gtest/gtest.h>

namespace
{
// Runs short scripts through vbstest::RunScript and checks how a run that goes wrong ends. The
// run-time and syntax rows are plain tables, and each row becomes one parameterized test that
// compares the reported error with the row. The later tests feed longer scripts to On Error Resume
// Next, where the printed text shows which statements still ran. The last group sets vbs::Limits
// by hand and checks that time, memory and depth end a run with an error. Each test makes its own
// runs, so no state passes from one test to another.
struct ErrorCase
{
    // Becomes the last part of the test's name, so it has to be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char *name;
    const char *script;
    int number;
    int line;
    const char *text; // the start of the description
};

// Empty on purpose: it only ties the parameter type to the TEST_P below, and the rows come from
// the instantiation.
class RuntimeErrors : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(RuntimeErrors, CarryTheLanguagesNumberTextAndLine)
{
    const ErrorCase &c = GetParam();
    vbstest::Outcome outcome = vbstest::RunScript(c.script);
    // An assertion rather than an expectation, because the error fields mean nothing when the run
    // did not fail. The printed output shows how far the script got.
    ASSERT_EQ(outcome.result, vbs::RunResult::Failed) << outcome.output;
    EXPECT_EQ(outcome.error.number, c.number);
    EXPECT_EQ(outcome.error.line, c.line);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test. A row may therefore give just the first words, as "Wrong number of arguments"
    // does, and the full text is printed on a mismatch.
    EXPECT_EQ(vbstest::Utf8(outcome.error.description).rfind(c.text, 0), 0u) << vbstest::Utf8(outcome.error.description);
    // Tells a run-time error from one found while reading the script, which sets this flag and is
    // tested by SyntaxErrors.
    EXPECT_FALSE(outcome.error.compile);
}

// Names the tests after their rows. Without it GoogleTest would number them, and adding a row in
// the middle would rename the ones behind it.
auto Name = [](const testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); };

const ErrorCase kRuntime[] = {
    {"InvalidCall", "x = 1\nx = Mid(\"a\", 0)", 5, 2, "Invalid procedure call or argument"},
    {"Overflow", "x = CInt(40000)", 6, 1, "Overflow"},
    {"Subscript", "Dim a(2)\n\na(3) = 1", 9, 3, "Subscript out of range"},
    {"NoSubscriptsOfAnUnsizedArray", "Dim e()\ne() = 5", 9, 2, "Subscript out of range"},
    {"UnsizedArrayElementPassed", "Dim e()\nSub S(v) : End Sub\nS e()", 9, 3, "Subscript out of range"},
    {"UnsizedArrayElementRead", "Dim e()\nWScript.Echo e()", 9, 2, "Subscript out of range"},
    {"FixedArrayReDim", "Dim a(2)\nReDim a(4)", 10, 2, "This array is fixed or temporarily locked"},
    {"DivisionByZero", "x = 1 / 0", 11, 1, "Division by zero"},
    {"IntegerDivisionByZero", "x = 5 Mod 0", 11, 1, "Division by zero"},
    {"TypeMismatch", "x = \"abc\" * 2", 13, 1, "Type mismatch"},
    {"UndefinedFunction", "Foo 1", 13, 1, "Type mismatch"},
    {"NothingHasNoMembers", "Dim o\nSet o = Nothing\no.Go", 424, 3, "Object required"},
    {"InvalidUseOfNull", "x = CLng(Null)", 94, 1, "Invalid use of Null"},
    {"ObjectRequired", "x = 5\nx.Go", 424, 2, "Object required"},
    {"SetNeedsObject", "Set x = 5", 424, 1, "Object required"},
    {"CannotCreate", "Set o = CreateObject(\"Scripting.FileSystemObject\")", 429, 1, "ActiveX component can't create object"},
    {"NoSuchMember", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Fly", 438, 2, "Object doesn't support this property or method"},
    {"WrongArguments", "Sub S(a) : End Sub\nS 1, 2", 450, 2, "Wrong number of arguments"},
    {"NotACollection", "For Each x In 5 : Next", 451, 1, "Object not a collection"},
    {"KeyExists", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, 1\nd.Add 1, 2", 457, 3, "This key is already associated"},
    {"VariableUndefined", "Option Explicit\nDim a\na = 1\nb = 2", 500, 4, "Variable is undefined"},
    {"ClassNotDefined", "Set o = New Nowhere", 506, 1, "Class not defined"},
    {"ElementNotFound", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Remove \"x\"", 32811, 2, "Element not found"},
    {"RaisedInProcedure", "Sub Inner\n  Err.Raise 1234, \"src\", \"boom\"\nEnd Sub\nInner", 1234, 2, "boom"},
    {"PrivateMember", "Class C\n Private Sub Hidden : End Sub\nEnd Class\nSet o = New C\no.Hidden", 438, 5, "Object doesn't support"},
    {"BadRegExp", "Set r = New RegExp\nr.Pattern = \"(\"\nx = r.Test(\"a\")", 5017, 3, "Syntax error in regular expression"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, RuntimeErrors, testing::ValuesIn(kRuntime), Name);

struct SyntaxCase
{
    const char *name;
    const char *script;
    int number;
    // Counted within this row's script alone; the test adds the line it puts in front.
    int line;
    // Counted from 1. Where something is missing at the end of a line, it is the position just
    // after the last character: "If x = 1" has 8 characters, so the missing Then is reported at
    // column 9.
    int column;
};

class SyntaxErrors : public testing::TestWithParam<SyntaxCase>
{
};

TEST_P(SyntaxErrors, StopTheScriptBeforeItRuns)
{
    const SyntaxCase &c = GetParam();
    // The extra first line would print "ran" if statements were executed as they are read. It must
    // stay exactly one line, because the line check below adds 1 for it; the columns are
    // unaffected since the row's script starts on a line of its own.
    vbstest::Outcome outcome = vbstest::RunScript(std::string("WScript.Echo \"ran\"\n") + c.script);
    ASSERT_EQ(outcome.result, vbs::RunResult::Failed);
    // Empty output proves that the whole text is checked before its first statement runs, even
    // when the mistake is on the last line.
    EXPECT_TRUE(outcome.output.empty());
    EXPECT_TRUE(outcome.error.compile);
    EXPECT_EQ(outcome.error.number, c.number) << vbstest::Utf8(outcome.error.description);
    // For MissingEndIf the row says 3, the empty line after the last newline, and the run has to
    // report 4.
    EXPECT_EQ(outcome.error.line, c.line + 1);
    EXPECT_EQ(outcome.error.column, c.column);
    EXPECT_EQ(vbstest::Utf8(outcome.error.source), "VBScript compilation error");
}

auto SyntaxName = [](const testing::TestParamInfo<SyntaxCase> &info) { return std::string(info.param.name); };

const SyntaxCase kSyntax[] = {
    {"MissingThen", "If x = 1\n x = 2\nEnd If", 1017, 1, 9},
    {"MissingEndIf", "If x Then\n x = 2\n", 1014, 3, 1},
    {"MissingNext", "For i = 1 To 2\n", 1014, 2, 1},
    {"MissingTo", "For i = 1 2\nNext", 1013, 1, 11},
    {"UnterminatedString", "x = \"abc", 1033, 1, 5},
    {"InvalidCharacter", "x = 1 ? 2", 1032, 1, 7},
    {"ExpectedExpression", "x = ", 1023, 1, 5},
    {"ExpectedEndOfStatement", "x = 1 2", 1025, 1, 7},
    {"ParenthesesOnSub", "Sub S(a, b) : End Sub\nS(1, 2)", 1044, 2, 2},
    {"BadExit", "Exit Do", 1039, 1, 1},
    {"ExpectedIdentifier", "Dim 5", 1010, 1, 5},
    {"ExpectedEndSub", "Sub S\n x = 1\nEnd Function", 1016, 3, 5},
    {"LoopWithoutCondition", "Do Foo\nLoop", 1027, 1, 4},
    {"MeOutsideClass", "x = Me", 1037, 1, 5},
};
INSTANTIATE_TEST_SUITE_P(Positions, SyntaxErrors, testing::ValuesIn(kSyntax), SyntaxName);

// A statement that succeeds leaves Err alone, so the Echo after the division still sees 11.
// Err.Clear comes before the second failure so that 13 can only stem from CInt("z").
TEST(Trapping, ResumeNextContinuesWithTheNextStatementAndKeepsErr)
{
    vbstest::Outcome outcome = vbstest::RunScript("On Error Resume Next\n"
                                                  "x = 1 / 0\n"
                                                  "WScript.Echo \"after\", Err.Number\n"
                                                  "Err.Clear\n"
                                                  "y = CInt(\"z\")\n"
                                                  "WScript.Echo Err.Number, Err.Source\n"
                                                  "On Error GoTo 0\n"
                                                  "WScript.Echo Err.Number\n"
                                                  "z = 1 / 0\n"
                                                  "WScript.Echo \"never\"");
    // The 0 on the third line shows that On Error GoTo 0 clears Err as well as switching trapping
    // off.
    EXPECT_EQ(outcome.output, "after 11\n13 VBScript runtime error\n0\n");
    EXPECT_EQ(outcome.result, vbs::RunResult::Failed);
    EXPECT_EQ(outcome.error.line, 9);
}

// The handler belongs to the main script, so the error leaves Fails at once and its remaining Echo
// is skipped. Execution goes on with the statement after the call, with Err still holding 11.
TEST(Trapping, AnErrorInACalleeWithoutHandlerResumesInTheCaller)
{
    vbstest::Outcome outcome = vbstest::RunScript("Sub Fails\n"
                                                  "  x = 1 / 0\n"
                                                  "  WScript.Echo \"not here\"\n"
                                                  "End Sub\n"
                                                  "On Error Resume Next\n"
                                                  "Fails\n"
                                                  "WScript.Echo \"caller\", Err.Number");
    EXPECT_EQ(outcome.output, "caller 11\n");
    EXPECT_EQ(outcome.result, vbs::RunResult::Completed);
}

TEST(Trapping, HandlersArePerProcedure)
{
    vbstest::Outcome outcome = vbstest::RunScript("Function Safe\n"
                                                  "  On Error Resume Next\n"
                                                  "  Safe = 1 / 0\n"
                                                  "  Safe = \"trapped \" & Err.Number\n"
                                                  "End Function\n"
                                                  "WScript.Echo Safe()\n"
                                                  "x = 1 / 0");
    EXPECT_EQ(outcome.output, "trapped 11\n");
    EXPECT_EQ(outcome.result, vbs::RunResult::Failed);
    EXPECT_EQ(outcome.error.line, 7);
}

// Under On Error Resume Next, where a block goes on when its header fails.
struct HeaderCase
{
    const char *name;
    const char *script;
    // The complete output, with a newline after each Echo, so a clause that runs by mistake shows
    // up as an extra line.
    const char *output;
};

class FailingHeaders : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(FailingHeaders, GoOnWhereTheLanguageDoes)
{
    const HeaderCase &c = GetParam();
    // Fails has no handler of its own, so calling it makes the surrounding header expression fail
    // with 11. On Error Resume Next comes last in this prefix and is in force for the whole of the
    // row's script.
    vbstest::Outcome outcome = vbstest::RunScript(std::string("Function Fails()\n"
                                                              "  Fails = 1 / 0\n"
                                                              "End Function\n"
                                                              "On Error Resume Next\n") +
                                                  c.script);
    // With the handler on, none of these errors may end the run; the description says which one
    // did.
    ASSERT_EQ(outcome.result, vbs::RunResult::Completed) << vbstest::Utf8(outcome.error.description);
    EXPECT_EQ(outcome.output, c.output);
}

// A For whose limit or step fails still runs its body once, with Err at 11. Next then finds no
// loop set up and raises 92, so n is 1 and the counter stays empty. In
// ForLimitReadsTheCounterBeforeItIsSet the limit x + 1 is worked out as 3 while x is still 2; the
// passes are 1, 2 and 3, and x ends at 4. A failing Select subject skips every clause, but a
// failing Case expression enters its own clause: Case 1, Fails(), 3 runs for the subject 5, though
// no item equals it.
const HeaderCase kHeaders[] = {
    // After the loop: the counter in brackets (empty when never assigned), the passes through the body, Err.
    {"ForLimitFails",
     "n = 0\nFor x = 100 To Fails()\n  n = n + 1\n  WScript.Echo \"body\", Err.Number\nNext\n"
     "WScript.Echo \"[\" & x & \"]\", n, Err.Number, Err.Description\n",
     "body 11\n[] 1 92 For loop not initialized\n"},
    {"ForStepFails",
     "n = 0\nFor x = 100 To 200 Step Fails()\n  n = n + 1\n  WScript.Echo \"body\", Err.Number\nNext\n"
     "WScript.Echo \"[\" & x & \"]\", n, Err.Number, Err.Description\n",
     "body 11\n[] 1 92 For loop not initialized\n"},
    {"ForLimitReadsTheCounterBeforeItIsSet",
     "x = 2\nFor x = 1 To x + 1 : n = n + 1 : Next\nWScript.Echo n, x, Err.Number\n", "3 4 0\n"},
    {"SelectSubjectFailsRunsNoClause",
     "Select Case Fails()\n  Case 1 : WScript.Echo \"one\"\n  Case Else : WScript.Echo \"else\"\nEnd Select\n"
     "WScript.Echo \"after\", Err.Number\n",
     "after 11\n"},
    {"SelectCaseExpressionFailsRunsThatClause",
     "Select Case 2\n  Case 1 : WScript.Echo \"one\"\n  Case Fails() : WScript.Echo \"failing case\", Err.Number\n"
     "  Case 2 : WScript.Echo \"two\"\n  Case Else : WScript.Echo \"else\"\nEnd Select\nWScript.Echo \"after\", Err.Number\n",
     "failing case 11\nafter 11\n"},
    {"SelectLaterItemOfACaseFails",
     "Select Case 5\n  Case 1, Fails(), 3 : WScript.Echo \"first\", Err.Number\n  Case 5 : WScript.Echo \"five\"\nEnd Select\n",
     "first 11\n"},
    {"SelectWithoutErrorsMatchesAsBefore",
     "Select Case 3\n  Case 1, 2 : WScript.Echo \"low\"\n  Case 3 To 4 : WScript.Echo \"mid\"\n  Case Else : WScript.Echo \"else\"\nEnd Select\n",
     "mid\n"},
};
INSTANTIATE_TEST_SUITE_P(ResumeNext, FailingHeaders, testing::ValuesIn(kHeaders),
                         [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// The script traps errors, yet the time limit must still end it: were it trapped like an ordinary
// error, the loop would simply go on.
TEST(Limits, AnEndlessLoopStopsAtTheTimeLimit)
{
    vbs::Limits limits;
    // Short enough to keep the test quick, as the script uses up all of it.
    limits.time = std::chrono::milliseconds(200);
    vbstest::Outcome outcome = vbstest::RunScript("On Error Resume Next\nDo\n x = x + 1\nLoop", limits);
    EXPECT_EQ(outcome.result, vbs::RunResult::Failed);
    EXPECT_EQ(outcome.error.number, vbs::err::TimeLimit);
}

// Three ways to reach the same limit: one large string, one large array, and a string that doubles
// until it no longer fits. The last loop has no exit, so only the error can end it.
TEST(Limits, MemoryBeyondTheLimitIsOutOfMemory)
{
    vbs::Limits limits;
    // 1048576 bytes. Space(2000000) is past that even at one byte per character, so the request
    // has to be refused whatever the width of a character.
    limits.memoryBytes = 1 << 20;
    vbstest::Outcome outcome = vbstest::RunScript("s = Space(2000000)", limits);
    EXPECT_EQ(outcome.error.number, 7);
    outcome = vbstest::RunScript("Dim a()\nReDim a(1000000)", limits);
    EXPECT_EQ(outcome.error.number, 7);
    outcome = vbstest::RunScript("s = \"x\"\nDo\n s = s & s\nLoop", limits);
    EXPECT_EQ(outcome.error.number, 7);
}

// R calls itself without end, so the depth of 200 has to stop it. The main script's handler must
// not catch this error, or the run would complete instead of failing.
TEST(Limits, DeepRecursionIsOutOfStackSpace)
{
    vbs::Limits limits;
    limits.recursionDepth = 200;
    vbstest::Outcome outcome = vbstest::RunScript("Function R(n) : R = R(n + 1) : End Function\n"
                                                  "On Error Resume Next\n"
                                                  "x = R(1)\n"
                                                  "WScript.Echo \"unreached\"",
                                                  limits);
    EXPECT_EQ(outcome.result, vbs::RunResult::Failed);
    EXPECT_EQ(outcome.error.number, 28);
    EXPECT_EQ(vbstest::Utf8(outcome.error.description), "Out of stack space");
}

// Quit is neither a failure nor something On Error Resume Next may step over: the second Echo must
// not run, and what was printed before stays in the output.
TEST(Limits, QuitEndsTheRunWithItsCode)
{
    vbstest::Outcome outcome = vbstest::RunScript("On Error Resume Next\nWScript.Echo 1\nWScript.Quit 3\nWScript.Echo 2");
    EXPECT_EQ(outcome.result, vbs::RunResult::Quit);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.output, "1\n");
}

} // namespace

namespace
{
// Here the depth lies in the text itself, not in calls made at run time, but it ends with the same
// error 28. Three shapes are tried, because each can nest on its own: parentheses, a chain of
// operators and Ifs on one line.
TEST(Limits, DeepNestingInTheTextIsAnErrorNotACrash)
{
    std::string parens = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
    vbstest::Outcome outcome = vbstest::RunScript(parens);
    EXPECT_EQ(outcome.result, vbs::RunResult::Failed);
    EXPECT_EQ(outcome.error.number, 28);
    // The chain looks flat to a reader, yet 5000 operators in a row are expected to count as too
    // deep.
    std::string chain = "x = 1";
    for (int i = 0; i < 5000; ++i)
        chain += " & 1";
    outcome = vbstest::RunScript(chain);
    EXPECT_EQ(outcome.error.number, 28);
    std::string ifs;
    for (int i = 0; i < 500; ++i)
        ifs += "If True Then ";
    outcome = vbstest::RunScript(ifs + "x = 1");
    EXPECT_EQ(outcome.error.number, 28);
    // The counterpart that keeps the limit from being set too low: 300 operators have to work.
    // They join 301 ones, which is the length printed.
    std::string fine = "x = 1";
    for (int i = 0; i < 300; ++i)
        fine += " & 1";
    outcome = vbstest::RunScript(fine + "\nWScript.Echo Len(x)");
    EXPECT_EQ(outcome.output, "301\n");
}

// What a test checks is the release, not the speed: a loaded machine must not stop it.
const vbs::Limits kNoTimeLimit = [] {
    vbs::Limits limits;
    // Still a bound, so a release that hangs ends the run at last.
    limits.time = std::chrono::minutes(10);
    return limits;
}();

// Each loop builds a chain 50000 links long, of objects, then nested arrays, then dictionaries.
// Dropping the head frees the next link, which frees the one after it, and freeing them by nested
// calls would go 50000 levels deep. The variables n and e also have to be set to Nothing, as each
// still holds the newest link and would keep the chain alive. The final Echo is reached only when
// all three releases came back.
TEST(Limits, LongChainsOfObjectsAndArraysAreReleasedWithoutDeepRecursion)
{
    vbstest::Outcome outcome = vbstest::RunScript("Class Node : Public NextNode : End Class\n"
                                                  "Set head = Nothing\n"
                                                  "For i = 1 To 50000\n"
                                                  " Set n = New Node : Set n.NextNode = head : Set head = n\n"
                                                  "Next\n"
                                                  "Set n = Nothing : Set head = Nothing\n"
                                                  "a = Empty\n"
                                                  "For i = 1 To 50000 : a = Array(a) : Next\n"
                                                  "a = Empty\n"
                                                  "Set d = CreateObject(\"Scripting.Dictionary\")\n"
                                                  "For i = 1 To 50000\n"
                                                  " Set e = CreateObject(\"Scripting.Dictionary\") : e.Add \"in\", d : Set d = e\n"
                                                  "Next\n"
                                                  "Set d = Nothing : Set e = Nothing\n"
                                                  "WScript.Echo \"released\"",
                                                  kNoTimeLimit);
    EXPECT_EQ(outcome.output, "released\n") << vbstest::Utf8(outcome.error.description);
}
} // namespace

namespace
{
// Two loops under the same 4 MiB. The first evaluates a different text on each pass, "1 + 1", "1 +
// 2" and so on, and must run out of memory. The second repeats the same two texts 20000 times and
// must finish, so repeated code may not pile up. It prints 3 + 3.
TEST(Limits, CodeMadeAtRunTimeCountsAgainstTheMemoryLimit)
{
    vbs::Limits limits;
    limits.memoryBytes = 4 << 20;
    vbstest::Outcome outcome = vbstest::RunScript("Do\n i = i + 1\n x = Eval(\"1 + \" & i)\nLoop", limits);
    EXPECT_EQ(outcome.error.number, 7);
    outcome = vbstest::RunScript("For i = 1 To 20000\n x = Eval(\"1 + 2\")\n Execute \"y = 3\"\nNext\nWScript.Echo x + y", limits);
    EXPECT_EQ(outcome.output, "6\n");
}
} // namespace

namespace
{
// The inputs are small, but each result would be about 10000 times 1000 characters, some 10
// million against a limit of 4194304 bytes. The functions therefore have to respect the limit
// while the result grows, not just for what they are given.
TEST(Limits, FunctionsThatMultiplyTextStopAtTheMemoryLimit)
{
    vbs::Limits limits;
    limits.memoryBytes = 4 << 20;
    const char *scripts[] = {
        "s = Replace(Space(10000), \" \", Space(1000))",
        "Dim a(10000)\nFor i = 0 To 10000 : a(i) = \"x\" : Next\ns = Join(a, Space(1000))",
        "Set r = New RegExp\nr.Pattern = \" \" : r.Global = True\ns = r.Replace(Space(10000), String(1000, \"y\"))",
    };
    for (const char *script : scripts)
    {
        vbstest::Outcome outcome = vbstest::RunScript(script, limits);
        // The script is printed because the three share one loop and would otherwise look alike in
        // a failure.
        EXPECT_EQ(outcome.error.number, 7) << script;
    }
}
} // namespace
