/*
 * Wraps one page element for scripts and C++ callers through the binding m_element. Attach binds
 * it, getters and setters become page properties or page calls, and searches hand back their find
 * by attaching a wrapper the caller supplies. The tree walks move a local wrapper from node to
 * node, so the object they start from stays where it is. Result codes use 0 for success, but
 * TagEquals and IsContainedBy answer 1 or 0, and BindEventCallback returns a binding number. The
 * inner-text matching at the end also serves the document's search.
 */
#include "BaseLib/HtmlDOM/HtmlElement.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlAttributes.h"
#include "BaseLib/HtmlDOM/HtmlDOMNode.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include <cmath>
#include <cstdio>

CClassRecord *CHtmlElement::s_classRecord = nullptr;

void CHtmlElement::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlElement", [] { return static_cast<CBase *>(new CHtmlElement); });
    s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CHtmlElement::GetRuntimeClass()
{
    return s_classRecord;
}

// Binding

int CHtmlElement::Attach(const DomRef *object)
{
    // The old binding goes before the new one is tried, so a refused reference leaves the wrapper
    // unbound. Since object is read after the release, it should point into another wrapper or to
    // a local reference, not into this one.
    ReleaseInterfaces();
    if (!m_element.Bind(object, domkind::IsElement))
        return -1;
    return OnAttach(object);
}

void CHtmlElement::ReleaseInterfaces()
{
    m_element.Release();
}

int CHtmlElement::OnAttach(const DomRef *)
{
    return 0;
}

int CHtmlElement::GetDOMNode(CHtmlDOMNode &node)
{
    if (!m_element.IsBound())
        return -1;
    return node.Attach(m_element.Get());
}

// Texts

namespace
{
int ReadText(const CDomBinding &binding, const char *property, std::string &text)
{
    // Cleared first so that a failed read does not leave the caller's earlier text in place.
    text.clear();
    return binding.GetText(property, text);
}

// Binds the wrapper to a found element; a miss leaves it as it was.
int BindFound(const DomRef &found, CHtmlElement &element)
{
    if (found.IsNull())
        return -1;
    return element.Attach(&found);
}
} // namespace

int CHtmlElement::GetID(std::string &text) { return ReadText(m_element, "id", text); }
int CHtmlElement::SetID(const std::string &text) { return m_element.SetText("id", text); }
int CHtmlElement::GetClassName(std::string &text) { return ReadText(m_element, "className", text); }
int CHtmlElement::SetClassName(const std::string &text) { return m_element.SetText("className", text); }
int CHtmlElement::GetTagName(std::string &text) { return ReadText(m_element, "tagName", text); }
int CHtmlElement::GetTitle(std::string &text) { return ReadText(m_element, "title", text); }
int CHtmlElement::SetTitle(const std::string &text) { return m_element.SetText("title", text); }
int CHtmlElement::GetInnerHTML(std::string &text) { return ReadText(m_element, "innerHTML", text); }
int CHtmlElement::SetInnerHTML(const std::string &text) { return m_element.SetText("innerHTML", text); }
int CHtmlElement::GetInnerText(std::string &text) { return ReadText(m_element, "innerText", text); }
int CHtmlElement::SetInnerText(const std::string &text) { return m_element.SetText("innerText", text); }
int CHtmlElement::GetOuterHTML(std::string &text) { return ReadText(m_element, "outerHTML", text); }
int CHtmlElement::SetOuterHTML(const std::string &text) { return m_element.SetText("outerHTML", text); }
int CHtmlElement::GetOuterText(std::string &text) { return ReadText(m_element, "outerText", text); }
int CHtmlElement::SetOuterText(const std::string &text) { return m_element.SetText("outerText", text); }

int CHtmlElement::InsertAdjacentHTML(const std::string &where, const std::string &html)
{
    return m_element.Invoke("insertAdjacentHTML", {htmltext::ToQString(where), htmltext::ToQString(html)});
}

int CHtmlElement::InsertAdjacentText(const std::string &where, const std::string &text)
{
    return m_element.Invoke("insertAdjacentText", {htmltext::ToQString(where), htmltext::ToQString(text)});
}

// Attributes

