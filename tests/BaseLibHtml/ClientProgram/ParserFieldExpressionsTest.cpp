// Expressions of parameters and record fields evaluated on request, record fields computed afresh, the
// item kinds every page object reads as the page reads them, the record reader's checks, the assignment
// operation and the process-wide control formats.

#include <gtest/gtest.h>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

#include <iterator>
#include <utility>

namespace
{
using parsertest::NewSection;
using parsertest::TestParser;

// Section of a field definition that holds its default expression; it wins over the ordinary
// expression when a field has both.
constexpr int kDefaultValueSection = 23012;

// Gives each test a fresh parser without a server; the one test that needs a server creates it
// itself.
class ParserFieldExpressionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<TestParser>();
    }
    void TearDown() override
    {
        // The URL belongs to the whole process and the global format test points it at a server
        // that ends with that test, so it is replaced here before another test can use it.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    RefPtr<TestParser> m_parser;
};

TEST_F(ParserFieldExpressionsTest, AnOutputDefinitionIsFoundByNameWithoutCase)
{
    // Two outputs are asked for, named out0 and out1, so out2 lies just past the end.
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({"x"}, 2);
    const RefPtr<CExtendData> outputs = AdoptRef(call->FindChild(parseritem::OutputSection));
    const RefPtr<CExtendData> second = AdoptRef(outputs->GetChildAt(1));
    EXPECT_EQ(CPageParser::FindOutputDefinition("OUT1", call.Get()), second.Get());
    EXPECT_EQ(CPageParser::FindOutputDefinition("out2", call.Get()), nullptr);
    // A call record made without outputs gives null as well, even for the first name.
    EXPECT_EQ(CPageParser::FindOutputDefinition("out0", parsertest::CallRecord({"x"}).Get()), nullptr);
}

// Three fields cover the choices: NAME has an expression, STATE has an expression and a default,
// PLAIN has neither. The controls change after the first computation, so old and new values can be
// told apart.
TEST_F(ParserFieldExpressionsTest, RecordFieldsAreComputedAgainFromDefaultsOrExpressions)
{
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F1", "读者");
    CExtendData *fields = format->AddSection(DataItem::FieldValueSection);
    CExtendData *computed = fields->AddSection(DataItem::FieldValueSection);
    computed->AddStringItem(DataItem::fieldName, "NAME");
    // The test parser reads a 'T' item as the value of the control with that name.
    parsertest::AddItem(computed->AddSection(DataItem::ExpressionSection), 'T', "name");
    CExtendData *defaulted = fields->AddSection(DataItem::FieldValueSection);
    defaulted->AddStringItem(DataItem::fieldName, "STATE");
    // Deliberately points at another control than the default does: if the expression were used,
    // STATE would end as "李四" and not "归还".
    parsertest::AddItem(defaulted->AddSection(DataItem::ExpressionSection), 'T', "name");
    parsertest::AddItem(defaulted->AddSection(kDefaultValueSection), 'T', "state");
    fields->AddSection(DataItem::FieldValueSection)->AddStringItem(DataItem::fieldName, "PLAIN");
    parsertest::DeclareInput(format.Get(), "reader", 'T', "name");
    // The format must be in place before InitParameters, which works from what it declares.
    m_parser->SetCtrlFormat(format.Get());
    m_parser->controls = {{"name", "张三"}, {"state", "在借"}};
    m_parser->InitParameters();
    // An edit on a field without default or expression, made to show that computing afresh
    // discards it.
    m_parser->SetRecordFieldValue("PLAIN", "edited");

    m_parser->controls = {{"name", "李四"}, {"state", "归还"}};
    // Computes the record fields from the controls as they are now: NAME follows "name" to "李四",
    // STATE follows "state" to "归还", and PLAIN goes back to empty.
    m_parser->RecomputeRecordFields();
    std::string value;
    for (const auto &[field, expected] :
         std::vector<std::pair<std::string, std::string>>{{"NAME", "李四"}, {"STATE", "归还"}, {"PLAIN", ""}})
    {
        // Anything but -1 is accepted here, because the value compared next is what matters.
        EXPECT_NE(m_parser->GetRecordFieldValue(field, value), -1) << field;
        EXPECT_EQ(value, expected) << field;
    }
    EXPECT_EQ(m_parser->EvaluateFieldExpressionByName("NAME", value), 0);
    EXPECT_EQ(value, "李四");
    // The result separates the cases: 0 for a computed value, 1 for a field that exists but has no
    // expression, -1 for an unknown field.
    EXPECT_EQ(m_parser->EvaluateFieldExpressionByName("PLAIN", value), 1);
    EXPECT_EQ(m_parser->EvaluateFieldExpressionByName("MISSING", value), -1);
    // Evaluated on request, so it gives the control's present value and not the "张三" it had when
    // the parameters were set up. The name matches without case.
    EXPECT_EQ(m_parser->EvaluateParameterExpressionByName("READER", value), 0);
    EXPECT_EQ(value, "李四");
}

