// Data items of page objects: system values and functions, call parameters, local variables, local reads
// under the allowed roots, query texts, image addresses and change tests.

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "Platform/Clock.h"
#include "tests/support/FakePageParser.h"
#include "tests/support/FakeProgramFlow.h"
#include "tests/support/FormsServerFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Builds small trees of data items by hand, lets CHtmlBase evaluate them and compares the text,
// the status (0 for success, -1 for failure) and the error message. One helper makes an item of a
// given kind character, another nests a constant expression, and the fixture passes items to
// CalcExpressionItem on an object with a fake page parser attached. Objects without a parser show
// which kinds depend on one. The allowed file roots, the program flow factory and the process
// system address outlive a single test, so the tests that set them put them back at their end.
constexpr int kParameterType = 3040;
constexpr int kFieldValue = 3015;
constexpr int kParamName = 5071;
constexpr int kStringData = 105;
constexpr int kCharData = 100;
constexpr int kFieldName = 3010;
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;
constexpr int kFieldProperty = 23009;
constexpr int kExpressionSection = 23030;

// Adds nothing to CHtmlBase, so the tests see the base class behaviour alone.
class PageObject : public CHtmlBase
{
};

// Makes a field property section of the given kind. Parameters are nested as section 85010, then
// 85015, then one 85010 for each parameter holding its value.
RefPtr<CExtendDataSection> Item(char kind, const std::string &value = std::string(),
                                const std::vector<std::string> &parameters = {})
{
    auto item = MakeRef<CExtendDataSection>();
    item->SetID(kFieldProperty);
    item->AddCharItem(kParameterType, kind);
    // An empty value leaves the child out altogether, which evaluation treats differently from a
    // child holding empty text. A test that needs the latter must add the item itself.
    if (!value.empty())
        item->AddStringItem(kFieldValue, value.c_str());
    if (!parameters.empty())
    {
        CExtendDataSection *inputs = item->AddSection(kParameterSection)->AddSection(kInputSection);
        for (const std::string &parameter : parameters)
            inputs->AddSection(kParameterSection)->AddStringItem(kFieldValue, parameter.c_str());
    }
    return item;
}

// An expression of one constant.
void AddConstant(CExtendData *parent, int id, const std::string &text)
{
    // Unlike Item, the value is written even when empty, so an entry with an empty constant can be
    // built. The sections belong to the parent's tree; the pointer is only borrowed.
    CExtendDataSection *item = parent->AddSection(id)->AddSection(kFieldProperty);
    item->AddCharItem(kParameterType, 'K');
    item->AddStringItem(kFieldValue, text.c_str());
}

// The fixture is made anew for each test, so an error message left on m_object can't reach the
// next test, but it does stay between calls within one.
class ExpressionItemsTest : public testing::Test
{
protected:
    void SetUp() override { m_object.SetParser(m_parser.Get()); }

    std::int32_t Text(CExtendData *item, std::string &text, CExtendData *parameters = nullptr,
                      CExtendData *variables = nullptr)
    {
        // The kind is read back from the item, so the kind passed to CalcExpressionItem can't
        // differ from the one stored in the tree.
        char kind = 0;
        item->GetChar(kParameterType, kind, 0);
        std::int32_t type = 0;
        return m_object.CalcExpressionItem(kind, nullptr, item, text, type, parameters, variables);
    }
    // A failed evaluation is reported together with the object's message but doesn't end the test;
    // the text is returned either way and the caller's comparison still runs.
    std::string TextOf(CExtendData *item)
    {
        std::string text;
        EXPECT_EQ(Text(item, text), 0) << m_object.GetErrorMessage();
        return text;
    }
    // Checks that evaluation fails and returns the message it left on m_object. The message is
    // read after the call because it belongs to the object, not to the result.
    std::string ErrorOf(CExtendData *item)
    {
        std::string text;
        EXPECT_EQ(Text(item, text), -1);
        return m_object.GetErrorMessage();
    }

    // Declared before m_object, so it is destroyed after it: the object never outlives the parser
    // it was given.
    RefPtr<testsupport::FakePageParser> m_parser = MakeRef<testsupport::FakePageParser>();
    PageObject m_object;
};
} // namespace

