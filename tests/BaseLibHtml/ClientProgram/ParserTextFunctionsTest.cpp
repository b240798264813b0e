// The string, path and scan functions of program flows: byte positions in GBK texts, the edits and
// their bounds, URL-safe UTF-8, splitting with a flow per piece, file paths, pattern scans and
// comparable IPv4 texts.

#include <gtest/gtest.h>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "tests/BaseLibHtml/ClientProgram/TextFamilyTestSupport.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using texttest::Call;
using texttest::CallResult;
using texttest::FamilyParser;

// Every test asks one parser to run a system function by name with text inputs, then compares the
// result code, the error text and the output values that come back. googletest builds a new
// fixture for each test, so page parameters set on the parser last for one test but are shared by
// all the cases that test loops over.
class ParserTextFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Must run for every test, not once: the form classes register a single time, but the data
        // type is registered again on each call.
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<FamilyParser>();
    }

    RefPtr<FamilyParser> m_parser;
};

// One row of a table. The inputs are all text, numbers included, in the order the function takes
// them, and at least one is needed because the failure messages print the first.
struct TextCase
{
    const char *function;
    std::vector<std::string> inputs;
    // The output text in the tests of successful calls, the error message in the test of failing
    // ones.
    const char *expected;
};

TEST_F(ParserTextFunctionsTest, EditsDeliverTheirTextToEveryOutput)
{
    // Positions start at 0. SubString treats a negative start as 0, so -4 with length 3 gives
    // "012"; length -1 means up to the end, while -3 gives nothing. FindSubString counts from the
    // start of the whole text even when it begins later: "bc" from 2 in "abcabc" is at 4. A count
    // that is no number removes one byte. ReplaceString searches its own result again, which
    // brings "aaaa" down to "a" rather than "aa".
    const std::vector<TextCase> cases = {
        {"SubString", {"0123456789", "8", "5"}, "89"},
        {"SubString", {"0123456789", "10", "1"}, ""},
        {"SubString", {"0123456789", "2", "-1"}, "23456789"},
        {"SubString", {"0123456789", "-4", "3"}, "012"},
        {"SubString", {"0123456789", "-4", "-1"}, "0123456789"},
        {"SubString", {"0123456789", "2", "-3"}, ""},
        {"SubString", {"0123456789", "3", "2"}, "34"},
        {"FindSubString", {"abcabc", "bc", "0"}, "1"},
        {"FindSubString", {"abcabc", "bc", "2"}, "4"},
        {"FindSubString", {"abcabc", "bc", "x"}, "1"},
        {"FindSubString", {"abcabc", "bc", "-7"}, "1"},
        {"FindSubString", {"0123456789", "9", "11"}, "-1"},
        {"FindSubString", {"abc", "", "2"}, "2"},
        {"FindSubString", {"abc", "zz", "0"}, "-1"},
        {"InsertSubString", {"abc", "1", "XY"}, "aXYbc"},
        {"InsertSubString", {"abc", "-5", "X"}, "Xabc"},
        {"InsertSubString", {"abc", "99", "X"}, "abcX"},
        {"RemoveSubString", {"abcdef", "1", "2"}, "adef"},
        {"RemoveSubString", {"abcdef", "1", "x"}, "acdef"},
        {"RemoveSubString", {"abcdef", "-3", "1"}, "bcdef"},
        {"RemoveSubString", {"abcdef", "4", "100"}, "abcd"},
        {"RemoveSubString", {"abcdef", "6", "1"}, "abcdef"},
        {"RemoveSubString", {"abcdef", "2", "0"}, "abcdef"},
        {"ReplaceString", {"aaaa", "aa", "a"}, "a"},
        {"ReplaceString", {"a-b-c", "-", "+"}, "a+b+c"},
        {"ReplaceString", {"abc", "", "x"}, "abc"},
        // A replacement holding the searched text is made once instead of for ever.
        {"ReplaceString", {"xax", "a", "aa"}, "xaax"},
        {"ReplaceString", {"ab", "b", "bb"}, "abb"},
        {"EncodeUTF8", {"a b"}, "a%20b"},
        {"EncodeUTF8", {""}, ""},
        {"EncodeUTF8", {"a/b=c&d"}, "a%2fb%3dc%26d"},
        {"EncodeUTF8", {"中"}, "%e4%b8%ad"},
    };
    for (const TextCase &c : cases)
    {
        // Two outputs are requested so that a function filling just the first one fails the
        // comparison below.
        const CallResult answer = Call(*m_parser, c.function, c.inputs, 2);
        EXPECT_EQ(answer.result, 0) << c.function << " " << c.inputs[0];
        EXPECT_EQ(answer.outputs, (std::vector<std::string>{c.expected, c.expected}))
            << c.function << "(" << c.inputs[0] << ", " << (c.inputs.size() > 1 ? c.inputs[1] : "") << ")";
    }
}

