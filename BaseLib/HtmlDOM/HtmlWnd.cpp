#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DispatchDriver.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/HtmlDOM/AsyncJobThreads.h"
#include "BaseLib/HtmlDOM/FramePageHost.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/LoadErrorPage.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HtmlDOM/OutsideLink.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "BaseLib/HtmlDOM/PageHostObject.h"
#include "BaseLib/HtmlDOM/PageParserFactory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMessageBox>
#include <QNetworkRequest>
#include <QScreen>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <QWindow>

#include <exception>
#include <functional>
#include <utility>

namespace
{
// Whether both addresses are of one site: the same scheme, host and port.
bool SameSite(const QUrl &address, const QUrl &site)
{
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return !site.isEmpty() && !address.isRelative() &&
           address.scheme().compare(site.scheme(), Qt::CaseInsensitive) == 0 &&
           address.host().compare(site.host(), Qt::CaseInsensitive) == 0 && port(address) == port(site);
}

// How long a modal page may take to close itself when asked to before the dialog ends without it.
constexpr int kCloseByPageTimeoutMs = 5000;

// The page of a host window: a silent window answers the page's message boxes itself.
class HostWindowPage : public QWebPage
{
public:
    HostWindowPage(QObject *parent, const bool &silent, const QUrl &systemAddress, CHtmlWnd *owner)
        : QWebPage(parent), m_silent(silent), m_systemAddress(systemAddress), m_owner(owner)
    {
    }

protected:
    // window.open and links to a new window: a new host window shows the page.
    QWebPage *createWindow(WebWindowType) override
    {
        CHtmlWnd *opened = m_owner ? m_owner->OnScriptNewWindow() : nullptr;
        return opened != nullptr ? opened->GetPage() : nullptr;
    }
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override
    {
        if (m_owner && frame == mainFrame() && !m_owner->AcceptsPageAddress(request.url()))
            return false;
        if (m_owner && type == NavigationTypeLinkClicked && LeavesTheSystem(frame, request.url()))
        {
            OfferToBrowser(request.url());
            return false;
        }
        return QWebPage::acceptNavigationRequest(frame, request, type);
    }
    // The page's message boxes are the program's: titled as the window they belong to, not with the
    // engine's name and the server's address.
    void javaScriptAlert(QWebFrame *, const QString &message) override
    {
        if (!m_silent)
            PageMessageBox(QMessageBox::Information, message, QMessageBox::Ok).exec();
    }
    bool javaScriptConfirm(QWebFrame *, const QString &message) override
    {
        if (m_silent)
            return false;
        return PageMessageBox(QMessageBox::Question, message, QMessageBox::Ok | QMessageBox::Cancel).exec() ==
               QMessageBox::Ok;
    }
    bool javaScriptPrompt(QWebFrame *frame, const QString &message, const QString &defaultValue,
                          QString *answer) override
    {
        return !m_silent && QWebPage::javaScriptPrompt(frame, message, defaultValue, answer);
    }
    // A page that did not load is told in Chinese, not by the engine's own English page.
    bool supportsExtension(Extension extension) const override
    {
        return extension == ErrorPageExtension || QWebPage::supportsExtension(extension);
    }
    bool extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output) override
    {
        if (extension != ErrorPageExtension || option == nullptr || output == nullptr)
            return QWebPage::extension(extension, option, output);
        const auto *failed = static_cast<const ErrorPageExtensionOption *>(option);
        auto *page = static_cast<ErrorPageExtensionReturn *>(output);
        const loaderrorpage::Domain domain = failed->domain == QtNetwork ? loaderrorpage::Domain::Network
                                             : failed->domain == Http    ? loaderrorpage::Domain::Http
                                                                         : loaderrorpage::Domain::Engine;
        page->content = loaderrorpage::Html(failed->url, domain, failed->error, failed->errorString);
        page->contentType = QStringLiteral("text/html");
        page->encoding = QStringLiteral("utf-8");
        page->baseUrl = failed->url;
        return true;
    }

private:
    // Whether a link clicked in the frame (the main frame for a new window's request) leads from a page of
    // the window's system to anywhere else. The page may show text people stored, whose links are theirs:
    // such a link never takes the page's place.
    bool LeavesTheSystem(QWebFrame *frame, const QUrl &address) const
    {
        const QWebFrame *from = frame != nullptr ? frame : mainFrame();
        return SameSite(from->url(), m_systemAddress) && !SameSite(address, m_systemAddress);
    }
    // Asked once the click is over: the page goes on as if the link had led nowhere.
    void OfferToBrowser(const QUrl &address)
    {
        QPointer<CHtmlWnd> owner = m_owner;
        QTimer::singleShot(0, this, [this, owner, address] {
            if (owner && !m_silent)
                outsidelink::OfferToBrowser(owner, address);
        });
    }
    // Over the page's window, with its title (the program's name while it has none).
    QMessageBox PageMessageBox(QMessageBox::Icon icon, const QString &message, QMessageBox::StandardButtons buttons)
    {
        QWidget *window = view() != nullptr ? view()->window() : nullptr;
        QString title = window != nullptr ? window->windowTitle() : QString();
        if (title.isEmpty())
            title = QGuiApplication::applicationDisplayName();
        return QMessageBox(icon, title, message, buttons, window);
    }

