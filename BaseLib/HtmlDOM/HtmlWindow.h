#pragma once

// The window side of a page: CHtmlWindow (dialogs, script, current event, related windows, frames),
// CHtmlLocation (the address, its parts and query parameters) and CHtmlFramesCollection.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <QVariant>

#include <memory>
#include <string>

class CHtmlDocument;
class CHtmlEventObj;
class CHtmlEventSinkBase;
class CHtmlFramesCollection;
class QWebFrame;

class CHtmlWindow : public CBase
{
public:
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    int Attach(const DomRef *object);
    int AttachFrame(QWebFrame *frame);
    void ReleaseInterfaces() { m_window.Release(); }
    const DomRef *GetHTMLWindow2() const { return m_window.Get(); }

    int Alert(const std::string &text);
    int Confirm(const std::string &text, int &accepted);
    // Only "javascript" runs; any other language gives -1.
    int ExecScript(const std::string &code, const std::string &language);
    // The page at the address as a modal web-page dialog, its window.dialogArguments the arguments text or
    // the number of the live object: 0 once the dialog was shown, -1 when it cannot be. When a result is
    // given it receives the page's returnValue as the page left it: a text, number or flag as such, an
    // object as a QVariantMap, an array as a QVariantList; invalid when the page set none.
    int ShowModalDialog(const std::string &url, const std::string &arguments, const std::string &options,
                        QVariant *result = nullptr);
    int ShowModalDialog(const std::string &url, CBase *arguments, const std::string &options,
                        QVariant *result = nullptr);
    int Close();

    int GetEvent(CHtmlEventObj &event);
    int GetDocument(CHtmlDocument &document);
    int GetParent(CHtmlWindow &window);
    int GetTop(CHtmlWindow &window);
    int GetOpener(CHtmlWindow &window);
    int GetFrames(CHtmlFramesCollection &frames);
    // A new window (or the one of that name) shows the page; with replace (its low 16 bits) the page takes
    // the place of that window's current history entry. 0, or -1 when no window opened.
    int Open(const std::string &url, const std::string &name, const std::string &features, int replace,
             CHtmlWindow &window);

    int GetScrollLeft(int &value);
    int GetScrollTop(int &value);
    int GetScreenLeft(int &value);
    int GetScreenTop(int &value);

    std::int32_t AttachEvent(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink);
    std::int32_t AttachEventCallback(std::int32_t window, const std::string &eventName,
                                     void (*callback)(CHtmlEventObj *, void *), void *data);

private:
    int Related(const char *property, CHtmlWindow &window);

    CDomBinding m_window;
};

class CHtmlLocation : public CBase
{
public:
    int Attach(const DomRef *object);
    const DomRef *GetHTMLLocation() const { return m_location.Get(); }

    int GetHref(std::string &text);
    int GetProtocol(std::string &text);
    int GetHost(std::string &text);
    int GetHostname(std::string &text);
    int GetPort(std::string &text);
    int GetPathname(std::string &text);
    int GetSearch(std::string &text);
    int SetHref(const std::string &url);
    // protocol//host/pathname: the address without query and fragment.
    int GetPageURL(std::string &text);
    // The pathname after its last '/'.
    int GetPageName(std::string &text);

    int ParseParams();
    int GetParam(const std::string &name, std::string &value);
    int GetParamCount() const { return m_parameters.GetCount(); }
    int GetParamAt(int index, std::string &name, std::string &value);

private:
    int Text(const char *property, std::string &text);

    CDomBinding m_location;
    CNameValueList m_parameters;
};

class CHtmlFramesCollection : public CBase
{
public:
    int Attach(const DomRef *object);
    int GetLength(int &count);
    int Item(int index, CHtmlWindow &window);

private:
    CDomBinding m_frames;
};

// The name=value pairs of a query: after the first '?' (or the whole text), split at '&'; a piece
// without '=' or starting with it is skipped; later '=' stay in the value; nothing is decoded.
int ParseURLParams(const std::string &url, CNameValueList &list);