TEST_F(ExpressionItemsTest, SystemFunctions)
{
    struct Case
    {
        std::string number;
        std::vector<std::string> parameters;
        std::string text;
    };
    // Function 107 takes a start counted from 0 and a length, with -1 for the rest: "abcdef" from
    // 2 gives "cdef", and a start equal to the length gives empty text. Functions 100, 101 and 102
    // strip a character from the right, the left and both ends. Function 105 counts a Chinese
    // character as two, so three give 6, not their UTF-8 length of 9. Functions 110 and 111 fit
    // text to a width: 110 pads on the left or keeps the last characters, 111 pads on the right or
    // keeps the first.
    const Case cases[] = {
        {"107", {"abcdef", "2", "-1"}, "cdef"},
        {"107", {"abcdef", "2", "3"}, "cde"},
        {"107", {"abcdef", "6", "1"}, ""},
        {"100", {"xx001200", "0"}, "xx0012"},
        {"101", {"  a ", " "}, "a "},
        {"102", {"**a**", "*"}, "a"},
        {"105", {"三个字"}, "6"},
        {"110", {"abc", "5", "*"}, "**abc"},
        {"110", {"abcdef", "3", ""}, "def"},
        {"111", {"abcdef", "3", ""}, "abc"},
        {"111", {"ab", "4", "-"}, "ab--"},
        {"112", {"a b"}, "a%20b"},
    };
    // The failure note prints the first parameter, so each case in the table must have at least
    // one.
    for (const Case &c : cases)
        EXPECT_EQ(TextOf(Item('J', c.number, c.parameters).Get()), c.text) << c.number << " " << c.parameters[0];

    EXPECT_EQ(ErrorOf(Item('J', "3").Get()), "不认识的系统函数（3）");
    // No value child at all gives its own message, separate from the one for an unknown number.
    EXPECT_EQ(ErrorOf(Item('J').Get()), "没有提供要调用的系统函数号");
    // The fill must be one character when padding is needed, here from 3 to 5. The table above
    // passes an empty fill for "abcdef" at width 3, where the text is only cut.
    EXPECT_EQ(ErrorOf(Item('J', "110", {"abc", "5", "ab"}).Get()),
              "右对齐字符串的系统函数的第3个参数为要填充的字符，必须为一个字符");
    EXPECT_EQ(ErrorOf(Item('J', "107", {"abc", "x", "1"}).Get()),
              "获取字符串一部分的系统函数的第2个参数为要获取子串的开始位置，必须为数值型");
    EXPECT_EQ(ErrorOf(Item('J', "107", {"abc"}).Get()), "获取字符串一部分的系统函数必须提供三个参数");
    // A unique id: "R" and 21 digits of time and random; fresh on each call.
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(TextOf(Item('J', "0").Get()));
    for (const std::string &id : ids)
    {
        // 22 is the letter plus 21 digits. The digit search below starts at index 1 to pass over
        // the letter.
        ASSERT_EQ(id.size(), 22u) << id;
        EXPECT_EQ(id[0], 'R');
        EXPECT_EQ(id.find_first_not_of("0123456789", 1), std::string::npos) << id;
    }
    // Fails only if all three ids are equal, so a chance match of two doesn't break the test.
    EXPECT_FALSE(ids[0] == ids[1] && ids[1] == ids[2]);
}

TEST_F(ExpressionItemsTest, DecimalsAndTheCipherRoundTrip)
{
    // The second parameter is the number of decimals: 12.5 with 3 is filled up to 12.500, while
    // 1.50 with 1 loses its last zero.
    EXPECT_EQ(TextOf(Item('J', "106", {"12.5", "3"}).Get()), "12.500");
    EXPECT_EQ(TextOf(Item('J', "106", {"1.50", "1"}).Get()), "1.5");
    EXPECT_EQ(ErrorOf(Item('J', "106", {"1.5", "x"}).Get()), "设置小数位数的第2个参数（x）不是数值型参数");
    EXPECT_EQ(ErrorOf(Item('J', "106", {"1.5"}).Get()), "设置小数位数必须提供两个参数");

    // The sealed form itself isn't pinned, only that it is not empty, differs from the source and
    // turns back into it through function 121.
    const std::string sealed = TextOf(Item('J', "120", {"借阅证123"}).Get());
    EXPECT_FALSE(sealed.empty());
    EXPECT_NE(sealed, "借阅证123");
    EXPECT_EQ(TextOf(Item('J', "121", {sealed}).Get()), "借阅证123");
    EXPECT_EQ(ErrorOf(Item('J', "120").Get()), "加密字符串函数必须提供源字符串参数");
    EXPECT_EQ(ErrorOf(Item('J', "121").Get()), "解密字符串函数必须提供源字符串参数");
}

