/*
 * Builds small expression and condition trees from numbered sections, lets a form object evaluate
 * them and checks the answer code, text, type and error message. Operator chains, switches,
 * comparisons and connectors are run from tables; brackets, control structures and post
 * permissions have tests of their own. Two results are kept apart throughout: the returned code
 * says whether evaluation worked, while a condition's result is 0 for true and -1 for false.
 * Comparisons need a parser on the object, and the data dictionary, which is shared by the tests,
 * is loaded anew before each one.
 */
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/support/FakeFormObjects.h"

#include <gtest/gtest.h>

namespace
{

using exprtest::AddBracket;
using exprtest::AddComparison;
using exprtest::AddLiterals;
using exprtest::AddPostPermission;
using exprtest::AddTruth;
using exprtest::Operand;

// Frees first, so that a test starts from a newly loaded dictionary and not from what an earlier
// test left behind.
void LoadDictionary()
{
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
}

// The two aliases below are this same fixture under other names, so that tests are grouped by
// topic in the report while the set-up stays in one place.
class Expression : public testing::Test
{
protected:
    void SetUp() override { LoadDictionary(); }
};
using ControlStructure = Expression;
using Condition = Expression;

// Adopts the reference that the new section starts with, so the returned pointer is its sole
// owner. The raw pointers got from AddSection further on are used only while this root is alive.
RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

// The text and type start with values that no evaluation gives, so a test can tell an output that
// was left alone from one that was written, even if written as empty.
struct Outcome
{
    std::int32_t answer = 0;
    std::string text = "untouched";
    std::int32_t type = -7;
};

// The object writes straight into the outcome, so the starting values survive exactly where
// evaluation leaves its outputs alone.
Outcome Evaluate(CBase &object, CExtendData *expression)
{
    Outcome outcome;
    outcome.answer = object.EvaluateExpression(expression, nullptr, outcome.text, outcome.type, nullptr, nullptr);
    return outcome;
}

// One chain of operands, each with its text, the operator that joins it to the next one, and its
// type; omitted parts take the defaults of Operand. A failing row expects "untouched" and -7, the
// starting values of Outcome.
struct ChainCase
{
    const char *name;
    std::vector<Operand> operands;
    std::int32_t answer;
    const char *text;
    std::int32_t type;
    const char *error;
};

class OperatorChains : public testing::TestWithParam<ChainCase>
{
protected:
    void SetUp() override { LoadDictionary(); }
};

// Text and type are checked in failing rows too, which proves that a failed chain writes neither.
TEST_P(OperatorChains, GiveTextTypeOrError)
{
    const ChainCase &c = GetParam();
    // A plain CBase yields empty items, as PlainObjectGivesEmptyItems shows, so the literals need
    // this object to be read at all.
    testsupport::LiteralCalculator object;
    auto expression = NewSection(23030);
    AddLiterals(expression.Get(), c.operands);
    const Outcome outcome = Evaluate(object, expression.Get());
    EXPECT_EQ(outcome.answer, c.answer);
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.type, c.type);
    EXPECT_EQ(object.GetErrorMessage(), c.error);
}

// The message quotes the operand that could not be converted, so the tests that expect it have to
// use "abc".
const char *const kNotNumber = "不能将 abc 转换成数值进行计算";
// Expected for an integer zero, a real zero and an empty divisor alike.
const char *const kZero = "除数中不能出现0，将导致运算溢出";
const char *const kOverflow = "计算结果超出数值范围";

