/*
 * Wraps page windows, their locations and their frames as objects that hold a binding and pass
 * work on to the page, with 0 for success and -1 for failure. References coming back are checked
 * for null, and for kind where another window is expected, before an output object attaches to
 * them. A location also keeps a list of query parameters: ParseParams must run after Attach, and
 * again when the address changes, before GetParam and GetParamAt find current values. Attaching
 * events answers differently: there 0 means that nothing was attached.
 */
#include "BaseLib/HtmlDOM/HtmlWindow.h"

#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"

// CHtmlWindow

int CHtmlWindow::Attach(const DomRef *object)
{
    return m_window.Bind(object, domkind::IsWindow) ? 0 : -1;
}

int CHtmlWindow::AttachFrame(QWebFrame *frame)
{
    const DomRef window = pagecall::WindowOf(frame);
    return Attach(&window);
}

int CHtmlWindow::Alert(const std::string &text)
{
    return m_window.Invoke("alert", {htmltext::ToQString(text)});
}

int CHtmlWindow::Confirm(const std::string &text, int &accepted)
{
    accepted = 0;
    const QVariant answer = m_window.Call("m", {QStringLiteral("confirm"), htmltext::ToQString(text)});
    // Declining is a valid answer and returns 0 with accepted 0. A reply that is not a boolean
    // means the question was not answered, and returns -1.
    if (answer.userType() != QMetaType::Bool)
        return -1;
    accepted = answer.toBool() ? 1 : 0;
    return 0;
}

int CHtmlWindow::ExecScript(const std::string &code, const std::string &language)
{
    // Other language names, the empty one included, are refused before anything reaches the page.
    if (!EqualsNoCase(language, "javascript") && !EqualsNoCase(language, "jscript"))
        return -1;
    return m_window.Call("exec", {htmltext::ToQString(code)}).toBool() ? 0 : -1;
}

namespace
{
// Shared by both ShowModalDialog overloads. The order is fixed: the arguments must be in place
// before DoModal, and the return value is read after it. The result pointer may be null when the
// caller has no use for the value.
int RunModalDialog(const std::string &url, const QVariant &arguments, const std::string &options, QVariant *result)
{
    auto dialog = MakeRef<CWebPageDialog>(url, options, nullptr, nullptr);
    dialog->SetDialogArguments(arguments);
    // The dialog's own result code is the page's business; the caller learns only whether it was shown.
    dialog->DoModal();
    if (result != nullptr)
        *result = dialog->GetPageReturnValue();
    return dialog->WasShown() ? 0 : -1;
}
} // namespace

int CHtmlWindow::ShowModalDialog(const std::string &url, const std::string &arguments, const std::string &options,
                                 QVariant *result)
{
    // Reset before the checks, so that a refused call does not leave the value of an earlier
    // dialog behind.
    if (result != nullptr)
        *result = QVariant();
    // The window must be bound although the dialog is not opened through it.
    if (m_window.Get() == nullptr || url.empty())
        return -1;
    return RunModalDialog(url, htmltext::ToQString(arguments), options, result);
}

int CHtmlWindow::ShowModalDialog(const std::string &url, CBase *arguments, const std::string &options, QVariant *result)
{
    if (result != nullptr)
        *result = QVariant();
    if (m_window.Get() == nullptr || url.empty())
        return -1;
    // The page reaches the object only through its number in the table of live objects.
    return RunModalDialog(url, QVariant(static_cast<int>(CHandleTable::HandleOf(arguments))), options, result);
}

int CHtmlWindow::Close()
{
    return m_window.Invoke("close");
}

int CHtmlWindow::GetEvent(CHtmlEventObj &event)
{
    // Released first, so a failure leaves the object empty instead of bound to an earlier event.
    // GetDocument and Related do not do this: on a missing object they leave the output as it was.
    event.ReleaseInterfaces();
    const DomRef found = m_window.GetRelated("event", DomKind::Event);
    return found.IsNull() ? -1 : event.Attach(&found);
}

int CHtmlWindow::GetDocument(CHtmlDocument &document)
{
    const DomRef found = m_window.GetRelated("document");
    return found.IsNull() ? -1 : document.Attach(&found);
}

int CHtmlWindow::Related(const char *property, CHtmlWindow &window)
{
    const DomRef found = m_window.GetRelated(property);
    // A window that no script opened has a null opener and gives -1. For a top-level window,
    // parent and top are the window itself, so a caller climbing upwards must compare windows and
    // not wait for a failure.
    if (found.IsNull() || found.Kind() != DomKind::Window)
        return -1;
    return window.Attach(&found);
}