TEST_F(ExpressionItemsTest, FoldersAddressAndComputerName)
{
    m_parser->systemURL = "127.0.0.1:8080/app";
    EXPECT_EQ(TextOf(Item('A', "20").Get()), "/usr/lib");
    EXPECT_EQ(TextOf(Item('A', "21").Get()), "/opt");
    EXPECT_EQ(TextOf(Item('A', "260").Get()), "127.0.0.1:8080/app");
    char host[261] = {};
    // One byte less than the buffer is offered, so the last zero stays in place even if a long
    // name is cut without a terminator.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(TextOf(Item('A', "261").Get()), host);
    // Folders and the computer name need no parser; the address does.
    PageObject alone;
    std::string text;
    std::int32_t type = 0;
    EXPECT_EQ(alone.CalcExpressionItem('A', nullptr, Item('A', "21").Get(), text, type, nullptr, nullptr), 0);
    EXPECT_EQ(text, "/opt");
    EXPECT_EQ(alone.CalcExpressionItem('A', nullptr, Item('A', "260").Get(), text, type, nullptr, nullptr), -1);
}

// A page parser of a chosen desktop.
class DesktopParser : public testsupport::FakePageParser
{
public:
    // Both overrides read public fields, so a test can choose the desktop after the parser has
    // been attached.
    std::string GetDesktopID() override { return desktopID; }
    std::string GetDesktopRegKey() override { return desktopKey; }

    std::string desktopID;
    std::string desktopKey;
};

TEST_F(ExpressionItemsTest, DesktopAndPostValues)
{
    const RefPtr<DesktopParser> parser = MakeRef<DesktopParser>();
    PageObject object;
    object.SetParser(parser.Get());
    // Returns the status and hands the text out separately, because the same four numbers must
    // first fail and later succeed. It uses its own object, as the fixture's parser is the plain
    // fake.
    auto value = [&object](const char *number, std::string &text) {
        std::int32_t type = 0;
        return object.CalcExpressionItem('A', nullptr, Item('A', number).Get(), text, type, nullptr, nullptr);
    };
    std::string text;
    // Without a desktop or posts the values fail.
    for (const char *number : {"104", "106", "107", "109"})
        EXPECT_EQ(value(number, text), -1) << number;

    parser->desktopID = "D1";
    parser->desktopKey = "Software\\Desktops\\D1";
    // The quote in the second id shows the difference between the two lists: 106 joins the ids as
    // they are with "、", while 109 puts each in single quotes and doubles a quote inside, so P'2
    // becomes 'P''2'.
    parser->GetDesktopInfo()->GetPostIDs() = {"P1", "P'2"};
    ASSERT_EQ(value("104", text), 0);
    EXPECT_EQ(text, "D1");
    ASSERT_EQ(value("107", text), 0);
    EXPECT_EQ(text, "Software\\Desktops\\D1");
    ASSERT_EQ(value("106", text), 0);
    EXPECT_EQ(text, "P1、P'2");
    ASSERT_EQ(value("109", text), 0);
    EXPECT_EQ(text, "'P1','P''2'");
}

TEST_F(ExpressionItemsTest, SystemValuesAtAFixedClock)
{
    platform::LocalTime fixed;
    fixed.year = 2020;
    fixed.month = 3;
    fixed.day = 5;
    fixed.hour = 8;
    fixed.minute = 7;
    fixed.second = 6;
    // The clock stays fixed until this object leaves the scope. Month, day, hour, minute and
    // second all differ, so a mixed-up field would show in the results.
    platform::ScopedClock clock(fixed);
    EXPECT_EQ(TextOf(Item('A', "10").Get()), "2020-03-05");
    EXPECT_EQ(TextOf(Item('A', "11").Get()), "2020-03-05 08:07:06");
    // Padding depends on the value asked for: the month comes as two digits, "03", the hour as
    // plain "8".
    EXPECT_EQ(TextOf(Item('A', "1").Get()), "03");
    EXPECT_EQ(TextOf(Item('A', "4").Get()), "8");
    // The parser as a number that only the handle table resolves.
    std::string error;
    EXPECT_EQ(CHandleTable::ObjectFromText(TextOf(Item('A', "230").Get()), "", error), m_parser.Get());
    std::string text;
    EXPECT_EQ(Text(Item('A', "999").Get(), text), -1);
    PageObject alone;
    std::int32_t type = 0;
    // Even the date needs a parser, unlike the folders and the computer name.
    EXPECT_EQ(alone.CalcExpressionItem('A', nullptr, Item('A', "10").Get(), text, type, nullptr, nullptr), -1);
}