int CHtmlElement::GetAttributeValue(const std::string &name, std::string &text)
{
    text.clear();
    const QVariant value = m_element.Call("attr", {htmltext::ToQString(name)});
    // No value and a null value both count as a missing attribute, which stays distinct from an
    // empty text returned with 0.
    if (!value.isValid() || value.isNull())
        return -1;
    switch (value.userType())
    {
    case QMetaType::Bool:
        text.assign(1, value.toBool() ? '1' : '0');
        return 0;
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    {
        const double real = value.toDouble();
        char buffer[64];
        // Whole numbers that fit an int print without a fraction, so 3.0 gives "3", while 2.5 goes
        // to %g and gives "2.5". The range test keeps the cast to int defined: 2147483648 fails it
        // and prints as "2.14748e+09".
        if (std::isfinite(real) && real == std::floor(real) && std::fabs(real) < 2147483648.0)
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(real));
        else
            std::snprintf(buffer, sizeof buffer, "%g", real);
        text = buffer;
        return 0;
    }
    case QMetaType::QString:
        text = htmltext::FromQString(value.toString());
        return 0;
    default:
        return -1;
    }
}

int CHtmlElement::SetAttributeValue(const std::string &name, const std::string &text)
{
    return m_element.Invoke("setAttribute", {htmltext::ToQString(name), htmltext::ToQString(text)});
}

int CHtmlElement::RemoveAttribute(const std::string &name)
{
    // An invalid answer converts to false, so a call that got no answer ends as -1 just like a
    // refused removal.
    return m_element.Call("removeAttr", {htmltext::ToQString(name)}).toBool() ? 0 : -1;
}

int CHtmlElement::GetAttributes(CHtmlAttributeCollection &attributes)
{
    attributes.ReleaseInterfaces();
    return attributes.Take(m_element.GetRelated("attributes", DomKind::AttributeMap));
}

// Related objects

int CHtmlElement::GetStyle(CHtmlStyle &style)
{
    return style.Take(m_element.GetRelated("style", DomKind::Style));
}

int CHtmlElement::GetCurrentStyle(CHtmlCurrentStyle &style)
{
    // Asks the page for a separate object, because the style property that GetStyle reads holds
    // only the element's inline declarations.
    return style.Take(m_element.CallForRef("computed"));
}

int CHtmlElement::GetDocument(CHtmlDocument &document)
{
    const DomRef found = m_element.GetRelated("ownerDocument");
    return found.IsNull() ? -1 : document.Attach(&found);
}

int CHtmlElement::GetAll(CHtmlElementCollection &collection)
{
    collection.ReleaseInterfaces();
    return collection.Take(m_element.CallForRef("all"));
}

int CHtmlElement::GetChildren(CHtmlElementCollection &collection)
{
    collection.ReleaseInterfaces();
    return collection.Take(m_element.GetRelated("children", DomKind::Collection));
}

int CHtmlElement::GetElementsByTagName(const std::string &tag, CHtmlElementCollection &collection)
{
    return collection.Take(m_element.CallForRef("mo", {QStringLiteral("getElementsByTagName"), htmltext::ToQString(tag)}));
}

int CHtmlElement::GetOffsetParent(CHtmlElement &element)
{
    return BindFound(m_element.GetRelated("offsetParent"), element);
}

// Focus, input and state

int CHtmlElement::Click() { return m_element.Invoke("click"); }
int CHtmlElement::Focus() { return m_element.Invoke("focus"); }
int CHtmlElement::Blur() { return m_element.Invoke("blur"); }
int CHtmlElement::SetActive() { return m_element.Invoke("setActive"); }
int CHtmlElement::SetCapture(int containerFlag) { return m_element.Invoke("setCapture", {containerFlag != 0}); }
int CHtmlElement::ReleaseCapture() { return m_element.Invoke("releaseCapture"); }

int CHtmlElement::GetDisabled(int &flag)
{
    flag = 0;
    // Liveness is tested on its own because the read below cannot tell a dead reference from an
    // element without the property: neither gives a boolean. Without this test a dead element
    // would pass as enabled, with result 0.
    if (!m_element.IsBound() || !pagecall::IsLive(m_element.Ref()))
        return -1;
    // Elements without the property are never disabled.
    const QVariant value = m_element.Call("g", {QStringLiteral("disabled")});
    flag = value.userType() == QMetaType::Bool && value.toBool() ? 1 : 0;
    return 0;
}

