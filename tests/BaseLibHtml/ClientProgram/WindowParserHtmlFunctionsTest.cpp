// The window's HTML functions by name, as flows call them: each hands its result to the call's outputs
// or fails with its message; and outputs and expressions that address a control's data and properties.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// The details matter to the tests: "Hello" and "hello" differ in case, p1's text has spaces around
// it, the span has a name but no id, and the input's id is that of the control in the format.
const char *const kPage = R"(<html><body>
<div id="box"><p id="p1" title="first">  Hello World </p><p id="p2">hello there</p></div>
<span name="named">by name</span><input type="text" id="a" value="">
</body></html>)";

struct TextCase
{
    const char *function;
    std::vector<std::string> inputs;
    int result;
    const char *output; // the output's text, or the error text when the call fails
};

// Loads the page into the parser's display document and gives the parser a format with one
// control, "a", so that functions can reach both plain elements and a control.
class WindowParserHtmlFunctionsTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kPage);
        format = parsertest::NewFormat("F301", "函数");
        CExtendData *control = format->AddSection(70001);
        control->AddStringItem(DataItem::ctrlID, "a");
        control->AddInt4Item(DataItem::ctrlType, 20);
        parser->SetCtrlFormat(format.Get());
        // Comes after SetCtrlFormat, so that the parameters are set up with the format in place.
        parser->InitParameters();
    }
    std::int32_t Call(const char *function, CExtendData *record)
    {
        return parser->InvokeMethod(parser.Get(), function, record, nullptr, nullptr, 0, nullptr);
    }
    // A call whose first input is an element of the page.
    RefPtr<CExtendDataSection> ElementCall(const char *id, const std::vector<std::string> &more)
    {
        // The empty text only holds the place of the first input, which the element replaces
        // below; {"div"} becomes {"", "div"}, and the further inputs keep their positions.
        std::vector<std::string> inputs = {""};
        inputs.insert(inputs.end(), more.begin(), more.end());
        RefPtr<CExtendDataSection> record = parsertest::CallRecord(inputs, 1);
        auto element = MakeRef<CHtmlElement>();
        // An ASSERT cannot be used here, because it returns without a value and this function has
        // to return the record.
        EXPECT_EQ(document->GetElementByID(id, *element), 0);
        GetCallParameter(0, record.Get())->SetObject(callparam::kFieldValue, element.Get());
        return record;
    }
    // Gives the object in the first output. The pointer carries no reference for the caller, so
    // the record must be kept while the object is in use.
    static CBase *OutputObject(CExtendData *record)
    {
        const RefPtr<CExtendData> outputs = AdoptRef(record->FindChild(parseritem::OutputSection));
        const RefPtr<CExtendData> first = AdoptRef(outputs->FindChild(parseritem::ParameterSection));
        CBase *object = nullptr;
        first->GetObject(callparam::kFieldValue, object, nullptr);
        return object;
    }
    // Null or an object that is no element gives an empty id, so a comparison fails instead of
    // crashing.
    static std::string IdOf(CBase *object)
    {
        std::string id;
        if (auto *element = dynamic_cast<CHtmlElement *>(object))
            element->GetID(id);
        return id;
    }
    RefPtr<CExtendDataSection> format;
};
} // namespace

// One table holds good and failing calls. The functions' names are found in any case, as
// "geturlpathname" and "GETURLPARAMVALUE" show.
TEST_F(WindowParserHtmlFunctionsTest, TextFunctionsByNameInAnyCase)
{
    // Edge cases of the URL functions: a path keeps its last slash, "page.htm" alone has no path,
    // and "?a=1" with no page before it gives no parameters. Names inside the URL do depend on
    // case: "b" does not find "B=2", which is an empty result and not a failure.
    const std::vector<TextCase> cases = {
        {"GetURLPageName", {"http://h/a/b/page.htm?x=1"}, 0, "page.htm"},
        {"geturlpathname", {"http://h/a/b/page.htm?x=1"}, 0, "/a/b/"},
        {"GetURLPathName", {"page.htm"}, 0, ""},
        {"GetURLPageName", {"page.htm"}, 0, "page.htm"},
        {"GetURLParams", {"page.htm?a=1&b=2"}, 0, "a=1&b=2"},
        {"GetURLParams", {"?a=1"}, 0, ""},
        {"GETURLPARAMVALUE", {"page.htm?a=1&b=2", "b"}, 0, "2"},
        {"GetURLParamValue", {"page.htm?a=1&B=2", "b"}, 0, ""},
        {"GetURLParamValue", {"page.htm?a=1", ""}, -1, "获取URL的参数值必须提供正确的参数名称"},
        {"GetHtmlElementAttr", {"p1", "title"}, 0, "first"},
        {"GetHtmlElementAttr", {"", "title"}, -1, "得到html元素属性必须提供元素ID参数"},
        {"GetHtmlElementAttr", {"p1", ""}, -1, "得到html元素属性必须提供元素s属性名称参数"},
        {"GetHtmlElementAttr", {"none", "title"}, -1, "不存在要获取属性的html元素（none）"},
        {"SetHtmlElementAttr", {"none", "title", "x"}, -1, "不存在要设置属性的html元素（none）"},
        {"SetHtmlElementAttr", {"p2", "", "x"}, -1, "设置html元素属性必须提供元素属性名称参数"},
        {"GetDocumentURL", {}, 0, "http://sys.test/page.htm"},
        {"FindElementByInnerText", {"p", "HE", "3"}, -1, "没有查找到InnerText 任意匹配 'HE'的元素"},
        {"GetHtmlElementAttr2", {}, -1, "得到html元素属性必须提供存在的html元素参数"},
        {"GetHtmlSupElement", {}, -1, "得到html元素的上级元素必须提供存在的html元素参数"},
        {"GetHtmlInnerText", {}, -1, "得到html元素的innerText必须提供存在的html元素参数"},
        {"GetElementByID", {""}, -1, "根据ID或者name获取元素必须提供有效的ID或者name值"},
    };
    for (const TextCase &test : cases)
    {
        RefPtr<CExtendDataSection> record = parsertest::CallRecord(test.inputs, 1);
        // Cleared for every row, so that a message left by an earlier row cannot pass for this
        // one's.
        parser->SetErrorMessage("");
        ASSERT_EQ(Call(test.function, record.Get()), test.result) << test.function;
        if (test.result == 0)
            EXPECT_EQ(parsertest::Outputs(record.Get()).at(0), test.output) << test.function;
        else
            EXPECT_EQ(parser->GetErrorMessage(), test.output) << test.function;
    }
}

