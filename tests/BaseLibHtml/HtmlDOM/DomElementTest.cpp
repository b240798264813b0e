// Elements, nodes, collections, attributes and frames of a loaded page, read and changed from the
// framework through the page bridge.

#include "BaseLib/HtmlDOM/HtmlAttributes.h"
#include "BaseLib/HtmlDOM/HtmlDOMNode.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWebView>

#include <gtest/gtest.h>

using testsupport::CallRecord;
using testsupport::HtmlTestPage;

namespace
{
// The tests count on details of this markup: the blanks around the words, no blanks between the
// children of the list, two inputs with "count" second, and three attributes on "hidden" in this
// order. Changing it can shift expected values in several tests.
const char *const kElementsPage = R"(<html><head><title>elements</title>
<style>.wide { display: block } #hidden { display: none }</style></head><body>
<div id="t1">
   word
</div>
<pre id="pre">
  word  </pre>
<input id="off" type="checkbox" disabled>
<input id="count" value="12" tabindex="3">
<p id="list"><b id="first">one</b> between <i id="second">two</i><!-- note --></p>
<div id="hidden" class="a b" data-x="2.5">x</div>
<iframe id="frame" src="/child.htm" width="100" height="50"></iframe>
<div id="target"><span id="inner">in</span></div>
</body></html>)";

const char *const kChildPage = R"(<html><body><p id="childP">child text</p></body></html>)";

class DomElementTest : public testing::Test
{
protected:
    // The child page is registered before the load because the iframe asks for it while the main
    // page loads. The document is attached last, when there is a loaded page to attach to.
    void SetUp() override
    {
        page.Add(QStringLiteral("/child.htm"), QString::fromUtf8(kChildPage));
        ASSERT_TRUE(page.LoadHtml(QString::fromUtf8(kElementsPage)));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    }
    // Makes a new wrapper on each call, even for the same id. The vector holds pointers, so
    // references given out earlier stay valid while it grows. A failed lookup is reported, and the
    // caller still gets a wrapper, though an unbound one.
    CHtmlElement &Element(const char *id)
    {
        elements.push_back(MakeRef<CHtmlElement>());
        EXPECT_EQ(document.GetElementByID(id, *elements.back()), 0) << id;
        return *elements.back();
    }

    // Members are destroyed in reverse order, so the wrappers and the document go before the page
    // they refer to.
    HtmlTestPage page;
    CHtmlDocument document;
    std::vector<RefPtr<CHtmlElement>> elements;
};
} // namespace

TEST_F(DomElementTest, InnerTextPropertyIsTrimmedWhileTheGetterKeepsBlanks)
{
    CHtmlElement &element = Element("t1");
    std::string text;
    ASSERT_EQ(element.GetProperty("innerText", text), 0);
    EXPECT_EQ(text, "word");
    // Property names are matched without regard to case.
    ASSERT_EQ(element.GetProperty("INNERTEXT", text), 0);
    EXPECT_EQ(text, "word");
    CHtmlElement &pre = Element("pre");
    ASSERT_EQ(pre.GetProperty("innerText", text), 0);
    EXPECT_EQ(text, "word");
    // The parser drops the line break right after the pre tag, so the getter gives two blanks, the
    // word and two blanks, while the property above cuts the same text to "word".
    ASSERT_EQ(pre.GetInnerText(text), 0);
    EXPECT_EQ(text, "  word  ");
}

TEST_F(DomElementTest, AttributesReadAsTheOldBrowserTypedThem)
{
    struct Case
    {
        const char *id;
        const char *name;
        int result;
        const char *text;
    };
    // Boolean attributes read as "1" or "0", and an absent "disabled" is still a success with "0".
    // Only an unknown name gives -1. The class attribute is asked for by its script name,
    // className.
    const Case cases[] = {
        {"off", "disabled", 0, "1"},   {"count", "disabled", 0, "0"}, {"count", "value", 0, "12"},
        {"count", "tabIndex", 0, "3"}, {"hidden", "data-x", 0, "2.5"}, {"hidden", "missing", -1, ""},
        {"hidden", "className", 0, "a b"},
    };
    for (const Case &c : cases)
    {
        // Filled beforehand so that the missing attribute shows that a failed read empties the
        // text instead of leaving the old one.
        std::string text = "stale";
        EXPECT_EQ(Element(c.id).GetAttributeValue(c.name, text), c.result) << c.id << "." << c.name;
        EXPECT_EQ(text, c.text) << c.id << "." << c.name;
    }
    CHtmlElement &hidden = Element("hidden");
    ASSERT_EQ(hidden.SetAttributeValue("data-x", "7"), 0);
    std::string text;
    EXPECT_EQ(hidden.GetAttributeValue("data-x", text), 0);
    EXPECT_EQ(text, "7");
    EXPECT_EQ(hidden.RemoveAttribute("data-x"), 0);
    // The second removal finds nothing left to remove and says so.
    EXPECT_EQ(hidden.RemoveAttribute("data-x"), -1);
}