int CHtmlElement::SetDisabled(int flag) { return m_element.SetValue("disabled", flag != 0); }
// The index is narrowed to short, so only values from -32768 to 32767 arrive as given.
int CHtmlElement::SetTabIndex(int index) { return m_element.SetValue("tabIndex", static_cast<short>(index)); }
int CHtmlElement::ScrollIntoView(int alignToTop) { return m_element.Invoke("scrollIntoView", {alignToTop != 0}); }

// Geometry

int CHtmlElement::GetBoundingClientRect(HtmlRect &rect)
{
    rect = HtmlRect();
    const QVariant value = m_element.Call("rect");
    if (value.userType() != QMetaType::QString || value.isNull())
        return -1;
    // The order is left, top, right, bottom: "10,20,110,50" is an area 100 wide and 30 high. A
    // part that is not a whole number becomes 0, because toInt gives 0 when it cannot convert.
    const QStringList parts = value.toString().split(QLatin1Char(','));
    if (parts.size() != 4)
        return -1;
    rect.left = parts[0].toInt();
    rect.top = parts[1].toInt();
    rect.right = parts[2].toInt();
    rect.bottom = parts[3].toInt();
    return 0;
}

int CHtmlElement::GetBoundingRect(HtmlRect &rect)
{
    rect = HtmlRect();
    if (!m_element.IsBound())
        return -1;
    // The result is not passed on: for a bound element whose rectangle cannot be read, the caller
    // gets 0 and an all-zero rectangle. GetBoundingClientRect returns -1 in that case.
    GetBoundingClientRect(rect);
    return 0;
}

namespace
{
// Where the element's frame shows on the screen. Client rectangles are relative to their frame; the page
// view's place on the screen and each inner frame's place in its parent's visible area give the origin.
// The script window's own screen position is the top-level window's, above its title bar and tool bars:
// only a page without a view falls back on it.
bool FrameScreenOrigin(CHtmlElement &element, QPoint &origin)
{
    const DomRef *ref = element.GetHTMLElement();
    QWebFrame *frame = ref != nullptr ? ref->frame.data() : nullptr;
    QWidget *view = frame != nullptr && frame->page() != nullptr ? frame->page()->view() : nullptr;
    if (view == nullptr)
    {
        CHtmlDocument document;
        CHtmlWindow window;
        int left = 0;
        int top = 0;
        if (element.GetDocument(document) != 0 || document.GetParentWindow(window) != 0 ||
            window.GetScreenLeft(left) != 0 || window.GetScreenTop(top) != 0)
            return false;
        origin = QPoint(left, top);
        return true;
    }
    QPoint inView;
    // Goes up to the top frame, adding each frame's position in its parent less the parent's
    // scroll offset. A frame at (10, 200) in a parent scrolled down by 150 adds (10, 50). For the
    // top frame itself nothing is added.
    for (QWebFrame *inner = frame; inner->parentFrame() != nullptr; inner = inner->parentFrame())
        inView += inner->geometry().topLeft() - inner->parentFrame()->scrollPosition();
    origin = view->mapToGlobal(inView);
    return true;
}

int AddScreenOrigin(CHtmlElement &element, HtmlRect &rect)
{
    QPoint origin;
    if (!FrameScreenOrigin(element, origin))
        return -1;
    rect.left += origin.x();
    rect.right += origin.x();
    rect.top += origin.y();
    rect.bottom += origin.y();
    return 0;
}
} // namespace

int CHtmlElement::GetScreenRect(HtmlRect &rect)
{
    // Because GetBoundingRect accepts an unreadable rectangle, the result can be an empty one at
    // the frame's origin: with the origin at (300, 200), left and right are 300, top and bottom
    // 200. GetScreenClientRect returns -1 instead.
    if (GetBoundingRect(rect) != 0)
        return -1;
    return AddScreenOrigin(*this, rect);
}

