/*
 * Gives scripts and C++ callers access to one page document through a single binding, m_document.
 * Attach fills that binding first; each lookup then asks the page for a reference and binds it
 * into a wrapper the caller supplies. Lookups report success as 0, while AttachEvent returns a
 * binding number for which 0 means failure. The parent document and page functions are reached by
 * way of the document's window. InvokeMethod is the script entrance: it checks the parameters,
 * sets an error message where one is wrong, and forwards to the C++ methods.
 */
#include "BaseLib/HtmlDOM/HtmlDocument.h"

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <QWebFrame>
#include <QWebPage>

#include <map>

// Null until RegisterRuntimeClass has run, and GetRuntimeClass hands it out as it stands, so
// registration has to come before the runtime class is used.
CClassRecord *CHtmlDocument::s_classRecord = nullptr;

void CHtmlDocument::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlDocument", [] { return static_cast<CBase *>(new CHtmlDocument); });
    s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CHtmlDocument::GetRuntimeClass()
{
    return s_classRecord;
}

// Bind gets domkind::IsDocument as its kind test, and its verdict becomes 0 or -1. Nothing is
// released here beforehand, in contrast to CHtmlElement::Attach.
int CHtmlDocument::Attach(const DomRef *object)
{
    return m_document.Bind(object, domkind::IsDocument) ? 0 : -1;
}

int CHtmlDocument::AttachFrame(QWebFrame *frame)
{
    const DomRef document = pagecall::DocumentOf(frame);
    return Attach(&document);
}

// Last step of the element lookups: a null reference returns -1 before the wrapper is touched, so
// a miss keeps the caller's earlier binding. A found reference goes through CHtmlElement::Attach,
// which drops that binding first.
int CHtmlDocument::BindElement(const DomRef &found, CHtmlElement &element)
{
    if (found.IsNull())
        return -1;
    return element.Attach(&found);
}

int CHtmlDocument::GetBody(CHtmlElement &element) { return BindElement(m_document.GetRelated("body"), element); }

int CHtmlDocument::GetActiveElement(CHtmlElement &element)
{
    return BindElement(m_document.GetRelated("activeElement"), element);
}

int CHtmlDocument::GetDocumentElement(CHtmlElement &element)
{
    return BindElement(m_document.GetRelated("documentElement"), element);
}

int CHtmlDocument::GetElementByID(const std::string &id, CHtmlElement &element)
{
    return BindElement(m_document.CallForRef("mo", {QStringLiteral("getElementById"), htmltext::ToQString(id)}),
                       element);
}

int CHtmlDocument::GetElementsByName(const std::string &name, CHtmlElementCollection &collection)
{
    return collection.Take(
        m_document.CallForRef("mo", {QStringLiteral("getElementsByName"), htmltext::ToQString(name)}));
}

int CHtmlDocument::GetElementsByTagName(const std::string &tag, CHtmlElementCollection &collection)
{
    return collection.Take(
        m_document.CallForRef("mo", {QStringLiteral("getElementsByTagName"), htmltext::ToQString(tag)}));
}

int CHtmlDocument::GetAll(CHtmlElementCollection &collection)
{
    collection.ReleaseInterfaces();
    return collection.Take(m_document.CallForRef("all"));
}

int CHtmlDocument::CreateElement(const std::string &tag, CHtmlElement &element)
{
    // Unlike in GetElementByID, a failed creation leaves the wrapper unbound, so the caller cannot
    // mistake an older element for the new one.
    element.ReleaseInterfaces();
    return BindElement(m_document.CallForRef("mo", {QStringLiteral("createElement"), htmltext::ToQString(tag)}),
                       element);
}

// Keeps the elements whose attribute text starts with the prefix, ignoring case: with the prefix
// "btn", "BtnSave" is added and "bt" is not. An empty prefix takes each element whose attribute
// can be read. Finding nothing still returns 0, so callers have to look at the array.
int CHtmlDocument::FindElementsByAttribute(const std::string &name, const std::string &prefix, CBaseArray &array)
{
    CHtmlElementCollection all;
    int count = 0;
    if (GetAll(all) != 0 || all.GetLength(count) != 0)
        return -1;
    for (int index = 0; index < count; ++index)
    {
        // A new wrapper for each element, because the array receives the pointer and a shared
        // wrapper would be rebound on the next pass.
        RefPtr<CHtmlElement> element = MakeRef<CHtmlElement>();
        std::string value;
        if (all.GetItem(index, *element) != 0 || element->GetAttributeValue(name, value) != 0)
            continue;
        if (prefix.empty() || (value.size() >= prefix.size() && EqualsNoCase(value.substr(0, prefix.size()), prefix)))
            array.Add(element.Get());
    }
    return 0;
}