TEST_F(DomElementTest, ChineseTextsCrossAsFrameworkText)
{
    CHtmlElement &element = Element("t1");
    ASSERT_EQ(element.SetInnerText("中文 内容"), 0);
    // The page side is compared with code points written as escapes and the framework side with
    // the literal itself, so two wrong conversions that cancel each other out would still be
    // noticed.
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('t1').innerText")).toString(),
              QStringLiteral("\u4e2d\u6587 \u5185\u5bb9"));
    std::string text;
    ASSERT_EQ(element.GetProperty("innerText", text), 0);
    EXPECT_EQ(text, "中文 内容");
}

TEST_F(DomElementTest, TextsOfEveryKindCrossUnchangedAndTheCallLeavesNothingForThePage)
{
    CHtmlElement &element = Element("t1");
    // Texts that would break if they were pasted into script source: quotes and backslashes, line
    // breaks, the separators U+2028 and U+2029 that older script engines treat as line ends, a
    // closing script tag, and an empty text.
    const std::string texts[] = {"say \"hi\" \\ it's", "line\nnext\ttab\r", "a\u2028b\u2029c",
                                 "</script><b>bold</b>", "中文 内容", ""};
    for (const std::string &text : texts)
    {
        // The title keeps blanks and line breaks as given, whereas innerText depends on layout and
        // could not be compared character by character.
        ASSERT_EQ(element.SetTitle(text), 0) << text;
        EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('t1').title")).toString(), htmltext::ToQString(text));
        std::string back;
        ASSERT_EQ(element.GetTitle(back), 0);
        EXPECT_EQ(back, text);
    }
    // The arguments of a call go through the frame's bridge object only while the call runs.
    EXPECT_EQ(page.Run(QStringLiteral("String(__fwBridge.callArguments && __fwBridge.callArguments.length)")).toString(),
              QStringLiteral("0"));
}

TEST_F(DomElementTest, TextNodesStandBetweenElements)
{
    CHtmlElement &list = Element("list");
    CHtmlDOMNode node;
    ASSERT_EQ(list.GetDOMNode(node), 0);
    CHtmlDOMChildrenCollection children;
    ASSERT_EQ(node.GetChildNodes(children), 0);
    int count = 0;
    ASSERT_EQ(children.GetLength(count), 0);
    std::vector<std::string> kinds;
    for (int index = 0; index < count; ++index)
    {
        CHtmlDOMNode child;
        ASSERT_EQ(children.Item(index, child), 0);
        std::string type;
        ASSERT_EQ(child.GetProperty("nodeType", type), 0);
        kinds.push_back(type);
    }
    // An element, the text " between ", an element and the comment: node types 1, 3, 1 and 8. The
    // comment counts as a child too.
    EXPECT_EQ(kinds, (std::vector<std::string>{"1", "3", "1", "8"}));
    CHtmlDOMNode beyond;
    // Valid indexes run from 0 to count - 1, so count itself, 4 here, is the first one refused.
    EXPECT_EQ(children.Item(count, beyond), -1);

    // The script walk over siblings: with type 1 it skips the text node; without a type it gives it.
    CHtmlElement &first = Element("first");
    CHtmlDOMNode start;
    ASSERT_EQ(first.GetDOMNode(start), 0);
    // The script call hands its result back through the call record: Output() makes room for it,
    // and OutputObject() gives the object, whose real type the cast then checks.
    CallRecord anyNode;
    anyNode.Output();
    ASSERT_EQ(start.InvokeMethod(nullptr, "getnextsibling", anyNode.Get(), nullptr, nullptr, 0, nullptr), 0);
    auto *text = dynamic_cast<CHtmlDOMNode *>(anyNode.OutputObject());
    ASSERT_NE(text, nullptr);
    std::string value;
    EXPECT_EQ(text->GetProperty("nodeType", value), 0);
    EXPECT_EQ(value, "3");
    EXPECT_EQ(text->GetProperty("nodeValue", value), 0);
    EXPECT_EQ(value, " between ");
    CallRecord elementNode;
    // The argument is a node type given as text. From the first element, type 1 passes over "
    // between " and lands on the i element, whose name HTML gives in capitals.
    elementNode.Text("1").Output();
    ASSERT_EQ(start.InvokeMethod(nullptr, "GetNextSibling", elementNode.Get(), nullptr, nullptr, 0, nullptr), 0);
    auto *second = dynamic_cast<CHtmlDOMNode *>(elementNode.OutputObject());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetProperty("nodeName", value), 0);
    EXPECT_EQ(value, "I");

    // An unbound node fails and also writes "-1" into the text, so a caller that looks only at the
    // text sees the failure too.
    CHtmlDOMNode unbound;
    EXPECT_EQ(unbound.GetProperty("nodeType", value), -1);
    EXPECT_EQ(value, "-1");
}