TEST_F(ParserTextFunctionsTest, PositionsAndLengthsCountGbkBytes)
{
    // Every Chinese character is two bytes of the program's texts.
    const std::string text = "中文abc";
    // Holds only when the literals are compiled as GBK: 2 + 2 + 3 bytes. In UTF-8 the size would
    // be 9 and every position below would be off, so the test stops here instead of reporting
    // misleading mismatches.
    ASSERT_EQ(text.size(), 7u);
    // The second character starts at byte 2 and "a" at byte 4, so starts and lengths have to fall
    // on even offsets within the Chinese part to keep characters whole.
    const std::vector<TextCase> cases = {
        {"SubString", {text, "2", "2"}, "文"},
        {"SubString", {text, "4", "-1"}, "abc"},
        {"FindSubString", {text, "a", "0"}, "4"},
        {"FindSubString", {text, "文", "0"}, "2"},
        {"InsertSubString", {text, "2", "的"}, "中的文abc"},
        {"RemoveSubString", {text, "0", "2"}, "文abc"},
        {"ReplaceString", {text, "文", "国"}, "中国abc"},
    };
    for (const TextCase &c : cases)
    {
        const CallResult answer = Call(*m_parser, c.function, c.inputs);
        EXPECT_EQ(answer.result, 0) << c.function;
        // Stops the test before the index below could read from an empty list.
        ASSERT_EQ(answer.outputs.size(), 1u);
        EXPECT_EQ(answer.outputs[0], c.expected) << c.function;
    }
}

TEST_F(ParserTextFunctionsTest, MissingOrNonNumericParametersFailWithTheirMessages)
{
    // The messages number parameters from 1, so the start position at index 1 is the second one.
    // FindSubString reports a missing parameter with SubString's text. An address needs exactly
    // four parts: three and five both fail, and the message quotes the address as given.
    const std::vector<TextCase> cases = {
        {"SubString", {"abc", "1"}, "获取字符串一部分的系统函数必须提供三个参数"},
        {"FindSubString", {"abc"}, "获取字符串一部分的系统函数必须提供三个参数"},
        {"SubString", {"abc", "x", "1"}, "获取字符串一部分的系统函数的第2个参数为要获取子串的开始位置，必须为数值型"},
        {"SubString", {"abc", "1", "x"}, "获取字符串一部分的系统函数的第3个参数为要获取子串的长度，必须为数值型"},
        {"InsertSubString", {"abc", "1"}, "向字符串插入子串必须提供三个参数"},
        {"RemoveSubString", {"abc"}, "删除字符串一部分的系统函数必须提供三个参数"},
        {"ReplaceString", {"abc", "b"}, "替换字符串的系统函数必须提供三个参数"},
        {"SplitString", {"", ","}, "分割字符串必须提供源字符串"},
        {"SplitString", {"a,b"}, "分割字符串必须提供分割符"},
        {"ParseFilePath", {""}, "没有设置要解析的文件路径"},
        {"ConvertIPToComparable", {"10.1.20"}, "要转换为便于比较形式的IP（10.1.20）格式不正确"},
        {"ConvertIPToComparable", {"10.1.20.3.4"}, "要转换为便于比较形式的IP（10.1.20.3.4）格式不正确"},
    };
    for (const TextCase &c : cases)
    {
        const CallResult answer = Call(*m_parser, c.function, c.inputs);
        EXPECT_EQ(answer.result, -1) << c.function;
        EXPECT_EQ(answer.error, c.expected) << c.function;
        // The output is still there after a failure, but holds an empty text.
        EXPECT_EQ(answer.outputs, std::vector<std::string>{""}) << c.function;
    }
}