int CHtmlWindow::GetParent(CHtmlWindow &window) { return Related("parent", window); }
int CHtmlWindow::GetTop(CHtmlWindow &window) { return Related("top", window); }
int CHtmlWindow::GetOpener(CHtmlWindow &window) { return Related("opener", window); }

int CHtmlWindow::GetFrames(CHtmlFramesCollection &frames)
{
    return frames.Attach(m_window.Get());
}

int CHtmlWindow::Open(const std::string &url, const std::string &name, const std::string &features, int replace,
                      CHtmlWindow &window)
{
    // Replacing: the window opens empty (or as it stands, when one of that name exists) and the page takes
    // the place of its current history entry.
    const bool replacing = (replace & 0xFFFF) != 0;
    const DomRef opened =
        m_window.CallForRef("mo", {QStringLiteral("open"), replacing ? QStringLiteral("") : htmltext::ToQString(url),
                                   htmltext::ToQString(name), htmltext::ToQString(features)});
    // A null reference means the page opened no window, for instance because the popup was
    // blocked.
    if (opened.IsNull() || window.Attach(&opened) != 0)
        return -1;
    if (!replacing)
        return 0;
    CDomBinding location;
    // From here on the window is open and the output attached, so a -1 from this step or the next
    // means only that the address was not loaded into it.
    if (!location.Take(window.m_window.GetRelated("location"), domkind::IsLocation))
        return -1;
    return location.Invoke("replace", {htmltext::ToQString(url)});
}

int CHtmlWindow::GetScrollLeft(int &value)
{
    value = 0;
    CHtmlDocument document;
    CHtmlElement body;
    // The offset is read from the body element; without a document or body the value stays 0 and
    // the call fails.
    if (GetDocument(document) != 0 || document.GetBody(body) != 0)
        return -1;
    return body.GetScrollLeft(value);
}

int CHtmlWindow::GetScrollTop(int &value)
{
    value = 0;
    CHtmlDocument document;
    CHtmlElement body;
    if (GetDocument(document) != 0 || document.GetBody(body) != 0)
        return -1;
    return body.GetScrollTop(value);
}

int CHtmlWindow::GetScreenLeft(int &value)
{
    value = 0;
    return m_window.GetInt("screenLeft", value);
}

int CHtmlWindow::GetScreenTop(int &value)
{
    value = 0;
    return m_window.GetInt("screenTop", value);
}

std::int32_t CHtmlWindow::AttachEvent(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink)
{
    return m_window.AttachSink(eventName, std::move(sink));
}

std::int32_t CHtmlWindow::AttachEventCallback(std::int32_t window, const std::string &eventName,
                                              void (*callback)(CHtmlEventObj *, void *), void *data)
{
    auto sink = std::make_shared<CHtmlEventCBSink>();
    const std::int32_t binding = AttachEvent(eventName, sink);
    // The callback is filled in only once the sink is attached. After a failed attachment the sink
    // keeps no pointer to the callback or its data, and the caller may free the data at once.
    if (binding != 0)
        sink->SetCallback(window, callback, data);
    return binding;
}

