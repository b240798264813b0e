// Searches and script methods of elements and documents with their exact texts, locations, style
// rules and query parameters.

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <gtest/gtest.h>

using testsupport::CallRecord;
using testsupport::HtmlTestPage;

namespace
{
// The tests count on the layout of this page. The element children of root are s1, s2, p1, s3,
// deep and s4 at positions 0 to 5, with loose text between them that element searches pass over.
// The three row divs stand outside root, so they are reached from the body only. s3 is the one
// element with a name, and the rule .rule occurs in two style sheets with different colours. An
// element moved or added inside root shifts the expected positions below.
const char *const kSearchPage = R"(<html><head><title>search</title>
<style>.rule { color: red; }</style><style>.rule { color: blue; } .other { margin: 0px; }</style></head><body>
<div id="root">
  <span id="s1">  Alpha beta </span>
  <span id="s2">GAMMA</span>
  text between
  <p id="p1">delta</p>
  <span id="s3" name="third">Beta alpha</span>
  <div id="deep"><em id="em1">x</em><em id="em2">y</em></div>
  <span id="s4"></span>
</div>
<div id="rowA1"></div><div id="rowa2"></div><div id="xrowA3"></div>
</body></html>)";

// Gives each test a freshly loaded page with a document wrapper attached to its frame and root
// already looked up. The page is declared first and so destroyed last, after the wrappers that
// refer into it.
class DomSearchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the frame can be attached once the page is there, and root can be
        // looked up once the document is attached. A failed ASSERT in SetUp keeps the test body
        // from running, so no test works on an unbound root.
        ASSERT_TRUE(page.LoadHtml(QString::fromUtf8(kSearchPage), QStringLiteral("/forms/search.htm")));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
        ASSERT_EQ(document.GetElementByID("root", root), 0);
    }
    // The result of GetID is ignored on purpose of the comparison: a wrapper without an element,
    // and an element without an id, both show up as an empty string, which the tables use as the
    // expected id of a failed search.
    std::string IdOf(CHtmlElement &element)
    {
        std::string id;
        element.GetID(id);
        return id;
    }

    HtmlTestPage page;
    // The document lives in a counted holder because some tests hand it over as a script parameter
    // or ask for its handle. The reference below is bound to the held object, so the holder has to
    // be declared before it: members are initialised in the order of their declaration.
    RefPtr<CHtmlDocument> documentHolder = MakeRef<CHtmlDocument>();
    CHtmlDocument &document = *documentHolder;
    CHtmlElement root;
};
} // namespace

