// The window's HTML functions that flows and scripts call by name: focus movement, elements by ID, by
// name or by inner text, element attributes, parents and inner text, the document and pieces of URLs.
// Each hands its one result to the call's output parameters.
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"

#include <QCoreApplication>
#include <QThread>

namespace
{
// Each value is the position of its name in HtmlFunctionNames: InvokeMethod passes the index of
// the matching name, and RunHtmlFunction casts it to this type. A new function needs the same
// position in both lists, or a name would run another function's case.
enum HtmlFunction : std::size_t
{
    kTabNextCtrl,
    kActiveCtrlUpdateData,
    kFindElementByInnerText,
    kGetHtmlElementAttr,
    kSetHtmlElementAttr,
    kGetDocumentURL,
    kGetDisplayDocument,
    kGetURLPageName,
    kGetURLPathName,
    kGetURLParamValue,
    kGetURLParams,
    kGetHtmlElementAttr2,
    kSetHtmlElementAttr2,
    kGetHtmlSupElement,
    kGetHtmlInnerText,
    kGetElementByID,
};

// Positions count from 0. A missing parameter and one without a value both read as empty text, so
// callers test for empty where they require the parameter.
std::string TextParameter(CExtendData *record, int position)
{
    std::string text;
    if (CExtendData *parameter = GetCallParameter(position, record))
        if (const RefPtr<CExtendData> value = AdoptRef(parameter->FindChild(callparam::kFieldValue)))
            value->GetText(text);
    return text;
}

// Null stands for a missing parameter, an object of another class and a wrapper bound to no
// element alike, so one check is enough before the element is used.
CHtmlElement *ElementParameter(CExtendData *record, int position)
{
    CBase *object = nullptr;
    if (CExtendData *parameter = GetCallParameter(position, record))
        parameter->GetObject(callparam::kFieldValue, object, nullptr);
    auto *element = dynamic_cast<CHtmlElement *>(object);
    return element != nullptr && element->GetHTMLElement() != nullptr ? element : nullptr;
}

// The path of a URL without its query or fragment: the object of an absolute address, else the text.
std::string UrlPath(const std::string &url)
{
    std::string text = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos)
    {
        const std::size_t slash = text.find('/', scheme + 3);
        text = slash != std::string::npos ? text.substr(slash) : std::string();
    }
    return text;
}

// Returns what follows the first '?', a fragment included. A text that begins with '?' has no page
// in front of it and gives an empty result.
std::string QueryOf(const std::string &url)
{
    const std::size_t mark = url.find('?');
    if (mark == std::string::npos || mark == 0)
        return std::string();
    return url.substr(mark + 1);
}

// Gives the value of the first pair with this name, compared with case and returned without
// decoding. A name that is absent, has no '=' or has nothing behind it gives empty text in each
// case, so the caller can't tell these apart.
std::string QueryValue(const std::string &url, const std::string &name)
{
    const std::size_t mark = url.find('?');
    if (mark == std::string::npos)
        return std::string();
    std::string query = url.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    std::size_t start = 0;
    // For "a=1&b=2" and the name "b", the first round takes 0 to 3 ("a=1") and the second 4 to 7
    // ("b=2"), which returns "2". After the last pair start is one past the size, which ends the
    // loop; start equal to the size is still a valid place to search from.
    while (start <= query.size())
    {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        // Without '=' the position is npos and substr takes the whole pair as the name.
        if (pair.substr(0, equals) == name)
            return equals != std::string::npos ? pair.substr(equals + 1) : std::string();
        start = end + 1;
    }
    return std::string();
}
} // namespace

// The order is part of the contract with the HtmlFunction values. InvokeMethod compares these
// names without case.
const std::vector<std::string> &CWindowParser::HtmlFunctionNames()
{
    static const std::vector<std::string> names = {
        "TabNextCtrl",         "ActiveCtrlUpdateData", "FindElementByInnerText", "GetHtmlElementAttr",
        "SetHtmlElementAttr",  "GetDocumentURL",       "GetDisplayDocument",     "GetURLPageName",
        "GetURLPathName",      "GetURLParamValue",     "GetURLParams",           "GetHtmlElementAttr2",
        "SetHtmlElementAttr2", "GetHtmlSupElement",    "GetHtmlInnerText",       "GetElementByID"};
    return names;
}