// Both operands are items with the same id in one section, so their order alone tells the target
// from the source.
TEST_F(ParserFieldExpressionsTest, TheAssignmentOperationCopiesTheSecondItemIntoTheFirst)
{
    const RefPtr<CExtendDataSection> operand = NewSection(DataItem::RootSection);
    operand->AddStringItem(DataItem::fieldValue, "old");
    operand->AddStringItem(DataItem::fieldValue, "new");
    EXPECT_EQ(m_parser->ExecOperation(operand.Get(), 64901), 0);
    // GetString reads the first item of that id, so "new" here means the target was overwritten.
    EXPECT_EQ(operand->GetString(DataItem::fieldValue), "new");
    const RefPtr<CExtendDataSection> single = NewSection(DataItem::RootSection);
    single->AddStringItem(DataItem::fieldValue, "only");
    // With a single item there is nothing to copy from, and the operation fails.
    EXPECT_EQ(m_parser->ExecOperation(single.Get(), 64901), -1);
}

// Builds one assignment statement by hand: a target that names a page parameter and an expression
// holding a single constant.
TEST_F(ParserFieldExpressionsTest, AFlowOfThePageSetsAParameterFromAConstant)
{
    const RefPtr<CExtendDataSection> flow = NewSection(DataItem::ProgramFlowSection);
    CExtendData *statement = flow->AddSection(25210);
    // Together with section 25210 this makes the statement an assignment; the next test builds its
    // statements the same way.
    statement->AddInt4Item(5350, 2);
    CExtendData *target = statement->AddSection(DataItem::FieldProperty);
    // 'D' makes the target a parameter of the page, which is why the result can be read back with
    // GetParameterValue.
    target->AddCharItem(DataItem::fieldType, 'D');
    target->AddStringItem(DataItem::paramName, "note");
    CExtendData *constant = statement->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    // Kind '0' is a constant whose text is carried by the item itself.
    constant->AddCharItem(DataItem::parameterType, '0');
    constant->AddStringItem(DataItem::fieldValue, "已保存");
    // The parameter is new to the page: the assignment answers 1.
    ASSERT_EQ(m_parser->RunProgramFlow(m_parser.Get(), flow.Get(), nullptr, nullptr), 1) << m_parser->GetErrorMessage();
    std::string value;
    EXPECT_EQ(m_parser->GetParameterValue("note", value), 0);
    EXPECT_EQ(value, "已保存");

    // A constant without its value is an error of the format.
    constant->RemoveChild(AdoptRef(constant->FindChild(DataItem::fieldValue)).Get());
    std::string text;
    std::int32_t type = 0;
    // Evaluates the item directly, without a flow around it, so the message comes from the missing
    // value and nothing else.
    EXPECT_EQ(m_parser->CalcExpressionItem('0', nullptr, constant, text, type, nullptr, nullptr), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "表达式的常数项必须提供内容");
}