// There is no precedence: 2 + 3 * 4 gives (2 + 3) * 4 = 20. Untyped "2" and "3" are appended to
// "23" with type 7, while type 4 adds them to 5. A whole result comes back as type 4 even from
// reals, 1.5 * 2 being "3", but 7.0 / 2 stays "3.5" with type 5. A zero or empty factor settles a
// product before the other side is converted, so "abc" * 0 is no error. The overflow rows sit at
// the 64-bit limits: -9223372036854775808 / -1 would need one more than the largest value.
INSTANTIATE_TEST_SUITE_P(
    Expressions, OperatorChains,
    testing::Values(
        ChainCase{"Empty", {}, 0, "", 7, ""}, ChainCase{"TypedSum", {{"2", '+', 4}, {"3", 0, 4}}, 0, "5", 4, ""},
        ChainCase{"UntypedSumAppends", {{"2"}, {"3"}}, 0, "23", 7, ""},
        ChainCase{"RealTimesIntTrims", {{"1.5", '*'}, {"2"}}, 0, "3", 4, ""},
        ChainCase{"IntegerDivisionTruncates", {{"7", '/'}, {"2"}}, 0, "3", 4, ""},
        ChainCase{"NegativeIntegerDivisionTruncatesTowardZero", {{"-7", '/'}, {"2"}}, 0, "-3", 4, ""},
        ChainCase{"RealDivision", {{"7.0", '/'}, {"2"}}, 0, "3.5", 5, ""},
        ChainCase{"ProductWithEmptyIsZero", {{"", '*'}, {"abc"}}, 0, "0", 5, ""},
        ChainCase{"ProductWithZeroIsZero", {{"abc", '*'}, {"0"}}, 0, "0", 5, ""},
        ChainCase{"ProductOfTextFails", {{"abc", '*'}, {"2"}}, -1, "untouched", -7, kNotNumber},
        ChainCase{"DivisionByZeroText", {{"7", '/'}, {"0"}}, -1, "untouched", -7, kZero},
        ChainCase{"DivisionByEmpty", {{"7", '/'}, {""}}, -1, "untouched", -7, kZero},
        ChainCase{"DivisionByRealZero", {{"7", '/'}, {"0.0"}}, -1, "untouched", -7, kZero},
        ChainCase{"ZeroDividedIsZero", {{"0", '/'}, {"0"}}, 0, "0", 5, ""},
        ChainCase{"NegateInteger", {{"", '-'}, {"5"}}, 0, "-5", 4, ""},
        ChainCase{"NegateReal", {{"", '-'}, {"2.5"}}, 0, "-2.5", 5, ""},
        ChainCase{"MinusEmptyKeepsLeft", {{"8", '-'}, {""}}, 0, "8", 5, ""},
        ChainCase{"Difference", {{"8", '-'}, {"10"}}, 0, "-2", 4, ""},
        ChainCase{"NumericSumIgnoresText", {{"5", '+', 4}, {"xyz", 0, 4}}, 0, "5", 4, ""},
        ChainCase{"NumericSumOntoText", {{"xyz", '+'}, {"5", 0, 4}}, 0, "5", 4, ""},
        ChainCase{"LargeSumWithoutExponent", {{"1234560.5", '+', 5}, {"1", 0, 5}}, 0, "1234561.5", 5, ""},
        ChainCase{"FifteenDigits", {{"0.1", '+', 5}, {"0.2", 0, 5}}, 0, "0.3", 5, ""},
        ChainCase{"LeftToRight", {{"2", '+', 4}, {"3", '*', 4}, {"4", 0, 4}}, 0, "20", 4, ""},
        ChainCase{"SixtyFourBitProduct", {{"100000", '*'}, {"100000"}}, 0, "10000000000", 4, ""},
        ChainCase{"ProductOverflow", {{"9223372036854775807", '*'}, {"2"}}, -1, "untouched", -7, kOverflow},
        ChainCase{"SumOverflow", {{"9223372036854775807", '+', 4}, {"1", 0, 4}}, -1, "untouched", -7, kOverflow},
        ChainCase{"QuotientOverflow", {{"-9223372036854775808", '/'}, {"-1"}}, -1, "untouched", -7, kOverflow},
        ChainCase{"NumberPrefixIsItsNumber", {{"12abc", '*'}, {"2"}}, 0, "24", 4, ""},
        ChainCase{"RealPrefixIsItsNumber", {{" 1.5kg", '*'}, {"2"}}, 0, "3", 4, ""},
        ChainCase{"UnknownOperatorDropsNext", {{"a", '%'}, {"b"}, {"c"}}, 0, "ac", 7, ""}),
    [](const testing::TestParamInfo<ChainCase> &info) { return info.param.name; });