int CHtmlDocument::FindElementByAttribute(const std::string &name, const std::string &value, CHtmlElement &element)
{
    // An empty value is refused up front; otherwise an attribute that is present but empty would
    // count as a match.
    if (value.empty())
        return -1;
    CHtmlElementCollection all;
    int count = 0;
    if (GetAll(all) != 0 || all.GetLength(count) != 0)
        return -1;
    CHtmlElement candidate;
    for (int index = 0; index < count; ++index)
    {
        std::string own;
        if (all.GetItem(index, candidate) == 0 && candidate.GetAttributeValue(name, own) == 0 &&
            EqualsNoCase(own, value))
            return element.Attach(candidate.GetHTMLElement());
    }
    return -1;
}

int CHtmlDocument::GetParentWindow(CHtmlWindow &window)
{
    const DomRef found = m_document.GetRelated("defaultView");
    return found.IsNull() ? -1 : window.Attach(&found);
}

// Climbs out of a frame in three steps: this document's window, the frame element that holds that
// window, and that element's owner document. A top-level page has no frame element, so the result
// there is -1.
int CHtmlDocument::GetParentDocument(CHtmlDocument &document)
{
    CHtmlWindow window;
    CHtmlElement frameElement;
    if (GetParentWindow(window) != 0)
        return -1;
    const DomRef frame = pagecall::CallForRef(*window.GetHTMLWindow2(), "r", {QStringLiteral("frameElement"), 0});
    if (frame.IsNull() || frameElement.Attach(&frame) != 0)
        return -1;
    return frameElement.GetDocument(document);
}

int CHtmlDocument::GetLocation(CHtmlLocation &location)
{
    const DomRef found = m_document.GetRelated("location", DomKind::Location);
    return found.IsNull() ? -1 : location.Attach(&found);
}

int CHtmlDocument::GetTitle(std::string &text)
{
    text.clear();
    return m_document.GetText("title", text);
}

int CHtmlDocument::SetTitle(const std::string &text)
{
    return m_document.SetText("title", text);
}

// There are two separate outcomes: the return value says whether the page answered with a boolean,
// and done says whether the command itself reported success. An answer of false therefore returns
// 0 with done at -1.
int CHtmlDocument::Exec(const std::string &command, int showInterface, const QVariant &value, int &done)
{
    done = -1;
    // Only the low 16 bits of showInterface count: 1 asks for the interface, while 0x10000 masks
    // to 0 and does not.
    QVariantList arguments = {QStringLiteral("execCommand"), htmltext::ToQString(command), (showInterface & 0xFFFF) != 0};
    // An invalid QVariant marks a command without a value, and the argument is then left out. An
    // empty string is still a valid QVariant, so it is sent.
    if (value.isValid())
        arguments.append(value);
    const QVariant answer = m_document.Call("m", arguments);
    if (answer.userType() != QMetaType::Bool)
        return -1;
    done = answer.toBool() ? 0 : -1;
    return 0;
}

int CHtmlDocument::ExecCommand(const std::string &command, int showInterface, const std::string &value, int &done)
{
    return Exec(command, showInterface, htmltext::ToQString(value), done);
}

// Without this overload a string literal would pick the bool version, because pointer to bool is a
// built-in conversion and ranks above constructing a std::string. A null pointer becomes an empty
// value.
int CHtmlDocument::ExecCommand(const std::string &command, int showInterface, const char *value, int &done)
{
    return ExecCommand(command, showInterface, std::string(value != nullptr ? value : ""), done);
}

int CHtmlDocument::ExecCommand(const std::string &command, int showInterface, bool value, int &done)
{
    // The flag travels as the low 16 bits of a boolean.
    return Exec(command, showInterface, QVariant((static_cast<int>(value) & 0xFFFF) != 0), done);
}

