#pragma once

// CHtmlDocument, script class "htmlDocument": one document of the page (the page itself, a frame's
// content, an element's owner document).

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <QVariantList>

#include <memory>
#include <string>

class CBaseArray;
class CHtmlElement;
class CHtmlElementCollection;
class CHtmlEventSinkBase;
class CHtmlLocation;
class CHtmlWindow;
class CHtmlSelection;
class CHtmlControlRange;
class CHtmlTxtRange;
class QVariant;
class QWebFrame;
class QWebPage;

class CHtmlDocument : public CBase
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    int Attach(const DomRef *object);
    // The document a frame shows; -1 when the frame's page is not served.
    int AttachFrame(QWebFrame *frame);
    void ReleaseInterfaces() { m_document.Release(); }
    const DomRef *GetHTMLDocument2() const { return m_document.Get(); }

    int GetBody(CHtmlElement &element);
    int GetActiveElement(CHtmlElement &element);
    int GetDocumentElement(CHtmlElement &element);
    int GetElementByID(const std::string &id, CHtmlElement &element);
    int GetElementsByName(const std::string &name, CHtmlElementCollection &collection);
    int GetElementsByTagName(const std::string &tag, CHtmlElementCollection &collection);
    int GetAll(CHtmlElementCollection &collection);
    int CreateElement(const std::string &tag, CHtmlElement &element);
    int FindElementsByAttribute(const std::string &name, const std::string &prefix, CBaseArray &array);
    int FindElementByAttribute(const std::string &name, const std::string &value, CHtmlElement &element);

    int GetParentWindow(CHtmlWindow &window);
    int GetParentDocument(CHtmlDocument &document);
    int GetLocation(CHtmlLocation &location);

    int GetTitle(std::string &text);
    int SetTitle(const std::string &text);

    // Editing commands: the result 0 when the page ran the call; done 0 when the command reported
    // success, -1 otherwise.
    int ExecCommand(const std::string &command, int showInterface, const std::string &value, int &done);
    int ExecCommand(const std::string &command, int showInterface, const char *value, int &done);
    int ExecCommand(const std::string &command, int showInterface, bool value, int &done);
    int ExecCommand(const std::string &command, int showInterface, int &done);
    // Ends the mouse capture an element of the page holds.
    int ReleaseCapture();

    // The page that shows the document, the engine's counterpart of the hosting browser; null when the
    // document is not shown.
    QWebPage *GetWebBrowser() const;
    // A browser command by its number (undo 15, redo 16, cut 11, copy 12, paste 13, select all 17,
    // clear selection 18, refresh 22, stop 23) on that page: 0 when the page ran it, -1 when there is no
    // page or the engine has no such command. The option and the in and out values are not used by these.
    int ExecWB(int command, int option, const QVariant &in, QVariant &out);

    // A page function by name with JSON-able arguments; the answer as JSON text.
    int CallScriptFunction(const std::string &name, const QVariantList &arguments, std::string &answer);

    // The CSS text of the last rule with the selector; the text is emptied first.
    int GetStyleRuleCssText(const std::string &selector, std::string &cssText);

    // A new style sheet: linked from the address, or an empty style element when the address is empty;
    // before the sheet at the index (-1: after all). Its element is bound into the wrapper.
    int CreateStyleSheet(const std::string &address, int index, CHtmlElement &element);

    // The selection, and what it holds: a text range, or a control range when its type is "Control".
    int GetSelection(CHtmlSelection &selection);
    int GetSelectionType(std::string &type);
    int GetSelectionTypeDetail(std::string &detail);
    int GetSelectionTextRange(CHtmlTxtRange &range);
    int GetSelectionControlRange(CHtmlControlRange &range);

    std::int32_t AttachEvent(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink);
    int AttachEventCallback(std::int32_t window, const std::string &eventName,
                            void (*callback)(class CHtmlEventObj *, void *), void *data);

private:
    int BindElement(const DomRef &found, CHtmlElement &element);
    // The editing command with the value as its third argument, none when the value is invalid.
    int Exec(const std::string &command, int showInterface, const QVariant &value, int &done);
    int FindElementByInnerTextMethod(CExtendData *parameters);

    CDomBinding m_document;
};
