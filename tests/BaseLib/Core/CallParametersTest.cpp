/*
 * Exercises how an object turns parameter definitions into the collection passed to a call, and
 * how results come back. The fixture holds three section trees: definitions, flow parameters and
 * locals. Most tests append definitions, call Build and read the collection by index or name; a
 * failed build must give no collection, an error code of -1 and a message on the object. The last
 * two tests skip Build and follow values through a request section and through name-value lists.
 */
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NameValueList.h"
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

// Pointers from AddSection are borrowed and stay owned by the parent section, while results of
// FindChild and GetChildAt are adopted, because they carry a reference that has to be released.
class CallParameters : public testing::Test
{
protected:
    // The dictionary is rebuilt before any section is made. Shared and Local are capitalised here
    // but defined in lower case by the tests, so finding them also proves that letter case is
    // ignored.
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
    // The source character decides where the value comes from: 'C' looks the name up in
    // m_flowParameters, 'L' in m_locals, and 'D' computes it from an expression that the test
    // attaches to the returned definition.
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
    // Points into m_definitions, so it has to be set again whenever that section is replaced.
    CExtendData *m_inputs = nullptr;
    RefPtr<CExtendData> m_flowParameters;
    RefPtr<CExtendData> m_locals;
};

// Five definitions give four parameters: "missing" matches no flow parameter and is dropped
// without an error, so local moves up to index 1 and index 4 is past the end.
TEST_F(CallParameters, SourcesAndComputedValues)
{
    testsupport::LiteralCalculator object;
    AddDefinition("shared", 'C');
    AddDefinition("missing", 'C');
    AddDefinition("local", 'L');
    // The operator on the first item joins it to the second: 5 + 7 gives 12. The texts on the next
    // line have no operator and are strung together as "ab".
    exprtest::AddLiterals(AddDefinition("sum", 'D')->AddSection(23030), {{"5", '+', 4}, {"7", 0, 4}});
    exprtest::AddLiterals(AddDefinition("text", 'D')->AddSection(23030), {{"a"}, {"b"}});
    // Starts at neither 0 nor -1, so the check below proves that a successful build writes 0.
    std::int32_t errorCode = 99;
    RefPtr<CExtendData> collection = Build(object, errorCode);
    ASSERT_TRUE(collection);
    EXPECT_EQ(errorCode, 0);
    EXPECT_EQ(GetCallParameter(4, collection.Get()), nullptr);
    EXPECT_EQ(GetCallParameter(-1, collection.Get()), nullptr);
    // Compares pointers: the collection holds the flow's own section, not a copy, which is why
    // setting Shared through the collection further down also changes m_flowParameters.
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

// Dividing 1 by 0 fails the expression, and one failing parameter costs the whole collection. The
// message puts the parameter's name in front of the calculator's text.
TEST_F(CallParameters, FailingExpressionGivesNoCollection)
{
    testsupport::LiteralCalculator object;
    exprtest::AddLiterals(AddDefinition("ratio", 'D')->AddSection(23030), {{"1", '/'}, {"0"}});
    std::int32_t errorCode = 0;
    EXPECT_EQ(Build(object, errorCode).Get(), nullptr);
    EXPECT_EQ(errorCode, -1);
    EXPECT_EQ(object.GetErrorMessage(), "计算参数 （ratio） 的取值时出现错误：除数中不能出现0，将导致运算溢出");
}

// With 'Q' in item 3027 the expression sits one level deeper, inside section 23004, and the result
// is read from item 3001 of that section instead of the parameter's item 3015.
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

// Returns the definition so that calls can be chained. A valueType of 0 leaves item 101 out
// instead of storing a zero.
CExtendData *SetMode(CExtendData *definition, char mode, int valueType = 0)
{
    definition->AddEmptyItem(3027)->SetInt1Value(static_cast<signed char>(mode));
    if (valueType != 0)
        definition->AddEmptyItem(101)->SetInt1Value(static_cast<signed char>(valueType));
    return definition;
}

CBase *ObjectValue(CExtendData *parameter)
{
    CBase *object = nullptr;
    if (parameter != nullptr)
        parameter->GetObject(3015, object, nullptr);
    return object;
}

// Value type 'F' takes the literal as an object's name, so "book" yields the very section
// registered with the calculator. Value type '<' yields a section made from the single element:
// 85010 in item 102 becomes its ID and "inside" its item 105.
TEST_F(CallParameters, ObjectAndSectionValues)
{
    testsupport::LiteralCalculator object;
    const RefPtr<CExtendData> book = NewSection(20015);
    object.AddObject("book", book.Get());
    exprtest::AddLiterals(SetMode(AddDefinition("object", 'D'), 'C', 'F')->AddSection(23030), {{"book"}});
    CExtendData *sectionExpression = SetMode(AddDefinition("section", 'D'), 'C', '<')->AddSection(23030);
    CExtendData *element = sectionExpression->AddSection(20101);
    element->AddInt4Item(102, 85010);
    exprtest::AddLiterals(element, {{"inside"}});
    exprtest::AddLiterals(SetMode(AddDefinition("two", 'D'), 'C', '<')->AddSection(23030), {{"a"}, {"b"}});
    std::int32_t errorCode = 0;
    RefPtr<CExtendData> collection = Build(object, errorCode);
    ASSERT_TRUE(collection) << object.GetErrorMessage();
    EXPECT_EQ(ObjectValue(FindCallParameter("object", collection.Get())), book.Get());
    auto *section = dynamic_cast<CExtendData *>(ObjectValue(FindCallParameter("section", collection.Get())));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetID(), 85010);
    EXPECT_EQ(section->GetString(105), "inside");
    // More than one item is no single section: the parameter stays without a value.
    const RefPtr<CExtendData> none = AdoptRef(FindCallParameter("two", collection.Get())->FindChild(3015));
    EXPECT_FALSE(none);
}

