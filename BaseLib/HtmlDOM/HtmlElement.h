#pragma once

// CHtmlElement, script class "htmlElement": one element of a page. A thin view: the element lives in
// the page, the wrapper holds its code in the page's table, converts texts and answers 0 or -1.
// Operations that yield another page object bind a wrapper the caller passes.

#include "BaseLib/HtmlDOM/DomBinding.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"

#include <cstdint>
#include <memory>
#include <string>

class CBaseArray;
class CHtmlAttributeCollection;
class CHtmlControlRange;
class CHtmlCurrentStyle;
class CHtmlDOMNode;
class CHtmlDocument;
class CHtmlElementCollection;
class CHtmlEventSinkBase;
class CHtmlStyle;
struct ScriptMethodCall;

struct HtmlRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CHtmlElement : public CHtmlBase
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CHtmlElement() = default;
    ~CHtmlElement() override = default;

    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    std::int32_t SetProperty(const std::string &name, const std::string &value, std::int32_t flag) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;

    // Binding: an element (frame elements too); anything else leaves the wrapper unbound with -1.
    virtual int Attach(const DomRef *object);
    virtual void ReleaseInterfaces();
    virtual int OnAttach(const DomRef *object);
    const DomRef *GetHTMLElement() const { return m_element.Get(); }
    int GetDOMNode(CHtmlDOMNode &node);

    // Texts.
    int GetID(std::string &text);
    int SetID(const std::string &text);
    int GetClassName(std::string &text);
    int SetClassName(const std::string &text);
    int GetTagName(std::string &text);
    int GetTitle(std::string &text);
    int SetTitle(const std::string &text);
    int GetInnerHTML(std::string &text);
    int SetInnerHTML(const std::string &text);
    int GetInnerText(std::string &text);
    int SetInnerText(const std::string &text);
    int GetOuterHTML(std::string &text);
    int SetOuterHTML(const std::string &text);
    int GetOuterText(std::string &text);
    int SetOuterText(const std::string &text);
    int InsertAdjacentHTML(const std::string &where, const std::string &html);
    int InsertAdjacentText(const std::string &where, const std::string &text);

    // Attributes, read as the old browser read them: the property of that name first.
    int GetAttributeValue(const std::string &name, std::string &text);
    int SetAttributeValue(const std::string &name, const std::string &text);
    int RemoveAttribute(const std::string &name);
    int GetAttributes(CHtmlAttributeCollection &attributes);

    // Related objects.
    int GetStyle(CHtmlStyle &style);
    int GetCurrentStyle(CHtmlCurrentStyle &style);
    int GetDocument(CHtmlDocument &document);
    int GetAll(CHtmlElementCollection &collection);
    int GetChildren(CHtmlElementCollection &collection);
    int GetElementsByTagName(const std::string &tag, CHtmlElementCollection &collection);
    int GetOffsetParent(CHtmlElement &element);

    // Focus, input and state.
    int Click();
    int Focus();
    int Blur();
    int SetActive();
    // Mouse capture comes from the page shim, which redirects the document's mouse events.
    int SetCapture(int containerFlag);
    int ReleaseCapture();
    int GetDisabled(int &flag);
    int SetDisabled(int flag);
    int SetTabIndex(int index);
    int ScrollIntoView(int alignToTop);

    // Geometry, in pixels of the page.
    int GetBoundingClientRect(HtmlRect &rect);
    int GetBoundingRect(HtmlRect &rect);
    int GetScreenRect(HtmlRect &rect);
    int GetScreenClientRect(HtmlRect &rect);
    int GetOffsetLeft(int &value);
    int GetOffsetTop(int &value);
    int GetOffsetWidth(int &value);
    int GetOffsetHeight(int &value);
    int GetScrollLeft(int &value);
    int GetScrollTop(int &value);

    // Tree changes.
    int AppendChild(CHtmlElement &element);
    int AppendNewChild(const std::string &tag, CHtmlElement &element);
    int InsertAdjacentElement(const std::string &where, CHtmlElement &element);
    int InsertNewAdjacentElement(const std::string &tag, const std::string &where, CHtmlElement &element);
    // The wrapper stays bound to the removed element.
    int RemoveNode(int deep);

    // Events: 0 when the element took the handler, -1 when it refused; the binding's number, which
    // DetachEvent takes, goes to binding (0 when refused).
    int AttachEvent(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink,
                    std::int32_t *binding = nullptr);
    int DetachEvent(std::int32_t binding);
    std::int32_t BindEventCallback(std::int32_t window, const std::string &eventName, HtmlEventCallback callback,
                                   void *data);

    // Walks and searches.
    int GetParentElement(CHtmlElement &element);
    int GetFirstChildElement(CHtmlElement &element);
    int GetFirstChildElementByTagName(const std::string &tag, CHtmlElement &element);
    int GetLastChildElement(CHtmlElement &element);
    int GetNextSiblingElement(CHtmlElement &element);
    int GetPrevSiblingElement(CHtmlElement &element);
    int GetNextSiblingElementByTagName(const std::string &tag, CHtmlElement &element);
    int GetPrevSiblingElementByTagName(const std::string &tag, CHtmlElement &element);
    int GetSuperiorElementByTagName(const std::string &tag, CHtmlElement &element);
    int FindSubElementByID(const std::string &id, CHtmlElement &element);
    int GetFirstSubordinateElement(const std::string &tag, CHtmlElement &element);
    int GetSubElementsByIDPrefix(const std::string &prefix, CBaseArray &array);
    // Pre-order over this element and its descendants; the callback clears the flag at the hit.
    using FindCallback = void (*)(CHtmlElement *element, const std::string &data, int *goOn);
    void FindElement(FindCallback callback, CHtmlElement &element, const std::string &data);
    int IsContainedBy(CHtmlElement &other);

    // An empty control range of the element's document.
    int CreateControlRange(CHtmlControlRange &range);

    // Markup as a whole. The value of the attribute in the element's own start tag (never in its
    // content); -1 when the tag has none.
    int GetAttributeFromOuterHTML(const std::string &name, std::string &text);
    int CopyAttributesTo(CHtmlElement &target);
    // The attributes as the attribute part of a start tag: name="value" items joined by blanks.
    int GetAttributesText(std::string &text);
    // The page's rules for the element's tag and class go in front of its inline style; the class goes.
    int InlineCssRules(int recursive);
    // Images' src and links' href written back as the page resolves them.
    int RewriteLinkAttributes(int recursive);