int CHtmlDocument::ExecCommand(const std::string &command, int showInterface, int &done)
{
    return Exec(command, showInterface, QVariant(), done);
}

int CHtmlDocument::ReleaseCapture()
{
    return m_document.Invoke("releaseCapture");
}

QWebPage *CHtmlDocument::GetWebBrowser() const
{
    const DomRef *document = m_document.Get();
    return document != nullptr ? document->frame->page() : nullptr;
}

int CHtmlDocument::ExecWB(int command, int option, const QVariant &in, QVariant &out)
{
    (void)option;
    (void)in;
    out = QVariant();
    static const std::map<int, QWebPage::WebAction> actions = {
        {11, QWebPage::Cut},           {12, QWebPage::Copy},  {13, QWebPage::Paste},
        {15, QWebPage::Undo},          {16, QWebPage::Redo},  {17, QWebPage::SelectAll},
        {18, QWebPage::Unselect},      {22, QWebPage::Reload}, {23, QWebPage::Stop},
    };
    QWebPage *page = GetWebBrowser();
    const auto action = actions.find(command);
    if (page == nullptr || action == actions.end())
        return -1;
    // triggerAction returns nothing, so 0 means that the command was handed to the page, not that
    // it changed anything.
    page->triggerAction(action->second);
    return 0;
}

int CHtmlDocument::CallScriptFunction(const std::string &name, const QVariantList &arguments, std::string &answer)
{
    answer.clear();
    CHtmlWindow window;
    if (GetParentWindow(window) != 0)
        return -1;
    // The arguments travel as one compact JSON array: 5 and "a" become [5,"a"].
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact));
    const QVariant value =
        pagecall::Call(*window.GetHTMLWindow2(), "callFunction", {htmltext::ToQString(name), json});
    // Only a string that is not null counts as an answer. An empty string is therefore a success,
    // while a call that gives back nothing returns -1 and leaves answer empty.
    if (value.userType() != QMetaType::QString || value.isNull())
        return -1;
    answer = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlDocument::GetStyleRuleCssText(const std::string &selector, std::string &cssText)
{
    // A selector without rule leaves the text as it was: the result says whether it was read.
    const QVariant value = m_document.Call("ruleText", {htmltext::ToQString(selector)});
    if (value.userType() != QMetaType::QString || value.isNull())
        return -1;
    cssText = htmltext::FromQString(value.toString());
    return 0;
}

// Returns the binding number, not a 0 or -1 result: 0 means that the sink was not attached.
// CHtmlElement::AttachEvent reports the other way round.
std::int32_t CHtmlDocument::AttachEvent(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink)
{
    return m_document.AttachSink(eventName, std::move(sink));
}

int CHtmlDocument::AttachEventCallback(std::int32_t window, const std::string &eventName,
                                       void (*callback)(CHtmlEventObj *, void *), void *data)
{
    if (!m_document.IsBound())
        return -1;
    auto sink = std::make_shared<CHtmlEventCBSink>();
    if (AttachEvent(eventName, sink) == 0)
        return -1;
    // The sink is held by a shared pointer on this side too, so the callback can be filled in
    // after attaching, and only when attaching succeeded.
    sink->SetCallback(window, callback, data);
    return 0;
}

// Script methods

int CHtmlDocument::FindElementByInnerTextMethod(CExtendData *parameters)
{
    const std::string tag = htmlscript::ParameterText(0, parameters);
    const std::string text = htmlscript::ParameterText(1, parameters);
    const std::string kind = htmlscript::ParameterText(2, parameters);
    CBase *object = nullptr;
    const htmlscript::ObjectCheck check = htmlscript::ParameterObject(3, parameters, "htmlElement", object);
    if (check == htmlscript::ObjectCheck::Missing || check == htmlscript::ObjectCheck::WithoutObject)
    {
        SetErrorMessage("根据InnerText查找Html元素必须提供元素指针参数");
        return Failure;
    }
    if (check == htmlscript::ObjectCheck::WrongKind)
    {
        SetErrorMessage("根据InnerText查找Html元素必须提供正确的元素指针参数");
        return Failure;
    }
    CHtmlElementCollection candidates;
    // The result is not tested because FindByInnerText itself reports a search without a match,
    // with a message and Failure.
    GetElementsByTagName(tag, candidates);
    return FindByInnerText(*this, candidates, text, kind, *dynamic_cast<CHtmlElement *>(object));
}