// The same two literals as "two" in the test before, but under 'F' a second item is an error that
// stops the build, whereas '<' merely leaves the value out.
TEST_F(CallParameters, ObjectExpressionWithTwoItemsFails)
{
    testsupport::LiteralCalculator object;
    exprtest::AddLiterals(SetMode(AddDefinition("pair", 'D'), 'C', 'F')->AddSection(23030), {{"a"}, {"b"}});
    std::int32_t errorCode = 0;
    EXPECT_FALSE(Build(object, errorCode).Get());
    EXPECT_EQ(errorCode, -1);
    EXPECT_EQ(object.GetErrorMessage(),
              "计算参数 （pair） 的取值时出现错误：对象类型的表达式只能包含一个且必须包含一个数据项");
}

// Each expression in the work item is computed separately, and its result is read from item 3015
// of the section that held it: receivers in 22002, message text in 23030, and a parameter value
// nested below 85010.
TEST_F(CallParameters, InstantMessageComputesReceiversAndTexts)
{
    testsupport::LiteralCalculator object;
    CExtendData *workItem = SetMode(AddDefinition("message", 'D'), 'W')->AddSection(20203);
    exprtest::AddLiterals(workItem->AddSection(22002), {{"p1"}, {"、p2"}});
    exprtest::AddLiterals(workItem->AddSection(23030), {{"hello"}});
    CExtendData *inner = workItem->AddSection(85010)->AddSection(85015)->AddSection(85010);
    exprtest::AddLiterals(inner->AddSection(23030), {{"value"}});
    std::int32_t errorCode = 0;
    RefPtr<CExtendData> collection = Build(object, errorCode);
    ASSERT_TRUE(collection) << object.GetErrorMessage();
    const RefPtr<CExtendData> copy = AdoptRef(FindCallParameter("message", collection.Get())->FindChild(20203));
    ASSERT_TRUE(copy);
    std::string text;
    copy->GetStringByPath(text, 22002, 3015);
    EXPECT_EQ(text, "p1、p2");
    copy->GetStringByPath(text, 23030, 3015);
    EXPECT_EQ(text, "hello");
    copy->GetStringByPath(text, 85010, 85015, 85010, 23030, 3015);
    EXPECT_EQ(text, "value");
}

TEST_F(CallParameters, InstantMessageFailures)
{
    struct Case
    {
        bool receivers;
        const char *receiverLiteral;
        const char *message;
    };
    const Case cases[] = {
        {false, "", "即时消息参数中没有提供接收人"},
        {true, "abc", ""},
    };
    for (const Case &entry : cases)
    {
        // googletest has already run SetUp once; repeating it per case drops the definition added
        // by the previous case, which would otherwise be built again beside the new one.
        SetUp();
        testsupport::LiteralCalculator object;
        CExtendData *workItem = SetMode(AddDefinition("message", 'D'), 'W')->AddSection(20203);
        if (entry.receivers)
            exprtest::AddLiterals(workItem->AddSection(22002), {{entry.receiverLiteral, '*'}, {"2"}});
        std::int32_t errorCode = 0;
        EXPECT_FALSE(Build(object, errorCode).Get());
        EXPECT_EQ(errorCode, -1);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix and leaves the calculator's wording open.
        if (entry.receivers)
            EXPECT_EQ(object.GetErrorMessage().rfind("计算参数 （message） 的取值时出现错误：", 0), 0u);
        else
            EXPECT_EQ(object.GetErrorMessage(), entry.message);
    }
}