// Each case assigns one item kind to a page parameter of its own and reads that parameter back as
// text.
TEST_F(ParserFieldExpressionsTest, AFlowOfThePageReadsTheItemKindsEveryPageObjectReads)
{
    // A plain window parser: the fixture's reads 'T' items as control values.
    const RefPtr<CWindowParser> page = MakeRef<CWindowParser>();
    // Passed in with the flow rather than set on the page; the 'C' case has to find "bookid" here.
    const RefPtr<CExtendDataSection> parameters = NewSection(parseritem::ParameterSection);
    CExtendData *parameter = parameters->AddSection(parseritem::ParameterSection);
    parameter->AddStringItem(DataItem::paramName, "bookid");
    parameter->AddStringItem(DataItem::fieldValue, "42");
    const RefPtr<CExtendDataSection> variables = NewSection(parseritem::ParameterSection);
    variables->AddSection(parseritem::ParameterSection)
        ->AddSection(parseritem::ParameterSection)
        ->AddStringItem(DataItem::paramName, "shelf");
    // The variable is declared in its scope first and filled afterwards by name.
    ASSERT_EQ(SetLocalVariableText(variables.Get(), "shelf", "A-3"), 0);

    struct Case
    {
        char kind;
        // Null leaves the fieldValue item out, for the kinds that are looked up by name.
        const char *value;
        std::vector<std::string> inputs;
        // Id of the item that carries the name, as 'C' and 'H' keep it under different ids; 0
        // means the kind has no name.
        int nameItem;
        const char *name;
        const char *expected;
    };
    // 'J' calls a function by number on its inputs: 105 turns "abcd" into "4", its length, and 102
    // strips "-" from both ends of "--卷一--". 'C' finds "bookid" through "BOOKID", so passed
    // parameters match without case.
    const Case cases[] = {{'A', "20", {}, 0, "", "/usr/lib"},
                          {'A', "21", {}, 0, "", "/opt"},
                          {'J', "105", {"abcd"}, 0, "", "4"},
                          {'J', "102", {"--卷一--", "-"}, 0, "", "卷一"},
                          {'C', nullptr, {}, DataItem::stringData, "BOOKID", "42"},
                          {'H', nullptr, {}, DataItem::paramName, "shelf", "A-3"},
                          {'1', "常数", {}, 0, "", "常数"}};
    for (const Case &item : cases)
    {
        // The page keeps its parameters between cases, so each gets its own name, such as
        // "read_A20" and "read_A21"; otherwise a failed case could read the value left by another.
        const std::string target = std::string("read_") + item.kind + (item.value != nullptr ? item.value : "");
        const RefPtr<CExtendDataSection> flow = NewSection(DataItem::ProgramFlowSection);
        CExtendData *statement = flow->AddSection(25210);
        statement->AddInt4Item(5350, 2);
        CExtendData *output = statement->AddSection(DataItem::FieldProperty);
        output->AddCharItem(DataItem::fieldType, 'D');
        output->AddStringItem(DataItem::paramName, target.c_str());
        CExtendData *read = statement->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        read->AddCharItem(DataItem::parameterType, item.kind);
        if (item.value != nullptr)
            read->AddStringItem(DataItem::fieldValue, item.value);
        if (item.nameItem != 0)
            read->AddStringItem(item.nameItem, item.name);
        // A function's inputs lie in an input section inside a parameter section, one entry each
        // and in the order the function takes them.
        if (!item.inputs.empty())
        {
            CExtendData *inputs =
                read->AddSection(parseritem::ParameterSection)->AddSection(parseritem::InputSection);
            for (const std::string &input : item.inputs)
                inputs->AddSection(parseritem::ParameterSection)->AddStringItem(DataItem::fieldValue, input.c_str());
        }
        // Only -1 counts as failure, since an assignment that creates its parameter answers 1, as
        // the test before shows.
        EXPECT_NE(page->RunProgramFlowWithParameters(page.Get(), flow.Get(), parameters.Get(), variables.Get(), nullptr),
                  -1)
            << item.kind << " " << page->GetErrorMessage();
        std::string value;
        EXPECT_EQ(page->GetParameterValue(target, value), 0) << item.kind;
        EXPECT_EQ(value, item.expected) << item.kind;
    }
}