TEST_F(ExpressionItemsTest, ParametersVariablesAndConstants)
{
    auto parameters = MakeRef<CExtendDataSection>();
    parameters->SetID(kParameterSection);
    CExtendDataSection *parameter = parameters->AddSection(kParameterSection);
    parameter->AddStringItem(kParamName, "bookid");
    parameter->AddStringItem(kFieldValue, "42");
    auto byParameter = Item('C');
    // Kind C takes the wanted name from the string data and kind H below from the parameter name.
    // The name is matched without regard to case: BOOKID finds bookid.
    byParameter->AddStringItem(kStringData, "BOOKID");
    std::string text;
    EXPECT_EQ(Text(byParameter.Get(), text, parameters.Get()), 0);
    EXPECT_EQ(text, "42");

    auto variables = MakeRef<CExtendDataSection>();
    variables->SetID(kParameterSection);
    variables->AddSection(kParameterSection);
    SetLocalVariableText(variables.Get(), "v", "outer");
    // A second level is added that already has a variable V before v is set again. Reading v must
    // then give the text set last, "inner", not "outer".
    variables->AddSection(kParameterSection)->AddSection(kParameterSection)->AddStringItem(kParamName, "V");
    SetLocalVariableText(variables.Get(), "v", "inner");
    auto byVariable = Item('H');
    byVariable->AddStringItem(kParamName, "v");
    EXPECT_EQ(Text(byVariable.Get(), text, nullptr, variables.Get()), 0);
    EXPECT_EQ(text, "inner");

    auto path = Item('M');
    // The text names a variable but no method after it, so it is rejected as badly formed.
    path->AddStringItem(kStringData, "v");
    EXPECT_EQ(ErrorOf(path.Get()), "调用局部变量方法（v）的格式错误");
    EXPECT_EQ(ErrorOf(Item('K').Get()), "表达式的常数项必须提供内容");
    // A constant with no value child is an error, but one with an empty value is valid. The text
    // still holds "inner" from before, so the empty result also proves that it was overwritten.
    auto empty = Item('K');
    empty->AddStringItem(kFieldValue, "");
    EXPECT_EQ(Text(empty.Get(), text), 0);
    EXPECT_EQ(text, "");

    auto scalar = Item('X');
    scalar->AddCharItem(kCharData, 'D');
    AddConstant(scalar.Get(), kExpressionSection, "SELECT 1");
    // The failed constant above left its message on the object. Clearing it first lets the check
    // below prove that this failure sets none of its own.
    m_object.SetErrorMessage("");
    EXPECT_EQ(Text(scalar.Get(), text), -1);
    EXPECT_EQ(m_object.GetErrorMessage(), "");
}

TEST_F(ExpressionItemsTest, FilesAndRegistryOnlyUnderTheAllowedRoots)
{
    const std::string folder = testing::TempDir() + "allowed";
    // Removes a file left by an earlier run, so that the content read below is what this test
    // wrote.
    std::remove((folder + "/a.txt").c_str());
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(folder + "/a.txt") << "内容";
    CLocalAccessPolicy::Global().SetFileRoots({folder});
    auto inside = Item('W');
    AddConstant(inside.Get(), kExpressionSection, folder + "/a.txt");
    EXPECT_EQ(TextOf(inside.Get()), "内容");
    auto outside = Item('W');
    // The path starts with the allowed folder's text but climbs out of it, to a.txt in the folder
    // above. A comparison of the leading text alone would let it through. The message repeats the
    // path as given.
    AddConstant(outside.Get(), kExpressionSection, folder + "/../allowed/../a.txt");
    EXPECT_EQ(ErrorOf(outside.Get()), "打开文件 " + folder + "/../allowed/../a.txt 错误");
    // With no roots the same item that was read a moment ago must fail. This also leaves the
    // shared policy empty for later tests.
    CLocalAccessPolicy::Global().SetFileRoots({});
    EXPECT_EQ(ErrorOf(inside.Get()), "打开文件 " + folder + "/a.txt 错误");

    auto registry = Item('V');
    registry->AddStringItem(3020, "HKEY_NOWHERE");
    EXPECT_EQ(ErrorOf(registry.Get()), "设置不认识的根键名称：HKEY_NOWHERE");
    // A known root key passes the name check, but the read is still refused. The message joins
    // root, path and value name with backslashes.
    auto refused = Item('V');
    refused->AddStringItem(3020, "HKEY_LOCAL_MACHINE");
    refused->AddStringItem(3025, "SOFTWARE\\Other");
    refused->AddStringItem(kFieldName, "secret");
    EXPECT_EQ(ErrorOf(refused.Get()), "读取注册表键值（HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\secret）错误");
}

