#pragma once

// CHtmlWnd, the window a form page lives in: a widget whose only child is the page view. It makes the
// page's parser from the control format it is given, reports navigation and finished documents to the
// parser, receives the data jobs that the parser's threads hand back, and can run as a modal web
// dialog. Pages and scripts know it by a handle of the handle table (the "hWnd" attribute of the page's
// root element), never by address.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/DialogFeatures.h"
#include "BaseLib/HtmlDOM/HtmlHandlerTypes.h"

#include <QEventLoop>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class CAsyncJob;
class CBase;
class CDispatchDriver;
class CFramePageHost;
class CExtendDataCollection;
class CHtmlBase;
class CHtmlDocument;
class CHtmlElement;
class CHtmlWindow;
class CHtmlWndHandle;
class CPageHostObject;
class CParser;
class IPageParser;

class QWebFrame;
class QWebPage;
class QWebView;

class CHtmlWnd : public QWidget
{
    Q_OBJECT
public:
    using DocumentCompleteCallback = void (*)(CHtmlWnd *window, const std::string &url, void *data);
    using WindowClosingCallback = void (*)(CHtmlWnd *window, int isChild, bool *cancel, void *data);
    using QuitCallback = void (*)(CHtmlWnd *window, void *data);

    explicit CHtmlWnd(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~CHtmlWnd() override;

    // Set up before Create.
    void SetFormatURL(const std::string &url) { m_formatURL = url; }
    void SetParameters(CExtendDataCollection *parameters);
    void SetParser(CParser *parser);
    CParser *GetParser() const { return m_parser.Get(); }
    // The parser the window made for the form page a frame of its page shows (a sub-window's, a menu's);
    // null when the frame's page named no format.
    CParser *GetFrameParser(QWebFrame *frame) const;
    // The host object of the page whose parser this window made, or null.
    CPageHostObject *GetPageHost() const { return m_pageHost.Get(); }
    // The window letter the page's host object answers ('B' by default; a modal dialog is 'D').
    void SetWindowType(char type) { m_windowType = type; }
    void SetDocumentCompleteCallback(DocumentCompleteCallback callback, void *data, int topDocumentOnly);
    // Whose callback is set now: a lender clears only its own.
    void *GetDocumentCompleteData() const { return m_documentCompleteData; }
    void SetWindowClosingCallback(WindowClosingCallback callback, void *data);
    void SetQuitCallback(QuitCallback callback, void *data);
    // The address whose pages get the page bridge; by default the one of the format, else the first
    // navigation's.
    void SetSystemAddress(const QUrl &address) { m_systemAddress = address; }

    // Makes the page view and, with a format address, the page's parser. 0 (also when no parser came of
    // the format), or -1 when the view cannot be made.
    int Create(const QRect &rectangle);
    // Asks for the format again when no parser came of it at Create (the server did not answer then);
    // true when the window has its parser now.
    bool RetryParserFromFormat();

    // Navigation flags: a new window; the new page replaces the current one in the history instead of
    // adding to it; the page neither read from nor written to the cache.
    static constexpr int kNavOpenInNewWindow = 0x1;
    static constexpr int kNavNoHistory = 0x2;
    static constexpr int kNavNoReadFromCache = 0x4;
    static constexpr int kNavNoWriteToCache = 0x8;
    // The target frame is a frame by name: of this page ("_self", "_top", "_parent" or empty: the page
    // itself), else of another open host window. A name no frame has opens a new window that takes the
    // name, so the next navigation to it goes there. The new-window flag always opens a new one (named by
    // a target name given with it); "_blank" opens an unnamed one.
    void Navigate2(const std::string &url, int flags = 0, const std::string &targetFrame = std::string(),
                   const std::string &headers = std::string(), const char *postData = nullptr, int postLength = 0);
    void Stop();
    void Refresh();
    // A page compiled into the program ("qrc:///%d" or "qrc:///%s"): 0, or -1 when there is no view or no
    // such resource.
    int LoadFromResource(int id);
    int LoadFromResource(const std::string &name);
    // A silent window shows no script message boxes: alerts are dropped, confirmations and prompts refused.
    void SetSilent(bool silent) { m_silent = silent; }
    bool IsSilent() const { return m_silent; }
    // The page's last status-line text; a frame window around this one shows it in its status bar.
    const QString &GetStatusText() const { return m_statusText; }

    int GetDocument(CHtmlDocument &document);
    int GetParentWindow(CHtmlWindow &window);
    int GetElementByID(const std::string &id, CHtmlElement &element);

    // Page element events, delivered while the page dispatches them: a member handler of a page object,
    // or a function with its data word. 0 when attached (the binding's number goes to *binding for a later
    // detach), -1 when the element is missing or refused the event.
    int AttachEventHandler(CHtmlElement &element, const std::string &eventName, CHtmlBase *target,
                           HtmlEventHandler handler, CBase *extra, std::int32_t *binding = nullptr);
    int AttachEventHandlerByID(const std::string &id, const std::string &eventName, CHtmlBase *target,
                               HtmlEventHandler handler, CBase *extra, std::int32_t *binding = nullptr);
    int AttachEventCallback(CHtmlElement &element, const std::string &eventName, HtmlEventCallback callback, void *data,
                            std::int32_t *binding = nullptr);
    int AttachEventCallbackByID(const std::string &id, const std::string &eventName, HtmlEventCallback callback,
                                void *data, std::int32_t *binding = nullptr);

    // The window's number in the handle table, and the window a number (or its text) names.
    std::int32_t GetHandle() const;
    static CHtmlWnd *FromHandle(std::int32_t handle);
    static CHtmlWnd *FromHandleText(const std::string &text);

    QWebView *GetView() const { return m_view; }
    QWebPage *GetPage() const;
    char GetNavigationState() const { return m_navigationState; }

    // Runs the page as a modal dialog over the owner (null: the application's active window): the
    // result given to EndModalLoop, 2 when the dialog ended without one, -1 when it could not be shown.
    int DoModal(QWidget *owner, const std::string &features, const std::string &url);
    // What a dialog's page finds as window.dialogArguments before its own scripts run: a text, or the
    // number of a live object (an invalid value sets nothing).
    void SetDialogArguments(const QVariant &arguments) { m_dialogArguments = arguments; }
    void EndModalLoop(int result);
    bool IsModal() const { return m_modal; }
    // The window was last closed (by the user or the program), though perhaps not yet deleted.
    bool IsClosed() const { return m_closed; }

    // Called on the GUI thread with a finished data job.
    void OnAsyncJobDone(CAsyncJob *job);
    // A window the page opens (window.open, a link to a new window): a new top-level host window, shown,
    // that closes when its page closes itself; null when it cannot be made.
    virtual CHtmlWnd *OnNewWindow2();
    // A window the page's script opens: as OnNewWindow2's, but shown only once its page comes from this
    // window's system (scheme, host and port); an address of anywhere else closes it unseen.
    CHtmlWnd *OnScriptNewWindow();
    // Whether the window's page may go to the address: always, but for a window a script opened.
    bool AcceptsPageAddress(const QUrl &address);

protected:
    virtual void OnDocumentComplete(const std::string &url);
    virtual void OnWindowClosing(int isChild, bool *cancel);
    virtual void OnQuit();
    virtual void OnNavigateComplete(QWebFrame *frame, const QUrl &url);
    virtual void OnFrameDocumentComplete(QWebFrame *frame);

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateParserFromFormat();
    void FireParserEvent(const char *eventName, bool withDocument, const std::string &url);
    void WatchFrame(QWebFrame *frame);
    void InstallBridge(const QUrl &address);
    void ReleaseParser();
    void LoadLocalAccessPolicy();
    void OnStatusTextChange(const QString &text);
    int LoadResourcePage(const QString &name);

    QWebView *m_view = nullptr;
    RefPtr<CHtmlWndHandle> m_handle;
    RefPtr<CExtendDataCollection> m_parameters;
    RefPtr<CDispatchDriver> m_component;
    RefPtr<CParser> m_parser;
    RefPtr<CPageHostObject> m_pageHost;
    std::unique_ptr<CFramePageHost> m_framePages;
    char m_windowType = 0;
    QVariant m_dialogArguments;
    std::string m_formatURL;
    QUrl m_systemAddress;
    bool m_openingForScript = false;
    bool m_systemPagesOnly = false;
    // What a script's window may show: the system's address, or the opener's page where it has none.
    QUrl m_scriptOrigin;
    bool m_bridgeInstalled = false;
    bool m_silent = false;
    QString m_statusText;
    char m_navigationState = 0;
    DocumentCompleteCallback m_documentComplete = nullptr;
    void *m_documentCompleteData = nullptr;
    int m_topDocumentOnly = 1;
    WindowClosingCallback m_windowClosing = nullptr;
    void *m_windowClosingData = nullptr;
    QuitCallback m_quit = nullptr;
    void *m_quitData = nullptr;
    bool m_modal = false;
    bool m_closingSeen = false;
    bool m_closed = false;
    QPointer<QEventLoop> m_modalLoop;
    int m_modalResult = 2;
    // Whether the modal loop was ended by the window (a result), not by the program quitting.
    bool m_modalEnded = false;
};
