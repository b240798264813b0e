// Page objects describe constants and plain local variables exactly as their item calculator reads them;
// controls describe nothing.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Holds two answers about the same data item against each other: what DescribeDataItem says in
// advance and what CalcExpressionItem computes. Item builds the section for one case, the fixture
// sets up the dictionary the items depend on, and the first test runs its table against a
// CHtmlBase and a CHtmlElement with one shared set of local variables. A description must be a
// constant, the name of a local variable or Calculated, and the last means that nothing is
// promised.
constexpr int kParameterType = 3040;
constexpr int kFieldValue = 3015;
constexpr int kParamName = 5071;
constexpr int kInt1Data = 101;
constexpr int kFieldProperty = 23009;

// A null value or name leaves the item out, whereas an empty string adds an item with empty text.
// Type 0 likewise means that no type item is written.
RefPtr<CExtendDataSection> Item(char kind, const char *value, const char *name, int type)
{
    auto item = MakeRef<CExtendDataSection>();
    item->SetID(kFieldProperty);
    item->AddCharItem(kParameterType, kind);
    if (value != nullptr)
        item->AddStringItem(kFieldValue, value);
    if (name != nullptr)
        item->AddStringItem(kParamName, name);
    // The type is stored as a one-byte integer, hence the narrowing cast; types passed here have
    // to fit into a signed char.
    if (type != 0)
        item->AddEmptyItem(kInt1Data)->SetInt1Value(static_cast<signed char>(type));
    return item;
}

class HtmlPlainDataItems : public testing::Test
{
protected:
    // The dictionary is global, so it is torn down and rebuilt for each test. The HTML types have
    // to be registered after that, since they are entries of the new dictionary.
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        RegisterHtmlDataTypes();
    }
};

TEST_F(HtmlPlainDataItems, DescriptionsGiveWhatTheCalculatorAnswers)
{
    // One variable has a value and one is empty, which keeps an empty variable apart from a
    // missing one.
    const RefPtr<CExtendData> locals = NewExtendDataSection(callparam::kParameterSection);
    AddCallParameterText(locals.Get(), "n", "42");
    AddCallParameterText(locals.Get(), "empty", "");
    struct Case
    {
        char kind;
        const char *value;
        const char *name;
        int type;
        bool described;
    };
    // Kind alone does not decide. 'K' without a value is left to the calculator, and so is 'H'
    // with a dotted or empty name. "N" is described although the variable is called "n", and
    // "empty" is described although its value is an empty text.
    const Case cases[] = {
        {'0', "12", nullptr, 4, true},   {'K', "abc", nullptr, 0, true}, {'K', nullptr, nullptr, 0, false},
        {'H', nullptr, "n", 0, true},    {'H', nullptr, "N", 0, true},   {'H', nullptr, "empty", 0, true},
        {'H', nullptr, "a.b", 0, false}, {'H', nullptr, "", 0, false},   {'A', "12", nullptr, 0, false},
        {'C', "12", "n", 0, false},      {'3', "12", nullptr, 0, false}, {'Q', "12", nullptr, 0, false},
        {'Y', "12", nullptr, 0, false},
    };
    const RefPtr<CHtmlBase> page = MakeRef<CHtmlBase>();
    const RefPtr<CHtmlElement> element = MakeRef<CHtmlElement>();
    // The cast gives both list elements one pointer type, which the braced list needs.
    for (CHtmlBase *object : {page.Get(), static_cast<CHtmlBase *>(element.Get())})
    {
        EXPECT_TRUE(object->AssignsLocalVariablesPlainly());
        for (const Case &test : cases)
        {
            const RefPtr<CExtendDataSection> item = Item(test.kind, test.value, test.name, test.type);
            const CPlainDataItems::Description description = object->DescribeDataItem(test.kind, item.Get());
            const std::string what = std::string(1, test.kind) + " " + (test.name ? test.name : "");
            EXPECT_EQ(description.kind != CPlainDataItems::Description::Calculated, test.described) << what;
            // A calculated item has no text or type to compare, so the calculator is not run for
            // it.
            if (description.kind == CPlainDataItems::Description::Calculated)
                continue;
            std::string text;
            // 99 marks an untouched type: a constant has to replace it, while a local variable has
            // to leave it as it was.
            std::int32_t type = 99;
            ASSERT_EQ(object->CalcExpressionItem(test.kind, nullptr, item.Get(), text, type, nullptr, locals.Get()),
                      CBase::Success)
                << what;
            if (description.kind == CPlainDataItems::Description::Constant)
            {
                EXPECT_EQ(description.text, text) << what;
                EXPECT_TRUE(description.setsType);
                EXPECT_EQ(description.type, type) << what;
            }
            else
            {
                // For a variable the description holds the name and not the value. Looking that
                // name up has to lead to the text the calculator gave: for "n", and for "N" too,
                // this is "42".
                CExtendData *variable = FindLocalVariable(locals.Get(), description.text);
                ASSERT_NE(variable, nullptr) << what;
                EXPECT_EQ(variable->GetString(kFieldValue), text) << what;
                EXPECT_EQ(type, 99) << what;
            }
        }
    }
}

TEST_F(HtmlPlainDataItems, ControlsLeaveEveryItemToTheirCalculator)
{
    const RefPtr<CHtmlCtrl> control = MakeRef<CHtmlCtrl>();
    // The first test's table has both of these items described for page objects, so the difference
    // here comes from the control and not from the item.
    const RefPtr<CExtendDataSection> item = Item('0', "12", nullptr, 4);
    EXPECT_EQ(control->DescribeDataItem('0', item.Get()).kind, CPlainDataItems::Description::Calculated);
    EXPECT_EQ(control->DescribeDataItem('H', Item('H', nullptr, "n", 0).Get()).kind,
              CPlainDataItems::Description::Calculated);
    EXPECT_FALSE(control->AssignsLocalVariablesPlainly());
}

} // namespace
