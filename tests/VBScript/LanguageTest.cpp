// Small scripts and what they print: statements, operators, conversions and the variant model.
#include "tests/VBScript/ScriptRunner.h"

#include <gtest/gtest.h>

namespace
{
// Runs small scripts that should finish without an error and compares what they print with the
// expected text. Every table here uses the same fixture and test body; a row gives a script and
// its complete output, and each table is instantiated under its own prefix. A new check therefore
// needs just a new row. Since printing is the only thing observed, rows show types and states
// through TypeName, IsEmpty or IsNull. Scripts share nothing with each other, so a variable not
// yet assigned starts out empty in every row.
struct Case
{
    // Must be unique within its table, as GoogleTest refuses duplicate names in one instantiation.
    const char *name;
    const char *script;
    // Echo puts one space between its arguments and a newline at the end, so "1 2\n" stands for
    // two arguments of a single Echo.
    const char *output;
};

class Language : public testing::TestWithParam<Case>
{
};

TEST_P(Language, PrintsWhatTheLanguageDefines)
{
    const Case &c = GetParam();
    vbstest::Outcome outcome = vbstest::RunScript(c.script);
    // Stops here on an error, because the partial output would only hide the cause; the message
    // gives the description and the line within the row's script.
    ASSERT_EQ(outcome.result, vbs::RunResult::Completed)
        << vbstest::Utf8(outcome.error.description) << " at line " << outcome.error.line;
    EXPECT_EQ(outcome.output, c.output);
}

// Some results depend on details that are easy to break. A For sets its counter before testing it,
// so "For i = 5 To 1" leaves 5, and it steps once past the limit: 10 To 1 Step -3 passes 10, 7, 4,
// 1 and ends at -2. Arguments go by reference unless the parameter is ByVal or the argument is in
// parentheses, so Inc x changes x and Inc (x) does not. In ForStep the two spaces before -2 are
// the one ending s and the one Echo adds. ChineseText is six bytes of UTF-8 but has length 2.
const Case kStatements[] = {
    {"DimAndAssign", "Dim a, b\na = 1 : b = a + 1\nWScript.Echo a, b", "1 2\n"},
    {"LineContinuation", "x = 1 + _\n    2\nWScript.Echo x", "3\n"},
    {"Comments", "' a comment\nRem another\nx = 5 ' trailing\nWScript.Echo x REM not a comment? no\n", "5\n"},
    {"LineIf", "If 1 < 2 Then WScript.Echo \"yes\" Else WScript.Echo \"no\"", "yes\n"},
    {"LineIfColon", "If True Then a = 1 : b = 2\nWScript.Echo a + b", "3\n"},
    {"BlockIf", "x = 5\nIf x < 3 Then\n WScript.Echo \"a\"\nElseIf x < 10 Then\n WScript.Echo \"b\"\nElse\n WScript.Echo \"c\"\nEnd If", "b\n"},
    {"SelectCase", "For Each v In Array(1, 4, 7, 12, \"x\")\nSelect Case v\nCase 1, 2: s = s & \"a\"\nCase 3 To 5: s = s & \"b\"\nCase \"x\": s = s & \"d\"\nCase Is > 10: s = s & \"c\"\nCase Else: s = s & \"e\"\nEnd Select\nNext\nWScript.Echo s", "abecd\n"},
    {"ForStep", "For i = 10 To 1 Step -3 : s = s & i & \" \" : Next\nWScript.Echo s, i", "10 7 4 1  -2\n"},
    {"ForNotEntered", "For i = 5 To 1 : WScript.Echo \"never\" : Next\nWScript.Echo i", "5\n"},
    {"ForFractionalStep", "For x = 0 To 1 Step 0.25 : n = n + 1 : Next\nWScript.Echo n", "5\n"},
    {"ForEachArray", "For Each x In Array(\"a\", \"b\") : s = s & x : Next\nWScript.Echo s", "ab\n"},
    {"DoWhileTop", "Do While i < 3 : i = i + 1 : Loop\nWScript.Echo i", "3\n"},
    {"DoUntilBottom", "Do : i = i + 1 : Loop Until i >= 4\nWScript.Echo i", "4\n"},
    {"DoLoopWhileBottom", "i = 10\nDo : i = i + 1 : Loop While i < 5\nWScript.Echo i", "11\n"},
    {"DoUntilTop", "Do Until i = 2 : i = i + 1 : Loop\nWScript.Echo i", "2\n"},
    {"WhileWend", "While i < 6 : i = i + 2 : Wend\nWScript.Echo i", "6\n"},
    {"ExitDoAndFor", "Do\n i = i + 1\n If i = 3 Then Exit Do\nLoop\nFor j = 1 To 10\n If j = 4 Then Exit For\nNext\nWScript.Echo i, j", "3 4\n"},
    {"SubByRefDefault", "Sub Inc(n) : n = n + 1 : End Sub\nx = 1 : Inc x : Call Inc(x)\nWScript.Echo x", "3\n"},
    {"SubByVal", "Sub Inc(ByVal n) : n = n + 1 : End Sub\nx = 1 : Inc x\nWScript.Echo x", "1\n"},
    {"ParenthesesPassByValue", "Sub Inc(n) : n = n + 1 : End Sub\nx = 1 : Inc (x)\nWScript.Echo x", "1\n"},
    {"FunctionResult", "Function Twice(n)\n Twice = n * 2\nEnd Function\nWScript.Echo Twice(21)", "42\n"},
    {"ExitFunction", "Function F(n)\n F = 1\n If n > 0 Then Exit Function\n F = 2\nEnd Function\nWScript.Echo F(1), F(0)", "1 2\n"},
    {"Recursion", "Function Fact(n)\n If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nWScript.Echo Fact(10)", "3628800\n"},
    {"LocalsAreLocal", "x = 1\nSub S : Dim x : x = 5 : End Sub\nS\nWScript.Echo x", "1\n"},
    {"GlobalsFromProcedures", "Dim g\nSub S : g = 7 : End Sub\nS\nWScript.Echo g", "7\n"},
    {"Const", "Const Pi = 3.14, Name = \"n\"\nWScript.Echo Pi, Name", "3.14 n\n"},
    {"FixedArray", "Dim a(2)\na(0) = 1 : a(2) = 3\nWScript.Echo UBound(a), a(0) + a(2), IsEmpty(a(1))", "2 4 True\n"},
    {"MultiDimArray", "Dim m(1, 2)\nm(1, 2) = \"x\"\nWScript.Echo UBound(m, 1), UBound(m, 2), m(1, 2)", "1 2 x\n"},
    {"ReDimPreserve", "ReDim a(1)\na(0) = \"k\"\nReDim Preserve a(4)\nWScript.Echo UBound(a), a(0)", "4 k\n"},
    {"ReDimClears", "ReDim a(1)\na(0) = 1\nReDim a(2)\nWScript.Echo IsEmpty(a(0))", "True\n"},
    {"EraseFixed", "Dim a(1)\na(0) = 5\nErase a\nWScript.Echo IsEmpty(a(0)), UBound(a)", "True 1\n"},
    {"ArraysCopyOnAssign", "a = Array(1, 2)\nb = a\nb(0) = 9\nWScript.Echo a(0), b(0)", "1 9\n"},
    {"ArrayOfArrays", "a = Array(Array(1, 2), Array(3))\nWScript.Echo a(0)(1), UBound(a(1))", "2 0\n"},
    {"CaseBlindNames", "DIM Abc\nabc = 3\nWSCRIPT.ECHO aBc", "3\n"},
    {"WithBlock", "Set d = CreateObject(\"Scripting.Dictionary\")\nWith d\n .Add \"k\", 1\n .Item(\"j\") = 2\n WScript.Echo .Count\nEnd With", "2\n"},
    {"Execute", "Execute \"x = 4 : y = x * 2\"\nWScript.Echo y", "8\n"},
    {"ExecuteInProcedure", "Function F()\n Dim a : a = 2\n Execute \"a = a + 40\"\n F = a\nEnd Function\nWScript.Echo F()", "42\n"},
    {"ExecuteGlobal", "ExecuteGlobal \"Function G(x) : G = x + 1 : End Function\"\nWScript.Echo G(1)", "2\n"},
    {"Eval", "x = 6\nWScript.Echo Eval(\"x * 7\"), Eval(\"x = 6\")", "42 True\n"},
    {"GetRef", "Function Sq(x) : Sq = x * x : End Function\nSet f = GetRef(\"Sq\")\nWScript.Echo f(5)", "25\n"},
    {"Arguments", "WScript.Echo WScript.Arguments.Count, WScript.Arguments(1)", "2 two\n"},
    {"ChineseText", "s = \"\xE4\xB8\xAD\xE6\x96\x87\"\nWScript.Echo Len(s), s", "2 \xE4\xB8\xAD\xE6\x96\x87\n"},
};
// The prefix keeps the tables apart in test names and filters, as all of them use the same fixture
// and test body.
INSTANTIATE_TEST_SUITE_P(Statements, Language, testing::ValuesIn(kStatements),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// InitializeTerminate fixes the moment of release: "term" has to appear before "after", so the
// object ends as soon as its last reference is dropped. MeAndPrivate reaches the private function
// both through Me and by its bare name, 7 + 7 = 14; the same access from outside the class is an
// error. In DefaultMember o(4) names no member and goes to the default property, giving 4 * 10.
// PropertySet needs Set both in the assignment and inside the Get, because an object is being
// passed on.
const Case kClasses[] = {
    {"FieldsAndMethods", "Class C\n Public V\n Public Sub SetV(x) : V = x : End Sub\nEnd Class\nSet o = New C\no.SetV 5\nWScript.Echo o.V", "5\n"},
    {"Properties", "Class C\n Private m\n Public Property Get P : P = m * 2 : End Property\n Public Property Let P(v) : m = v : End Property\nEnd Class\nSet o = New C\no.P = 21\nWScript.Echo o.P", "42\n"},
    {"PropertySet", "Class C\n Private m\n Public Property Set Obj(v) : Set m = v : End Property\n Public Property Get Obj : Set Obj = m : End Property\nEnd Class\nSet o = New C\nSet o.Obj = New C\nWScript.Echo TypeName(o.Obj)", "C\n"},
    {"InitializeTerminate", "Class C\n Sub Class_Initialize : WScript.Echo \"init\" : End Sub\n Sub Class_Terminate : WScript.Echo \"term\" : End Sub\nEnd Class\nSet o = New C\nSet o = Nothing\nWScript.Echo \"after\"", "init\nterm\nafter\n"},
    {"DefaultMember", "Class C\n Public Default Property Get Item(i) : Item = i * 10 : End Property\nEnd Class\nSet o = New C\nWScript.Echo o(4)", "40\n"},
    {"MeAndPrivate", "Class C\n Private Function Secret : Secret = 7 : End Function\n Public Function Show : Show = Me.Secret() + Secret : End Function\nEnd Class\nSet o = New C\nWScript.Echo o.Show()", "14\n"},
    {"ObjectIdentity", "Class C : End Class\nSet a = New C : Set b = a : Set c = New C\nWScript.Echo a Is b, a Is c, Nothing Is Nothing", "True False True\n"},
    {"IsObjectAndNothing", "Set o = Nothing\nWScript.Echo IsObject(o), TypeName(o), o Is Nothing", "True Nothing True\n"},
};
INSTANTIATE_TEST_SUITE_P(Classes, Language, testing::ValuesIn(kClasses),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

const Case kOperators[] = {
    {"Precedence", "WScript.Echo 2 + 3 * 4, (2 + 3) * 4, -2 ^ 2, 2 ^ 3 ^ 2, -3 ^ 2, 2 ^ -1", "14 20 4 64 9 0.5\n"},
    {"IntegerDivisionAndMod", "WScript.Echo 7 \\ 2, -7 \\ 2, 7 Mod 3, -7 Mod 3, 7.6 \\ 2", "3 -3 1 -1 4\n"},
    {"Division", "WScript.Echo 7 / 2, 1 / 3, TypeName(4 / 2)", "3.5 0.333333333333333 Double\n"},
    {"Power", "WScript.Echo 2 ^ 10, 4 ^ 0.5, TypeName(2 ^ 2)", "1024 2 Double\n"},
    {"IntegerOverflowToLong", "WScript.Echo TypeName(32767 + 1), TypeName(100 * 1000), TypeName(2147483647 + 1)", "Long Long Double\n"},
    {"ByteStaysByte", "WScript.Echo TypeName(CByte(1) + CByte(2)), TypeName(CByte(200) + CByte(100))", "Byte Integer\n"},
    {"StringPlusNumber", "WScript.Echo \"1\" + 2, TypeName(\"1\" + 2), \"a\" + \"b\", \"3\" & 4", "3 Double ab 34\n"},
    {"EmptyInArithmetic", "WScript.Echo x + 1, x & \"s\", TypeName(x + x)", "1 s Integer\n"},
    {"NullPropagation", "WScript.Echo IsNull(Null + 1), IsNull(Null = 1), \"a\" & Null & \"b\", IsNull(Null & Null)", "True True ab True\n"},
    {"Comparisons", "WScript.Echo 1 < 2, \"a\" < \"b\", \"B\" < \"a\", 2 >= 2, 1 <> 1, \"10\" = 10", "True True True True False True\n"},
    {"Logic", "WScript.Echo True And False, True Or False, True Xor True, Not True, 12 And 10, 12 Or 3, Not 0", "False True False False 8 15 -1\n"},
    {"NotOfTheWrittenBooleanTexts",
     "WScript.Echo Not \"#FALSE#\", Not \"#TRUE#\", TypeName(Not \"#false#\"), Not \"True\"\n"
     "If (Not \"#FALSE#\") Then WScript.Echo \"then\" Else WScript.Echo \"else\"\n"
     "If (Not \"#TRUE#\") Then WScript.Echo \"then\" Else WScript.Echo \"else\"",
     "True False Boolean False\nthen\nelse\n"},
    {"EqvImp", "WScript.Echo True Eqv True, True Eqv False, True Imp False, False Imp True", "True False False True\n"},
    {"NullLogic", "WScript.Echo Null And False, IsNull(Null And True), Null Or True, IsNull(Null Or False)", "False True True True\n"},
    {"NegationTypes", "WScript.Echo TypeName(-32768), -(-2147483647), TypeName(-CInt(5))", "Long 2147483647 Integer\n"},
    {"HexOctalLiterals", "WScript.Echo &HFF, &H10&, &O17, &HFFFF, &HFFFF&", "255 16 15 -1 65535\n"},
    {"RealLiterals", "WScript.Echo 1.5E3, .5, 1E20, 1.5E-7, 0.1 + 0.2", "1500 0.5 1E+20 1.5E-07 0.3\n"},
    {"DateLiteralAndArithmetic", "d = #1/31/2024#\nWScript.Echo d, d + 1, TypeName(d + 1), #2024-03-01# - #2024-02-01#", "2024/1/31 2024/2/1 Date 29\n"},
    {"StringEscapes", "WScript.Echo \"say \"\"hi\"\"\", Len(\"\"\"\")", "say \"hi\" 1\n"},
    {"AppendToAVariable", "s = \"a\"\nFor i = 1 To 3 : s = s & i & \",\" : Next\nt = s\ns = s & \"x\"\nn = Null\nn = n & Null\nm = Null\nm = m & 1\ns = s & Null\nWScript.Echo s, t, IsNull(n), m", "a1,2,3,x a1,2,3, True 1\n"},
    {"Concat", "WScript.Echo 1 & 2, True & \"\", 1.5 & \"\"", "12 True 1.5\n"},
};
INSTANTIATE_TEST_SUITE_P(Operators, Language, testing::ValuesIn(kOperators),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Halves go to the even neighbour, so CInt gives 2 for 2.5 and 4 for 3.5. Currency keeps four
// decimals, which turns 1.23456 into 1.2346. VarType of an array is 8192 plus the type of its
// elements, 12 for variants, hence 8204. Hex(-1) is FFFF because the literal is a 16-bit Integer.
// Dates are expected as year/month/day without leading zeros, and a value that has only a time
// prints just the time; the tests need this format whatever the regional settings of the machine
// are.
const Case kConversions[] = {
    {"CIntRoundsToEven", "WScript.Echo CInt(2.5), CInt(3.5), CInt(-2.5), CLng(\"12\"), CInt(\"  7 \")", "2 4 -2 12 7\n"},
    {"CDblCStr", "WScript.Echo CDbl(\"1.25\") * 2, CStr(12.5), CStr(True), CStr(#1/2/2003#)", "2.5 12.5 True 2003/1/2\n"},
    {"CBool", "WScript.Echo CBool(0), CBool(-3), CBool(\"true\"), CBool(\"False\")", "False True True False\n"},
    {"CByteCSngCCur", "WScript.Echo CByte(255), TypeName(CSng(1.5)), CCur(1.23456), TypeName(CCur(1))", "255 Single 1.2346 Currency\n"},
    {"CDate", "WScript.Echo CDate(\"2024-02-29\"), Year(CDate(\"12/25/2020\")), CDate(\"10:30:00\")", "2024/2/29 2020 10:30:00\n"},
    {"VarType", "WScript.Echo VarType(Empty), VarType(Null), VarType(1), VarType(70000), VarType(1.5), VarType(\"s\"), VarType(True), VarType(Array()), VarType(Now)", "0 1 2 3 5 8 11 8204 7\n"},
    {"TypeName", "WScript.Echo TypeName(Empty), TypeName(Null), TypeName(CSng(1)), TypeName(CreateObject(\"Scripting.Dictionary\"))", "Empty Null Single Dictionary\n"},
    {"IsNumericIsDate", "WScript.Echo IsNumeric(\"12.5\"), IsNumeric(\"abc\"), IsNumeric(Empty), IsDate(\"2024/1/1\"), IsDate(\"x\")", "True False True True False\n"},
    {"HexOct", "WScript.Echo Hex(255), Hex(-1), Oct(8), Hex(65536)", "FF FFFF 10 10000\n"},
};
INSTANTIATE_TEST_SUITE_P(Conversions, Language, testing::ValuesIn(kConversions),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

namespace
{
// Arrays behave as values, even inside other arrays, so a write through one name must not show
// through another. In NestedArraysAreValues, b takes two copies of a while a(0) is 1; setting a(0)
// to 9 and c(1) to 7 afterwards leaves b(0)(0) at 1 and b(0)(1) at 2. For Each walks the array as
// it was at the start, so s becomes 123 although a(2) is set to 0 on the first pass. The exception
// is a parameter passed by reference: R changes the caller's array, and S with ByVal does not.
const Case kArrayValues[] = {
    {"NestedArraysAreValues", "a = Array(1, 2)\nb = Array(a, a)\na(0) = 9\nc = b(0)\nc(1) = 7\nWScript.Echo a(0), b(0)(0), b(1)(1), c(1), b(0)(1)", "9 1 2 7 2\n"},
    {"ForEachWalksTheArrayAsItWasAtTheStart", "a = Array(1, 2, 3)\nFor Each x In a : a(2) = 0 : s = s & x : Next\nWScript.Echo s, a(2)", "123 0\n"},
    {"EraseOfASharedFixedArray", "Dim a(1)\na(0) = 5\nb = Array(a)\nErase a\nWScript.Echo IsEmpty(a(0)), b(0)(0)", "True 5\n"},
    {"ReDimPreserveOfASharedArray", "ReDim a(1)\na(0) = \"x\"\nb = Array(a)\nReDim Preserve a(3)\nWScript.Echo a(0), b(0)(0), UBound(b(0))", "x x 1\n"},
    {"ByValArrayParameterIsACopy", "Sub S(ByVal v) : v(0) = 0 : End Sub\nSub R(v) : v(0) = 0 : End Sub\na = Array(1, 2)\nS a : WScript.Echo a(0)\nR a : WScript.Echo a(0)", "1\n0\n"},
};
INSTANTIATE_TEST_SUITE_P(ArrayValues, Language, testing::ValuesIn(kArrayValues),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
} // namespace
