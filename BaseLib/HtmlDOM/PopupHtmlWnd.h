#pragma once

// CPopupHtmlWnd: a caption-less popup page of a form object (drop-down grids, menus, calendars). While
// it is shown, TrackPopup runs a loop of its own that sees every event of the program after it has
// reached its receiver, and ends as soon as FilterMessage says so (Escape, a click outside the popup and
// its extra region, a right click) or the popup is hidden. A shown popup, with or without its loop,
// closes when a window other than the popup, its owner's and the one that had the focus when it opened
// takes the focus (also another program's). The popup belongs to its owner's window (transient parent),
// which gets the focus back when the loop ends; when the program quits during the loop, TrackPopup
// answers -1 and leaves the popup as it is.

#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegion>
#include <QWindow>

#include <string>

class CHtmlBase;
class CHtmlEventObj;

class CPopupHtmlWnd : public CHtmlWnd
{
    Q_OBJECT
public:
    explicit CPopupHtmlWnd(QWidget *parent = nullptr);
    ~CPopupHtmlWnd() override;

    // Made hidden at the rectangle (screen coordinates); the owner is not counted, its page's window
    // (else the parent's) becomes the popup's transient parent.
    virtual int Create(CHtmlBase *owner, const QRect &rectangle);
    // An extra area, in screen coordinates, where a left click counts as inside.
    void SetRegion(const QRegion &region) { m_region = region; }
    // 2 when show is false or the loop ended without the filter; else the filter's result.
    virtual int TrackPopup(bool show);
    // The loop's result when something other than the filter ends it.
    void EndPopupLoop(int result);
    // The window that had the focus when the popup opened: it may take the focus back without closing
    // the popup. TrackPopup sets it; a popup shown without the loop is given it.
    void WatchFocusFrom(QWindow *window);
    bool IsTracking() const { return static_cast<bool>(m_loop); }
    // An element-event callback whose data is the popup: hides it when the event has no source element.
    static void HideOnEvent(CHtmlEventObj *event, void *popup);

    CHtmlBase *GetOwner() const { return m_owner; }
    QWidget *GetOwnerWindow() const { return m_ownerWindow.data(); }
    const std::string &GetErrorText() const { return m_errorText; }

protected:
    // Decides on an event that reached its receiver; end set to true ends the loop with the result.
    virtual int FilterMessage(QObject *receiver, QEvent *event, bool &end);
    virtual void OnDocumentReady() {}
    virtual void OnPopupStart() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::string m_errorText;

private:
    static void DocumentReady(CHtmlWnd *window, const std::string &url, void *data);
    void OnFocusWindowChanged(QWindow *focused);
    void ExitLoop(int result);
    void ExitLoopLater(int result);
    void SetTransientParent();

    QRegion m_region;
    QPointer<QWindow> m_focusOwner;
    CHtmlBase *m_owner = nullptr;
    QPointer<QWidget> m_ownerWindow;
    QPointer<QEventLoop> m_loop;
    bool m_ending = false;
    // Set when this object ends its loop: a loop that ends otherwise was ended by the program quitting.
    bool m_loopEnded = false;
};