// The HTML functions are looked up first, so a name in that list does not reach the base class,
// even when the call is refused or fails. Other names are passed on unchanged, together with
// caller, flag and runningFlow, which the HTML functions don't use.
std::int32_t CWindowParser::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                         CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                         CBase *runningFlow)
{
    const std::vector<std::string> &names = HtmlFunctionNames();
    for (std::size_t index = 0; index < names.size(); ++index)
        if (EqualsNoCase(names[index], methodName))
        {
            // The page's objects live on the page's thread; a call from a data thread is refused.
            QCoreApplication *application = QCoreApplication::instance();
            if (application == nullptr || QThread::currentThread() != application->thread())
            {
                SetErrorMessage("页面元素只能在页面的线程上访问：" + methodName);
                return -1;
            }
            return RunHtmlFunction(index, parameters, flowParameters, localVariables);
        }
    return CPageParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

namespace
{
// Hands one object (or null) to every output parameter of the call.
std::int32_t DeliverObject(CBase &owner, CExtendData *record, CBase *object, CExtendData *flowParameters,
                           CExtendData *localVariables)
{
    // A call without a record or without an output section has nowhere to put the result, which
    // counts as success.
    if (record == nullptr)
        return 0;
    const RefPtr<CExtendData> outputs = AdoptRef(record->FindChild(parseritem::OutputSection));
    if (!outputs)
        return 0;
    CExtendDataArray children;
    outputs->CollectChildren(parseritem::ParameterSection, children);
    for (const RefPtr<CExtendData> &child : children)
        child->SetObject(callparam::kFieldValue, object);
    return owner.SetOutputParameters(outputs.Get(), flowParameters, localVariables);
}

// A new wrapper bound to the element that the temporary one holds, or null when it holds none.
RefPtr<CHtmlElement> NewElementLike(CHtmlElement &found)
{
    // The wrappers that the searches fill are locals of RunHtmlFunction. An object handed to the
    // outputs needs a counted wrapper of its own, bound to the same element.
    if (found.GetHTMLElement() == nullptr)
        return {};
    RefPtr<CHtmlElement> element = MakeRef<CHtmlElement>();
    if (element->Attach(found.GetHTMLElement()) != 0)
        return {};
    return element;
}
} // namespace

// The index must come from HtmlFunctionNames. Failures set the error message and return -1; of the
// delivery results only -1 counts as a failure, and the others become 0.
std::int32_t CWindowParser::RunHtmlFunction(std::size_t index, CExtendData *record, CExtendData *flowParameters,
                                            CExtendData *localVariables)
{
    const auto fail = [this](const std::string &text) {
        SetErrorMessage(text);
        return -1;
    };
    const auto text = [&](const std::string &value) {
        return DeliverToOutputs(record, value, flowParameters, localVariables);
    };
    const auto object = [&](CBase *value) {
        return DeliverObject(*this, record, value, flowParameters, localVariables);
    };
    // Fetched once for all cases. Having no document is not an error in itself: each case that
    // needs one tests hasDocument, and the URL functions work without it.
    CHtmlDocument document;
    const bool hasDocument = GetDisplayDocument(document) == 0;
    switch (static_cast<HtmlFunction>(index))
    {
    case kTabNextCtrl: {
        CHtmlCtrl *active = GetActiveControl();
        CHtmlCtrl *next = GetNextTabCtrl();
        if (next == nullptr)
            return 0;
        // The reference keeps the next control alive while the active one gives up the focus,
        // since it is used again afterwards.
        const RefPtr<CHtmlCtrl> heldNext = KeepRef(next);
        // The old control loses the focus before the new one gets it. When the next control is the
        // active one, neither call is made and the focus stays where it is.
        if (active != nullptr && active != next)
            active->SetFocus(0);
        if (active != next)
            next->SetFocus(1);
        return 0;
    }
    case kActiveCtrlUpdateData:
        if (CHtmlCtrl *active = GetActiveControl())
            active->UpdateData(1);
        return 0;
    case kFindElementByInnerText: {
        const std::string tag = TextParameter(record, 0);
        const std::string wanted = TextParameter(record, 1);
        const std::string mode = TextParameter(record, 2);
        CHtmlElementCollection candidates;
        // Without a document the collection stays empty, and FindByInnerText is still asked, so
        // that its result decides the outcome.
        if (hasDocument)
            document.GetElementsByTagName(tag, candidates);
        CHtmlElement found;
        if (FindByInnerText(*this, candidates, wanted, mode, found) != 0)
        {
            // The message is saved before the outputs are set to null, because that delivery can
            // put another message in its place. The flow gets both the null object and the reason
            // of the search.
            const std::string message = GetErrorMessage();
            object(nullptr);
            return fail(message);
        }
        const RefPtr<CHtmlElement> element = NewElementLike(found);
        return object(element.Get()) == -1 ? -1 : 0;
    }
    case kGetHtmlElementAttr:
    case kSetHtmlElementAttr: {
        // Reading and writing share the parameters ID (0) and attribute name (1) and their checks;
        // writing also takes the value (2).
        const bool set = index == kSetHtmlElementAttr;
        const std::string id = TextParameter(record, 0);
        const std::string attribute = TextParameter(record, 1);
        if (id.empty())
            return fail(set ? "设置html元素属性必须提供元素ID参数" : "得到html元素属性必须提供元素ID参数");
        if (attribute.empty())
            return fail(set ? "设置html元素属性必须提供元素属性名称参数" : "得到html元素属性必须提供元素s属性名称参数");
        CHtmlElement element;
        if (!hasDocument || document.GetElementByID(id, element) != 0)
            return fail(
                FormatText(set ? "不存在要设置属性的html元素（%s）" : "不存在要获取属性的html元素（%s）", id.c_str()));
        if (set)
        {
            // A missing value parameter reads as empty text, and that is what gets written.
            // Setting delivers nothing to the outputs.
            element.SetAttributeValue(attribute, TextParameter(record, 2));
            return 0;
        }
        std::string value;
        element.GetAttributeValue(attribute, value);
        return text(value) == -1 ? -1 : 0;
    }
    case kGetDocumentURL: {
        // Stays empty when there is no document or location, and the empty text is delivered as a
        // normal result.
        std::string href;
        CHtmlLocation location;
        if (hasDocument && document.GetLocation(location) == 0)
            location.GetHref(href);
        return text(href) == -1 ? -1 : 0;
    }
    case kGetDisplayDocument: {
        RefPtr<CHtmlDocument> shown;
        if (hasDocument)
        {
            // The local document ends with this call, so the outputs get a new wrapper on the same
            // underlying document. If that can't be attached, they get null and the call still
            // succeeds.
            shown = MakeRef<CHtmlDocument>();
            if (shown->Attach(document.GetHTMLDocument2()) != 0)
                shown.Reset();
        }
        return object(shown.Get()) == -1 ? -1 : 0;
    }
    case kGetURLPageName:
    case kGetURLPathName: {
        const std::string path = UrlPath(TextParameter(record, 0));
        const std::size_t slash = path.rfind('/');
        std::string value;
        if (index == kGetURLPageName)
            value = slash != std::string::npos ? path.substr(slash + 1) : path;
        else
            value = slash != std::string::npos ? path.substr(0, slash + 1) : std::string();
        return text(value) == -1 ? -1 : 0;
    }
    case kGetURLParamValue: {
        const std::string name = TextParameter(record, 1);
        // An empty name is refused here, while a name that the URL doesn't contain delivers empty
        // text and succeeds.
        if (name.empty())
            return fail("获取URL的参数值必须提供正确的参数名称");
        return text(QueryValue(TextParameter(record, 0), name)) == -1 ? -1 : 0;
    }
    case kGetURLParams:
        return text(QueryOf(TextParameter(record, 0))) == -1 ? -1 : 0;
    case kGetHtmlElementAttr2:
    case kSetHtmlElementAttr2: {
        const bool set = index == kSetHtmlElementAttr2;
        // This pair takes the element itself in place of an ID, so it works without looking at the
        // display document.
        CHtmlElement *element = ElementParameter(record, 0);
        if (element == nullptr)
            return fail("得到html元素属性必须提供存在的html元素参数");
        const std::string attribute = TextParameter(record, 1);
        if (attribute.empty())
            return fail(set ? "设置html元素属性必须提供元素属性名称参数" : "得到html元素属性必须提供元素s属性名称参数");
        if (set)
        {
            element->SetAttributeValue(attribute, TextParameter(record, 2));
            return 0;
        }
        std::string value;
        element->GetAttributeValue(attribute, value);
        return text(value) == -1 ? -1 : 0;
    }
    case kGetHtmlSupElement: {
        CHtmlElement *element = ElementParameter(record, 0);
        if (element == nullptr)
            return fail("得到html元素的上级元素必须提供存在的html元素参数");
        const std::string tag = TextParameter(record, 1);
        CHtmlElement found;
        // An empty tag asks for the direct parent. When nothing is found, null is delivered and
        // the call succeeds, so a flow has to test the object.
        const int located =
            tag.empty() ? element->GetParentElement(found) : element->GetSuperiorElementByTagName(tag, found);
        const RefPtr<CHtmlElement> superior = located == 0 ? NewElementLike(found) : RefPtr<CHtmlElement>();
        return object(superior.Get()) == -1 ? -1 : 0;
    }
    case kGetHtmlInnerText: {
        CHtmlElement *element = ElementParameter(record, 0);
        if (element == nullptr)
            return fail("得到html元素的innerText必须提供存在的html元素参数");
        std::string inner;
        element->GetInnerText(inner);
        return text(inner) == -1 ? -1 : 0;
    }
    case kGetElementByID: {
        const std::string id = TextParameter(record, 0);
        if (id.empty())
            return fail("根据ID或者name获取元素必须提供有效的ID或者name值");
        CHtmlElement found;
        // The ID has precedence; only when it finds nothing is the first element with that name
        // taken. If both fail, found stays unbound, NewElementLike returns null, and null is
        // delivered as a success.
        if (hasDocument && document.GetElementByID(id, found) != 0)
        {
            CHtmlElementCollection named;
            if (document.GetElementsByName(id, named) == 0)
                named.GetItem(0, found);
        }
        const RefPtr<CHtmlElement> element = NewElementLike(found);
        return object(element.Get()) == -1 ? -1 : 0;
    }
    }
    // Each case above returns by itself, so only an index outside the enumeration gets here.
    return 0;
}