std::int32_t CHtmlDocument::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                         CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                         CBase *runningFlow)
{
    using htmlscript::IsMethod;
    using htmlscript::ObjectCheck;
    // Fetches an element parameter by its position. On any outcome but Found it sets the fitting
    // message and returns null, so the branches below only have to return Failure.
    auto elementAt = [&](int position, const char *missing, const char *wrongKind) -> CHtmlElement * {
        CBase *object = nullptr;
        const ObjectCheck check = htmlscript::ParameterObject(position, parameters, "htmlElement", object);
        if (check == ObjectCheck::Found)
            return dynamic_cast<CHtmlElement *>(object);
        SetErrorMessage(check == ObjectCheck::WrongKind ? wrongKind : missing);
        return nullptr;
    };
    if (IsMethod(methodName, "FindElementByInnerText"))
        return FindElementByInnerTextMethod(parameters);
    if (IsMethod(methodName, "GetActiveElement"))
    {
        CHtmlElement *element = elementAt(0, "获取Html文档的活动元素必须提供元素指针参数",
                                          "获取Html文档的活动元素必须提供正确的元素指针参数");
        return element == nullptr ? Failure : GetActiveElement(*element);
    }
    if (IsMethod(methodName, "GetBody"))
    {
        CHtmlElement *element = elementAt(0, "获取Html文档的BODY元素必须提供元素指针参数",
                                          "获取Html文档的BODY元素必须提供正确的元素指针参数");
        return element == nullptr ? Failure : GetBody(*element);
    }
    if (IsMethod(methodName, "GetElementByID"))
    {
        const std::string id = htmlscript::ParameterText(0, parameters);
        if (id.empty())
        {
            SetErrorMessage("获取Html文档的元素必须提供元素ID参数");
            return Failure;
        }
        CHtmlElement *element =
            elementAt(1, "获取Html文档的元素必须提供元素指针参数", "获取Html文档的元素必须提供正确的元素指针参数");
        if (element == nullptr)
            return Failure;
        if (GetElementByID(id, *element) != 0)
        {
            SetErrorMessage("在Html文档中没有找到id=" + id + "的元素");
            return Failure;
        }
        return Success;
    }
    const bool byName = IsMethod(methodName, "GetElementsByName");
    if (byName || IsMethod(methodName, "GetElementsByTagName"))
    {
        const std::string key = htmlscript::ParameterText(0, parameters);
        if (key.empty())
        {
            SetErrorMessage(byName ? "得到指定名称的元素集合必须提供元素名称参数"
                                   : "得到指定标记的元素集合必须提供标记名称参数");
            return Failure;
        }
        RefPtr<CHtmlElementCollection> collection = MakeRef<CHtmlElementCollection>();
        // The lookup's result is not looked at: the script gets a collection object and Success
        // either way, and has to ask the collection whether it holds anything.
        byName ? GetElementsByName(key, *collection) : GetElementsByTagName(key, *collection);
        htmlscript::StoreObject(this, parameters, collection.Get(), flowParameters, localVariables);
        return Success;
    }
    if (IsMethod(methodName, "GetParentDocument"))
    {
        RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
        const bool found = GetParentDocument(*document) == 0;
        // Having no parent is an ordinary outcome here: a null object is stored and the method
        // succeeds. The GetParentWindow branch below treats a missing window as an error with a
        // message.
        htmlscript::StoreObject(this, parameters, found ? document.Get() : nullptr, flowParameters, localVariables);
        return Success;
    }
    if (IsMethod(methodName, "GetParentWindow"))
    {
        RefPtr<CHtmlWindow> window = MakeRef<CHtmlWindow>();
        if (GetParentWindow(*window) != 0)
        {
            SetErrorMessage("获取Html文档所在Window错误");
            return Failure;
        }
        htmlscript::StoreObject(this, parameters, window.Get(), flowParameters, localVariables);
        return Success;
    }
    return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}