// Runs the same searches from root and from the document, which must agree because every span of
// the page lies inside root. Each row gives the search text and the match kind, then the expected
// result, the id found and the complete error message.
TEST_F(DomSearchTest, FindByInnerTextByMatchKind)
{
    struct Case
    {
        const char *text;
        // Kind "1" compares the start of the text, "2" the end and "3" any part. Every other
        // value, such as "", "9" or "x", means the whole text.
        const char *kind;
        int result;
        const char *id;
        const char *message;
    };
    // Kinds 1 and 2 and the whole-text match ignore case: "alpha" finds "Alpha beta" in s1, and
    // "ALPHA" finds the end of "Beta alpha" in s3. Kind 3 respects case, so "beta" stops at s1
    // while "Beta" passes it and finds s3. The spaces around the text of s1 do not hinder the
    // prefix match. An empty prefix fits any text and therefore yields the first span, s1.
    const Case cases[] = {
        {"alpha", "1", 0, "s1", ""},
        {"ALPHA", "2", 0, "s3", ""},
        {"beta", "3", 0, "s1", ""},
        {"Beta", "3", 0, "s3", ""},
        {"gamma", "", 0, "s2", ""},
        {"gamma", "9", 0, "s2", ""},
        {"", "1", 0, "s1", ""},
        {"zeta", "1", -1, "", "没有查找到InnerText 前方匹配 'zeta'的元素"},
        {"zeta", "2", -1, "", "没有查找到InnerText 后方匹配 'zeta'的元素"},
        {"zeta", "3", -1, "", "没有查找到InnerText 任意匹配 'zeta'的元素"},
        {"zeta", "x", -1, "", "没有查找到InnerText 精确匹配 'zeta'的元素"},
    };
    for (const Case &c : cases)
        for (CBase *searcher : {static_cast<CBase *>(&root), static_cast<CBase *>(&document)})
        {
            // A new wrapper for each search keeps the element of the row before from passing as
            // the result of a failed one.
            RefPtr<CHtmlElement> found = MakeRef<CHtmlElement>();
            CallRecord call;
            call.Text("span").Text(c.text).Text(c.kind).Object(found.Get());
            // The two classes offer the search under different script names but take the same four
            // parameters: tag, text, kind and the element to fill.
            const char *method = searcher == &root ? "FindSubElementByInnerText" : "FindElementByInnerText";
            // The text is cleared first, so an expected empty message shows that this call
            // reported nothing.
            searcher->SetErrorMessage("");
            EXPECT_EQ(searcher->InvokeMethod(nullptr, method, call.Get(), nullptr, nullptr, 0, nullptr), c.result)
                << method << " " << c.text << " " << c.kind;
            EXPECT_EQ(IdOf(*found), c.id) << c.text << " " << c.kind;
            EXPECT_EQ(searcher->GetErrorMessage(), c.message) << c.text << " " << c.kind;
        }
    // The page has no table element, so even the empty prefix, which fits any text, finds nothing.
    // The message names the match kind and quotes the empty search text.
    CallRecord none;
    none.Text("table").Text("").Text("1").Object(&root);
    EXPECT_EQ(document.InvokeMethod(nullptr, "FindElementByInnerText", none.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(document.GetErrorMessage(), "没有查找到InnerText 前方匹配 ''的元素");
    // A document is an object too, but not an element. The call is refused with a message about
    // the parameter and not with the one for a search without a hit.
    CallRecord wrong;
    wrong.Text("span").Text("x").Text("1").Object(&document);
    EXPECT_EQ(root.InvokeMethod(nullptr, "FindSubElementByInnerText", wrong.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(root.GetErrorMessage(), "根据InnerText查找Html元素必须提供正确的元素指针参数");
}

// Drives the element methods through InvokeMethod, one table row per call, and compares the
// result, the element left in target and the exact message. The rows run in order on one page, and
// the accepted InsertAdjacentElement row adds a div before root, so a new row placed after it sees
// a changed page.
TEST_F(DomSearchTest, ElementScriptMethodsAndTheirTexts)
{
    RefPtr<CHtmlElement> target = MakeRef<CHtmlElement>();
    // An object of the wrong kind, for the rows that expect the message about an incorrect element
    // pointer.
    RefPtr<CHtmlDocument> notElement = MakeRef<CHtmlDocument>();
    CHtmlElement s3;
    ASSERT_EQ(document.GetElementByID("s3", s3), 0);
    CHtmlElement p1;
    ASSERT_EQ(document.GetElementByID("p1", p1), 0);
    struct Case
    {
        CHtmlElement *self;
        const char *method;
        std::vector<const char *> texts;
        int objectAt; // -1 none, else position of the element parameter
        // A null object together with a position of 0 or more is passed as an empty parameter.
        // This keeps three refusals apart, each with its own message: no parameter at all, an
        // empty one, and an object of another kind.
        CBase *object;
        int result;
        const char *id;
        const char *message;
    };
    // Indexes start at 0, and an empty tag stands for any tag: {"", "1"} gives s2, while {"span",
    // "2"} counts s1, s2, s3 and gives s3. Sibling steps start at 1, with an empty count taken as
    // one step. From s3 three steps back pass p1 and s2 and reach s1. From p1 there are only two
    // siblings before it, so three steps answer -1 but leave target on s1, the last one reached. A
    // sibling or ancestor that is not there gives -1 without a message.
    const Case cases[] = {
        {&root, "GetChildElement", {"", "1"}, 2, target.Get(), 0, "s2", ""},
        {&root, "GetChildElement", {"span", "2"}, 2, target.Get(), 0, "s3", ""},
        {&root, "GetChildElement", {"", "-1"}, 2, target.Get(), -1, "", "获取Html元素的第n个子元素必须提供正确的子元素序号参数"},
        {&root, "GetChildElement", {"", "0"}, -1, nullptr, -1, "", "获取Html元素的第n个子元素必须提供元素指针参数"},
        {&root, "GetChildElement", {"", "0"}, 2, nullptr, -1, "", "获取Html元素的第n个子元素必须提供存在的元素指针参数"},
        {&root, "GetChildElement", {"", "0"}, 2, notElement.Get(), -1, "", "获取Html元素的第n个子元素必须提供正确的元素指针参数"},
        {&root, "getfirstchildelement", {"p"}, 1, target.Get(), 0, "p1", ""},
        {&root, "GetLastChildElement", {}, 0, target.Get(), 0, "s4", ""},
        {&root, "GetLastChildElement", {}, -1, nullptr, -1, "", "获取Html元素的最后一个子元素必须提供元素指针参数"},
        {&root, "GetSubordinateElement", {"em", "1"}, 2, target.Get(), 0, "em2", ""},
        {&root, "GetSubordinateElement", {"em", "-2"}, 2, target.Get(), -1, "", "获取Html元素的第n个下级元素必须提供正确的元素序号参数"},
        {&root, "GetFirstSubordinateElement", {"em"}, 1, target.Get(), 0, "em1", ""},
        {&root, "GetFirstSubordinateElement", {""}, 1, target.Get(), -1, "", "获取Html元素的第一个下级元素必须提供标记名称参数"},
        {&p1, "GetPrevSiblingElement", {"", "3"}, 1, target.Get(), -1, "s1", ""},
        {&s3, "GetPrevSiblingElement", {"", "3"}, 1, target.Get(), 0, "s1", ""},
        {&s3, "GetPrevSiblingElement", {"span", ""}, 1, target.Get(), 0, "s2", ""},
        {&s3, "GetNextSiblingElement", {"span"}, 1, target.Get(), 0, "s4", ""},
        {&s3, "GetNextSiblingElement", {"", "0"}, 1, target.Get(), -1, "", ""},
        {&s3, "GetPrevSiblingElement", {"", "1"}, 1, notElement.Get(), -1, "", "获取Html元素的前一个兄弟元素必须提供正确的元素指针参数"},
        {&s3, "GetSuperiorElement", {"div"}, 1, target.Get(), 0, "root", ""},
        {&s3, "GetSuperiorElement", {"span"}, 1, target.Get(), -1, "", ""},
        {&s3, "GetSuperiorElement", {""}, 1, target.Get(), 0, "root", ""},
        {&root, "GetAttributeValue", {""}, -1, nullptr, -1, "", "获取Html元素属性必须提供属性名称参数"},
        {&root, "GetElementsByTagName", {""}, -1, nullptr, -1, "", "获取Html元素指定标签的元素集合必须提供标签名称参数"},
        {&root, "InsertAdjacentHTML", {"", "<b>x</b>"}, -1, nullptr, -1, "", "插入Html必须提供位置参数"},
        {&root, "InsertAdjacentHTML", {"beforeEnd", ""}, -1, nullptr, -1, "", "插入Html必须提供HTML参数"},
        {&root, "InsertAdjacentHTML", {"nowhere", "<b>x</b>"}, -1, nullptr, -1, "", "在(nowhere)插入HTML(<b>x</b>)错误"},
        {&root, "InsertAdjacentElement", {"div", "beforeBegin"}, 2, target.Get(), 0, "", ""},
        {&root, "InsertAdjacentElement", {"", "beforeBegin"}, 2, target.Get(), -1, "", "插入Html元素必须提供标记名称参数"},
        {&root, "InsertAdjacentElement", {"div", ""}, 2, target.Get(), -1, "", "插入Html元素必须提供位置参数"},
        {&root, "NoSuchMethod", {}, -1, nullptr, -1, "", "不存在方法-NoSuchMethod"},
    };
    for (const Case &c : cases)
    {
        // target is shared by all rows. Releasing it first makes an expected empty id mean that
        // this call bound no element with an id.
        target->ReleaseInterfaces();
        c.self->SetErrorMessage("");
        CallRecord call;
        int position = 0;
        for (const char *text : c.texts)
        {
            // The object goes in before the text that would otherwise take its position. With
            // objectAt 1 and the texts "" and "3" the record becomes "", object, "3". An objectAt
            // of -1 never equals position, so those rows get texts alone.
            if (position++ == c.objectAt)
                c.object != nullptr ? call.Object(c.object) : call.Empty();
            call.Text(text);
        }
        // Reached when the object belongs behind the texts, as with two texts and objectAt 2, or
        // no texts and objectAt 0. The padding keeps the object at its stated position if there
        // are fewer texts than that.
        if (c.objectAt >= position)
        {
            for (; position < c.objectAt; ++position)
                call.Text("");
            c.object != nullptr ? call.Object(c.object) : call.Empty();
        }
        EXPECT_EQ(c.self->InvokeMethod(nullptr, c.method, call.Get(), nullptr, nullptr, 0, nullptr), c.result)
            << c.method << " " << (c.texts.empty() ? "" : c.texts[0]);
        EXPECT_EQ(IdOf(*target), c.id) << c.method;
        EXPECT_EQ(c.self->GetErrorMessage(), c.message) << c.method;
    }
}

// Covers attributes and collections handed back through output parameters, then searches by id and
// the containment test, which are called directly on the wrappers.
TEST_F(DomSearchTest, AttributeMethodsAndOutputs)
{
    CHtmlElement s1;
    ASSERT_EQ(document.GetElementByID("s1", s1), 0);
    CallRecord set;
    set.Text("data-k").Text("v1");
    EXPECT_EQ(s1.InvokeMethod(nullptr, "SetAttributeValue", set.Get(), nullptr, nullptr, 0, nullptr), 0);
    CallRecord get;
    get.Text("data-k").Output();
    EXPECT_EQ(s1.InvokeMethod(nullptr, "GetAttributeValue", get.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(get.OutputText(), "v1");
    // An attribute that does not exist is no error for a script: the call answers 0 and the output
    // is an empty text.
    CallRecord absent;
    absent.Text("data-none").Output();
    EXPECT_EQ(s1.InvokeMethod(nullptr, "GetAttributeValue", absent.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(absent.OutputText(), "");

    CallRecord tags;
    tags.Text("em").Output();
    EXPECT_EQ(root.InvokeMethod(nullptr, "GetElementsByTagName", tags.Get(), nullptr, nullptr, 0, nullptr), 0);
    // The script method hands the collection back as a general object. The cast shows that it has
    // the right class before its length is read.
    auto *collection = dynamic_cast<CHtmlElementCollection *>(tags.OutputObject());
    ASSERT_NE(collection, nullptr);
    int count = 0;
    EXPECT_EQ(collection->GetLength(count), 0);
    EXPECT_EQ(count, 2);

    // The search starts at the body because the row divs are not inside root. "row" has to stand
    // at the start of the id, so xrowA3 is left out, and the two hits come in document order.
    CBaseArray prefixed;
    CHtmlElement body;
    ASSERT_EQ(document.GetBody(body), 0);
    ASSERT_EQ(body.GetSubElementsByIDPrefix("row", prefixed), 0);
    ASSERT_EQ(prefixed.GetCount(), 2);
    EXPECT_EQ(IdOf(*dynamic_cast<CHtmlElement *>(prefixed.GetAt(0))), "rowA1");
    EXPECT_EQ(IdOf(*dynamic_cast<CHtmlElement *>(prefixed.GetAt(1))), "rowa2");

    CHtmlElement found;
    // "third" is the name of s3 and not its id, so this search accepts a matching name as well. It
    // looks below root only, which is why root does not find itself.
    EXPECT_EQ(root.FindSubElementByID("third", found), 0);
    EXPECT_EQ(IdOf(found), "s3");
    EXPECT_EQ(root.FindSubElementByID("root", found), -1);

    CHtmlElement em1;
    ASSERT_EQ(document.GetElementByID("em1", em1), 0);
    // The answer is 1 or 0 here, not the 0 or -1 of the other methods, and an element counts as
    // contained by itself.
    EXPECT_EQ(em1.IsContainedBy(root), 1);
    EXPECT_EQ(root.IsContainedBy(root), 1);
    EXPECT_EQ(root.IsContainedBy(em1), 0);
    // By now root carries a tempID attribute of 22 characters. Another containment test must leave
    // that value alone, so a mark once set is used again and stays valid for whoever read it
    // before.
    std::string mark;
    ASSERT_EQ(root.GetAttributeValue("tempID", mark), 0);
    EXPECT_EQ(mark.size(), 22u);
    EXPECT_EQ(em1.IsContainedBy(root), 1);
    std::string again;
    root.GetAttributeValue("tempID", again);
    EXPECT_EQ(again, mark);
}

// Checks the script methods of the document: first a lookup without a hit, then a table of
// parameter refusals and empty answers, and at the end the objects returned through outputs.
TEST_F(DomSearchTest, DocumentScriptMethodsAndTheirTexts)
{
    RefPtr<CHtmlElement> element = MakeRef<CHtmlElement>();
    // The wrapper is bound to s1 before the search for an unknown id. The failed search must leave
    // that binding in place, which the id check after the call confirms.
    ASSERT_EQ(document.GetElementByID("s1", *element), 0);
    CallRecord missing;
    missing.Text("x").Object(element.Get());
    EXPECT_EQ(document.InvokeMethod(nullptr, "GetElementByID", missing.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(document.GetErrorMessage(), "在Html文档中没有找到id=x的元素");
    EXPECT_EQ(IdOf(*element), "s1");

    struct Case
    {
        const char *method;
        std::vector<const char *> texts;
        // Adds an element wrapper after the texts. In rows without it the record still ends with
        // an output, and an output does not count as the element pointer that GetElementByID,
        // GetBody and GetActiveElement ask for.
        bool withObject;
        int result;
        const char *message;
    };
    // Missing input is an error with a message, whereas a search that merely finds nothing is not:
    // a tag without elements and a document without a parent both answer 0 and leave the message
    // empty.
    const Case cases[] = {
        {"GetElementByID", {""}, true, -1, "获取Html文档的元素必须提供元素ID参数"},
        {"GetElementByID", {"s2"}, false, -1, "获取Html文档的元素必须提供元素指针参数"},
        {"GetBody", {}, false, -1, "获取Html文档的BODY元素必须提供元素指针参数"},
        {"GetActiveElement", {}, false, -1, "获取Html文档的活动元素必须提供元素指针参数"},
        {"GetElementsByName", {""}, false, -1, "得到指定名称的元素集合必须提供元素名称参数"},
        {"GetElementsByTagName", {""}, false, -1, "得到指定标记的元素集合必须提供标记名称参数"},
        {"GetElementsByTagName", {"table"}, false, 0, ""},
        {"GetParentDocument", {}, false, 0, ""},
    };
    for (const Case &c : cases)
    {
        document.SetErrorMessage("");
        CallRecord call;
        for (const char *text : c.texts)
            call.Text(text);
        if (c.withObject)
            call.Object(element.Get());
        call.Output();
        EXPECT_EQ(document.InvokeMethod(nullptr, c.method, call.Get(), nullptr, nullptr, 0, nullptr), c.result)
            << c.method;
        EXPECT_EQ(document.GetErrorMessage(), c.message) << c.method;
    }
    // A parameter that is present but holds a document gets a different text from a missing one:
    // the message asks for a correct pointer and not just for a pointer.
    CallRecord wrongKind;
    wrongKind.Object(documentHolder.Get());
    EXPECT_EQ(document.InvokeMethod(nullptr, "GetBody", wrongKind.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(document.GetErrorMessage(), "获取Html文档的BODY元素必须提供正确的元素指针参数");

    CallRecord window;
    window.Output();
    EXPECT_EQ(document.InvokeMethod(nullptr, "GetParentWindow", window.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_NE(dynamic_cast<CHtmlWindow *>(window.OutputObject()), nullptr);
    // The frame of the page has no parent document. The call still succeeds, and the caller learns
    // of it from the null output object.
    CallRecord parent;
    parent.Output();
    EXPECT_EQ(document.InvokeMethod(nullptr, "GetParentDocument", parent.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(parent.OutputObject(), nullptr);
    CallRecord empty;
    empty.Text("table").Output();
    EXPECT_EQ(document.InvokeMethod(nullptr, "GetElementsByTagName", empty.Get(), nullptr, nullptr, 0, nullptr), 0);
    auto *collection = dynamic_cast<CHtmlElementCollection *>(empty.OutputObject());
    ASSERT_NE(collection, nullptr);
    // The start value of -1 shows that GetLength itself wrote the 0.
    int count = -1;
    EXPECT_EQ(collection->GetLength(count), 0);
    EXPECT_EQ(count, 0);
}

// The selector is compared without regard to case, so ".RULE" finds ".rule". Both style sheets
// define it, and the text of the second one, blue, is returned in the form in which the browser
// writes it, with a closing semicolon.
TEST_F(DomSearchTest, TheLaterStyleRuleWinsAndAMissingRuleLeavesNoStaleText)
{
    std::string css = "stale";
    ASSERT_EQ(document.GetStyleRuleCssText(".RULE", css), 0);
    EXPECT_EQ(css, "color: blue;");
    // No rule: the text stays as it was.
    EXPECT_EQ(document.GetStyleRuleCssText(".none", css), -1);
    EXPECT_EQ(css, "color: blue;");
}

// Loads an address with a query and a fragment, then reads its parts and its parameters through
// the location wrapper.
TEST_F(DomSearchTest, LocationPartsAndQueryParameters)
{
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body>q</body></html>"), QStringLiteral("/forms/list.aspx")));
    page.Frame()->load(QUrl(QStringLiteral("http://sys.test/forms/list.aspx?a=1&b=2=3&=4&c&a=5#top")));
    // The spy has to exist before the event loop runs again, or the signal could be missed. wait()
    // runs that loop for up to ten seconds and fails the test if the page has not finished by
    // then.
    QSignalSpy finished(page.Page(), &QWebPage::loadFinished);
    ASSERT_TRUE(finished.wait(10000));
    // A separate wrapper is attached after the load, so the location is taken from the page now in
    // the frame.
    CHtmlDocument current;
    ASSERT_EQ(current.AttachFrame(page.Frame()), 0);
    CHtmlLocation location;
    ASSERT_EQ(current.GetLocation(location), 0);
    std::string text;
    // The page URL ends before the question mark, and the page name is what follows the last slash
    // of that.
    EXPECT_EQ(location.GetPageURL(text), 0);
    EXPECT_EQ(text, "http://sys.test/forms/list.aspx");
    EXPECT_EQ(location.GetPageName(text), 0);
    EXPECT_EQ(text, "list.aspx");
    // Parsing comes before the parameters are counted or read. Of the five pieces three remain:
    // a=1, b=2=3 and a=5. "=4" has no name and "c" has no equals sign, so both are dropped. The
    // fragment #top does not become part of the last value.
    ASSERT_EQ(location.ParseParams(), 0);
    ASSERT_EQ(location.GetParamCount(), 3);
    // Names are compared without regard to case, and of two parameters with the same name the
    // first one wins, hence "1" and not "5".
    EXPECT_EQ(location.GetParam("A", text), 0);
    EXPECT_EQ(text, "1");
    std::string name;
    // Access by position starts at 0 and keeps duplicates, so the second a is reached at position
    // 2, and position 3 is past the end.
    EXPECT_EQ(location.GetParamAt(1, name, text), 0);
    EXPECT_EQ(name + "=" + text, "b=2=3");
    EXPECT_EQ(location.GetParamAt(2, name, text), 0);
    EXPECT_EQ(name + "=" + text, "a=5");
    EXPECT_EQ(location.GetParamAt(3, name, text), -1);
    EXPECT_EQ(location.GetParam("c", text), -1);
}

// Tests the parser alone, without a page. It splits a value at its first equals sign only, so
// "b=2=3" gives the value "2=3".
TEST(ParseURLParamsTest, PairsAreTakenAsTheyStand)
{
    struct Case
    {
        const char *text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // With a question mark, parsing starts behind it; without one the whole text is taken, as in
    // "k=v". Values are not decoded: "%41+b" stays as it is. A fragment is not cut off either, so
    // "f=1#frag" keeps it, and a caller that does not want it has to remove it first.
    const Case cases[] = {
        {"?a=1&b=2=3&=4&c&a=5", {{"a", "1"}, {"b", "2=3"}, {"a", "5"}}},
        {"x", {}},
        {"", {}},
        {"http://h/p.aspx?n=%41+b&f=1#frag", {{"n", "%41+b"}, {"f", "1#frag"}}},
        {"k=v", {{"k", "v"}}},
    };
    for (const Case &c : cases)
    {
        CNameValueList list;
        // The old entry must be gone afterwards, even for a text without any pairs, because the
        // parser replaces the contents of the list and does not add to them.
        list.Add("old", "1");
        EXPECT_EQ(ParseURLParams(c.text, list), 0);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int index = 0; index < list.GetCount(); ++index)
        {
            std::string name;
            std::string value;
            list.GetAt(index, name, value);
            pairs.emplace_back(name, value);
        }
        EXPECT_EQ(pairs, c.pairs) << c.text;
    }
}

// An object's handle travels through the page as attribute text. It must lead back to the same
// object, and any other text must give null and a message that says why.
TEST_F(DomSearchTest, AHandleAPageWritesIsCheckedBeforeItNamesAnObject)
{
    // The framework writes a window's handle into the page; the page may write any number there.
    RefPtr<CHtmlWindow> window = MakeRef<CHtmlWindow>();
    const std::int32_t handle = CHandleTable::HandleOf(documentHolder.Get());
    CHtmlElement html;
    ASSERT_EQ(document.GetDocumentElement(html), 0);
    ASSERT_EQ(html.SetAttributeValue("hWnd", std::to_string(handle)), 0);
    std::string written;
    std::string error;
    ASSERT_EQ(html.GetAttributeValue("hWnd", written), 0);
    // The lookup is given the expected class name besides the text, so the number alone is not
    // enough to get an object.
    EXPECT_EQ(CHandleTable::ObjectFromText(written, "htmlDocument", error), documentHolder.Get());
    EXPECT_EQ(error, "");

    const struct
    {
        std::string text;
        const char *className;
        // The rows cover three kinds of refusal: a number that belongs to no live object, a live
        // handle asked for under another class, and a text that is not a usable number.
        // 140737488355328 is 2 to the power of 47. Its low 32 bits are all zero, so it has to be
        // refused by its size and not cut down to another handle.
        std::string message;
    } forged[] = {
        {"12345", "htmlDocument", "对象句柄12345不是有效的对象"},
        {std::to_string(handle + 1), "htmlDocument", "对象句柄" + std::to_string(handle + 1) + "不是有效的对象"},
        {std::to_string(handle), "htmlElement", "对象句柄" + std::to_string(handle) + "不是htmlElement对象"},
        {"0x10", "htmlDocument", "对象句柄（0x10）不是有效的数字"},
        {"140737488355328", "htmlDocument", "对象句柄（140737488355328）不是有效的数字"},
    };
    for (const auto &f : forged)
    {
        // The page's own script writes the value here, and the wrapper then reads it back the way
        // it reads one written by the framework.
        page.Run(QStringLiteral("document.documentElement.setAttribute('hWnd', '%1')").arg(QString::fromStdString(f.text)));
        ASSERT_EQ(html.GetAttributeValue("hWnd", written), 0);
        EXPECT_EQ(CHandleTable::ObjectFromText(written, f.className, error), nullptr) << f.text;
        EXPECT_EQ(error, f.message);
    }
}

// A wrapper can outlive the page of its element. These script methods still answer 0 then and
// leave an earlier error text untouched, so a script goes on as if nothing had happened.
TEST_F(DomSearchTest, AttributeAndTagMethodsGoOnWhateverTheBrowserDidAndKeepTheErrorText)
{
    CHtmlElement s1;
    ASSERT_EQ(document.GetElementByID("s1", s1), 0);
    // Loading a second page replaces the document that s1 came from, while the wrapper keeps its
    // old reference.
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><p id='p'>new</p></body></html>"), QStringLiteral("/second.htm")));
    s1.SetErrorMessage("earlier");
    CallRecord set;
    set.Text("data-k").Text("v1");
    EXPECT_EQ(s1.InvokeMethod(nullptr, "SetAttributeValue", set.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(s1.GetErrorMessage(), "earlier");
    CallRecord tags;
    tags.Text("em").Output();
    EXPECT_EQ(s1.InvokeMethod(nullptr, "GetElementsByTagName", tags.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_NE(dynamic_cast<CHtmlElementCollection *>(tags.OutputObject()), nullptr);
    EXPECT_EQ(s1.GetErrorMessage(), "earlier");
    CallRecord get;
    // The write above answered 0, yet the value does not come back. A result of 0 from these
    // methods is therefore no proof that the attribute was set.
    get.Text("data-k").Output();
    EXPECT_EQ(s1.InvokeMethod(nullptr, "GetAttributeValue", get.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(get.OutputText(), "");
    EXPECT_EQ(s1.GetErrorMessage(), "earlier");
}