int CHtmlElement::GetScreenClientRect(HtmlRect &rect)
{
    if (GetBoundingClientRect(rect) != 0)
        return -1;
    return AddScreenOrigin(*this, rect);
}

int CHtmlElement::GetOffsetLeft(int &value) { return m_element.GetInt("offsetLeft", value); }
int CHtmlElement::GetOffsetTop(int &value) { return m_element.GetInt("offsetTop", value); }
int CHtmlElement::GetOffsetWidth(int &value) { return m_element.GetInt("offsetWidth", value); }
int CHtmlElement::GetOffsetHeight(int &value) { return m_element.GetInt("offsetHeight", value); }

int CHtmlElement::GetScrollLeft(int &value)
{
    value = 0;
    return m_element.GetInt("scrollLeft", value);
}

int CHtmlElement::GetScrollTop(int &value)
{
    value = 0;
    return m_element.GetInt("scrollTop", value);
}

// Tree changes

int CHtmlElement::AppendChild(CHtmlElement &element)
{
    const DomRef *child = element.GetHTMLElement();
    // The page call below passes only the child's code, which has its meaning within one table, so
    // an element from another table is refused first.
    if (!m_element.IsBound() || child == nullptr || !child->SameTable(m_element.Ref()))
        return -1;
    const DomRef appended = m_element.CallForRef("appendChild", {child->code});
    if (appended.IsNull())
        return -1;
    // The caller's wrapper moves to the reference the page returned. The result of Attach does not
    // change the outcome, since the page has already done the append.
    element.Attach(&appended);
    return 0;
}

int CHtmlElement::AppendNewChild(const std::string &tag, CHtmlElement &element)
{
    CHtmlDocument document;
    if (GetDocument(document) != 0 || document.CreateElement(tag, element) != 0)
        return -1;
    // If appending fails, element stays bound to the newly created node, so a bound wrapper alone
    // does not prove that the node is in the tree.
    return AppendChild(element);
}

int CHtmlElement::InsertAdjacentElement(const std::string &where, CHtmlElement &element)
{
    const DomRef *other = element.GetHTMLElement();
    if (!m_element.IsBound() || other == nullptr || !other->SameTable(m_element.Ref()))
        return -1;
    // The returned reference only decides the result; the caller's wrapper is not rebound as it is
    // in AppendChild.
    return m_element.CallForRef("insertElement", {htmltext::ToQString(where), other->code}).IsNull() ? -1 : 0;
}

int CHtmlElement::InsertNewAdjacentElement(const std::string &tag, const std::string &where, CHtmlElement &element)
{
    CHtmlDocument document;
    if (GetDocument(document) != 0 || document.CreateElement(tag, element) != 0)
        return -1;
    return InsertAdjacentElement(where, element);
}

int CHtmlElement::RemoveNode(int deep)
{
    return m_element.Call("removeNode", {deep != 0}).toBool() ? 0 : -1;
}

// Events

int CHtmlElement::AttachEvent(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink,
                              std::int32_t *binding)
{
    // AttachSink returns a binding number with 0 for failure, the reverse of this method's own
    // result. The caller's binding is written in both cases, so it is 0 after a failure.
    // DetachEvent takes the same number.
    const std::int32_t made = m_element.AttachSink(eventName, std::move(sink));
    if (binding != nullptr)
        *binding = made;
    return made != 0 ? 0 : -1;
}

int CHtmlElement::DetachEvent(std::int32_t binding)
{
    return m_element.DetachSink(binding);
}

// Returns the number DetachEvent needs, or 0 if nothing was attached. The callback is set through
// the shared sink after attaching, and only when that succeeded.
std::int32_t CHtmlElement::BindEventCallback(std::int32_t window, const std::string &eventName,
                                             HtmlEventCallback callback, void *data)
{
    if (!m_element.IsBound())
        return 0;
    auto sink = std::make_shared<CHtmlEventCBSink>();
    std::int32_t binding = 0;
    if (AttachEvent(eventName, sink, &binding) == 0)
        sink->SetCallback(window, callback, data);
    return binding;
}

// Walks and searches

int CHtmlElement::TagEquals(const std::string &tag)
{
    std::string own;
    // Case is ignored because HTML documents report tag names in upper case: "div" has to match
    // "DIV". An unreadable tag name counts as no match.
    return GetTagName(own) == 0 && EqualsNoCase(own, tag) ? 1 : 0;
}