TEST_F(ExpressionItemsTest, OrderByTexts)
{
    auto format = MakeRef<CExtendDataSection>();
    // Direction and field for each entry. "'D'" in quotes and a lower-case "d" both give DESC, "A"
    // gives ASC, and the entry with an empty field is left out without a stray comma.
    const std::pair<const char *, const char *> orders[] = {{"'D'", "f1"}, {"d", "f2"}, {"x", ""}, {"A", "f3"}};
    for (const auto &[order, field] : orders)
    {
        CExtendDataSection *entry = format->AddSection(kFieldProperty);
        AddConstant(entry, 23016, order);
        AddConstant(entry, kFieldProperty, field);
    }
    std::string text;
    EXPECT_EQ(m_object.BuildOrderByText(format.Get(), text), 0);
    EXPECT_EQ(text, "f1 DESC,f2 DESC,f3 ASC");

    // Added to the same list, so three good entries don't save the result: a field that is more
    // than a plain name would go straight into the query text, and the whole call fails.
    CExtendDataSection *bad = format->AddSection(kFieldProperty);
    AddConstant(bad, 23016, "A");
    AddConstant(bad, kFieldProperty, "f4;DROP TABLE t");
    EXPECT_EQ(m_object.BuildOrderByText(format.Get(), text), -1);
}

TEST_F(ExpressionItemsTest, ImageAddressesAndChangeTests)
{
    m_parser->systemURL = "srv.test";
    auto element = MakeRef<CExtendDataSection>();
    // A full address is returned unchanged, and its scheme is recognised in capitals too. The
    // relative one below gets the system address and the format folder put in front.
    AddConstant(element->AddSection(71004), kExpressionSection, "HTTP://other/b.gif");
    std::string url;
    m_object.CalcImageURL(element.Get(), url);
    EXPECT_EQ(url, "HTTP://other/b.gif");
    auto relative = MakeRef<CExtendDataSection>();
    AddConstant(relative->AddSection(71004), kExpressionSection, "images/a.gif");
    m_object.CalcImageURL(relative.Get(), url);
    EXPECT_EQ(url, "http://srv.test/format/release/format1/images/a.gif");

    auto expression = MakeRef<CExtendDataSection>();
    CExtendDataSection *item = expression->AddSection(kFieldProperty);
    item->AddCharItem(kParameterType, 'T');
    item->AddStringItem(5001, "list1");
    item->AddStringItem(kStringData, "value.name");
    auto changed = MakeRef<CExtendDataSection>();
    // The change list names the control and the property changed, here "value" of record R1. It
    // touches the item that reads "value.name", because that path lies below "value"; the control
    // id is matched without regard to case.
    CExtendDataSection *control = changed->AddSection(70002);
    control->AddStringItem(5001, "LIST1");
    control->AddStringItem(kStringData, "value");
    control->AddStringItem(10, "R1");
    EXPECT_EQ(m_object.ExpressionUsesChanges(expression.Get(), changed.Get(), nullptr, nullptr), 0);
    // An item reading the property itself hears a change of one of its records as well.
    item->SetString(kStringData, "value");
    EXPECT_EQ(m_object.ExpressionUsesChanges(expression.Get(), changed.Get(), nullptr, nullptr), 0);
    // "values" begins with "value" but is another property, so a match must end at a whole path
    // part and not merely share leading letters.
    item->SetString(kStringData, "values");
    EXPECT_EQ(m_object.ExpressionUsesChanges(expression.Get(), changed.Get(), nullptr, nullptr), -1);
    // Without a change list nothing has changed, which gives -1 and not an error of its own.
    EXPECT_EQ(m_object.ExpressionUsesChanges(expression.Get(), nullptr, nullptr, nullptr), -1);
}