protected:
    CDomBinding m_element;

private:
    int TagEquals(const std::string &tag);
    // The named script methods, chosen by InvokeMethod.
    std::int32_t ScriptFindSubElementByInnerText(const ScriptMethodCall &call);
    std::int32_t ScriptGetChildElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetFirstChildElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetStyle(const ScriptMethodCall &call);
    std::int32_t ScriptGetSubordinateElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetFirstSubordinateElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetLastChildElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetDOMNode(const ScriptMethodCall &call);
    std::int32_t ScriptGetAttributeValue(const ScriptMethodCall &call);
    std::int32_t ScriptSetAttributeValue(const ScriptMethodCall &call);
    std::int32_t ScriptGetElementsByTagName(const ScriptMethodCall &call);
    std::int32_t ScriptInsertAdjacentHTML(const ScriptMethodCall &call);
    std::int32_t ScriptInsertAdjacentElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetSuperiorElement(const ScriptMethodCall &call);
    std::int32_t ScriptGetSiblingElement(const ScriptMethodCall &call);
};

// The text of a match kind of the inner-text searches: "前方匹配" for "1" and so on.
const char *MatchKindWord(const std::string &kind);
// Whether a trimmed inner text matches the search text by the kind (bytes of the framework text).
bool InnerTextMatches(const std::string &innerText, const std::string &searchText, const std::string &kind);
// The inner-text search of the element and document script methods over the candidates: binds the
// first match (the first candidate for an empty text) into the element; -1 with the not-found text in
// the searcher's error text otherwise.
int FindByInnerText(CBase &searcher, CHtmlElementCollection &candidates, const std::string &text,
                    const std::string &kind, CHtmlElement &element);