// A null expression is a failure, not an empty value; compare the "Empty" row, where a section
// without operands answers 0 and an empty text.
TEST_F(Expression, NullAnswersFailureWithoutTouchingOuts)
{
    CBase object;
    const Outcome outcome = Evaluate(object, nullptr);
    EXPECT_EQ(outcome.answer, -1);
    EXPECT_EQ(outcome.text, "untouched");
}

// The base class supplies no values for the items, so even a typed sum of 5 and 6 comes out empty.
TEST_F(Expression, PlainObjectGivesEmptyItems)
{
    CBase object;
    auto expression = NewSection(23030);
    AddLiterals(expression.Get(), {{"5", '+', 4}, {"6"}});
    EXPECT_EQ(Evaluate(object, expression.Get()).text, "");
}

// 2 * (3 + 4) is 14, whereas the same numbers without the bracket would go left to right to 10.
// The inner operands have type 4 because untyped ones would be appended, not added.
TEST_F(Expression, BracketsGroupFirst)
{
    testsupport::LiteralCalculator object;
    auto expression = NewSection(23030);
    AddLiterals(expression.Get(), {{"2", '*'}});
    AddBracket(expression.Get(), {{"3", '+', 4}, {"4", 0, 4}}, 0, 4);
    const Outcome outcome = Evaluate(object, expression.Get());
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.text, "14");
}

// The bracket fails on "abc" / 2, and that failure ends the outer chain: its text stays untouched
// and the error message is the one set inside the bracket.
TEST_F(Expression, FailingBracketEndsEvaluation)
{
    testsupport::LiteralCalculator object;
    auto expression = NewSection(23030);
    AddLiterals(expression.Get(), {{"2", '+'}});
    AddBracket(expression.Get(), {{"abc", '/'}, {"2"}});
    const Outcome outcome = Evaluate(object, expression.Get());
    EXPECT_EQ(outcome.answer, -1);
    EXPECT_EQ(outcome.text, "untouched");
    EXPECT_EQ(object.GetErrorMessage(), kNotNumber);
}

// Control structures ------------------------------------------------------------------------------------

CExtendData *AddControl(CExtendData *expression, int structType, char op = 0)
{
    CExtendData *control = expression->AddSection(25260);
    // Type 0 leaves the item out altogether, which is how StructuralErrors gets a control without
    // a type. The tests use 1 for a single condition, 2 for several branches and 3 for a switch.
    if (structType != 0)
        control->AddEmptyItem(5360)->SetIntValue(structType);
    exprtest::SetOperatorAndMode(control, op, exprtest::kTypeAuto);
    return control;
}

// A value is a whole nested expression, here with a single literal, so it is evaluated by the same
// rules as the outer one.
void AddValue(CExtendData *holder, const std::string &text)
{
    AddLiterals(holder->AddSection(23030), {{text}});
}

// A true condition gives the value, a false one gives an empty text and not an error.
TEST_F(ControlStructure, ConditionTakesValueWhenTrue)
{
    // Needed for the false case: without a parser a comparison passes whatever it says, as
    // WithoutParserComparisonsPassAndPostTestsDeny shows.
    testsupport::FakeParser parser({});
    for (bool truth : {true, false})
    {
        testsupport::LiteralCalculator object;
        object.SetParser(&parser);
        auto expression = NewSection(23030);
        CExtendData *control = AddControl(expression.Get(), 1);
        AddTruth(control->AddSection(25020), truth);
        AddValue(control, "yes");
        EXPECT_EQ(Evaluate(object, expression.Get()).text, truth ? "yes" : "") << truth;
    }
}

// A false condition counts as an empty operand, and the operator before it decides what that
// means: 6 * "" is 0, but 6 / "" is reported as division by zero. The value "2" is not used in
// either tree.
TEST_F(ControlStructure, FalseConditionInsideProductGivesZeroAndInsideDivisionFails)
{
    testsupport::FakeParser parser({});
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    auto product = NewSection(23030);
    AddLiterals(product.Get(), {{"6", '*'}});
    CExtendData *control = AddControl(product.Get(), 1);
    AddTruth(control->AddSection(25020), false);
    AddValue(control, "2");
    EXPECT_EQ(Evaluate(object, product.Get()).text, "0");

    auto quotient = NewSection(23030);
    AddLiterals(quotient.Get(), {{"6", '/'}});
    control = AddControl(quotient.Get(), 1);
    AddTruth(control->AddSection(25020), false);
    AddValue(control, "2");
    EXPECT_EQ(Evaluate(object, quotient.Get()).answer, -1);
    EXPECT_EQ(object.GetErrorMessage(), kZero);
}

