/*
 * Checks that expression operands kept as 64-bit integers behave like the same operands kept as
 * decimal text. Two helpers run one operation each way and pack value, type and error text into an
 * Outcome, so a thrown CThrow can be compared like a result. The first test sweeps both paths over
 * a grid of edge numbers, for arithmetic and then for comparison. The second checks which texts a
 * flowform::Value holds as integers and that each text comes back unchanged.
 */
#include "BaseLib/Core/ProgramFlowValues.h"
#include "BaseLib/Core/ExpressionArithmetic.h"
#include "BaseLib/Core/Throw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace
{

struct Outcome
{
    // Starts true because ByTexts never sets it. In ByIntegers a throw also leaves it true, so the
    // error still gets compared.
    bool handled = true;
    std::string text;
    int type = 0;
    std::string error;
};

Outcome ByTexts(char op, std::int64_t left, int type, std::int64_t right, int rightType)
{
    Outcome outcome;
    outcome.text = std::to_string(left);
    outcome.type = type;
    try
    {
        CombineExpressionValues(op, outcome.text, outcome.type, std::to_string(right), rightType);
    }
    catch (const CThrow &error)
    {
        outcome.error = error.GetErrorText();
        // After a throw the text may still be the left operand; clearing it matches ByIntegers,
        // which fills text only on success.
        outcome.text.clear();
    }
    return outcome;
}

Outcome ByIntegers(char op, std::int64_t left, int type, std::int64_t right, int rightType)
{
    Outcome outcome;
    outcome.type = type;
    try
    {
        outcome.handled = CombineExpressionIntegers(op, left, outcome.type, right, rightType);
        outcome.text = std::to_string(left);
    }
    catch (const CThrow &error)
    {
        outcome.error = error.GetErrorText();
    }
    return outcome;
}

// Integers kept as numbers combine and compare exactly as their texts do, at the edges too.
TEST(ProgramFlowValues, IntegerRulesMatchTheTextRules)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // The grid includes zero divisors and pairs whose exact result does not fit 64 bits, such as
    // kMax + 1, kMin - 1 and kMin / -1.
    const std::int64_t numbers[] = {0, 1, -1, 7, -12, 1000000007, kMax, kMin, kMax - 1, kMin + 1};
    for (const char op : {'+', '-', '*', '/', '%'})
        for (const int rightType : {4, 5, 7, 99})
            for (const std::int64_t left : numbers)
                for (const std::int64_t right : numbers)
                {
                    const Outcome integers = ByIntegers(op, left, 7, right, rightType);
                    // The integer path may decline a combination, and then there is nothing to
                    // compare.
                    if (!integers.handled)
                        continue;
                    const Outcome texts = ByTexts(op, left, 7, right, rightType);
                    const std::string what = std::string(1, op) + " " + std::to_string(left) + " " +
                                             std::to_string(right) + " type " + std::to_string(rightType);
                    EXPECT_EQ(integers.error, texts.error) << what;
                    if (texts.error.empty())
                    {
                        EXPECT_EQ(integers.text, texts.text) << what;
                        EXPECT_EQ(integers.type, texts.type) << what;
                    }
                }
    // Joining is left to the text rules.
    EXPECT_FALSE(ByIntegers('+', 1, 7, 2, 7).handled);

    for (const int leftType : {4, 7})
        for (const int rightType : {5, 7})
            for (const std::int64_t left : numbers)
                for (const std::int64_t right : numbers)
                {
                    int byIntegers = 9;
                    if (!CompareExpressionIntegers(left, leftType, right, rightType, byIntegers))
                    {
                        // Declining is accepted for 7 against 7 only; the pairs 4/5, 4/7 and 7/5
                        // must get an answer.
                        EXPECT_TRUE(leftType == 7 && rightType == 7);
                        continue;
                    }
                    int byTexts = 9;
                    ASSERT_EQ(CompareExpressionOperands(std::to_string(left), leftType, std::to_string(right),
                                                        rightType, byTexts),
                              0);
                    EXPECT_EQ(byIntegers, byTexts) << left << " " << right;
                }
}

// Only an integer's own decimal form becomes a number; everything else stays the text it was.
TEST(ProgramFlowValues, TextsKeepTheirForm)
{
    struct Case
    {
        const char *text;
        bool integer;
    };
    // Both 64-bit limits fit, but one past the maximum does not. As numbers, 007, -0 and +1 would
    // come back as 7, 0 and 1, so they have to stay text.
    const Case cases[] = {{"0", true},
                          {"-5", true},
                          {"9223372036854775807", true},
                          {"-9223372036854775808", true},
                          {"9223372036854775808", false},
                          {"007", false},
                          {"-0", false},
                          {"+1", false},
                          {"1.0", false},
                          {" 1", false},
                          {"", false},
                          {"12abc", false},
                          {"二", false}};
    for (const Case &test : cases)
    {
        flowform::Value value;
        value.SetText(test.text);
        EXPECT_EQ(value.isInteger, test.integer) << test.text;
        std::string scratch;
        EXPECT_EQ(value.Text(scratch), test.text);
        // The old content shows that CopyTextTo replaces rather than appends, and that the empty
        // case really clears the target.
        std::string copy = "old";
        value.CopyTextTo(copy);
        EXPECT_EQ(copy, test.text);
    }
}

} // namespace