int CHtmlElement::GetParentElement(CHtmlElement &element)
{
    return BindFound(m_element.GetRelated("parentElement"), element);
}

int CHtmlElement::GetFirstChildElement(CHtmlElement &element)
{
    return BindFound(m_element.GetRelated("firstElementChild"), element);
}

int CHtmlElement::GetFirstChildElementByTagName(const std::string &tag, CHtmlElement &element)
{
    CHtmlElementCollection children;
    int count = 0;
    if (GetChildren(children) != 0 || children.GetLength(count) != 0)
        return -1;
    CHtmlElement child;
    for (int index = 0; index < count; ++index)
        if (children.GetItem(index, child) == 0 && child.TagEquals(tag))
            return element.Attach(child.GetHTMLElement());
    return -1;
}

int CHtmlElement::GetLastChildElement(CHtmlElement &element)
{
    return BindFound(m_element.GetRelated("lastElementChild"), element);
}

int CHtmlElement::GetNextSiblingElement(CHtmlElement &element)
{
    return BindFound(m_element.GetRelated("nextElementSibling"), element);
}

int CHtmlElement::GetPrevSiblingElement(CHtmlElement &element)
{
    return BindFound(m_element.GetRelated("previousElementSibling"), element);
}

int CHtmlElement::GetNextSiblingElementByTagName(const std::string &tag, CHtmlElement &element)
{
    CHtmlElement walker;
    // A second wrapper on the same element does the walking, so this object keeps its binding.
    if (walker.Attach(GetHTMLElement()) != 0)
        return -1;
    CHtmlElement next;
    // After the last sibling the page gives a null reference, BindFound returns -1 and the loop
    // ends. Text and comment nodes do not turn up, because nextElementSibling passes over them.
    while (walker.GetNextSiblingElement(next) == 0)
    {
        if (next.TagEquals(tag))
            return element.Attach(next.GetHTMLElement());
        walker.Attach(next.GetHTMLElement());
    }
    return -1;
}

int CHtmlElement::GetPrevSiblingElementByTagName(const std::string &tag, CHtmlElement &element)
{
    CHtmlElement walker;
    if (walker.Attach(GetHTMLElement()) != 0)
        return -1;
    CHtmlElement previous;
    // The walk goes backwards, so with several matches the nearest one wins, not the first one in
    // the parent.
    while (walker.GetPrevSiblingElement(previous) == 0)
    {
        if (previous.TagEquals(tag))
            return element.Attach(previous.GetHTMLElement());
        walker.Attach(previous.GetHTMLElement());
    }
    return -1;
}

int CHtmlElement::GetSuperiorElementByTagName(const std::string &tag, CHtmlElement &element)
{
    CHtmlElement walker;
    // Starts at the parent, so the element itself is no candidate: from a td, a search for "table"
    // tests the tr, the tbody and then the table, while a search for "td" looks for an enclosing
    // cell.
    if (GetParentElement(walker) != 0)
        return -1;
    for (;;)
    {
        if (walker.TagEquals(tag))
            return element.Attach(walker.GetHTMLElement());
        CHtmlElement parent;
        if (walker.GetParentElement(parent) != 0)
            return -1;
        walker.Attach(parent.GetHTMLElement());
    }
}

int CHtmlElement::FindSubElementByID(const std::string &id, CHtmlElement &element)
{
    // Unlike in the walks above, a miss leaves the wrapper unbound and not on its earlier element.
    element.ReleaseInterfaces();
    CHtmlElementCollection all;
    if (GetAll(all) != 0)
        return -1;
    return all.GetItemByName(id, element);
}

int CHtmlElement::GetFirstSubordinateElement(const std::string &tag, CHtmlElement &element)
{
    CHtmlElementCollection all;
    CHtmlElementCollection tagged;
    if (GetAll(all) != 0 || all.GetTags(tag, tagged) != 0)
        return -1;
    return tagged.GetItem(0, element);
}