// Both sections are flattened into the children of one request, inputs first, each in its own
// order. The request is then changed as a called function would do it, and only afterwards are the
// output values copied back.
TEST_F(CallParameters, DefinitionsAndOutputValuesTravelThroughARequest)
{
    const RefPtr<CExtendData> collection = NewSection(85010);
    CExtendData *inputs = collection->AddSection(85015);
    AddCallParameterText(inputs, "in", "1");
    const RefPtr<CExtendData> book = NewSection(20015);
    AddCallParameterObject(inputs, "obj", 'C', book.Get());
    CExtendData *outputs = collection->AddSection(85016);
    AddCallParameterText(outputs, "out", "old");
    AddCallParameterText(outputs, "cleared", "old");

    const RefPtr<CExtendData> request = NewSection(20015);
    CopyCallParameterDefinitions(collection.Get(), request.Get());
    ASSERT_EQ(request->GetChildCount(), 4);
    const char *names[] = {"in", "obj", "out", "cleared"};
    const int directions[] = {0, 0, 1, 1};
    for (int index = 0; index < 4; ++index)
    {
        const RefPtr<CExtendData> copy = AdoptRef(request->GetChildAt(index));
        EXPECT_EQ(copy->GetString(5071), names[index]);
        // Begins at -1, also passed as the default, so a copy without item 101 can't pass for an
        // input, whose direction is 0.
        int direction = -1;
        copy->GetCharAsInt(101, direction, -1);
        EXPECT_EQ(direction, directions[index]);
    }
    EXPECT_EQ(ObjectValue(FindParameterSection("obj", request.Get())), book.Get());

    // The called function answers through the request.
    SetCallParameterText(request.Get(), "out", "new");
    CExtendData *cleared = FindParameterSection("cleared", request.Get());
    // The temporary RefPtr lasts until the end of the statement and keeps the child alive during
    // the removal. Copying back must then remove the old text from the output, not keep it.
    cleared->RemoveChild(AdoptRef(cleared->FindChild(3015)).Get());
    CopyOutputParameterValues(request.Get(), collection.Get());
    EXPECT_EQ(FindParameterSection("out", outputs)->GetString(3015), "new");
    EXPECT_FALSE(AdoptRef(FindParameterSection("cleared", outputs)->FindChild(3015)).Get());
    EXPECT_EQ(FindParameterSection("in", inputs)->GetString(3015), "1");

    const RefPtr<CExtendData> other = NewSection(20015);
    EXPECT_EQ(SetCallParameterObject(collection.Get(), "OUT", other.Get()), 0);
    EXPECT_EQ(ObjectValue(FindParameterSection("out", outputs)), other.Get());
    EXPECT_EQ(SetCallParameterObject(collection.Get(), "nobody", other.Get()), -1);
}

// Echoes its inputs: "text" doubled into the output "twice", the object input into the output "same".
class EchoObject : public CBase
{
public:
    // Names other than Echo go on to CBase, which reports the unknown method. Echo needs "text"
    // among the parameters and writes its results in place, into their 85016 section.
    std::int32_t InvokeMethod(CBase *, const std::string &name, CExtendData *parameters, CExtendData *, CExtendData *,
                              std::int32_t, CBase *) override
    {
        if (name != "Echo")
            return CBase::InvokeMethod(nullptr, name, parameters, nullptr, nullptr, 0, nullptr);
        const std::string text = FindCallParameter("text", parameters)->GetString(3015);
        CBase *object = ObjectValue(FindCallParameter("thing", parameters));
        const RefPtr<CExtendData> outputs = AdoptRef(parameters->FindChild(85016));
        SetCallParameterText(outputs.Get(), "twice", text + text);
        SetCallParameterObject(outputs.Get(), "same", object);
        return 7;
    }
};

// The output "same" goes in as empty text and comes back as an object, while "unset", which Echo
// doesn't write, keeps its value. Echo's 7 must come back unchanged as the result.
TEST_F(CallParameters, InvokeWithListsFillsTheOutputs)
{
    EchoObject echo;
    const RefPtr<CBase> thing = AdoptRef<CBase>(new CBase());
    CNameValueList inputs;
    inputs.Add("text", "ab");
    inputs.AddObject("thing", thing.Get());
    CNameValueList outputs;
    outputs.Add("twice", "");
    outputs.Add("same", "");
    outputs.Add("unset", "keep");
    EXPECT_EQ(echo.InvokeMethodWithLists(nullptr, "Echo", &inputs, &outputs, 0, 0, 0, nullptr), 7);
    EXPECT_EQ(outputs.GetValue("twice"), "abab");
    EXPECT_EQ(outputs.GetObject("same"), thing.Get());
    EXPECT_EQ(outputs.GetValue("unset"), "keep");
    EXPECT_EQ(echo.InvokeMethodWithLists(nullptr, "Other", &inputs, &outputs, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(echo.GetErrorMessage(), "不存在方法-Other");
}

} // namespace
