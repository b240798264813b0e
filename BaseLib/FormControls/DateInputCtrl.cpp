/*
 * Ties a text input, its button and a popup calendar page to one date value. OnCreate finds the
 * two elements and attaches the handlers; the popup is built when CreatePopup first runs and kept
 * for later openings. Typed text travels from the change event through UpdateData into the display
 * value, and UpdateDisplay writes that value back to the input. While the popup is visible, key
 * presses in the input are offered to the calendar first.
 */
#include "BaseLib/FormControls/DateInputCtrl.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/PopupCalendar.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/CodePage.h"

#include <QUrl>

#include <memory>

const CHtmlCtrlTypeRecord *CHtmlDateCtrl::s_typeRecord = nullptr;

void CHtmlDateCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlDateCtrl>(kParentType);
}

std::int32_t CHtmlDateCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

CPopupHtmlCalendar *CHtmlDateCtrl::GetCalendar() const
{
    return static_cast<CPopupHtmlCalendar *>(GetPopup());
}

std::int32_t CHtmlDateCtrl::OnCreate()
{
    const std::int32_t result = CHtmlCtrl::OnCreate();
    CHtmlElement button;
    if (m_element.GetFirstSubordinateElement("button", button) == 0)
        AttachDropDownButton(button);
    CHtmlElement input;
    if (m_element.GetFirstSubordinateElement("input", input) == 0)
    {
        AttachEventHandler(input, "onchange", static_cast<HtmlEventHandler>(&CHtmlDateCtrl::OnInputChange), nullptr);
        AttachEventHandler(input, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlDateCtrl::OnInputKeyDown), nullptr);
        AttachInputElement(input);
        // The initial value was loaded before the input was known.
        UpdateDisplay();
    }
    return result;
}

std::int32_t CHtmlDateCtrl::CreatePopup()
{
    if (!GetPopup())
    {
        CParser *parser = GetParser();
        if (parser == nullptr)
            return Failure;
        auto calendar = std::make_unique<CPopupHtmlCalendar>();
        const std::string system = parser->GetSystemURL();
        // The slash at the end makes this a folder address, so that a relative path resolved
        // against it keeps the last segment.
        calendar->SetSystemAddress(QUrl(QString::fromStdString(platform::ToUtf8(SystemAddress(system)) + "/")));
        if (calendar->Create(this, QRect(0, 0, kPopupSize, kPopupSize)) != 0)
            return Failure;
        // Loaded once the click that asked for it has ended: a page does not start loading another from
        // inside its own event.
        const std::string address = SystemAddress(system) + "/format/system/public/Calendar.htm";
        // The plain pointer is taken because the unique_ptr is moved away before the queued call
        // runs. The calendar is also the context object of that call, so Qt drops the call if the
        // calendar is destroyed first.
        CPopupHtmlCalendar *made = calendar.get();
        QMetaObject::invokeMethod(
            made, [made, address] { made->Navigate2(address); }, Qt::QueuedConnection);
        SetPopup(std::move(calendar));
    }
    std::string binding;
    GetBindingValue(binding);
    // Runs on each opening, so a reused calendar follows the current value. On the first opening
    // the page load is still queued at this point.
    GetCalendar()->SetDate(binding);
    return Success;
}

bool CHtmlDateCtrl::GetPopupRect(QRect &rect)
{
    if (!CHtmlDropDownInputCtrl::GetPopupRect(rect))
        return false;
    // Only the place comes from the base class; setSize keeps the top left corner and makes the
    // popup 300 by 300.
    rect.setSize(QSize(kPopupSize, kPopupSize));
    return true;
}

std::int32_t CHtmlDateCtrl::UpdateDisplay()
{
    CHtmlInputElement input;
    if (input.Attach(m_input.GetHTMLElement()) != 0)
        return Failure;
    std::string display;
    GetDisplayValue(display);
    return input.SetValue(display);
}

void CHtmlDateCtrl::OnInputKeyDown(CHtmlEventObj *event, CBase *)
{
    // While the calendar shows, the keys that work it are its own, not the input's or the page's.
    int key = 0;
    // The calendar is asked last, because GetCalendar gives null until the popup has been made. A
    // key it does not take goes on to the input as usual.
    if (!IsPopupVisible() || event == nullptr || event->GetKeyCode(key) != 0 || !GetCalendar()->OnKeyDown(key))
        return;
    event->SetCancelBubble(1);
    event->SetReturnValue(0);
}

void CHtmlDateCtrl::OnInputChange(CHtmlEventObj *, CBase *)
{
    UpdateData(1);
}

std::int32_t CHtmlDateCtrl::UpdateData(std::int32_t flag)
{
    // A flag other than 0 reads the input, not just 1.
    if (flag == 0)
        return CHtmlCtrl::UpdateData(flag);
    CHtmlInputElement input;
    std::string typed;
    if (input.Attach(m_input.GetHTMLElement()) != 0 || input.GetValue(typed) != 0)
        return Failure;
    std::string display;
    GetDisplayValue(display);
    if (!EqualsNoCase(typed, display))
        SetDisplayValue(typed, nullptr);
    return Success;
}

std::int32_t CHtmlDateCtrl::SetFocus(std::int32_t flag)
{
    CHtmlElement input;
    if (flag != 0 && m_element.GetFirstSubordinateElement("input", input) == 0)
        input.SetActive();
    return Success;
}

std::int32_t CHtmlDateCtrl::SetStatusFlag(char status)
{
    const std::int32_t result = CHtmlCtrl::SetStatusFlag(status);
    // Other status values end here and leave the button and the input as they are.
    if (result != Success || (status != kReadOnly && status != kWritable))
        return result;
    CHtmlElement button;
    CHtmlElement cell;
    CHtmlStyle style;
    if (m_element.GetFirstSubordinateElement("button", button) == 0 &&
        button.GetSuperiorElementByTagName("td", cell) == 0 && cell.GetStyle(style) == 0)
        style.SetDisplay(status == kReadOnly ? "none" : "");
    CHtmlElement input;
    if (m_element.GetFirstSubordinateElement("input", input) == 0)
    {
        if (status == kReadOnly)
            input.SetAttributeValue("readonly", "TRUE");
        else
            input.RemoveAttribute("readonly");
    }
    return result;
}