int CHtmlElement::GetSubElementsByIDPrefix(const std::string &prefix, CBaseArray &array)
{
    CHtmlElementCollection all;
    int count = 0;
    if (GetAll(all) != 0 || all.GetLength(count) != 0)
        return -1;
    for (int index = 0; index < count; ++index)
    {
        RefPtr<CHtmlElement> item = MakeRef<CHtmlElement>();
        std::string id;
        // Case counts here, unlike in the document's FindElementsByAttribute: the prefix "row"
        // takes "row12" but not "Row12". compare stops at the end of the id, so one shorter than
        // the prefix simply does not match. An empty prefix takes each element whose id can be
        // read.
        if (all.GetItem(index, *item) == 0 && item->GetID(id) == 0 && id.compare(0, prefix.size(), prefix) == 0)
            array.Add(item.Get());
    }
    return 0;
}

namespace
{
// Searches depth first: the callback sees a node before its children, and the children before the
// node's next sibling. Setting goOn to 0 accepts the node, which binds element and ends the calls
// above through the true result. The recursion is as deep as the tree below the starting node.
bool FindInTree(CHtmlElement &at, CHtmlElement::FindCallback callback, CHtmlElement &element,
                const std::string &data)
{
    int goOn = 1;
    // goOn is 1 at each call, so a callback that leaves it alone continues the search. The wrapper
    // it gets is moved to the next sibling or destroyed afterwards, so the callback must not keep
    // the pointer.
    callback(&at, data, &goOn);
    if (goOn == 0)
    {
        element.Attach(at.GetHTMLElement());
        return true;
    }
    CHtmlElement child;
    if (at.GetFirstChildElement(child) != 0)
        return false;
    for (;;)
    {
        if (FindInTree(child, callback, element, data))
            return true;
        CHtmlElement next;
        if (child.GetNextSiblingElement(next) != 0)
            return false;
        child.Attach(next.GetHTMLElement());
    }
}
} // namespace

void CHtmlElement::FindElement(FindCallback callback, CHtmlElement &element, const std::string &data)
{
    if (callback == nullptr || !m_element.IsBound())
        return;
    // The result is dropped: without a match, element keeps the binding it came with. A caller
    // that needs to know the outcome should pass an unbound wrapper and test it afterwards.
    FindInTree(*this, callback, element, data);
}

int CHtmlElement::IsContainedBy(CHtmlElement &other)
{
    std::string mark;
    // Identity is settled by a mark in the attribute tempID, which is put on other if it has none.
    // The mark stays there and is used again by the next call, so asking the question can change
    // the page.
    other.GetAttributeValue("tempID", mark);
    if (mark.empty())
    {
        mark = CreateUniqueID();
        if (other.SetAttributeValue("tempID", mark) != 0)
            return 0;
    }
    CHtmlElement walker;
    if (walker.Attach(GetHTMLElement()) != 0)
        return 0;
    for (;;)
    {
        std::string own;
        walker.GetAttributeValue("tempID", own);
        // GetAttributeValue empties own when the attribute is missing, so an unmarked ancestor
        // does not equal a mark that holds text. The walk starts at this element, so an element
        // counts as contained by itself.
        if (EqualsNoCase(own, mark))
            return 1;
        CHtmlElement parent;
        if (walker.GetParentElement(parent) != 0)
            return 0;
        walker.Attach(parent.GetHTMLElement());
    }
}

// Script properties and expression items

std::int32_t CHtmlElement::GetProperty(const std::string &name, std::string &value)
{
    using Getter = int (CHtmlElement::*)(std::string &);
    struct Entry
    {
        const char *name;
        Getter getter;
        // Whether the text goes through TrimBlanks before the caller gets it.
        bool trimmed;
    };
    static const Entry entries[] = {
        {"ID", &CHtmlElement::GetID, false},
        {"innerText", &CHtmlElement::GetInnerText, true},
        {"innerHTML", &CHtmlElement::GetInnerHTML, true},
        {"outerText", &CHtmlElement::GetOuterText, true},
        {"outerHTML", &CHtmlElement::GetOuterHTML, true},
        {"className", &CHtmlElement::GetClassName, true},
        {"tagName", &CHtmlElement::GetTagName, false},
    };
    for (const Entry &entry : entries)
        if (EqualsNoCase(name, entry.name))
        {
            const int result = (this->*entry.getter)(value);
            if (entry.trimmed)
                value = htmltext::TrimBlanks(value);
            return result;
        }
    return CHtmlBase::GetProperty(name, value);
}

