// Scripts that once crashed the engine or ran past its limits: each now ends in its own output or a
// clean script error inside the limits it was given (the sanitizers watch the rest).
#include "tests/VBScript/ScriptRunner.h"
#include "VBScript/Errors.h"

#include <gtest/gtest.h>

namespace
{
// Marks a row whose run must complete; the test then checks the run's result instead of its error
// number.
constexpr int kCompleted = 0;

// Rows fill the members in order and may leave off the last two. A row that sets the time must
// therefore also write out the memory, as the two time-limit rows do with 32 before their 1000 ms.
struct Case
{
    const char *name;
    std::string script;
    int error; // kCompleted, or the number the run stops with
    const char *output;
    std::size_t memoryMegabytes = 32;
    // Generous but for the case that is about the time limit: a loaded machine must not decide.
    std::chrono::milliseconds time{std::chrono::minutes(2)};
};

class Safety : public testing::TestWithParam<Case>
{
};

TEST_P(Safety, EndsCleanlyInsideItsLimits)
{
    const Case &c = GetParam();
    vbs::Limits limits;
    limits.time = c.time;
    // Shifting by 20 turns megabytes into bytes: 32 becomes 33,554,432.
    limits.memoryBytes = c.memoryMegabytes << 20;
    vbstest::Outcome outcome = vbstest::RunScript(c.script, limits);
    if (c.error == kCompleted)
        EXPECT_EQ(outcome.result, vbs::RunResult::Completed) << vbstest::Utf8(outcome.error.description);
    else
        EXPECT_EQ(outcome.error.number, c.error) << vbstest::Utf8(outcome.error.description);
    // Checked for failing runs too, so a row that expects an error also states what was echoed
    // before it.
    EXPECT_EQ(outcome.output, c.output);
}

// Dropping the last reference to a C calls Changes, so script code runs in the middle of whatever
// operation let the object go. The dictionary d is created at script level, where Changes can
// reach it.
const char *const kTerminating = "Class C\n Sub Class_Terminate : Changes : End Sub\nEnd Class\n"
                                 "Set d = CreateObject(\"Scripting.Dictionary\")\n";

// Builds the script as Sub Changes, then the class and d, then the statements that trigger the
// release. The changes text sits on one line between colons, so several statements in it need
// colons too, as in "d.Add \"x\", 1 : d.RemoveAll".
std::string Terminating(const char *changes, const char *rest)
{
    return std::string("Sub Changes : ") + changes + " : End Sub\n" + kTerminating + rest;
}

// In the Terminate rows the container changes while it is being changed. For item assignment,
// storing 5 over the object runs Changes, which adds keys 1 to 100; with "a" that makes 101
// entries, and "a" must still read 5. Rows about memory often lower the ceiling to 4 MB so that
// they reach it sooner.
const Case kCases[] = {
    {"TerminateEmptiesTheDictionaryDuringRemove",
     Terminating("d.RemoveAll", "d.Add \"a\", New C\nd.Remove \"a\"\nWScript.Echo d.Count"), kCompleted, "0\n"},
    {"TerminateGrowsTheDictionaryDuringItemAssignment",
     Terminating("For i = 1 To 100 : d.Add i, i : Next", "d.Add \"a\", New C\nd(\"a\") = 5\nWScript.Echo d.Count, d(\"a\")"),
     kCompleted, "101 5\n"},
    {"TerminateChangesTheDictionaryDuringRemoveAll",
     Terminating("d.Add \"x\", 1 : d.RemoveAll", "d.Add \"a\", New C\nd.RemoveAll\nWScript.Echo d.Count"), kCompleted, "0\n"},
    {"TerminateDropsTheArrayDuringElementAssignment",
     Terminating("a = 0", "ReDim a(3)\nSet a(1) = New C\na(1) = 5\nWScript.Echo a"), kCompleted, "0\n"},
    {"CyclesAndValuesLeftByTerminateAreReleasedAtTheEnd",
     "Dim keep\nClass Node\n Public Other\n Sub Class_Terminate : Set keep = New Node : End Sub\nEnd Class\n"
     "Set a = New Node : Set b = New Node\nSet a.Other = b : Set b.Other = a\n"
     "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"self\", d\nSet k = New Node",
     kCompleted, ""},
    {"ChainedNegation", "x = " + std::string(100000, '-') + "1", vbs::err::OutOfStack, ""},
    {"ChainedNot", [] {
         // Built in a loop because the string constructor used for the minus signs repeats only a
         // single character.
         std::string s = "x = ";
         for (int i = 0; i < 100000; ++i)
             s += "Not ";
         return s + "1";
     }(),
     vbs::err::OutOfStack, ""},
    {"RegExpOverALongText", "Set r = New RegExp\nr.Pattern = \".*x\"\nWScript.Echo r.Test(String(100000, \"a\") & \"x\")",
     kCompleted, "True\n"},
    {"RegExpWithDeeplyNestedGroups",
     "Set r = New RegExp\nr.Pattern = String(20000, \"(\") & \"a\" & String(20000, \")\")\nx = r.Test(\"a\")",
     vbs::err::OutOfStack, ""},
    {"RegExpBacktrackingStopsAtTheTimeLimit",
     "Set r = New RegExp\nr.Pattern = \"^(a+)+$\"\nx = r.Test(String(40, \"a\") & \"b\")", vbs::err::TimeLimit, "", 32,
     std::chrono::milliseconds(1000)},
    {"RegExpOfNestedEmptyLoopsStopsAtTheTimeLimit",
     "Set r = New RegExp\nr.Pattern = \"(((((^)*){0,3}){0,3})*){0,3}\" : r.Global = True\nSet m = r.Execute(String(200, \"a\"))",
     vbs::err::TimeLimit, "", 32, std::chrono::milliseconds(1000)},
    {"ManyObjects", "Class C : Public V : End Class\nSet head = Nothing\nFor i = 0 To 10000000 : Set n = New C : Set n.V = head : Set head = n : Next",
     vbs::err::OutOfMemory, "", 4},
    {"ManyDictionaryEntries",
     "Set d = CreateObject(\"Scripting.Dictionary\")\nFor i = 0 To 10000000 : d.Add i, i : Next",
     vbs::err::OutOfMemory, "", 4},
    {"LargeExecute", "Execute Replace(Space(3000000), \" \", \"a=1:\")", vbs::err::OutOfMemory, ""},
    {"SplitOfManyDelimiters", "a = Split(String(10000000, \",\"), \",\")", vbs::err::OutOfMemory, ""},
    {"ManyRegExpMatches",
     "Set r = New RegExp\nr.Pattern = \"a\" : r.Global = True\nSet m = r.Execute(String(1000000, \"a\"))",
     vbs::err::OutOfMemory, "", 4},
    {"LargestReDim", "ReDim a(2147483647)", vbs::err::OutOfMemory, ""},
};
// GoogleTest needs these names unique and made of letters, digits or underscores, so a new row's
// name must be too.
INSTANTIATE_TEST_SUITE_P(FuzzReproducers, Safety, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