// The first branch is false. The second has no condition, which counts as true, so it is taken and
// the third is not reached although it would qualify as well.
TEST_F(ControlStructure, MultiBranchTakesFirstTrueBranch)
{
    testsupport::FakeParser parser({});
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    auto expression = NewSection(23030);
    CExtendData *control = AddControl(expression.Get(), 2);
    CExtendData *first = control->AddSection(25260);
    AddTruth(first->AddSection(25020), false);
    AddValue(first, "one");
    AddValue(control->AddSection(25260), "two");
    AddValue(control->AddSection(25260), "three");
    EXPECT_EQ(Evaluate(object, expression.Get()).text, "two");
}

// The text expected for a match is "case" plus the position of the case, counted from 0.
struct SwitchCase
{
    const char *name;
    const char *switchText;
    std::vector<std::vector<std::string>> cases; // values of each case; empty = default
    const char *text;
};

class Switches : public testing::TestWithParam<SwitchCase>
{
protected:
    void SetUp() override { LoadDictionary(); }
};

TEST_P(Switches, TakeFirstMatchingCase)
{
    const SwitchCase &c = GetParam();
    testsupport::LiteralCalculator object;
    auto expression = NewSection(23030);
    CExtendData *control = AddControl(expression.Get(), 3);
    // The expression placed directly under the control gives the value to switch on; those inside
    // the entries are the results.
    AddValue(control, c.switchText);
    int number = 0;
    for (const auto &values : c.cases)
    {
        // Entries of a switch use the same section ID as conditions do elsewhere, but hold the
        // values to match as string items.
        CExtendData *entry = control->AddSection(25020);
        // A case without values adds no item here, and that absence is what makes it the default.
        for (const std::string &value : values)
            entry->AddStringItem(3015, value.c_str());
        AddValue(entry, "case" + std::to_string(number++));
    }
    const Outcome outcome = Evaluate(object, expression.Get());
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.text, c.text);
}

// Cases are tried in order and the first that fits ends the search. A default therefore hides what
// comes after it: with {} before {"a"}, the text "a" gives "case0". Matching ignores case, any one
// value of a case is enough, and no match gives an empty text with answer 0.
INSTANTIATE_TEST_SUITE_P(Expressions, Switches,
                         testing::Values(SwitchCase{"MatchesWithoutCase", "a", {{"x"}, {"A", "b"}}, "case1"},
                                         SwitchCase{"SecondValueMatches", "B", {{"x"}, {"A", "b"}}, "case1"},
                                         SwitchCase{"DefaultBeforeMatchWins", "a", {{}, {"a"}}, "case0"},
                                         SwitchCase{"NoMatchGivesEmpty", "z", {{"a"}}, ""}),
                         [](const testing::TestParamInfo<SwitchCase> &info) { return info.param.name; });

// The two faults are reported differently. A missing type answers -1 and empties the text, while a
// failing operator leaves the text untouched. A switch without an expression answers 0 and shows
// only in the error message, so the answer alone does not reveal it.
TEST_F(ControlStructure, StructuralErrors)
{
    testsupport::LiteralCalculator object;
    auto missingType = NewSection(23030);
    AddControl(missingType.Get(), 0);
    Outcome outcome = Evaluate(object, missingType.Get());
    EXPECT_EQ(outcome.answer, -1);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(object.GetErrorMessage(), "表达式没有设置控制结构类型");

    // A second object, so that the message checked below cannot be the one left by the first
    // evaluation.
    testsupport::LiteralCalculator other;
    auto noSwitch = NewSection(23030);
    AddControl(noSwitch.Get(), 3);
    outcome = Evaluate(other, noSwitch.Get());
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(other.GetErrorMessage(), "开关型判断语句必须提供计算开关量的表达式");
}

// Conditions --------------------------------------------------------------------------------------------