TEST_F(DomElementTest, AFrameGivesItsDocument)
{
    RefPtr<CHtmlFrameElement> frame = MakeRef<CHtmlFrameElement>();
    CHtmlElement &element = Element("frame");
    // The frame wrapper is bound through the element found by the plain wrapper; both then refer
    // to the same iframe.
    ASSERT_EQ(frame->Attach(element.GetHTMLElement()), 0);
    std::string src;
    ASSERT_EQ(frame->GetSrc(src), 0);
    // The markup says "/child.htm"; src comes back resolved against the address of the page.
    EXPECT_EQ(src, "http://sys.test/child.htm");
    EXPECT_TRUE(frame->IsKindOf("htmlElement"));

    CallRecord call;
    call.Output();
    ASSERT_EQ(frame->InvokeMethod(nullptr, "GetContentDocument", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    // The child document is a full document object of its own: elements are looked up in it just
    // as in the main page.
    auto *child = dynamic_cast<CHtmlDocument *>(call.OutputObject());
    ASSERT_NE(child, nullptr);
    CHtmlElement paragraph;
    ASSERT_EQ(child->GetElementByID("childP", paragraph), 0);
    std::string text;
    EXPECT_EQ(paragraph.GetInnerText(text), 0);
    EXPECT_EQ(text, "child text");

    // A frame wrapper on a div: the element part works, the frame part does not.
    CHtmlFrameElement notFrame;
    // Attach reports -1 but leaves the element side bound, so its result alone does not tell
    // whether the wrapper can be used. The inner HTML still reads, while src and the property
    // lookup fail.
    EXPECT_EQ(notFrame.Attach(Element("t1").GetHTMLElement()), -1);
    EXPECT_EQ(notFrame.GetInnerHTML(text), 0);
    EXPECT_EQ(notFrame.GetSrc(text), -1);
    EXPECT_EQ(notFrame.GetProperty("ID", text), -1);
    EXPECT_EQ(notFrame.GetErrorMessage(), "不存在属性-ID");
}

TEST_F(DomElementTest, CollectionsCountAndFindByNameAndTag)
{
    CHtmlElement body;
    ASSERT_EQ(document.GetBody(body), 0);
    CHtmlElementCollection all;
    ASSERT_EQ(body.GetAll(all), 0);
    CHtmlElementCollection inputs;
    ASSERT_EQ(all.GetTags("INPUT", inputs), 0);
    std::string count;
    ASSERT_EQ(inputs.GetProperty("itemcount", count), 0);
    EXPECT_EQ(count, "2");
    CHtmlElement found;
    // The element has an id and no name attribute, so the lookup by name takes ids into account.
    ASSERT_EQ(all.GetItemByName("second", found), 0);
    std::string tag;
    EXPECT_EQ(found.GetTagName(tag), 0);
    EXPECT_EQ(tag, "I");
    // found was bound to the i element a moment ago; a failed GetItem unbinds it, so no caller
    // goes on with the earlier element.
    EXPECT_EQ(all.GetItem(-1, found), -1);
    EXPECT_EQ(found.GetHTMLElement(), nullptr);

    CHtmlElementCollection unbound;
    // An unbound collection counts as empty when asked for its length, yet fails when asked to
    // fill another collection.
    EXPECT_EQ(unbound.GetProperty("itemCount", count), 0);
    EXPECT_EQ(count, "0");
    CHtmlElementCollection target;
    EXPECT_EQ(unbound.GetTags("div", target), -1);

    CallRecord badIndex;
    // The index comes as text and must begin with a number. "x1" is refused with a message, while
    // "1abc" further down is read as 1 and gives the second input, "count".
    badIndex.Text("x1").Object(&found);
    EXPECT_EQ(inputs.InvokeMethod(nullptr, "GetItem", badIndex.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(inputs.GetErrorMessage(), "获取集合中的元素必须必须提供正确的序号");
    CallRecord good;
    good.Text("1abc").Object(&found);
    EXPECT_EQ(inputs.InvokeMethod(nullptr, "getitem", good.Get(), nullptr, nullptr, 0, nullptr), 0);
    std::string id;
    EXPECT_EQ(found.GetID(id), 0);
    EXPECT_EQ(id, "count");
    // Past the end and before the start the call succeeds and the element comes back unbound.
    for (const char *outside : {"9", "-1"})
    {
        // Binds found again before each call, so the null afterwards must come from the call
        // itself. Compare the direct GetItem(-1) above, which returns -1 where the script call
        // returns 0.
        ASSERT_EQ(inputs.GetItem(0, found), 0);
        CallRecord past;
        past.Text(outside).Object(&found);
        EXPECT_EQ(inputs.InvokeMethod(nullptr, "GetItem", past.Get(), nullptr, nullptr, 0, nullptr), 0) << outside;
        EXPECT_EQ(found.GetHTMLElement(), nullptr) << outside;
    }
}

TEST_F(DomElementTest, AttributeListAndComputedStyle)
{
    CHtmlAttributeCollection attributes;
    ASSERT_EQ(Element("hidden").GetAttributes(attributes), 0);
    int length = 0;
    ASSERT_EQ(attributes.GetLength(length), 0);
    // The three are id, class and data-x, in the order of the markup, so index 1 below is class.
    EXPECT_EQ(length, 3);
    int specified = 0;
    ASSERT_EQ(attributes.GetSpecifiedCount(specified), 0);
    EXPECT_EQ(specified, 3);
    CHtmlDOMAttribute attribute;
    ASSERT_EQ(attributes.Item(1, attribute), 0);
    std::string name;
    std::string value;
    EXPECT_EQ(attribute.GetName(name), 0);
    EXPECT_EQ(attribute.GetValue(value), 0);
    EXPECT_EQ(name, "class");
    EXPECT_EQ(value, "a b");

    CHtmlCurrentStyle style;
    ASSERT_EQ(Element("hidden").GetCurrentStyle(style), 0);
    EXPECT_EQ(style.GetDisplay(value), 0);
    // The value comes from the page's style sheet; the element has no style attribute of its own.
    EXPECT_EQ(value, "none");

    RefPtr<CHtmlStyle> inline_ = MakeRef<CHtmlStyle>();
    CallRecord call;
    // The caller supplies the style object and the call binds it to the element's inline style.
    // The colour written through it must then show up in the page.
    call.Object(inline_.Get());
    ASSERT_EQ(Element("t1").InvokeMethod(nullptr, "GetStyle", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(inline_->SetStyleProperty("color", "red"), 0);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('t1').style.color")).toString(), QStringLiteral("red"));
}

TEST_F(DomElementTest, BindingTreeChangesAndUnknownProperties)
{
    CHtmlElement element;
    EXPECT_EQ(element.Attach(nullptr), -1);
    CHtmlDOMNode text;
    CHtmlElement &list = Element("list");
    CHtmlDOMNode listNode;
    ASSERT_EQ(list.GetDOMNode(listNode), 0);
    CHtmlDOMNode first;
    ASSERT_EQ(listNode.GetFirstChild(first), 0);
    ASSERT_EQ(first.GetNextSibling(text), 0);
    // The text after the first child is a node but not an element, so an element wrapper refuses
    // it and stays unbound.
    EXPECT_EQ(element.Attach(text.GetHTMLDOMNode()), -1);
    EXPECT_EQ(element.GetHTMLElement(), nullptr);

    // RemoveNode keeps the wrapper bound to the removed element.
    CHtmlElement &target = Element("target");
    // With 1 the children leave the page together with the element, which is why the span can
    // still be read through the wrapper below.
    ASSERT_EQ(target.RemoveNode(1), 0);
    EXPECT_FALSE(page.Run(QStringLiteral("!!document.getElementById('target')")).toBool());
    std::string html;
    EXPECT_EQ(target.GetInnerHTML(html), 0);
    EXPECT_EQ(html, "<span id=\"inner\">in</span>");

    // Unknown properties are the object's own; ID and tagName written as properties change nothing.
    std::string value;
    EXPECT_EQ(target.GetProperty("colour", value), -1);
    EXPECT_EQ(target.GetErrorMessage(), "不存在属性-colour");
    // Writing an unknown name creates it on the wrapper. The same read that failed with a message
    // just before now succeeds.
    EXPECT_EQ(target.SetProperty("colour", "blue", 0), 0);
    EXPECT_EQ(target.GetProperty("colour", value), 0);
    EXPECT_EQ(value, "blue");

    CHtmlElement created;
    // Creates the element under its parent and binds created to it, so the text set next appears
    // in the page without another lookup.
    ASSERT_EQ(Element("t1").AppendNewChild("em", created), 0);
    ASSERT_EQ(created.SetInnerText("new"), 0);
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelector('#t1 em').textContent")).toString(), QStringLiteral("new"));
    CHtmlElement unbound;
    EXPECT_EQ(Element("t1").AppendChild(unbound), -1);

    // Set beforehand to show that a refused expression is left as it was.
    std::string expression = "kept";
    int type = 0;
    EXPECT_EQ(Element("t1").CalcExpressionItem('2', nullptr, nullptr, expression, type, nullptr, nullptr), -1);
    EXPECT_EQ(expression, "kept");
}

TEST_F(DomElementTest, GeometryOfAChildLiesInsideItsParent)
{
    HtmlRect outer;
    HtmlRect inner;
    CHtmlElement &frame = Element("frame");
    ASSERT_EQ(frame.GetBoundingRect(outer), 0);
    // The width of 100 from the markup plus the iframe's default border of 2 pixels on both sides:
    // 100 + 2 + 2 = 104.
    EXPECT_EQ(outer.right - outer.left, 104);
    CHtmlElement body;
    ASSERT_EQ(document.GetBody(body), 0);
    ASSERT_EQ(body.GetBoundingClientRect(inner), 0);
    // Here outer holds the frame and inner the body, so the two checks say that the body reaches
    // at least as far as the frame on the left and on the right.
    EXPECT_LE(inner.left, outer.left);
    EXPECT_GE(inner.right, outer.right);
    CHtmlElement unbound;
    EXPECT_EQ(unbound.GetBoundingRect(outer), -1);
    // The rectangle still held the frame's values, so 0 shows that a failed call clears it.
    EXPECT_EQ(outer.right, 0);
}

TEST_F(DomElementTest, ScreenRectanglesStartAtThePageViewNotAtTheWindowAboveIt)
{
    // A window whose page view sits below a bar, as the forms host's view sits below its tool bar.
    QWidget window;
    window.setGeometry(130, 90, 500, 400);
    auto *layout = new QVBoxLayout(&window);
    // Margins and spacing are taken away so that the view starts exactly at the bar's height, 51
    // pixels down.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(&window);
    bar->setFixedHeight(51);
    layout->addWidget(bar);
    auto *view = new QWebView(&window);
    view->setPage(page.Page());
    layout->addWidget(view);
    window.show();
    // Positions are read only once the window is on screen and its layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    HtmlRect client;
    HtmlRect screen;
    CHtmlElement &frame = Element("frame");
    ASSERT_EQ(frame.GetBoundingClientRect(client), 0);
    ASSERT_EQ(frame.GetScreenRect(screen), 0);
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    // Client coordinates count from the view's corner. With the view at (130, 141) and a client
    // left of 8, the screen left would be 138.
    EXPECT_EQ(screen.left, origin.x() + client.left);
    EXPECT_EQ(screen.top, origin.y() + client.top);
    EXPECT_EQ(screen.bottom - screen.top, client.bottom - client.top);
    // Confirms that view and window really start at different heights; otherwise the checks above
    // could not tell the two origins apart.
    EXPECT_EQ(origin.y(), window.mapToGlobal(QPoint(0, 0)).y() + 51);
    // The page is the fixture's and outlives this window, so the view lets go of it before it is
    // destroyed.
    view->setPage(nullptr);
}

TEST(DomBridgeTest, PagesOfOtherAddressesGetNoBridge)
{
    HtmlTestPage page;
    page.Add(QStringLiteral("/other.htm"), QStringLiteral("<html><body><p id='p'>x</p></body></html>"));
    ASSERT_TRUE(page.Load(QStringLiteral("http://elsewhere.test/other.htm")));
    // Neither name exists there, so typeof gives "undefined" twice, joined without a space.
    // Attaching needs the bridge and therefore fails as well.
    EXPECT_EQ(page.Run(QStringLiteral("typeof __fwBridge + typeof __fwCall")).toString(), QStringLiteral("undefinedundefined"));
    CHtmlDocument document;
    EXPECT_EQ(document.AttachFrame(page.Frame()), -1);

    // Back on a page of the system address, the bridge is there; a page cannot replace the table.
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><p id='p'>x</p></body></html>")));
    EXPECT_EQ(document.AttachFrame(page.Frame()), 0);
    // The catch swallows an error the assignment may raise. The lookup after it is the real check,
    // since it would fail if the assignment had taken effect.
    page.Run(QStringLiteral("try { window.__fwCall = null; } catch (e) {}"));
    CHtmlElement element;
    EXPECT_EQ(document.GetElementByID("p", element), 0);
}

TEST(DomBridgeTest, ObjectsOfAnEarlierPageAreRefusedAfterNavigation)
{
    HtmlTestPage page;
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><p id='p'>old</p></body></html>")));
    CHtmlDocument document;
    ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    CHtmlElement element;
    ASSERT_EQ(document.GetElementByID("p", element), 0);
    // The new page has an element with the same id and another text, so a wrapper that looked its
    // element up again by id would answer "new" instead of failing.
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><p id='p'>new</p></body></html>"), QStringLiteral("/second.htm")));
    std::string text;
    EXPECT_EQ(element.GetInnerText(text), -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(document.GetTitle(text), -1);
}

TEST_F(DomElementTest, BoundingRectOfABoundElementAnswersZeroWhateverTheBrowserGave)
{
    CHtmlElement &element = Element("t1");
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><p id='p'>new</p></body></html>"), QStringLiteral("/second.htm")));
    HtmlRect rect{5, 6, 7, 8};
    EXPECT_EQ(element.GetBoundingClientRect(rect), -1);
    // Filled again because the failed call above may have changed it. The sum would be 26 if
    // GetBoundingRect wrote nothing; 0 shows that it cleared the rectangle while reporting
    // success.
    rect = HtmlRect{5, 6, 7, 8};
    EXPECT_EQ(element.GetBoundingRect(rect), 0);
    EXPECT_EQ(rect.left + rect.top + rect.right + rect.bottom, 0);
}

TEST_F(DomElementTest, MouseCaptureSendsTheDocumentsMouseEventsToTheHoldingElement)
{
    // hits is never emptied, so each expected text is the whole list so far. The listener sits on
    // "target" and notes the event's own target, which tells a redirected event from one that only
    // bubbled up from "inner".
    page.Run(QStringLiteral("window.hits = [];"
                            "document.getElementById('target').addEventListener('mousedown', function (e) {"
                            "  hits.push(e.target.id); });"
                            "window.press = function (id) {"
                            "  var e = document.createEvent('MouseEvents');"
                            "  e.initMouseEvent('mousedown', true, true, window, 1, 0, 0, 3, 4, false, false, false, false, 0, null);"
                            "  document.getElementById(id).dispatchEvent(e); return hits.join(','); };"));
    CHtmlElement &target = Element("target");
    // Without a capture, a press outside "target" does not reach its listener: the list starts out
    // empty.
    EXPECT_EQ(page.Run(QStringLiteral("press('count')")).toString(), QString());

    // With the container flag, an element inside keeps its own events; one outside is sent to the holder.
    ASSERT_EQ(target.SetCapture(1), 0);
    EXPECT_EQ(page.Run(QStringLiteral("press('count')")).toString(), QStringLiteral("target"));
    EXPECT_EQ(page.Run(QStringLiteral("press('inner')")).toString(), QStringLiteral("target,inner"));
    // Without it, the holder takes its descendants' events as its own.
    ASSERT_EQ(target.SetCapture(0), 0);
    EXPECT_EQ(page.Run(QStringLiteral("press('inner')")).toString(), QStringLiteral("target,inner,target"));

    ASSERT_EQ(target.ReleaseCapture(), 0);
    // The list has not grown, so the press outside no longer reaches the former holder.
    EXPECT_EQ(page.Run(QStringLiteral("press('count')")).toString(), QStringLiteral("target,inner,target"));
    // The document ends a capture whoever holds it.
    ASSERT_EQ(target.SetCapture(1), 0);
    ASSERT_EQ(document.ReleaseCapture(), 0);
    EXPECT_EQ(page.Run(QStringLiteral("press('count')")).toString(), QStringLiteral("target,inner,target"));
    CHtmlElement unbound;
    EXPECT_EQ(unbound.SetCapture(1), -1);
    EXPECT_EQ(unbound.ReleaseCapture(), -1);
}