// Functions that take or give elements: what one hands out is an object in the output, and changes
// are checked by a script in the page and not by the functions themselves.
TEST_F(WindowParserHtmlFunctionsTest, ElementFunctionsHandElementsOn)
{
    RefPtr<CExtendDataSection> set = parsertest::CallRecord({"p2", "title", "二"});
    ASSERT_EQ(Call("SetHtmlElementAttr", set.Get()), 0);
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.getElementById('p2').title")).toString()), "二");

    // With "1" the text "HE" finds p1 by the start of "Hello World", whatever the case. The table
    // above asks for the same "HE" with "3" and finds nothing, since neither paragraph has it in
    // capitals.
    RefPtr<CExtendDataSection> front = parsertest::CallRecord({"p", "HE", "1"}, 1);
    ASSERT_EQ(Call("FindElementByInnerText", front.Get()), 0);
    EXPECT_EQ(IdOf(OutputObject(front.Get())), "p1");
    // With an empty text every paragraph fits, and the first in the page is given.
    RefPtr<CExtendDataSection> first = parsertest::CallRecord({"p", "", ""}, 1);
    ASSERT_EQ(Call("FindElementByInnerText", first.Get()), 0);
    EXPECT_EQ(IdOf(OutputObject(first.Get())), "p1");

    // No element has the id "named", so the span is found by its name. It has no id to compare,
    // hence the check of its tag.
    RefPtr<CExtendDataSection> named = parsertest::CallRecord({"named"}, 1);
    ASSERT_EQ(Call("GetElementByID", named.Get()), 0);
    std::string tag;
    ASSERT_NE(dynamic_cast<CHtmlElement *>(OutputObject(named.Get())), nullptr);
    dynamic_cast<CHtmlElement *>(OutputObject(named.Get()))->GetTagName(tag);
    EXPECT_EQ(tag, "SPAN");

    // The second input names the tag to look for upwards; left empty, as for p2 below, it means
    // the direct parent. The div is both here.
    RefPtr<CExtendDataSection> superior = ElementCall("p1", {"div"});
    ASSERT_EQ(Call("GetHtmlSupElement", superior.Get()), 0);
    EXPECT_EQ(IdOf(OutputObject(superior.Get())), "box");
    RefPtr<CExtendDataSection> parent = ElementCall("p2", {""});
    ASSERT_EQ(Call("GetHtmlSupElement", parent.Get()), 0);
    EXPECT_EQ(IdOf(OutputObject(parent.Get())), "box");

    // The title is read before the next call changes it; the other way round "first" would be
    // gone.
    RefPtr<CExtendDataSection> attribute = ElementCall("p1", {"title"});
    ASSERT_EQ(Call("GetHtmlElementAttr2", attribute.Get()), 0);
    EXPECT_EQ(parsertest::Outputs(attribute.Get()).at(0), "first");
    RefPtr<CExtendDataSection> change = ElementCall("p1", {"title", "改"});
    ASSERT_EQ(Call("SetHtmlElementAttr2", change.Get()), 0);
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.getElementById('p1').title")).toString()), "改");
    RefPtr<CExtendDataSection> inner = ElementCall("p1", {});
    ASSERT_EQ(Call("GetHtmlInnerText", inner.Get()), 0);
    // Only a part is looked for, because the paragraph has spaces around its words.
    EXPECT_EQ(parsertest::Outputs(inner.Get()).at(0).find("Hello World") != std::string::npos, true);

    RefPtr<CExtendDataSection> shown = parsertest::CallRecord({}, 1);
    ASSERT_EQ(Call("GetDisplayDocument", shown.Get()), 0);
    auto *wrapper = dynamic_cast<CHtmlDocument *>(OutputObject(shown.Get()));
    ASSERT_NE(wrapper, nullptr);
    CHtmlElement box;
    // Finding "box" shows that the document handed out is attached to the page on display.
    EXPECT_EQ(wrapper->GetElementByID("box", box), 0);

    // Without outputs the result is dropped; an unknown name goes on to the parser's own functions.
    RefPtr<CExtendDataSection> bare = parsertest::CallRecord({"p1", "title"});
    EXPECT_EQ(Call("GetHtmlElementAttr", bare.Get()), 0);
    parser->SetErrorMessage("");
    EXPECT_EQ(Call("NoSuchFunction", bare.Get()), -1);
    EXPECT_NE(parser->GetErrorMessage(), "");
}