    const bool &m_silent;
    const QUrl &m_systemAddress;
    QPointer<CHtmlWnd> m_owner;
};
} // namespace

namespace
{
// Calls back once the watched window is closed or hidden by the program (not when it is minimized) or
// deleted.
class OwnerCloseWatch : public QObject
{
public:
    explicit OwnerCloseWatch(std::function<void()> closed) : m_closed(std::move(closed)) {}
    void Watch(QWidget *window)
    {
        m_window = window;
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { Fire(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            Fire();
        return QObject::eventFilter(watched, event);
    }

private:
    void Fire()
    {
        if (m_closed)
            std::exchange(m_closed, nullptr)();
    }

    QPointer<QWidget> m_window;
    std::function<void()> m_closed;
};
} // namespace

// The window's identity in the handle table; it outlives nothing: the window forgets it when it goes.
class CHtmlWndHandle : public CBase, public asyncjobs::CJobReceiver
{
public:
    explicit CHtmlWndHandle(CHtmlWnd *window) : window(window) {}
    void OnAsyncJobDone(CAsyncJob *job) override
    {
        if (window)
            window->OnAsyncJobDone(job);
    }
    QPointer<CHtmlWnd> window;
};

CHtmlWnd::CHtmlWnd(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_handle(MakeRef<CHtmlWndHandle>(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CHtmlWnd::~CHtmlWnd()
{
    // The view goes after this object's members: a load it aborts then must not reach a handler here.
    if (m_view)
    {
        QWebPage *page = m_view->page();
        QList<QWebFrame *> frames{page->mainFrame()};
        for (int i = 0; i < frames.size(); ++i)
            frames += frames[i]->childFrames();
        for (QWebFrame *frame : frames)
            QObject::disconnect(frame, nullptr, this, nullptr);
        QObject::disconnect(page, nullptr, this, nullptr);
        m_view->stop();
    }
    if (m_modalLoop)
        m_modalLoop->exit(2);
    m_handle->window = nullptr;
    CHandleTable::Forget(m_handle.Get());
    ReleaseParser();
}

void CHtmlWnd::ReleaseParser()
{
    // The frames' pages go before the window's own, as a sub-window's page goes before its parent's.
    if (m_framePages)
        m_framePages->ReleaseAll();
    m_parameters = nullptr;
    if (m_parser)
    {
        if (auto *page = dynamic_cast<IPageParser *>(m_parser.Get()))
        {
            page->SetHostObject(nullptr);
            page->SetHostWindowHandle(0);
            page->Shutdown();
        }
        m_parser = nullptr;
    }
    if (m_pageHost)
    {
        m_pageHost->SetComponent(nullptr);
        m_pageHost = nullptr;
    }
    m_component = nullptr;
}

void CHtmlWnd::SetParameters(CExtendDataCollection *parameters)
{
    m_parameters = KeepRef(parameters);
}

void CHtmlWnd::SetParser(CParser *parser)
{
    RefPtr<CParser> held = KeepRef(parser);
    if (auto *page = dynamic_cast<IPageParser *>(parser))
        page->SetHostWindowHandle(GetHandle());
    m_parser = held;
}

void CHtmlWnd::SetDocumentCompleteCallback(DocumentCompleteCallback callback, void *data, int topDocumentOnly)
{
    m_documentComplete = callback;
    m_documentCompleteData = data;
    m_topDocumentOnly = topDocumentOnly;
}

void CHtmlWnd::SetWindowClosingCallback(WindowClosingCallback callback, void *data)
{
    m_windowClosing = callback;
    m_windowClosingData = data;
}

void CHtmlWnd::SetQuitCallback(QuitCallback callback, void *data)
{
    m_quit = callback;
    m_quitData = data;
}

std::int32_t CHtmlWnd::GetHandle() const
{
    return CHandleTable::HandleOf(m_handle.Get());
}

CHtmlWnd *CHtmlWnd::FromHandle(std::int32_t handle)
{
    auto *own = dynamic_cast<CHtmlWndHandle *>(CHandleTable::ObjectOf(handle));
    return own != nullptr ? own->window.data() : nullptr;
}

CHtmlWnd *CHtmlWnd::FromHandleText(const std::string &text)
{
    std::string error;
    auto *own = dynamic_cast<CHtmlWndHandle *>(CHandleTable::ObjectFromText(text, std::string(), error));
    return own != nullptr ? own->window.data() : nullptr;
}

QWebPage *CHtmlWnd::GetPage() const
{
    return m_view != nullptr ? m_view->page() : nullptr;
}

int CHtmlWnd::Create(const QRect &rectangle)
{
    if (m_view != nullptr)
        return 0;
    setGeometry(rectangle);
    m_view = new QWebView(this);
    m_view->setObjectName(QStringLiteral("WebBrowser"));
    m_view->setPage(new HostWindowPage(m_view, m_silent, m_systemAddress, this));
    m_view->setGeometry(rect());
    QWebPage *page = m_view->page();
    connect(page, &QWebPage::statusBarMessage, this, &CHtmlWnd::OnStatusTextChange);
    page->settings()->setAttribute(QWebSettings::JavascriptCanCloseWindows, true);
    page->settings()->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    m_framePages = std::make_unique<CFramePageHost>(GetHandle());
    connect(page, &QWebPage::frameCreated, this, &CHtmlWnd::WatchFrame);
    // Queued: the page asked from inside its script, and its results are read once that script has returned.
    connect(
        page, &QWebPage::windowCloseRequested, this,
        [this] {
            QPointer<CHtmlWnd> self(this);
            bool cancel = false;
            OnWindowClosing(0, &cancel);
            if (self && !cancel)
                OnQuit();
        },
        Qt::QueuedConnection);
    WatchFrame(page->mainFrame());
    m_view->installEventFilter(this);
    if (!m_formatURL.empty())
    {
        if (m_systemAddress.isEmpty())
            m_systemAddress = QUrl(htmltext::ToQString(m_formatURL));
        CreateParserFromFormat();
    }
    if (!m_systemAddress.isEmpty())
        InstallBridge(m_systemAddress);
    return 0;
}

bool CHtmlWnd::RetryParserFromFormat()
{
    if (m_view != nullptr && !m_parser && !m_formatURL.empty())
        CreateParserFromFormat();
    return static_cast<bool>(m_parser);
}

CHtmlWnd *CHtmlWnd::OnNewWindow2()
{
    // A top-level window over this one's: it goes with it at the latest, or when it is closed.
    auto *opened = new CHtmlWnd(window(), Qt::Window);
    opened->setAttribute(Qt::WA_DeleteOnClose, true);
    opened->SetSilent(m_silent);
    opened->SetSystemAddress(m_systemAddress);
    opened->SetQuitCallback([](CHtmlWnd *closing, void *) { closing->close(); }, nullptr);
    const QRect opener = window()->geometry();
    if (opened->Create(QRect(opener.topLeft() + QPoint(24, 24), opener.size())) != 0)
    {
        delete opened;
        return nullptr;
    }
    QPointer<CHtmlWnd> guarded(opened);
    connect(opened->GetPage(), &QWebPage::geometryChangeRequested, opened, [guarded](const QRect &wanted) {
        if (guarded)
            guarded->setGeometry(wanted);
    });
    // The window is known by the page it shows, not by the program.
    opened->setWindowTitle(windowTitle().isEmpty() ? window()->windowTitle() : windowTitle());
    connect(opened->GetPage()->mainFrame(), &QWebFrame::titleChanged, opened, [guarded](const QString &title) {
        if (guarded && !title.trimmed().isEmpty())
            guarded->setWindowTitle(title.trimmed());
    });
    if (m_openingForScript)
    {
        opened->m_systemPagesOnly = true;
        opened->m_scriptOrigin = !m_systemAddress.isEmpty() ? m_systemAddress : GetPage()->mainFrame()->url();
        // The engine shows a script's window itself: it stays hidden until a page of the system comes.
        opened->installEventFilter(opened);
    }
    else
        opened->show();
    return opened;
}

CHtmlWnd *CHtmlWnd::OnScriptNewWindow()
{
    m_openingForScript = true;
    CHtmlWnd *opened = OnNewWindow2();
    m_openingForScript = false;
    return opened;
}

bool CHtmlWnd::AcceptsPageAddress(const QUrl &address)
{
    if (!m_systemPagesOnly)
        return true;
    if (SameSite(address, m_scriptOrigin))
    {
        setProperty("systemPageShown", true);
        if (!isVisible() && !m_closed)
            show();
        return true;
    }
    // Never given a page of the system, the window goes at once; one that has one keeps it.
    if (!property("systemPageShown").toBool())
        QTimer::singleShot(0, this, [this] { close(); });
    return false;
}

void CHtmlWnd::LoadLocalAccessPolicy()
{
    // What the page's expressions may read of this machine follows the settings of the parser's desktop.
    if (m_parser && m_parser->GetDesktopInfo() != nullptr)
        CLocalAccessPolicy::Global().LoadFromDesktop(*m_parser->GetDesktopInfo());
}

void CHtmlWnd::InstallBridge(const QUrl &address)
{
    if (m_bridgeInstalled || m_view == nullptr)
        return;
    CPageBridge::Install(m_view->page(), address);
    m_bridgeInstalled = true;
}

void CHtmlWnd::CreateParserFromFormat()
{
    using namespace htmlitem;
    MadePageParser made;
    if (!MakeParserFromFormatURL(m_formatURL, made))
        return;
    CParserComDriver *component = made.component.Get();
    m_component = made.component;
    const RefPtr<CExtendData> control = made.format;
    CParser *parser = made.parser.Get();
    m_parser = made.parser;
    LoadLocalAccessPolicy();
    auto *page = dynamic_cast<IPageParser *>(parser);
    if (page == nullptr)
        return;
    page->SetHostWindowHandle(GetHandle());
    m_pageHost = MakeRef<CPageHostObject>();
    m_pageHost->SetParameters(m_parameters.Get());
    m_pageHost->SetWindowType(m_windowType != 0 ? m_windowType : (m_modal ? 'D' : 'B'));
    m_pageHost->SetComponent(component->GetDispatch());
    page->SetHostObject(m_pageHost.Get());
    page->SetCtrlFormat(control.Get());
    for (int index = 0; m_parameters && index < m_parameters->GetCount(); ++index)
    {
        CExtendData *entry = m_parameters->GetAt(index);
        if (entry == nullptr)
            continue;
        const std::string name = entry->GetString(kParamName);
        RefPtr<CExtendData> value = AdoptRef(entry->FindChild(kFieldValue));
        if (!value)
            continue;
        if (value->GetBaseType() == BaseType::Section)
            page->SetParameterObject(name, value.Get());
        else if (value->GetBaseType() == BaseType::BasePtr)
        {
            CBase *object = nullptr;
            value->GetObjectValue(object, nullptr);
            page->SetParameterObject(name, object);
        }
        else
            page->SetParameterValue(name, value->AsText());
    }
}

void CHtmlWnd::Stop()
{
    if (m_view != nullptr)
        m_view->stop();
}

void CHtmlWnd::Refresh()
{
    if (m_view != nullptr)
        m_view->page()->triggerAction(QWebPage::ReloadAndBypassCache);
}

int CHtmlWnd::GetDocument(CHtmlDocument &document)
{
    if (m_view == nullptr)
        return -1;
    return document.AttachFrame(m_view->page()->mainFrame());
}

int CHtmlWnd::GetParentWindow(CHtmlWindow &window)
{
    if (m_view == nullptr)
        return -1;
    return window.AttachFrame(m_view->page()->mainFrame());
}

int CHtmlWnd::GetElementByID(const std::string &id, CHtmlElement &element)
{
    CHtmlDocument document;
    if (GetDocument(document) != 0)
        return -1;
    return document.GetElementByID(id, element);
}

void CHtmlWnd::WatchFrame(QWebFrame *frame)
{
    // The new document exists once its first layout is done; script must not run in the frame earlier, while
    // the engine is still switching documents.
    connect(frame, &QWebFrame::initialLayoutCompleted, this,
            [this, frame] { OnNavigateComplete(frame, frame->url()); });
    const bool inner = m_view != nullptr && frame != m_view->page()->mainFrame();
    connect(frame, &QWebFrame::loadFinished, this, [this, frame, inner](bool loaded) {
        QPointer<CHtmlWnd> self(this);
        if (inner && loaded && m_framePages)
            m_framePages->HostLoadedPage(frame, m_parser.Get());
        if (self)
            OnFrameDocumentComplete(frame);
    });
    if (inner)
    {
        connect(frame, &QWebFrame::loadStarted, this, [this, frame] {
            if (m_framePages)
                m_framePages->Release(frame);
        });
        connect(frame, &QObject::destroyed, this, [this](QObject *gone) {
            if (m_framePages)
                m_framePages->Release(gone);
        });
    }
}

CParser *CHtmlWnd::GetFrameParser(QWebFrame *frame) const
{
    return m_framePages ? m_framePages->ParserOf(frame) : nullptr;
}

void CHtmlWnd::FireParserEvent(const char *eventName, bool withDocument, const std::string &url)
{
    auto *page = dynamic_cast<IPageParser *>(m_parser.Get());
    if (page == nullptr || m_view == nullptr)
        return;
    RefPtr<CParser> keep = m_parser;
    auto list = MakeRef<CNameValueList>();
    if (withDocument)
    {
        auto document = MakeRef<CHtmlDocument>();
        if (document->AttachFrame(m_view->page()->mainFrame()) != 0)
            return;
        list->AddObject("document", document.Get());
        list->Add("url", url);
        page->SetDisplayDocument(document.Get());
    }
    RefPtr<CExtendData> parameters = AdoptRef(CHtmlBase::BuildEventParameters(list.Get()));
    page->ProcessEvent(eventName, parameters.Get());
}

void CHtmlWnd::OnNavigateComplete(QWebFrame *, const QUrl &url)
{
    FireParserEvent("OnNavigateComplete", true, htmltext::FromQString(url.toString()));
}

void CHtmlWnd::OnFrameDocumentComplete(QWebFrame *frame)
{
    if (m_view == nullptr)
        return;
    QPointer<CHtmlWnd> self(this);
    const std::string url = htmltext::FromQString(frame->url().toString());
    const bool top = frame == m_view->page()->mainFrame();
    if (m_topDocumentOnly == 0)
        OnDocumentComplete(url);
    else if (top)
    {
        OnDocumentComplete(url);
        if (!self)
            return;
        FireParserEvent("OnInit", false, std::string());
        // The start-up has found the page's desktop and web site now.
        if (self)
            LoadLocalAccessPolicy();
    }
    if (self)
        FireParserEvent("OnDocumentComplete", true, url);
}

void CHtmlWnd::OnDocumentComplete(const std::string &url)
{
    if (m_navigationState == 'b')
        m_navigationState = 0;
    CHtmlDocument document;
    CHtmlElement root;
    if (GetDocument(document) == 0 && document.GetDocumentElement(root) == 0)
        root.SetAttributeValue("hWnd", FormatText("%d", GetHandle()));
    if (m_pageHost && document.GetHTMLDocument2() != nullptr)
        m_pageHost->BindToDocument(document);
    if (m_documentComplete != nullptr)
        m_documentComplete(this, url, m_documentCompleteData);
}

void CHtmlWnd::OnWindowClosing(int isChild, bool *cancel)
{
    if (m_windowClosing != nullptr)
        m_windowClosing(this, isChild, cancel, m_windowClosingData);
    m_closingSeen = true;
}

void CHtmlWnd::OnQuit()
{
    if (m_quit != nullptr)
        m_quit(this, m_quitData);
    else if (m_modal && (m_windowClosing == nullptr || !m_closingSeen))
        EndModalLoop(2);
}

void CHtmlWnd::OnAsyncJobDone(CAsyncJob *job)
{
    if (job == nullptr)
        return;
    try
    {
        job->Complete();
    }
    catch (...)
    {
        // A completion that throws loses only its own work; the window goes on.
    }
}

void CHtmlWnd::EndModalLoop(int result)
{
    m_modalResult = result;
    m_modalEnded = true;
    if (m_modalLoop)
        m_modalLoop->exit(result);
}

void CHtmlWnd::closeEvent(QCloseEvent *event)
{
    if (!m_modal)
    {
        QWidget::closeEvent(event);
        m_closed = event->isAccepted();
        return;
    }
    // A modal page closes itself, so that its results are read first.
    event->ignore();
    CHtmlWindow window;
    if (GetParentWindow(window) == 0)
        window.ExecScript("window.opener=null;window.close();", "javascript");
    QPointer<CHtmlWnd> self(this);
    QTimer::singleShot(kCloseByPageTimeoutMs, this, [self] {
        if (self && self->m_modal)
            self->EndModalLoop(2);
    });
}

void CHtmlWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view != nullptr)
        m_view->setGeometry(rect());
}

bool CHtmlWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Show && m_systemPagesOnly && !property("systemPageShown").toBool())
    {
        QTimer::singleShot(0, this, [this] {
            if (!property("systemPageShown").toBool())
                hide();
        });
        return false;
    }
    if (watched == m_view && event->type() == QEvent::KeyPress && m_modal)
    {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Cancel)
        {
            EndModalLoop(2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int CHtmlWnd::DoModal(QWidget *owner, const std::string &features, const std::string &url)
{
    if (owner == nullptr)
        owner = QApplication::activeWindow();
    DialogFeatures placed;
    ApplyDialogFeatures(features, placed);
    QRect rectangle(placed.left, placed.top, placed.Width(), placed.Height());
    if (placed.center)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        rectangle.moveTo(screen.width() / 2 - rectangle.width() / 2, screen.height() / 2 - rectangle.height() / 2);
    }
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("网页对话框"));
    if (m_windowType == 0)
        m_windowType = 'D';
    if (Create(rectangle) != 0)
        return -1;
    if (m_dialogArguments.isValid())
    {
        // Given anew to every page the dialog shows, before the page's scripts.
        QWebFrame *frame = m_view->page()->mainFrame();
        const QByteArray literal =
            QJsonDocument(QJsonArray{QJsonValue::fromVariant(m_dialogArguments)}).toJson(QJsonDocument::Compact);
        const QString script = QStringLiteral("window.dialogArguments = %1[0];").arg(QString::fromUtf8(literal));
        connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
                [frame, script] { frame->evaluateJavaScript(script); });
    }
    setGeometry(rectangle);
    if (placed.center && owner != nullptr)
    {
        QRect centred = geometry();
        centred.moveCenter(owner->mapToGlobal(owner->rect().center()));
        setGeometry(centred);
    }
    Navigate2(url);
    QPointer<QWidget> ownerHeld(owner);
    if (ownerHeld)
        ownerHeld->setEnabled(false);
    setEnabled(true);
    m_modal = true;
    m_modalResult = 2;
    QPointer<CHtmlWnd> self(this);
    int result = 2;
    bool threw = false;
    m_modalEnded = false;
    // The dialog belongs to its owner's window: closed with it, it ends without a result, and is gone before
    // the application looks whether any window is left.
    bool ownerClosed = false;
    OwnerCloseWatch watch([this, self, &ownerClosed] {
        ownerClosed = true;
        if (self)
        {
            hide();
            EndModalLoop(2);
        }
    });
    if (ownerHeld)
        watch.Watch(ownerHeld->window());
    {
        QEventLoop loop;
        m_modalLoop = &loop;
        show();
        // The dialog stays over its frozen owner whatever the window manager does with it.
        if (ownerHeld && windowHandle() != nullptr && ownerHeld->window()->windowHandle() != nullptr)
            windowHandle()->setTransientParent(ownerHeld->window()->windowHandle());
        try
        {
            result = loop.exec();
        }
        catch (...)
        {
            result = 2;
            threw = true;
        }
    }
    // Quitting the program ends every loop with its own code: the dialog answers that it was cut off.
    if (self && !m_modalEnded && !threw)
        result = -1;
    if (ownerClosed)
        result = 2;
    if (ownerHeld)
    {
        ownerHeld->setEnabled(true);
        ownerHeld->activateWindow();
    }
    if (!self)
        return result;
    m_modal = false;
    hide();
    ReleaseParser();
    return result;
}