// Objects are compared by address: the evaluation must give back the very object, not a copy of
// it.
TEST_F(ParserFieldExpressionsTest, ThePageReadsObjectsAsEveryPageObjectDoes)
{
    const RefPtr<CWindowParser> page = MakeRef<CWindowParser>();
    // Its content does not matter; it only has to be an object that can be recognised again.
    const RefPtr<CExtendDataSection> book = NewSection(DataItem::RootSection);
    const RefPtr<CExtendDataSection> variables = NewSection(parseritem::ParameterSection);
    variables->AddSection(parseritem::ParameterSection)
        ->AddSection(parseritem::ParameterSection)
        ->AddStringItem(DataItem::paramName, "book");
    ASSERT_EQ(SetLocalVariableObject(variables.Get(), "book", 'C', book.Get()), 0);

    // The system value 230 is the page itself; a local variable gives the object it holds.
    const RefPtr<CExtendDataSection> handle = NewSection(DataItem::FieldProperty);
    handle->AddStringItem(DataItem::fieldValue, "230");
    const RefPtr<CExtendDataSection> variable = NewSection(DataItem::FieldProperty);
    variable->AddStringItem(DataItem::paramName, "book");
    // The pairs hold bare pointers, so handle and variable must outlive the loop.
    const std::pair<char, CExtendDataSection *> reads[] = {{'A', handle.Get()}, {'H', variable.Get()}};
    const CBase *expected[] = {page.Get(), book.Get()};
    for (std::size_t index = 0; index < std::size(reads); ++index)
    {
        CBase *object = nullptr;
        EXPECT_EQ(page->CalcObjectItem(reads[index].first, nullptr, reads[index].second, object, nullptr,
                                       variables.Get()),
                  0)
            << reads[index].first;
        // Takes over the reference that comes with the result, so that it is released at the end
        // of each round.
        const RefPtr<CBase> held = AdoptRef(object);
        EXPECT_EQ(object, expected[index]) << reads[index].first;
    }
}

// The checks run in a fixed order: record set, then name, then statement. Each case meets the
// earlier demands and fails at the next one, so its message shows which check stopped it.
TEST_F(ParserFieldExpressionsTest, ARecordReaderNeedsANameAndAStatement)
{
    struct Case
    {
        bool withRecordSet;
        const char *name;
        const char *sql;
        const char *message;
    };
    const Case cases[] = {{false, "", "", "获取记录阅读器必须提供记录集类型的参数"},
                          {true, "", "SELECT 1", "查询记录的阅读器必须提供阅读器的名称"},
                          {true, "books", "", "查询记录的阅读器必须提供SQL语句"}};
    for (const Case &item : cases)
    {
        // One empty input is enough for parameter 0 to exist, which the lookup below needs before
        // it can add a record set to it.
        const RefPtr<CExtendDataSection> record = parsertest::CallRecord({""});
        if (item.withRecordSet)
        {
            CExtendData *records = GetCallParameter(0, record.Get())->AddSection(DataItem::RecordSetSection);
            records->AddStringItem(DataItem::tableName, item.name);
            records->AddStringItem(DataItem::SQL, item.sql);
        }
        // All the cases end in the checks themselves, so the parser needs no server here.
        EXPECT_EQ(m_parser->ExecSystemOperation(m_parser.Get(), 65145, record.Get(), nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(m_parser->GetErrorMessage(), item.message);
    }
}

// The cache lasts as long as the process, so the count of one request holds only while no other
// test in the same program loads GLOBAL1.
TEST_F(ParserFieldExpressionsTest, AGlobalFormatIsLoadedOncePerProcess)
{
    testsupport::FormsServerFixture server;
    // GetGlobalFormat is static and has no parser to take a URL from, so the process-wide one must
    // be set before the first call.
    SetProcessSystemURL(server.SystemURL());
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("GLOBAL1", "公共格式");
    server.SetRecordFile("format/release/format2/GLOBAL1.xml", format.Get());

    const RefPtr<CExtendData> first = AdoptRef(CPageParser::GetGlobalFormat("", "", "GLOBAL1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetString(DataItem::formatName), "公共格式");
    // A different spelling of the name leads to the same cached object.
    const RefPtr<CExtendData> second = AdoptRef(CPageParser::GetGlobalFormat("", "", "global1"));
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(server.Count("format/release/format2/GLOBAL1.xml"), 1);
    // A format the server does not have gives null instead of an empty section.
    EXPECT_EQ(CPageParser::GetGlobalFormat("", "", "MISSING1"), nullptr);
}
} // namespace