std::int32_t ConditionResult(CBase &object, CExtendData *condition, std::int32_t *answer = nullptr)
{
    // Starts at 99, which is neither true nor false, so a result that was not written would fail
    // the check.
    std::int32_t result = 99;
    // The status says whether the condition could be evaluated and the result whether it holds; a
    // denied condition can have status 0 and result -1.
    const std::int32_t status = object.EvaluateCondition(condition, result, nullptr, nullptr, nullptr);
    if (answer != nullptr)
        *answer = status;
    return result;
}

// The relation numbers, as the rows use them: 0 equal, 1 greater, 2 greater or equal, 3 less, 4
// less or equal, 5 not equal, 6 containment. A result of 0 means that the comparison holds.
struct ComparisonCase
{
    const char *name;
    Operand left;
    int relation;
    Operand right;
    std::int32_t result;
};

class Comparisons : public testing::TestWithParam<ComparisonCase>
{
protected:
    void SetUp() override { LoadDictionary(); }
};

TEST_P(Comparisons, DecideByType)
{
    const ComparisonCase &c = GetParam();
    testsupport::FakeParser parser({});
    testsupport::LiteralCalculator object;
    // Without this the rows that expect 0 would pass for the wrong reason, since comparisons are
    // not tested when there is no parser.
    object.SetParser(&parser);
    auto condition = NewSection(25020);
    AddComparison(condition.Get(), c.left, c.relation, c.right);
    EXPECT_EQ(ConditionResult(object, condition.Get()), c.result);
}

// The types decide how two values are compared. With type 4 on one side, 10 > 9 holds as numbers;
// with type 7 on both, "10" < "9" holds as texts, because '1' comes before '9'. "2.50" equals
// "2.5" once one side is real. Two rows give 0 without a decision: a text that is no number in a
// numeric comparison, and relation 6, where "abc" does not contain "zz" and the result is 0 all
// the same.
INSTANTIATE_TEST_SUITE_P(Conditions, Comparisons,
                         testing::Values(ComparisonCase{"EqualIgnoresCase", {"abc"}, 0, {"ABC"}, 0},
                                         ComparisonCase{"NumbersWhenOneIsInt4", {"10", 0, 4}, 1, {"9"}, 0},
                                         ComparisonCase{"TextsWhenBothAreStrings", {"10", 0, 7}, 3, {"9", 0, 7}, 0},
                                         ComparisonCase{"RealAgainstInteger", {"2.50", 0, 5}, 0, {"2.5"}, 0},
                                         ComparisonCase{"GreaterOrEqual", {"5", 0, 4}, 2, {"5"}, 0},
                                         ComparisonCase{"LessOrEqualFails", {"6", 0, 4}, 4, {"5"}, -1},
                                         ComparisonCase{"NotEqual", {"a"}, 5, {"b"}, 0},
                                         ComparisonCase{"NumericWithTextLeavesResult", {"x", 0, 4}, 0, {"9"}, 0},
                                         ComparisonCase{"ContainmentNotEvaluated", {"abc"}, 6, {"zz"}, 0}),
                         [](const testing::TestParamInfo<ComparisonCase> &info) { return info.param.name; });

// Control structures build on this: a branch without a condition is always open.
TEST_F(Condition, MissingConditionIsTrue)
{
    CBase object;
    EXPECT_EQ(ConditionResult(object, nullptr), 0);
}

// Without a parser the two kinds of test go opposite ways: even a false comparison gives 0, while
// a post test gives -1 because no posts can be matched. The status of the denied test is still 0,
// so denial is not an evaluation error.
TEST_F(Condition, WithoutParserComparisonsPassAndPostTestsDeny)
{
    testsupport::LiteralCalculator object;
    auto comparisons = NewSection(25020);
    AddTruth(comparisons.Get(), false);
    EXPECT_EQ(ConditionResult(object, comparisons.Get()), 0);

    auto posts = NewSection(25020);
    AddPostPermission(posts.Get(), "p1");
    std::int32_t answer = 99;
    EXPECT_EQ(ConditionResult(object, posts.Get(), &answer), -1);
    EXPECT_EQ(answer, 0);
}