// The output names a control and a dotted path. From control "a" the part _parentWnd_ leads to the
// parser, "holder" to the parameter with the element p2, and the last part, innerText, is set
// there.
TEST_F(WindowParserHtmlFunctionsTest, APropertyOutputWalksDottedPartsFromTheControl)
{
    auto element = MakeRef<CHtmlElement>();
    ASSERT_EQ(document->GetElementByID("p2", *element), 0);
    // This parameter is the middle step of the path; without it the walk would end before the
    // element.
    ASSERT_EQ(parser->SetParameterObject("holder", element.Get()), 0);
    RefPtr<CExtendDataSection> output = NewSection(parseritem::ParameterSection);
    output->AddStringItem(DataItem::paramName, "result");
    output->AddStringItem(DataItem::ctrlID, "a");
    output->AddStringItem(DataItem::stringData, "_parentWnd_.holder.innerText");
    output->AddStringItem(DataItem::fieldValue, "嵌套");
    EXPECT_EQ(parser->SetOutputParameter('T', output.Get(), nullptr, nullptr), 0);
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.getElementById('p2').innerText")).toString()), "嵌套");

    // A path that leads nowhere sets nothing and is no failure.
    output->SetString(DataItem::stringData, "_parentWnd_.missing.innerText");
    EXPECT_EQ(parser->SetOutputParameter('T', output.Get(), nullptr, nullptr), 0);
    // An unknown control is a failure with a message, unlike a dead end later in the path: the
    // control is needed before the walk can begin.
    output->SetString(DataItem::ctrlID, "zz");
    EXPECT_EQ(parser->SetOutputParameter('T', output.Get(), nullptr, nullptr), -1);
    EXPECT_EQ(parser->GetErrorMessage(), "找不到输出参数 result 中定义的控件");
}

// The same control is reached in three ways: written by an output, read back by an expression
// item, and got as an object property.
TEST_F(WindowParserHtmlFunctionsTest, ControlDataInExpressionsOutputsAndAssignments)
{
    RefPtr<CExtendDataSection> output = NewSection(parseritem::ParameterSection);
    output->AddStringItem(DataItem::paramName, "value");
    output->AddStringItem(DataItem::ctrlID, "a");
    output->AddInt4Item(50202, CHtmlCtrl::kBindingValueKind);
    output->AddStringItem(DataItem::fieldValue, "借书");
    // This writes the text that the expression below reads back, so the order of the two matters.
    ASSERT_EQ(parser->SetOutputParameter('Q', output.Get(), nullptr, nullptr), 0);

    RefPtr<CExtendDataSection> item = NewSection(DataItem::FieldProperty);
    // "A" has to find the control "a": ids of controls are matched without regard to case.
    item->AddStringItem(DataItem::ctrlID, "A");
    item->AddInt4Item(50202, CHtmlCtrl::kBindingValueKind);
    std::string text;
    std::int32_t type = 0;
    ASSERT_EQ(parser->CalcExpressionItem('Q', nullptr, item.Get(), text, type, nullptr, nullptr), 0);
    EXPECT_EQ(text, "借书");
    // The same item fails with 'S' in place of 'Q', and the text from the call before is emptied,
    // so a caller cannot take the old value for a new one.
    EXPECT_EQ(parser->CalcExpressionItem('S', nullptr, item.Get(), text, type, nullptr, nullptr), -1);
    EXPECT_EQ(text, "");
    item->SetString(DataItem::ctrlID, "missing");
    EXPECT_EQ(parser->CalcExpressionItem('Q', nullptr, item.Get(), text, type, nullptr, nullptr), -1);
    EXPECT_EQ(parser->GetErrorMessage(), "表单中没有定义控件：missing");

    // A parser parameter named like a control hides the control.
    RefPtr<CBase> control = AdoptRef(parser->GetObjectProperty("a"));
    EXPECT_EQ(control.Get(), parser->FindControl("a", 1));
    // Even a parameter holding null hides the control: what counts is that the name exists, not
    // what it holds. "A" below finds it in spite of the case.
    ASSERT_EQ(parser->SetParameterObject("a", nullptr), 0);
    EXPECT_EQ(AdoptRef(parser->GetObjectProperty("A")).Get(), nullptr);
    EXPECT_EQ(AdoptRef(parser->GetObjectProperty("_PARENTWND_")).Get(), nullptr);
}