std::int32_t CHtmlWindow::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                       CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                       CBase *runningFlow)
{
    // ExecScript is the one method handled here; other names go on to the base class with all
    // arguments unchanged.
    if (htmlscript::IsMethod(methodName, "ExecScript"))
    {
        std::string code = htmlscript::ParameterText(0, parameters);
        // Code of fewer than two characters is treated as nothing to run and counts as success.
        if (code.size() < 2)
            return Success;
        // Turns the four typed characters \r\n into a real line break. The search resumes two
        // characters on, just past the inserted pair: in a\r\nb the match is at 1, the text
        // shrinks from six characters to four, and the next search starts at 3. A lone \n is left
        // as typed.
        for (std::size_t at = code.find("\\r\\n"); at != std::string::npos; at = code.find("\\r\\n", at + 2))
            code.replace(at, 4, "\r\n");
        return ExecScript(code, "javascript");
    }
    return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

// CHtmlLocation

int CHtmlLocation::Attach(const DomRef *object)
{
    // The parameters belong to the previous address, so they go even when the new binding fails.
    m_parameters.RemoveAll();
    return m_location.Bind(object, domkind::IsLocation) ? 0 : -1;
}

int CHtmlLocation::Text(const char *property, std::string &text)
{
    text.clear();
    return m_location.GetText(property, text);
}

int CHtmlLocation::GetHref(std::string &text) { return Text("href", text); }
int CHtmlLocation::GetProtocol(std::string &text) { return Text("protocol", text); }
int CHtmlLocation::GetHost(std::string &text) { return Text("host", text); }
int CHtmlLocation::GetHostname(std::string &text) { return Text("hostname", text); }
int CHtmlLocation::GetPort(std::string &text) { return Text("port", text); }
int CHtmlLocation::GetPathname(std::string &text) { return Text("pathname", text); }
int CHtmlLocation::GetSearch(std::string &text) { return Text("search", text); }
// Assigning href makes the page navigate; parameters parsed earlier stay in the list until
// ParseParams or Attach runs.
int CHtmlLocation::SetHref(const std::string &url) { return m_location.SetText("href", url); }

int CHtmlLocation::GetPageURL(std::string &text)
{
    text.clear();
    std::string path;
    std::string host;
    std::string protocol;
    if (GetPathname(path) != 0 || GetHost(host) != 0 || GetProtocol(protocol) != 0)
        return -1;
    // The protocol already ends in its colon and the host includes any port, so just the two
    // slashes are added. Query and fragment are left out. All three parts are read first, so a
    // failure leaves the text empty.
    text = protocol + "//" + host + path;
    return 0;
}

int CHtmlLocation::GetPageName(std::string &text)
{
    text.clear();
    std::string path;
    if (GetPathname(path) != 0)
        return -1;
    const std::size_t slash = path.rfind('/');
    // "/shop/list.htm" gives "list.htm". "/shop/" gives an empty name and still returns 0, so
    // callers must test the text as well.
    text = slash == std::string::npos ? path : path.substr(slash + 1);
    return 0;
}

int CHtmlLocation::ParseParams()
{
    m_parameters.RemoveAll();
    std::string search;
    GetSearch(search);
    return ParseURLParams(search, m_parameters);
}

// Names compare without regard to case and the first match wins: with a=1 and A=2 in the list,
// either spelling gives 1. A parameter present without a value returns 0 and empty text, an absent
// one -1.
int CHtmlLocation::GetParam(const std::string &name, std::string &value)
{
    value.clear();
    for (int index = 0; index < m_parameters.GetCount(); ++index)
    {
        std::string pairName;
        std::string pairValue;
        m_parameters.GetAt(index, pairName, pairValue);
        if (EqualsNoCase(pairName, name))
        {
            value = pairValue;
            return 0;
        }
    }
    return -1;
}

int CHtmlLocation::GetParamAt(int index, std::string &name, std::string &value)
{
    name.clear();
    value.clear();
    // Valid indexes run from 0 to one less than the count; both outputs are empty after a refusal.
    if (index < 0 || index >= m_parameters.GetCount())
        return -1;
    m_parameters.GetAt(index, name, value);
    return 0;
}

// CHtmlFramesCollection: a window's frames are the window itself, indexed.

int CHtmlFramesCollection::Attach(const DomRef *object)
{
    return m_frames.Bind(object, domkind::IsWindow) ? 0 : -1;
}

int CHtmlFramesCollection::GetLength(int &count)
{
    count = 0;
    int length = 0;
    // Converted into a local first, so count stays 0 when the reply is no number.
    if (!pagecall::ToInt(m_frames.Call("len"), length))
        return -1;
    count = length;
    return 0;
}

int CHtmlFramesCollection::Item(int index, CHtmlWindow &window)
{
    // Only negative indexes are refused here; one past the end is left to the page, and a reply
    // that is null or no window gives -1.
    if (!m_frames.IsBound() || index < 0)
        return -1;
    const DomRef found = m_frames.CallForRef("item", {index});
    if (found.IsNull() || found.Kind() != DomKind::Window)
        return -1;
    return window.Attach(&found);
}

// Query parameters

int ParseURLParams(const std::string &url, CNameValueList &list)
{
    // Earlier entries go even if the text turns out to hold no parameters, which is not an error:
    // the result is 0 either way.
    list.RemoveAll();
    if (url.size() < 2)
        return 0;
    const std::size_t question = url.find('?');
    // Text without a question mark is taken as a bare query, so both a whole address and the
    // search part work.
    const std::string query = question == std::string::npos ? url : url.substr(question + 1);
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t amp = query.find('&', from);
        const std::string piece = query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        const std::size_t equals = piece.find('=');
        // A piece needs a name before its first equals sign. From "?a=1&b=&c&=x" come a with "1"
        // and b with empty text, while "c" and "=x" are dropped. Later equals signs stay in the
        // value, so "k=a=b" gives k with "a=b". Percent escapes are stored undecoded.
        if (equals != std::string::npos && equals > 0)
            list.Add(piece.substr(0, equals), piece.substr(equals + 1));
        if (amp == std::string::npos)
            break;
        // After a trailing ampersand this equals the length of the query, which substr accepts:
        // the last piece is empty and gets skipped.
        from = amp + 1;
    }
    return 0;
}