// Each entry carries the connector to the one after it: 10 is and, 11 is or, and -1 marks the last
// entry.
struct ChainOfTruths
{
    const char *name;
    std::vector<std::pair<bool, int>> entries; // value, connector to the next
    std::int32_t result;
};

class Connectors : public testing::TestWithParam<ChainOfTruths>
{
protected:
    void SetUp() override { LoadDictionary(); }
};

// A connector applies to everything on its right, not just to the next entry, so and does not bind
// tighter than or.
TEST_P(Connectors, GroupFromTheRight)
{
    const ChainOfTruths &c = GetParam();
    testsupport::FakeParser parser({});
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    auto condition = NewSection(25020);
    for (const auto &[value, connector] : c.entries)
        AddTruth(condition.Get(), value, connector);
    EXPECT_EQ(ConditionResult(object, condition.Get()), c.result);
}

// Two rows tell this grouping from one that starts at the left. true or (false and false) is true,
// but (true or false) and false would be false. false and (true or true) is false, but (false and
// true) or true would be true. The last row comes out true under both groupings.
INSTANTIATE_TEST_SUITE_P(Conditions, Connectors,
                         testing::Values(ChainOfTruths{"AndBothTrue", {{true, 10}, {true, -1}}, 0},
                                         ChainOfTruths{"AndStopsAtFalse", {{false, 10}, {true, -1}}, -1},
                                         ChainOfTruths{"OrStopsAtTrue", {{true, 11}, {false, -1}}, 0},
                                         ChainOfTruths{"OrFalseThenTrue", {{false, 11}, {true, -1}}, 0},
                                         // a or (b and c)
                                         ChainOfTruths{
                                             "TrueOrFalseAndFalse", {{true, 11}, {false, 10}, {false, -1}}, 0},
                                         // a and (b or c)
                                         ChainOfTruths{"FalseAndTrueOrTrue", {{false, 10}, {true, 11}, {true, -1}}, -1},
                                         ChainOfTruths{"TrueAndFalseOrTrue", {{true, 10}, {false, 11}, {true, -1}}, 0}),
                         [](const testing::TestParamInfo<ChainOfTruths> &info) { return info.param.name; });

// The list in the condition is split at "、", and one match with the user's posts is enough. Case
// does not matter: "p2" matches the post "P2".
TEST_F(Condition, PostPermissionMatchesOneOfTheUsersPosts)
{
    testsupport::FakeParser parser({"P2", "p9"});
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    auto matching = NewSection(25020);
    AddPostPermission(matching.Get(), "p1、p2");
    EXPECT_EQ(ConditionResult(object, matching.Get()), 0);
    auto other = NewSection(25020);
    AddPostPermission(other.Get(), "p1、p3");
    EXPECT_EQ(ConditionResult(object, other.Get()), -1);
    // An empty list of posts lets nobody through; it does not mean that there is no restriction.
    auto empty = NewSection(25020);
    AddPostPermission(empty.Get(), "");
    EXPECT_EQ(ConditionResult(object, empty.Get()), -1);
}

// An operand that cannot be calculated makes the evaluation itself fail, which shows in the status
// and not just as a condition that does not hold.
TEST_F(Condition, FailingOperandFailsTheCondition)
{
    testsupport::FakeParser parser({});
    testsupport::LiteralCalculator object;
    object.SetParser(&parser);
    auto condition = NewSection(25020);
    AddComparison(condition.Get(), {"abc", '*'}, 0, {"x"});
    // Appends a second operand to the left side, which then reads "abc" * "2" and fails on the
    // conversion. GetChildAt and FindChild both return a counted reference, so each is adopted and
    // released at the end of the statement; the tree keeps the sections alive after that.
    AdoptRef(AdoptRef(condition->GetChildAt(0))->FindChild(23009))
        ->AddSection(23009)
        ->AddEmptyItem(3010)
        ->SetTextValue("2");
    // Starts at 0, the code for success, so the -1 below must come from the evaluation. The
    // condition's result is ignored here.
    std::int32_t answer = 0;
    ConditionResult(object, condition.Get(), &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(object.GetErrorMessage(), kNotNumber);
}

} // namespace