TEST_F(ExpressionItemsTest, SingleDependencyTestsOfParametersControlDataAndFilters)
{
    RegisterHtmlDataTypes(); // the control items' ids and their kinds
    // An expression whose nested expression reads parameter "Year" and two data of control "list1".
    auto expression = MakeRef<CExtendDataSection>();
    CExtendDataSection *nested = expression->AddSection(kExpressionSection);
    CExtendDataSection *parameter = nested->AddSection(kFieldProperty);
    parameter->AddCharItem(kParameterType, 'D');
    parameter->AddStringItem(5071, "Year");
    // The two data of the control are named in different shapes: kind Q holds the id 50001
    // directly, kind S holds 80010 inside a section 70003. The test must find both.
    CExtendDataSection *value = expression->AddSection(kFieldProperty);
    value->AddCharItem(kParameterType, 'Q');
    value->AddStringItem(5001, "list1");
    value->AddInt4Item(50202, 50001);
    CExtendDataSection *property = expression->AddSection(kFieldProperty);
    property->AddCharItem(kParameterType, 'S');
    property->AddStringItem(5001, "list1");
    property->AddSection(70003)->AddInt4Item(102, 80010);

    EXPECT_EQ(CHtmlBase::ExpressionUsesParameter(expression.Get(), 'D', "YEAR"), 0);
    EXPECT_EQ(CHtmlBase::ExpressionUsesParameter(expression.Get(), 'D', "Month"), -1);
    // The kind has to match as well as the name: Year is read by a D item, so asking for O finds
    // nothing.
    EXPECT_EQ(CHtmlBase::ExpressionUsesParameter(expression.Get(), 'O', "Year"), -1);
    // Only 50001 and 80010 on list1 are used, whatever the case of the control id. A neighbouring
    // id or another control gives -1.
    const struct
    {
        const char *ctrlID;
        int dataID;
        int result;
    } controls[] = {{"LIST1", 50001, 0}, {"list1", 50002, -1}, {"list1", 80010, 0}, {"list1", 80011, -1},
                    {"list2", 50001, -1}, {"list1", 90001, -1}, {"list1", 50000, -1}};
    for (const auto &c : controls)
        EXPECT_EQ(CHtmlBase::ExpressionUsesControlData(expression.Get(), c.ctrlID, c.dataID), c.result)
            << c.ctrlID << " " << c.dataID;

    auto format = MakeRef<CExtendDataSection>();
    // The search starts at the format and has to go down through the filter, its value and the
    // expression to reach the item. A null format counts as using no parameter.
    CExtendDataSection *filterValue = format->AddSection(23014)->AddSection(23002);
    CExtendDataSection *filtered = filterValue->AddSection(kExpressionSection)->AddSection(kFieldProperty);
    filtered->AddCharItem(kParameterType, 'D');
    filtered->AddStringItem(5071, "Year");
    EXPECT_EQ(CHtmlBase::FilterUsesParameter(format.Get(), 'D', "year"), 0);
    EXPECT_EQ(CHtmlBase::FilterUsesParameter(format.Get(), 'D', "month"), -1);
    EXPECT_EQ(CHtmlBase::FilterUsesParameter(nullptr, 'D', "year"), -1);
}

