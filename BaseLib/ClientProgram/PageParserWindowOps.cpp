// The page's window, events, menus and keys: closing the window with its results for the opener, the
// message-map events, properties found up the parent chain, hot keys on the page body, context menus, the
// page's screen rectangle, progress posted to the host window, and the orderly tear-down.
#include <QApplication>
#include <QDialog>
#include <QMetaObject>

#include <cstdlib>
#include <map>
#include <mutex>

#include "BaseLib/ClientProgram/ContextMenuEntry.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserDataThreads.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/ClientProgram/ParserProgressEvent.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Database/DebugLog.h"
#include "BaseLib/FormControls/StepProgressCtrl.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/KeyboardState.h"

namespace
{
// A parent chain is a tree; the bound only guards against a chain made into a loop.
constexpr int kMaxParentDepth = 256;

// Both letter cases count. CloseWindow uses this test to stop its climb and again to confirm the
// parser it ended on.
bool IsDialogOrBrowser(char type)
{
    return type == 'D' || type == 'd' || type == 'B' || type == 'b';
}

// The page body's key handler reaches its parser only while the parser lives.
class BodyKeySink : public CHtmlEventSinkBase
{
public:
    // The token is a shared pointer to a slot that holds the parser's address, so a weak reference
    // to it neither keeps the parser alive nor dangles.
    explicit BodyKeySink(std::weak_ptr<CPageParser *> parser) : m_parser(std::move(parser)) {}
    bool Deliver(CHtmlEventObj &event) override
    {
        const std::shared_ptr<CPageParser *> parser = m_parser.lock();
        // The parser is gone if the token has expired or if its slot was cleared while someone
        // still held the token. Either way false tells the caller that the event was not
        // delivered.
        if (!parser || *parser == nullptr)
            return false;
        // A hot key's flow may close the page and drop other references to the parser, so this one
        // keeps it alive until OnBodyKeyDown returns.
        RefPtr<CPageParser> hold = KeepRef(*parser);
        hold->OnBodyKeyDown(&event);
        return true;
    }

private:
    std::weak_ptr<CPageParser *> m_parser;
};

// Progress records call their handlers on the thread that changes them, possibly after the parser is
// gone: the handlers find the host window through a registration the parser withdraws on tear-down.
std::mutex g_progressLock;
// Guarded by g_progressLock. The key is the context number given to the progress handlers, and the
// value points weakly to the shared host window handle. Numbers are incremented before use, so the
// first is 1 and 0 can mean "not registered".
std::map<std::intptr_t, std::weak_ptr<std::atomic<std::int32_t>>> g_progressTargets;
std::intptr_t g_nextProgressTarget = 0;

// Called on whichever thread changed the progress record. It looks up the handle under the lock,
// releases the lock, and leaves touching the window to the application's thread.
void PostToHost(std::intptr_t registration, int message, std::string text, std::int64_t number)
{
    std::shared_ptr<std::atomic<std::int32_t>> window;
    {
        std::lock_guard<std::mutex> lock(g_progressLock);
        const auto found = g_progressTargets.find(registration);
        if (found != g_progressTargets.end())
            window = found->second.lock();
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (!window || application == nullptr)
        return;
    // Zero stands for no host window, so nothing is queued.
    const std::int32_t handle = window->load();
    if (handle == 0)
        return;
    // The window may be destroyed between this call and its execution. The lambda therefore
    // carries the handle and resolves it on the application's thread; a handle that no longer
    // resolves drops the event.
    QMetaObject::invokeMethod(
        application,
        [handle, message, text = std::move(text), number] {
            // postEvent takes ownership of the event, which is why it is allocated here and not
            // deleted.
            if (CHtmlWnd *host = CHtmlWnd::FromHandle(handle))
                QCoreApplication::postEvent(host, new CParserProgressEvent(message, text, number));
        },
        Qt::QueuedConnection);
}

void PostProgressMessage(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    PostToHost(context, CParserProgressEvent::kMessageChanged, progress->GetMessage(), 0);
}

void PostProgressTitle(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    PostToHost(context, CParserProgressEvent::kTitleChanged, progress->GetTitle(), 0);
}

void PostProgressTotalSize(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    // Going through an unsigned 32-bit value keeps sizes above 2147483647 positive: a stored
    // -294967296 is posted as 4000000000. Widening directly would keep the minus sign.
    PostToHost(context, CParserProgressEvent::kTotalSizeChanged, std::string(),
               static_cast<std::int64_t>(static_cast<std::uint32_t>(progress->GetTotalSize())));
}

void PostProgressState(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    std::string text;
    // The text is composed on the changing thread, so the event carries a snapshot and its
    // receiver need not read a record that may have moved on.
    progress->GetStateText(text, 0);
    PostToHost(context, CParserProgressEvent::kProgressChanged, text, 0);
}
} // namespace

// The answer comes from the data thread table, whose flag is set at the start of its Close and is
// not cleared again.
bool CPageParser::IsClosing()
{
    return m_threads->IsClosing();
}

// With a host driver, the nearest dialog or browser page up the parent chain is closed by script,
// and a dialog first receives the result code and outgoing parameters. Without one, the widget
// chain above the host window is walked instead. The return value is 0 on every path, also when
// nothing could be closed.
std::int32_t CPageParser::CloseWindow(CExtendData *callParameters)
{
    std::int32_t resultCode = 0;
    if (CExtendData *first = GetCallParameter(0, callParameters))
    {
        std::string text;
        // Text that does not start with a number gives 0, the same as a missing parameter; "12abc"
        // gives 12.
        if (first->GetString(DataItem::fieldValue, text) == 0)
            resultCode = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
    }
    if (m_hostDriver)
    {
        CParser *target = this;
        for (int depth = 0; target != nullptr && depth < kMaxParentDepth; ++depth)
        {
            if (IsDialogOrBrowser(target->GetWndType()))
                break;
            target = target->GetParentParser();
        }
        ICtrlParser *page = CtrlParserOf(target);
        // The type is tested again because the loop can also stop at the depth bound, leaving a
        // parser that was never accepted.
        if (page == nullptr || !IsDialogOrBrowser(target->GetWndType()))
            return 0;
        const char type = target->GetWndType();
        // Only a dialog hands results back; a browser page goes straight to the closing script.
        if ((type == 'D' || type == 'd') && page->GetHostDriver() != nullptr)
        {
            CParserHostDriver *driver = page->GetHostDriver();
            driver->SetResultCode(resultCode);
            // The values come from this parser, though the driver belongs to the page found above.
            // A page nested in a dialog can thus return its own parameters to the dialog's opener.
            for (const NamedValue &entry : m_parameters)
            {
                int direction = 1;
                entry.second->GetCharAsInt(DataItem::parameterType, direction, 1);
                // Directions 1 and 2 are returned and others are skipped. A parameter without a
                // direction defaults to 1, so it is returned as well.
                if (direction != 1 && direction != 2)
                    continue;
                int kind = callparam::kTextValue;
                entry.second->GetCharAsInt(DataItem::int1Data, kind, callparam::kTextValue);
                if (kind == callparam::kObjectValue || kind == callparam::kSectionValue)
                {
                    CBase *object = nullptr;
                    entry.second->GetObject(DataItem::fieldValue, object, nullptr);
                    // An object that is not a CExtendData becomes null in the cast, and the driver
                    // is given that null under the parameter's name.
                    driver->SetReturnExtendData(entry.first, dynamic_cast<CExtendData *>(object));
                }
                else
                    driver->SetReturnValue(entry.first, entry.second->GetString(DataItem::fieldValue));
            }
        }
        CHtmlDocument document;
        CHtmlWindow window;
        // This must follow the hand-over of results, since the script ends the page that owns the
        // driver.
        if (page->GetDisplayDocument(document) == 0 && document.GetParentWindow(window) == 0)
            window.ExecScript("window.opener=null;window.close();", "javascript");
        return 0;
    }
    // Without a host object: the nearest dialog above the host window ends, else the top window closes.
    CHtmlWnd *host = CHtmlWnd::FromHandle(static_cast<std::int32_t>(m_hostWindow));
    // The walk starts at the host window itself, and a null host skips it entirely. The modal test
    // has to come before the test for a missing parent: a modal page window may also be the top
    // widget, and its loop must be ended, not just its window closed.
    for (QWidget *widget = host; widget != nullptr; widget = widget->parentWidget())
    {
        if (auto *dialog = qobject_cast<QDialog *>(widget))
        {
            dialog->done(1);
            break;
        }
        if (auto *pageWindow = qobject_cast<CHtmlWnd *>(widget); pageWindow != nullptr && pageWindow->IsModal())
        {
            pageWindow->EndModalLoop(1);
            break;
        }
        if (widget->parentWidget() == nullptr)
        {
            widget->close();
            break;
        }
    }
    return 0;
}

// A nonzero start begins with this parser, zero with its parent. Any result other than -1 ends the
// search, so a nearer parser's property hides one of the same name further up.
std::int32_t CPageParser::FindPropertyUp(const std::string &name, std::string &value, int start)
{
    value.clear();
    CParser *parser = start != 0 ? this : GetParentParser();
    for (int depth = 0; parser != nullptr && depth < kMaxParentDepth; ++depth)
    {
        if (parser->GetProperty(name, value) != -1)
            return 0;
        parser = parser->GetParentParser();
    }
    return -1;
}

// Takes the same path as FindPropertyUp, but null is the only sign of "not found", so a parser
// whose property holds no object is passed over.
CBase *CPageParser::FindObjectPropertyUp(const std::string &name, int start)
{
    CParser *parser = start != 0 ? this : GetParentParser();
    for (int depth = 0; parser != nullptr && depth < kMaxParentDepth; ++depth)
    {
        if (CBase *object = parser->GetObjectProperty(name))
            return object;
        parser = parser->GetParentParser();
    }
    return nullptr;
}

// This parser is tested first. One that has the parameter with a different value does not end the
// search, and values are compared without regard to case.
CParser *CPageParser::FindParserByParameter(const std::string &name, const std::string &value)
{
    CParser *parser = this;
    for (int depth = 0; parser != nullptr && depth < kMaxParentDepth; ++depth)
    {
        std::string text;
        if (parser->GetParameterValue(name, text) == 0 && EqualsNoCase(text, value))
            return parser;
        parser = parser->GetParentParser();
    }
    return nullptr;
}

// Success means that the parameter exists; the object may still be null. On -1 the caller's
// variable is left as it was.
std::int32_t CPageParser::GetParameterObject(const std::string &name, CBase *&object)
{
    CExtendData *parameter = FindParameter(name);
    if (parameter == nullptr)
        return -1;
    CBase *found = nullptr;
    parameter->GetObject(DataItem::fieldValue, found, nullptr);
    object = found;
    return 0;
}

// Hot keys.

void CPageParser::AddHotKey(CHotKey *hotKey)
{
    // The list keeps its own reference. Order matters, because ProcessHotKeys stops at the first
    // binding that takes the key.
    if (hotKey != nullptr)
        m_hotKeys.push_back(KeepRef(hotKey));
}

int CPageParser::ProcessHotKeys(const unsigned char keyState[256])
{
    // A flow may change the list: run over a copy.
    const std::vector<RefPtr<CHotKey>> bindings = m_hotKeys;
    // The copied references also keep a binding alive while its own flow runs, even if that flow
    // leads to Destroy, which clears the list.
    for (const RefPtr<CHotKey> &binding : bindings)
        if (binding->Check(keyState) != 0)
            return 1;
    return 0;
}

void CPageParser::OnBodyKeyDown(CHtmlEventObj *event)
{
    CKeyboardState *keyboard = CKeyboardState::Instance();
    if (keyboard == nullptr || event == nullptr)
        return;
    unsigned char state[256] = {};
    keyboard->GetEventKeyboardState(*event, state);
    if (ProcessHotKeys(state) == 0)
        return;
    // Reached only when a hot key took the key: it then neither bubbles further nor triggers the
    // default action. Other keys return earlier, so ordinary typing still works.
    event->SetCancelBubble(1);
    event->SetReturnValue(0);
}

void CPageParser::AttachBodyKeyHandler()
{
    CHtmlDocument document;
    CHtmlElement body;
    // A nonzero binding means the handler is already attached, so repeated calls do not attach it
    // twice. If the document or body is not available, nothing is recorded and a later call can
    // try again.
    if (m_bodyKeyBinding != 0 || GetDisplayDocument(document) != 0 || document.GetBody(body) != 0)
        return;
    // The tracker must see the keys before the page does.
    CKeyboardState::Instance();
    body.AttachEvent("onkeydown", std::make_shared<BodyKeySink>(m_lifeToken), &m_bodyKeyBinding);
}

void CPageParser::AttachHostMessages()
{
    if (!m_hostDriver)
        return;
    // The callback captures the weak token instead of this, because the attachment may outlive the
    // parser; a message that arrives afterwards is dropped.
    std::weak_ptr<CPageParser *> parser = m_lifeToken;
    const RefPtr<CMessageAttachment> attachment = MakeRef<CMessageAttachment>(
        CMessageAttachment::kRunScriptMessage,
        [parser](const std::string &text) {
            const std::shared_ptr<CPageParser *> alive = parser.lock();
            if (alive && *alive != nullptr)
                (*alive)->AlertCallback(text);
        },
        0);
    m_hostDriver->AttachMessage(attachment.Get());
}

std::int32_t CPageParser::DetachAllEvents()
{
    CHtmlDocument document;
    CHtmlElement body;
    if (m_bodyKeyBinding != 0 && GetDisplayDocument(document) == 0 && document.GetBody(body) == 0)
        body.DetachEvent(m_bodyKeyBinding);
    // Cleared even when the body could not be reached, so AttachBodyKeyHandler can attach to a new
    // body later.
    m_bodyKeyBinding = 0;
    return 0;
}

// Context menus.

std::int32_t CPageParser::TrackPopupMenu(CBase *owner, CExtendData *menuSection)
{
    // Each menu ID gets one window, created on first use and shown again on later calls. A
    // repeated call reads only the ID from its section; the items and position it carries are not
    // passed to the existing entry.
    if (menuSection == nullptr)
    {
        SetErrorMessage("弹出菜单操作必须提供菜单的弹出位置和菜单项等参数");
        return -1;
    }
    const std::string menuID = menuSection->GetString(DataItem::RUID);
    if (menuID.empty())
    {
        SetErrorMessage("上下文菜单操作必须提供菜单ID");
        return -1;
    }
    for (const std::unique_ptr<CContextMenuEntry> &entry : m_contextMenus)
        if (EqualsNoCase(entry->GetMenuID(), menuID))
        {
            entry->TrackMenu(1);
            return 0;
        }
    auto entry = std::make_unique<CContextMenuEntry>(menuID, menuSection);
    if (entry->Create(FormatText("%s/format/system/public/ContextMenu.htm", SystemAddress(GetSystemURL()).c_str()),
                      owner != nullptr ? owner : this) != 0)
    {
        SetErrorMessage("不能创建上下文菜单窗口");
        return -1;
    }
    // The entry joins the list only after Create succeeded, so a failed attempt leaves nothing
    // behind and the next call with this ID creates it afresh.
    m_contextMenus.push_back(std::move(entry));
    return 0;
}

// The list keeps ownership: the pointer is valid only until the menus are cleared, which Destroy
// does. An index past the end gives null.
CContextMenuEntry *CPageParser::GetContextMenu(std::size_t index) const
{
    return index < m_contextMenus.size() ? m_contextMenus[index].get() : nullptr;
}

std::size_t CPageParser::GetContextMenuCount() const
{
    return m_contextMenus.size();
}

// The page's rectangle on the screen.

std::int32_t CPageParser::GetElementScreenRect(int rectangle[4])
{
    // A page of type 'S' sits in a frame of its parent's document, so its place is the frame's box
    // shifted by the parent's own screen rectangle. The parent may be such a page too, and the
    // call then recurses outward. On -1 the caller's array is not written.
    if (GetWndType() == 'S')
    {
        ICtrlParser *parent = CtrlParserOf(GetParentParser());
        if (parent == nullptr || !m_hostDriver)
            return -1;
        std::string frameID;
        m_hostDriver->GetParameterValue("SubWndID", frameID);
        CHtmlDocument document;
        CHtmlElement frame;
        HtmlRect box;
        int outer[4] = {};
        if (parent->GetDisplayDocument(document) != 0 || document.GetElementByID(frameID, frame) != 0 ||
            frame.GetBoundingClientRect(box) != 0 || parent->GetElementScreenRect(outer) != 0)
            return -1;
        // The order is left, top, right, bottom, and only the parent's left and top serve as
        // offsets. A frame box of 10, 20, 110, 70 in a parent starting at 300, 200 gives 310, 220,
        // 410, 270.
        rectangle[0] = box.left + outer[0];
        rectangle[1] = box.top + outer[1];
        rectangle[2] = box.right + outer[0];
        rectangle[3] = box.bottom + outer[1];
        return 0;
    }
    CHtmlDocument document;
    CHtmlWindow window;
    CHtmlElement body;
    HtmlRect box;
    int left = 0;
    int top = 0;
    if (GetDisplayDocument(document) != 0 || document.GetParentWindow(window) != 0 || document.GetBody(body) != 0 ||
        body.GetBoundingClientRect(box) != 0 || window.GetScreenLeft(left) != 0 || window.GetScreenTop(top) != 0)
        return -1;
    rectangle[0] = box.left + left;
    rectangle[1] = box.top + top;
    rectangle[2] = box.right + left;
    rectangle[3] = box.bottom + top;
    return 0;
}

// Progress.

void CPageParser::SetProgressInfo(CProgressInfo *progress, int attachHandlers)
{
    // Setting the same record again must not add the handlers a second time, or each change would
    // be posted twice. For the same reason, a record first set without handlers does not gain them
    // from a repeated call.
    if (progress == m_progress.Get())
        return;
    m_progress = KeepRef(progress);
    if (progress == nullptr || attachHandlers == 0)
        return;
    // One registration serves the parser for all its records, so Destroy has a single entry to
    // withdraw.
    if (m_progressRegistration == 0)
    {
        std::lock_guard<std::mutex> lock(g_progressLock);
        m_progressRegistration = ++g_nextProgressTarget;
        g_progressTargets[m_progressRegistration] = m_hostWindowHandle;
    }
    progress->AddMessageHandler(&PostProgressMessage, m_progressRegistration);
    progress->AddTitleHandler(&PostProgressTitle, m_progressRegistration);
    progress->AddTotalSizeHandler(&PostProgressTotalSize, m_progressRegistration);
    progress->AddProgressHandler(&PostProgressState, m_progressRegistration);
}

void CPageParser::SetProgressCtrl(CHtmlStepProgressCtrl *control)
{
    if (control == GetProgressCtrl())
        return;
    // A handle, not the address: the page may destroy the control before the parser.
    m_progressCtrlHandle = CHandleTable::HandleOf(control);
    // A null control clears the handle but leaves the current progress record in place.
    if (control != nullptr)
        SetProgressInfo(control->GetProgressInfo(), 1);
}

// The handle is resolved on every call. The result is null when no control is set or the handle
// yields no object of this type, so callers have to test it.
CHtmlStepProgressCtrl *CPageParser::GetProgressCtrl() const
{
    return dynamic_cast<CHtmlStepProgressCtrl *>(CHandleTable::ObjectOf(m_progressCtrlHandle));
}

// Like the other setters below, it returns Failure when there is no live control and otherwise
// passes on the control's own result.
std::int32_t CPageParser::SetStepMessage(const std::string &html)
{
    CHtmlStepProgressCtrl *control = GetProgressCtrl();
    return control != nullptr ? control->SetStepMessage(html) : Failure;
}

std::int32_t CPageParser::SetDetailsMessage(const std::string &html)
{
    CHtmlStepProgressCtrl *control = GetProgressCtrl();
    return control != nullptr ? control->SetDetailsMessage(html) : Failure;
}

std::int32_t CPageParser::SetProgressBarWidth(const std::string &width)
{
    CHtmlStepProgressCtrl *control = GetProgressCtrl();
    return control != nullptr ? control->SetDoneWidth(width) : Failure;
}

std::int32_t CPageParser::UpdateProgressBar(std::int32_t done)
{
    (void)done; // the bar is drawn from the control's own progress record
    CHtmlStepProgressCtrl *control = GetProgressCtrl();
    return control != nullptr ? control->ResetDoneBar() : Failure;
}

// sendEvent delivers before it returns, unlike the queued progress events, so the event can live
// on the stack. Qt requires this call to be made on the window's own thread.
void CPageParser::AlertThroughHost(const std::string &text)
{
    if (CHtmlWnd *host = CHtmlWnd::FromHandle(static_cast<std::int32_t>(m_hostWindow)))
    {
        CParserProgressEvent event(CParserProgressEvent::kHostMessage, text, 0, CMessageAttachment::kRunScriptMessage);
        QCoreApplication::sendEvent(host, &event);
    }
}

// Tear-down.

void CPageParser::RunShutdownFlow()
{
    if (m_shutdownRun)
        return;
    // Set before the flow runs, so a closing flow that itself asks for the page to close does not
    // start a second time.
    m_shutdownRun = true;
    m_runningClosingFlow = true;
    try
    {
        RunOnDestroyFlow();
    }
    catch (...)
    {
        // The page closes whatever its closing flow raised.
    }
    m_runningClosingFlow = false;
}

// The closing flow runs first, while the document, parameters and parent are still there for it to
// use. Events and threads are stopped next, and only then are the objects they might reach
// released.
void CPageParser::Destroy()
{
    if (m_destroyed)
        return;
    RunShutdownFlow();
    m_destroyed = true;
    Trace("销毁解析器", std::string(), __LINE__);
    DetachAllEvents();
    SetHostWindowHandle(0);
    CloseDataThreads();
    if (m_progressRegistration != 0)
    {
        std::lock_guard<std::mutex> lock(g_progressLock);
        // Handlers may remain on a progress record that others still hold. Once the entry is gone,
        // PostToHost finds no window for their number and returns.
        g_progressTargets.erase(m_progressRegistration);
        m_progressRegistration = 0;
    }
    m_progress.Reset();
    m_displayDocument.Reset();
    m_parameters.clear();
    m_hotKeys.clear();
    m_contextMenus.clear();
    // QPointer becomes null when its window is destroyed elsewhere, for instance along with a
    // parent widget, so no window is deleted twice.
    for (const QPointer<CHtmlWnd> &window : m_popupForms)
        if (window)
        {
            // A page still loading reports its end to the window: let it do so while the window is whole.
            window->Stop();
            delete window.data();
        }
    m_popupForms.clear();
    m_hostDriver.Reset();
    m_parent.Reset();
    m_ctrlFormat.Reset();
    Trace("销毁解析器", "结束", __LINE__);
    m_debugLog.Reset();
}