TEST_F(ParserTextFunctionsTest, SplitStringRunsTheFlowForEveryPieceUntilOneFails)
{
    texttest::RecordingFlows flows;
    struct SplitCase
    {
        std::string source;
        std::vector<std::string> pieces;
        std::int32_t result;
    };
    // An empty piece at the front or in the middle runs the flow, but one after the last separator
    // does not: "a,,b," gives three runs, not four. The run for "stop" is recorded before it
    // fails, and "b" is never reached.
    const std::vector<SplitCase> cases = {
        {"a,,b,", {"a", "", "b"}, 0},
        {",a", {"", "a"}, 0},
        {"abc", {"abc"}, 0},
        {"a,stop,b", {"a", "stop"}, -1},
    };
    for (const SplitCase &c : cases)
    {
        // The list of runs is shared by all the cases, so leftovers from the previous one would be
        // counted as pieces of this one.
        texttest::FlowRuns().clear();
        const RefPtr<CExtendDataSection> record = parsertest::CallRecord({c.source, ",", ""});
        // The flow hangs on the third input, whose own text stays empty.
        texttest::AttachFlow(record.Get(), 2);
        const CallResult answer = Call(*m_parser, "SplitString", record.Get());
        EXPECT_EQ(answer.result, c.result) << c.source;
        std::vector<std::string> seen;
        for (const texttest::FlowRun &run : texttest::FlowRuns())
            seen.push_back(run.parameters.at("subString"));
        EXPECT_EQ(seen, c.pieces) << c.source;
        if (c.result == -1)
        {
            // The flow's own error text comes back as the error of the split.
            EXPECT_EQ(answer.error, "flow stopped");
        }
    }
    // The last case left two runs behind. Without a third input there is no flow to run, and
    // splitting still succeeds.
    texttest::FlowRuns().clear();
    EXPECT_EQ(Call(*m_parser, "SplitString", {"a,b", ","}).result, 0);
    EXPECT_TRUE(texttest::FlowRuns().empty());
}

// A call record whose outputs carry the names ParseFilePath fills, plus one it leaves alone.
RefPtr<CExtendDataSection> PathRecord(const std::string &path)
{
    // The outputs arrive named "out0" to "out4" and are renamed below. The count here, the name
    // list and the loop bound must stay equal.
    RefPtr<CExtendDataSection> record = parsertest::CallRecord({path}, 5);
    const RefPtr<CExtendData> outputs = AdoptRef(record->FindChild(parseritem::OutputSection));
    const char *names[] = {"路径名称", "全文件名称", "文件名", "文件扩展名", "other"};
    for (int index = 0; index < 5; ++index)
    {
        const RefPtr<CExtendData> output = AdoptRef(outputs->GetChildAt(index));
        output->SetString(DataItem::paramName, names[index]);
        // A marker value tells an output that was never written from one that was written as
        // empty.
        output->SetString(DataItem::fieldValue, "untouched");
    }
    return record;
}

TEST_F(ParserTextFunctionsTest, ParseFilePathFillsTheNamedOutputs)
{
    struct PathCase
    {
        std::string path;
        std::int32_t result;
        std::vector<std::string> outputs;
    };
    // Expected outputs follow the order of the names in PathRecord. The extension starts after the
    // last dot, so "book.tar.gz" splits into "book.tar" and "gz". With no separator, or with the
    // only one at position 0, the directory output receives the whole input. A name without a dot
    // fails and leaves all outputs alone.
    const std::vector<PathCase> cases = {
        {"/home/user/book.tar.gz", 0, {"/home/user", "book.tar.gz", "book.tar", "gz", "untouched"}},
        {"c:\\docs\\报告.doc", 0, {"c:\\docs", "报告.doc", "报告", "doc", "untouched"}},
        {"name.txt", 0, {"name.txt", "name.txt", "name", "txt", "untouched"}},
        {"/only.txt", 0, {"/only.txt", "only.txt", "only", "txt", "untouched"}},
        {"/home/user/README", -1, {"untouched", "untouched", "untouched", "untouched", "untouched"}},
    };
    for (const PathCase &c : cases)
    {
        const RefPtr<CExtendDataSection> record = PathRecord(c.path);
        const CallResult answer = Call(*m_parser, "ParseFilePath", record.Get());
        EXPECT_EQ(answer.result, c.result) << c.path;
        EXPECT_EQ(answer.outputs, c.outputs) << c.path;
        // Checked for the failing path too: it returns -1 without any message.
        EXPECT_EQ(answer.error, "") << c.path;
    }
}