TEST_F(ExpressionItemsTest, MethodCallItemGivesTheCalledFunctionsOutput)
{
    testsupport::RegisterStatementItems();
    // Kept so that the last line can put it back. The checks in between are all EXPECT, so a
    // failed one doesn't skip that line.
    const ProgramFlowExecutorFactory previous = GetProgramFlowExecutorFactory();
    SetProgramFlowExecutorFactory(&testsupport::SmallProgramFlow::Create);
    std::vector<testsupport::MethodCall> calls;
    // Declared after the call log it points to and before the object that uses it, so each is
    // destroyed before what it depends on.
    testsupport::FlowParser page("page", &calls);
    // A user function that puts "done" into its output "result".
    auto function = MakeRef<CExtendDataSection>();
    function->SetID(25200);
    CExtendDataSection *assignment = function->AddSection(25210);
    assignment->AddInt4Item(5350, 2);
    CExtendDataSection *output = assignment->AddSection(kParameterSection);
    output->AddStringItem(kParamName, "r");
    output->AddInt4Item(5059, 'C');
    output->AddStringItem(kFieldName, "result");
    AddConstant(output, kExpressionSection, "done");
    page.AddFunction("F1", function.Get());
    PageObject object;
    object.SetParser(&page);

    auto call = Item('L');
    call->AddCharItem(kCharData, 'U');
    call->AddStringItem(65004, "F1");
    // Names which output of the called function becomes the item's text: the function assigns
    // "done" to "result", and that is what the item returns.
    call->AddSection(85016)->AddStringItem(kParamName, "result");
    std::string text;
    std::int32_t type = 0;
    EXPECT_EQ(object.CalcExpressionItem('L', nullptr, call.Get(), text, type, nullptr, nullptr), 0)
        << object.GetErrorMessage();
    EXPECT_EQ(text, "done");
    // A method of the page that fails gives no value.
    auto failing = Item('L');
    failing->AddStringItem(65001, "Fail");
    failing->AddSection(85016)->AddStringItem(kParamName, "result");
    text = "before";
    EXPECT_EQ(object.CalcExpressionItem('L', nullptr, failing.Get(), text, type, nullptr, nullptr), -1);
    EXPECT_EQ(calls.size(), 1u);
    SetProgramFlowExecutorFactory(previous);
}

TEST_F(ExpressionItemsTest, StoredProcedureAndServerPageItemsGiveTheirNamedOutput)
{
    testsupport::FormsServerFixture server;
    SetProcessSystemURL(server.SystemURL());
    m_parser->systemURL = server.SystemURL();
    std::string procedure;
    std::string sentYear;
    // The handler only records what arrived and the test compares it after the call.
    server.SetPage("system/DataSource/ExecuteProcedure.aspx", [&](const testsupport::FormsRequest &request) {
        procedure = request.block->GetString(3025);
        // FindChild hands over a reference, so it is adopted here to be released. If no parameter
        // was sent, the year stays empty and the later comparison fails instead of the handler
        // crashing.
        const RefPtr<CExtendData> input = AdoptRef(request.block->FindChild(kParameterSection));
        sentYear = input ? input->GetString(kFieldValue) : std::string();
        RefPtr<CExtendDataSection> reply = testsupport::FormsServerFixture::NewReply();
        CExtendDataSection *output = reply->AddSection(kParameterSection);
        output->AddStringItem(kParamName, "total");
        output->AddStringItem(kFieldValue, "1200");
        return testsupport::FormsServerFixture::Reply{reply, std::string()};
    });
    server.SetReturnValues("system/count.aspx", {{"count", "7"}, {"other", "x"}});
    // Here the input's value is an expression, not ready text. It has to be evaluated before
    // sending, which is why the request carries "2024" as a plain value.
    const auto item = [](char kind) {
        RefPtr<CExtendDataSection> made = Item(kind);
        CExtendDataSection *input = made->AddSection(kInputSection)->AddSection(kParameterSection);
        input->AddStringItem(kParamName, "year");
        AddConstant(input, kExpressionSection, "2024");
        return made;
    };
    RefPtr<CExtendDataSection> stored = item('Y');
    stored->AddStringItem(3025, "SumOfYear");
    // The wanted output is found without regard to case: TOTAL picks the reply's "total".
    stored->AddSection(85016)->AddStringItem(kParamName, "TOTAL");
    EXPECT_EQ(TextOf(stored.Get()), "1200");
    EXPECT_EQ(procedure, "SumOfYear");
    EXPECT_EQ(sentYear, "2024");

    RefPtr<CExtendDataSection> page = item('Z');
    page->AddStringItem(50, server.URL("system/count.aspx").c_str());
    CExtendDataSection *output = page->AddSection(85016);
    output->AddStringItem(kParamName, "count");
    EXPECT_EQ(TextOf(page.Get()), "7");
    // An output the reply does not hold is empty.
    output->SetString(kParamName, "missing");
    // TextOf also expects status 0, so an output missing from the reply counts as success with
    // empty text, unlike a page that fails.
    EXPECT_EQ(TextOf(page.Get()), "");

    // A page that fails gives its text and -1.
    server.SetPage("system/count.aspx",
                   [](const testsupport::FormsRequest &) { return testsupport::FormsServerFixture::ErrorReply("不能计数"); });
    // Searches for the page's text inside the message, since other words may stand around it.
    EXPECT_NE(ErrorOf(page.Get()).find("不能计数"), std::string::npos) << m_object.GetErrorMessage();
    // Without a parser these items fail.
    PageObject alone;
    std::string text;
    std::int32_t type = 0;
    EXPECT_EQ(alone.CalcExpressionItem('Z', nullptr, page.Get(), text, type, nullptr, nullptr), -1);
    SetProcessSystemURL("");
}