std::int32_t CHtmlElement::SetProperty(const std::string &name, const std::string &value, std::int32_t flag)
{
    using Setter = int (CHtmlElement::*)(const std::string &);
    struct Entry
    {
        const char *name;
        Setter setter;
    };
    static const Entry entries[] = {
        {"innerText", &CHtmlElement::SetInnerText}, {"innerHTML", &CHtmlElement::SetInnerHTML},
        {"outerText", &CHtmlElement::SetOuterText}, {"outerHTML", &CHtmlElement::SetOuterHTML},
        {"className", &CHtmlElement::SetClassName},
    };
    // ID and tagName can be read through GetProperty but are absent from this table, so an attempt
    // to write them goes to CHtmlBase.
    for (const Entry &entry : entries)
        if (EqualsNoCase(name, entry.name))
            return (this->*entry.setter)(value);
    return CHtmlBase::SetProperty(name, value, flag);
}

std::int32_t CHtmlElement::CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                              std::string &text, std::int32_t &valueType,
                                              CExtendData *flowParameters, CExtendData *localVariables)
{
    // The four text kinds give the page's text untrimmed, in contrast to GetProperty, and leave
    // valueType as the caller set it.
    switch (sourceKind)
    {
    case '2':
        return Failure;
    case '3':
        return GetInnerHTML(text);
    case '4':
        return GetOuterHTML(text);
    case '5':
        return GetInnerText(text);
    case '6':
        return GetOuterText(text);
    default:
        return CHtmlBase::CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                             localVariables);
    }
}

// Inner-text matching, shared with the document's search.

const char *MatchKindWord(const std::string &kind)
{
    // The kinds match those of InnerTextMatches, and an unknown kind means an exact match in both.
    // A new kind has to be added to the two together, or the error message will describe a
    // different comparison from the one made.
    if (kind == "1")
        return "前方匹配";
    if (kind == "2")
        return "后方匹配";
    if (kind == "3")
        return "任意匹配";
    return "精确匹配";
}

bool InnerTextMatches(const std::string &innerText, const std::string &searchText, const std::string &kind)
{
    const std::size_t n = searchText.size();
    if (kind == "1")
        return innerText.size() >= n && EqualsNoCase(std::string_view(innerText).substr(0, n), searchText);
    // The length test guards the subtraction, which would wrap round for a shorter text. With
    // "Save file" and the search text "FILE", 9 - 4 = 5, and the remaining "file" matches.
    if (kind == "2")
        return innerText.size() >= n && EqualsNoCase(std::string_view(innerText).substr(innerText.size() - n), searchText);
    // Case counts for this kind only: "file" is found in "Save file", "FILE" is not.
    if (kind == "3")
        return innerText.find(searchText) != std::string::npos;
    return EqualsNoCase(innerText, searchText);
}

int FindByInnerText(CBase &searcher, CHtmlElementCollection &candidates, const std::string &text,
                    const std::string &kind, CHtmlElement &element)
{
    int count = 0;
    candidates.GetLength(count);
    CHtmlElement candidate;
    for (int index = 0; index < count; ++index)
    {
        if (candidates.GetItem(index, candidate) != 0)
            continue;
        std::string inner;
        candidate.GetInnerText(inner);
        // An empty search text accepts the first candidate that can be fetched, whatever the kind.
        // Otherwise the element's text is trimmed before the comparison, while the search text is
        // used as given, so blanks at its ends still count.
        if (text.empty() || InnerTextMatches(htmltext::TrimBlanks(inner), text, kind))
            return element.Attach(candidate.GetHTMLElement());
    }
    char buffer[512];
    // snprintf cuts the message to 511 bytes, so a long search text is shortened and not written
    // past the buffer.
    std::snprintf(buffer, sizeof buffer, "没有查找到InnerText %s '%s'的元素", MatchKindWord(kind), text.c_str());
    searcher.SetErrorMessage(buffer);
    return CBase::Failure;
}
