#include "BaseLib/Core/CallParameters.h"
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

RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

class CallParameters : public testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_definitions = NewSection(callparam::kParameterSection);
        m_inputs = m_definitions->AddSection(callparam::kInputSection);
        m_flowParameters = NewSection(callparam::kParameterSection);
        AddCallParameterText(m_flowParameters->AddSection(callparam::kInputSection), "Shared", "flow value");
        m_locals = NewSection(20015);
        AddCallParameterText(m_locals.Get(), "Local", "local value");
    }
    CExtendData *AddDefinition(const std::string &name, char source)
    {
        CExtendData *definition = m_inputs->AddSection(callparam::kParameterSection);
        definition->AddStringItem(callparam::kParamName, name.c_str());
        definition->AddEmptyItem(3040)->SetInt1Value(static_cast<signed char>(source));
        return definition;
    }
    RefPtr<CExtendData> Build(CBase &object, std::int32_t &errorCode)
    {
        return AdoptRef(object.BuildCallParameters(m_definitions.Get(), m_flowParameters.Get(), m_locals.Get(),
                                                   errorCode, nullptr));
    }
    RefPtr<CExtendData> m_definitions;
    CExtendData *m_inputs = nullptr;
    RefPtr<CExtendData> m_flowParameters;
    RefPtr<CExtendData> m_locals;
};

TEST_F(CallParameters, SourcesAndComputedValues)
{
    testsupport::LiteralCalculator object;
    AddDefinition("shared", 'C');
    AddDefinition("missing", 'C');
    AddDefinition("local", 'L');
    exprtest::AddLiterals(AddDefinition("sum", 'D')->AddSection(23030), {{"5", '+', 4}, {"7", 0, 4}});
    exprtest::AddLiterals(AddDefinition("text", 'D')->AddSection(23030), {{"a"}, {"b"}});
    std::int32_t errorCode = 99;
    RefPtr<CExtendData> collection = Build(object, errorCode);
    ASSERT_TRUE(collection);
    EXPECT_EQ(errorCode, 0);
    EXPECT_EQ(GetCallParameter(4, collection.Get()), nullptr);
    EXPECT_EQ(GetCallParameter(-1, collection.Get()), nullptr);
    EXPECT_EQ(FindCallParameter("SHARED", collection.Get()), FindCallParameter("shared", m_flowParameters.Get()));
    EXPECT_EQ(GetCallParameter(0, collection.Get())->GetString(3015), "flow value");
    EXPECT_EQ(GetCallParameter(1, collection.Get())->GetString(3015), "local value");
    CExtendData *sum = FindCallParameter("sum", collection.Get());
    ASSERT_NE(sum, nullptr);
    int value = 0;
    EXPECT_EQ(sum->GetInt(3015, value, 0), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(FindCallParameter("text", collection.Get())->GetString(3015), "ab");

    EXPECT_EQ(SetCallParameterText(collection.Get(), "Shared", "changed"), 0);
    EXPECT_EQ(FindCallParameter("shared", m_flowParameters.Get())->GetString(3015), "changed");
    EXPECT_EQ(SetCallParameterText(collection.Get(), "nobody", "x"), -1);
}

TEST_F(CallParameters, FailingExpressionGivesNoCollection)
{
    testsupport::LiteralCalculator object;
    exprtest::AddLiterals(AddDefinition("ratio", 'D')->AddSection(23030), {{"1", '/'}, {"0"}});
    std::int32_t errorCode = 0;
    EXPECT_EQ(Build(object, errorCode).Get(), nullptr);
    EXPECT_EQ(errorCode, -1);
    EXPECT_EQ(object.GetErrorMessage(), "计算参数 （ratio） 的取值时出现错误：除数中不能出现0，将导致运算溢出");
}

TEST_F(CallParameters, RecordSetTakesItsSqlText)
{
    testsupport::LiteralCalculator object;
    CExtendData *definition = AddDefinition("rows", 'D');
    definition->AddEmptyItem(3027)->SetInt1Value('Q');
    exprtest::AddLiterals(definition->AddSection(23004)->AddSection(23030), {{"SELECT 1"}});
    std::int32_t errorCode = 0;
    RefPtr<CExtendData> collection = Build(object, errorCode);
    ASSERT_TRUE(collection);
    const RefPtr<CExtendData> recordSet = AdoptRef(FindCallParameter("rows", collection.Get())->FindChild(23004));
    ASSERT_TRUE(recordSet);
    EXPECT_EQ(recordSet->GetString(3001), "SELECT 1");
}

TEST_F(CallParameters, OutputDefinitionsAreCopied)
{
    testsupport::LiteralCalculator object;
    AddCallParameterText(m_definitions->AddSection(callparam::kOutputSection), "result", "");
    std::int32_t errorCode = 0;
    RefPtr<CExtendData> collection = Build(object, errorCode);
    ASSERT_TRUE(collection);
    const RefPtr<CExtendData> outputs = AdoptRef(collection->FindChild(callparam::kOutputSection));
    ASSERT_TRUE(outputs);
    EXPECT_NE(FindParameterSection("RESULT", outputs.Get()), nullptr);
}

} // namespace
