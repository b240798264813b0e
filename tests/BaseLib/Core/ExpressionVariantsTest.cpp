/*
 * Checks the evaluator calls that yield something other than plain text: a filled section, an
 * object or a block of bytes. The fixture gives each test a fresh dictionary, an empty expression
 * and an empty target; a test fills the expression with the tree builders, evaluates it, and then
 * looks at the return code, the output and the error message. Failure cases also check what is
 * left in the output.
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

using exprtest::AddLiterals;
using exprtest::AddTruth;

// The new section's first reference passes to the RefPtr through AdoptRef, so no extra release is
// needed.
RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

class ExpressionVariants : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary is rebuilt before the sections are made, so no test sees entries that an
        // earlier one left behind.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_expression = NewSection(23030);
        m_target = NewSection(20015);
    }
    std::int32_t ToSection()
    {
        return m_calculator.EvaluateExpressionToSection(m_expression.Get(), nullptr, m_target.Get(), nullptr, nullptr);
    }
    std::string TextAt(CExtendData *section, int index)
    {
        // GetChildAt hands over a reference that the caller must release, hence AdoptRef. A
        // missing child gives an empty text instead of a crash.
        const RefPtr<CExtendData> item = AdoptRef(section->GetChildAt(index));
        std::string text;
        if (item)
            item->GetText(text);
        return text;
    }
    testsupport::LiteralCalculator m_calculator;
    RefPtr<CExtendData> m_expression;
    RefPtr<CExtendData> m_target;
};

// Three children are expected from five entries: the "!fail" literal and the section without an id
// add nothing, and the result is still 0. The operands inside an attribute are joined, so "na" and
// "me" become "name" under id 5071. An attribute inside an element lands in that element, not in
// the target.
TEST_F(ExpressionVariants, SectionCollectsDataItemsAttributesAndElements)
{
    AddLiterals(m_expression.Get(), {{"first"}, {"!fail"}});
    CExtendData *attribute = m_expression->AddSection(20011);
    attribute->AddInt4Item(102, 5071);
    AddLiterals(attribute->AddSection(23030), {{"na"}, {"me"}});
    m_expression->AddSection(20011); // without an id: passed over
    CExtendData *element = m_expression->AddSection(20101);
    element->AddInt4Item(102, 85010);
    AddLiterals(element->AddSection(23030), {{"inner"}});
    CExtendData *nested = element->AddSection(20011);
    nested->AddInt4Item(102, 3010);
    AddLiterals(nested->AddSection(23030), {{"field"}});

    EXPECT_EQ(ToSection(), 0);
    ASSERT_EQ(m_target->GetChildCount(), 3);
    EXPECT_EQ(TextAt(m_target.Get(), 0), "first");
    EXPECT_EQ(m_target->GetString(5071), "name");
    const RefPtr<CExtendData> made = AdoptRef(m_target->FindChild(85010));
    ASSERT_TRUE(made);
    ASSERT_EQ(made->GetChildCount(), 2);
    EXPECT_EQ(TextAt(made.Get(), 0), "inner");
    EXPECT_EQ(made->GetString(3010), "field");
}

TEST_F(ExpressionVariants, SectionControlStructuresAppendTheChosenItems)
{
    CExtendData *structure = m_expression->AddSection(25260);
    structure->AddInt4Item(5360, 2);
    CExtendData *falseBranch = structure->AddSection(25260);
    AddTruth(falseBranch->AddSection(25020), false);
    AddLiterals(falseBranch->AddSection(23030), {{"no"}});
    // This branch has no condition section and is therefore taken once the false one before it is
    // passed over; both its literals reach the target in order.
    CExtendData *openBranch = structure->AddSection(25260);
    AddLiterals(openBranch->AddSection(23030), {{"yes"}, {"also"}});
    testsupport::FakeParser parser({});
    m_calculator.SetParser(&parser);

    EXPECT_EQ(ToSection(), 0);
    ASSERT_EQ(m_target->GetChildCount(), 2);
    EXPECT_EQ(TextAt(m_target.Get(), 0), "yes");
    EXPECT_EQ(TextAt(m_target.Get(), 1), "also");
}

// The failure is reported but does not end the walk: the literal after the broken structure is
// still appended, which is why the target holds one child although the result is -1.
TEST_F(ExpressionVariants, SectionStructureWithoutTypeFails)
{
    m_expression->AddSection(25260);
    AddLiterals(m_expression.Get(), {{"after"}});
    EXPECT_EQ(ToSection(), -1);
    EXPECT_EQ(m_calculator.GetErrorMessage(), "表达式没有设置控制结构类型");
    EXPECT_EQ(m_target->GetChildCount(), 1);
}

TEST_F(ExpressionVariants, ObjectExpressionNeedsExactlyOneDataItem)
{
    const RefPtr<CExtendData> held = NewSection(20015);
    m_calculator.AddObject("book", held.Get());
    struct Case
    {
        std::vector<exprtest::Operand> items;
        std::int32_t answer;
        bool gotObject;
        const char *message;
    };
    const Case cases[] = {
        {{{"book"}}, 0, true, ""},
        {{}, -1, false, "对象类型的表达式只能包含一个且必须包含一个数据项"},
        {{{"book"}, {"book"}}, -1, false, "对象类型的表达式只能包含一个且必须包含一个数据项"},
        {{{"nobody"}}, -1, false, "没有对象-nobody"},
    };
    for (const Case &entry : cases)
    {
        const RefPtr<CExtendData> expression = NewSection(23030);
        AddLiterals(expression.Get(), entry.items);
        // One calculator serves all rows, so the message is cleared to keep a failed row's text
        // out of the next comparison.
        m_calculator.SetErrorMessage("");
        // The output starts out pointing at the held object, so a failing row passes only if the
        // call replaces that pointer.
        CBase *object = held.Get();
        EXPECT_EQ(m_calculator.EvaluateObjectExpression(expression.Get(), nullptr, object, nullptr, nullptr),
                  entry.answer);
        const RefPtr<CBase> received = AdoptRef(object);
        EXPECT_EQ(received.Get() == held.Get(), entry.gotObject);
        EXPECT_EQ(m_calculator.GetErrorMessage(), entry.message);
    }
    CBase *object = held.Get();
    EXPECT_EQ(m_calculator.EvaluateObjectExpression(nullptr, nullptr, object, nullptr, nullptr), -1);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ExpressionVariants, BinaryExpressionGivesTheBlock)
{
    AddLiterals(m_expression.Get(), {{"bytes"}});
    std::vector<unsigned char> block{1, 2};
    EXPECT_EQ(m_calculator.EvaluateBinaryExpression(m_expression.Get(), nullptr, block, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(block.begin(), block.end()), "bytes");
    // This adds to the same expression, which now has two items, "bytes" and "more". The call then
    // fails and must empty the block that the first call filled.
    AddLiterals(m_expression.Get(), {{"more"}});
    EXPECT_EQ(m_calculator.EvaluateBinaryExpression(m_expression.Get(), nullptr, block, nullptr, nullptr), -1);
    EXPECT_TRUE(block.empty());
}

} // namespace
