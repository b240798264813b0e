/*
 * Joins an input element to a popup window that opens below the control and is as wide as it. A
 * click on the button creates and places the popup, then returns the focus to the input; when the
 * input loses focus, the blur handler decides whether to hide the popup. Mouse and screen state
 * are read through a replaceable Desktop object.
 */
#include "BaseLib/HtmlCtrl/HtmlDropDownInputCtrl.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace
{
// Borrowed: the object set here must outlive its use, or be reset to null, which brings back the
// built-in one.
CHtmlDropDownInputCtrl::Desktop *g_desktop = nullptr;
} // namespace

bool CHtmlDropDownInputCtrl::Desktop::LeftButtonDown()
{
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

QPoint CHtmlDropDownInputCtrl::Desktop::CursorPos()
{
    return QCursor::pos();
}

QRect CHtmlDropDownInputCtrl::Desktop::WorkArea(const QPoint &near)
{
    QScreen *screen = QGuiApplication::screenAt(near);
    // A point outside all screens falls back to the primary one. With no screen at all the
    // rectangle is invalid, and GetPopupRect then leaves the height unlimited.
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void CHtmlDropDownInputCtrl::SetDesktop(Desktop *desktop)
{
    g_desktop = desktop;
}

CHtmlDropDownInputCtrl::Desktop &CHtmlDropDownInputCtrl::GetDesktop()
{
    static Desktop system;
    return g_desktop != nullptr ? *g_desktop : system;
}

CHtmlDropDownInputCtrl::CHtmlDropDownInputCtrl() = default;

CHtmlDropDownInputCtrl::~CHtmlDropDownInputCtrl() = default;

void CHtmlDropDownInputCtrl::SetPopup(std::unique_ptr<CPopupHtmlWnd> popup)
{
    m_popup = std::move(popup);
}

int CHtmlDropDownInputCtrl::AttachInputElement(CHtmlElement &element)
{
    AttachEventHandler(element, "onblur", static_cast<HtmlEventHandler>(&CHtmlDropDownInputCtrl::OnInputBlur), nullptr);
    if (m_input.Attach(element.GetHTMLElement()) != 0)
        return Failure;
    std::string id;
    // OnInputBlur recognises the input by its id, so an input without one is given a unique id.
    if (m_input.GetID(id) != 0 || id.empty())
        m_input.SetID(CreateUniqueID());
    return Success;
}

int CHtmlDropDownInputCtrl::AttachDropDownButton(CHtmlElement &element)
{
    return AttachEventHandler(element, "onclick",
                              static_cast<HtmlEventHandler>(&CHtmlDropDownInputCtrl::OnDropDownButtonClick),
                              nullptr) != 0
               ? Success
               : Failure;
}

void CHtmlDropDownInputCtrl::OnDropDownButtonClick(CHtmlEventObj *, CBase *)
{
    ShowPopup();
}

bool CHtmlDropDownInputCtrl::GetPopupRect(QRect &rect)
{
    HtmlRect control;
    if (m_element.GetScreenRect(control) != 0)
        return false;
    // HtmlRect edges lie just past the control while QRect corners are inclusive, hence the - 1:
    // left 10 and right 110 give a width of 100.
    const QRect own(QPoint(control.left, control.top), QPoint(control.right - 1, control.bottom - 1));
    int height = kDefaultPopupHeight;
    if (m_popup)
    {
        m_popup->SetRegion(QRegion(own));
        CHtmlElement table;
        HtmlRect box;
        if (m_popup->GetElementByID("MainTable", table) == 0 && table.GetBoundingClientRect(box) == 0)
            height = box.bottom - box.top + 10;
    }
    const QRect work = GetDesktop().WorkArea(own.center());
    int bottom = control.bottom + height;
    // The popup is cut off at the work area, not moved above the control. With the control ending
    // at 700, a height of 210 and a work area ending at 800, it is 100 high.
    if (work.isValid())
        bottom = std::min(bottom, work.bottom() + 1);
    rect = QRect(QPoint(control.left, control.bottom), QPoint(control.right - 1, std::max(control.bottom, bottom) - 1));
    return true;
}

void CHtmlDropDownInputCtrl::ShowPopup()
{
    if (CreatePopup() == Failure || !m_popup)
        return;
    QRect rect;
    if (GetPopupRect(rect))
        m_popup->setGeometry(rect);
    // Must be set before show, so that opening the popup does not take activation from the window
    // holding the input.
    m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
    m_popup->WatchFocusFrom(QGuiApplication::focusWindow());
    m_popup->show();
    m_input.SetActive();
    m_input.Focus();
}

bool CHtmlDropDownInputCtrl::IsPopupVisible() const
{
    return m_popup && m_popup->isVisible();
}

void CHtmlDropDownInputCtrl::OnInputBlur(CHtmlEventObj *, CBase *)
{
    if (!m_popup || !m_popup->isVisible())
        return;
    Desktop &desktop = GetDesktop();
    // Losing focus without a pressed left button, or with the cursor over the popup, keeps it
    // open, so its contents can be clicked.
    if (!desktop.LeftButtonDown() || m_popup->frameGeometry().contains(desktop.CursorPos()))
        return;
    CHtmlDocument document;
    CHtmlElement active;
    std::string activeID;
    std::string inputID;
    if (m_input.GetDocument(document) != 0 || document.GetActiveElement(active) != 0)
        return;
    active.GetID(activeID);
    m_input.GetID(inputID);
    if (!EqualsNoCase(activeID, inputID))
        m_popup->hide();
}