// With equal widths, comparing texts orders addresses by number: "009" sorts before "010", whereas
// "9" would sort after "10". Padding only adds zeros, so the four digits of "1234" are kept.
TEST_F(ParserTextFunctionsTest, ConvertIPToComparablePadsEveryPartToThreeDigits)
{
    const CallResult answer = Call(*m_parser, "ConvertIPToComparable", {"10.1.20.255"}, 2);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.outputs, (std::vector<std::string>{"010.001.020.255", "010.001.020.255"}));
    EXPECT_EQ(Call(*m_parser, "ConvertIPToComparable", {"1.2.3.1234"}).outputs,
              std::vector<std::string>{"001.002.003.1234"});
}

// A pattern item: a literal ('0' with its text) or a value slot ('D' naming a page parameter).
struct PatternItem
{
    char type;
    std::string text;
};

RefPtr<CExtendDataSection> ScanRecord(const std::string &source, const std::vector<PatternItem> &pattern)
{
    RefPtr<CExtendDataSection> record = parsertest::CallRecord({source, ""});
    // The pattern is an expression on the second input, whose plain value stays empty.
    CExtendData *expression = texttest::Input(record.Get(), 1)->AddSection(DataItem::ExpressionSection);
    for (const PatternItem &item : pattern)
    {
        CExtendData *entry = expression->AddSection(DataItem::FieldProperty);
        // A literal is marked by having no parameterType at all; the '0' is never written to the
        // record.
        if (item.type != '0')
        {
            entry->AddCharItem(DataItem::parameterType, item.type);
            entry->AddStringItem(DataItem::paramName, item.text.c_str());
        }
        else
            entry->AddStringItem(DataItem::fieldValue, item.text.c_str());
    }
    return record;
}

TEST_F(ParserTextFunctionsTest, SScanfGivesEachSlotThePartBetweenItsSeparators)
{
    struct ScanCase
    {
        std::string source;
        std::vector<PatternItem> pattern;
        std::string hours;
        std::string minutes;
    };
    // In "at 7h05" the leading literal is skipped, "hours" takes the text up to "h", and
    // "minutes", with no literal after it, takes the rest.
    const std::vector<ScanCase> cases = {
        {"12:30", {{'D', "hours"}, {'0', ":"}, {'D', "minutes"}}, "12", "30"},
        {"at 7h05", {{'0', "at "}, {'D', "hours"}, {'0', "h"}, {'D', "minutes"}}, "7", "05"},
        // The missing literal stops the scan: the pending slot takes the rest, later slots stay.
        {"12-30", {{'D', "hours"}, {'0', ":"}, {'D', "minutes"}}, "12-30", "old"},
        {"时间12时30分", {{'0', "时间"}, {'D', "hours"}, {'0', "时"}, {'D', "minutes"}, {'0', "分"}}, "12", "30"},
    };
    for (const ScanCase &c : cases)
    {
        m_parser->AddParameter("hours", "old");
        m_parser->AddParameter("minutes", "old");
        // The cases share the parser, so both values are put back each time. Otherwise "12-30"
        // would find "05" from the case before it in "minutes" instead of "old".
        m_parser->SetParameterValue("hours", "old");
        m_parser->SetParameterValue("minutes", "old");
        const RefPtr<CExtendDataSection> record = ScanRecord(c.source, c.pattern);
        // Success is expected even when a literal is missing, so only the parameter values show
        // how far the scan got.
        EXPECT_EQ(Call(*m_parser, "SScanf", record.Get()).result, 0) << c.source;
        std::string hours;
        std::string minutes;
        m_parser->GetParameterValue("hours", hours);
        m_parser->GetParameterValue("minutes", minutes);
        EXPECT_EQ(hours, c.hours) << c.source;
        EXPECT_EQ(minutes, c.minutes) << c.source;
    }
    // A call without any pattern input also succeeds.
    EXPECT_EQ(Call(*m_parser, "SScanf", {"12:30"}).result, 0);
}
} // namespace