TEST_F(ExpressionItemsTest, FilterValuesAndNestedSections)
{
    auto filter = MakeRef<CExtendDataSection>();
    CExtendDataSection *first = filter->AddSection(23014);
    AddConstant(first, 23002, "张三");
    CExtendDataSection *failing = filter->AddSection(23014);
    // A nested expression without its expression cannot be evaluated.
    failing->AddSection(23002)->AddSection(kExpressionSection);
    CExtendDataSection *last = filter->AddSection(23014);
    AddConstant(last, 23002, "7");
    // Has a ready value and no expression to evaluate. It must not make the run fail, as the
    // second call shows by returning 0.
    filter->AddSection(23014)->AddStringItem(kFieldValue, "kept");
    // Conditions are worked through in order and the run stops at the first failure: the first
    // already has its value, the last has none yet.
    EXPECT_EQ(m_object.CalcFilterValues(filter.Get()), -1);
    EXPECT_EQ(first->GetString(kFieldValue), "张三");
    EXPECT_EQ(RefPtr<CExtendData>(AdoptRef(last->FindChild(kFieldValue))), nullptr);
    // With this mark the same failure is tolerated: the condition gets an empty value and the run
    // goes on, so the last one now receives "7".
    failing->AddCharItem(3024, 'C');
    EXPECT_EQ(m_object.CalcFilterValues(filter.Get()), 0);
    EXPECT_EQ(last->GetString(kFieldValue), "7");
    EXPECT_EQ(failing->GetString(kFieldValue), "");

    // A filter given as one whole expression has no separate conditions to fill in, so it is
    // refused with a message.
    auto asExpression = MakeRef<CExtendDataSection>();
    AddConstant(asExpression.Get(), kExpressionSection, "a=1");
    EXPECT_EQ(m_object.CalcFilterValues(asExpression.Get()), -1);
    EXPECT_EQ(m_object.GetErrorMessage(), "表达式形式的过滤条件不能转换成可以比较形式");

    auto tree = MakeRef<CExtendDataSection>();
    CExtendDataSection *outer = tree->AddSection(kParameterSection);
    AddConstant(outer, kExpressionSection, "甲");
    CExtendDataSection *inner = outer->AddSection(kParameterSection);
    AddConstant(inner, kExpressionSection, "乙");
    AddConstant(tree.Get(), kExpressionSection, "丙");
    // Each section that has an expression gets the result written into itself as string data, at
    // every depth and on the root too.
    EXPECT_EQ(m_object.EvaluateNestedSections(tree.Get(), kStringData, kExpressionSection), 0);
    EXPECT_EQ(outer->GetString(kStringData), "甲");
    EXPECT_EQ(inner->GetString(kStringData), "乙");
    EXPECT_EQ(tree->GetString(kStringData), "丙");

    // Depth first: after the first failure (inside the first branch) nothing more is written.
    auto broken = MakeRef<CExtendDataSection>();
    CExtendDataSection *branch = broken->AddSection(kParameterSection);
    branch->AddSection(kExpressionSection)->AddSection(kExpressionSection);
    CExtendDataSection *after = broken->AddSection(kParameterSection);
    // This expression is valid, so only the stop after the first branch's failure can explain why
    // its section gets no text.
    AddConstant(after, kExpressionSection, "丁");
    EXPECT_EQ(m_object.EvaluateNestedSections(broken.Get(), kStringData, kExpressionSection), -1);
    EXPECT_EQ(RefPtr<CExtendData>(AdoptRef(after->FindChild(kStringData))), nullptr);
}
