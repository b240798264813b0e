/*
 * Keeps an input element and the control's display value in step. Creation hooks the blur event
 * and shows any value attribute the element came with. Blur calls UpdateData(1), which takes the
 * typed text over as the display value.
 */
#include "BaseLib/HtmlCtrl/HtmlEditCtrl.h"

#include "BaseLib/HtmlDOM/HtmlFormElements.h"

const CHtmlCtrlTypeRecord *CHtmlEditCtrl::s_typeRecord = nullptr;

void CHtmlEditCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlEditCtrl>(-1);
}

std::int32_t CHtmlEditCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlEditCtrl::OnCreate()
{
    AttachEventHandler(m_element, "onblur", static_cast<HtmlEventHandler>(&CHtmlEditCtrl::OnInputBlur), nullptr);
    const std::int32_t result = CHtmlCtrl::OnCreate();
    std::string value;
    if (m_element.GetAttributeValue("value", value) == 0 && !value.empty())
        SetDisplayText(value);
    return result;
}

void CHtmlEditCtrl::OnInputBlur(CHtmlEventObj *, CBase *)
{
    CHtmlInputElement input;
    if (input.Attach(m_element.GetHTMLElement()) == 0)
        UpdateData(1);
}

std::int32_t CHtmlEditCtrl::UpdateData(std::int32_t flag)
{
    if (flag == 0)
        return CHtmlCtrl::UpdateData(0);
    CHtmlInputElement input;
    if (input.Attach(m_element.GetHTMLElement()) != 0)
        return Success;
    std::string typed;
    std::string shown;
    input.GetValue(typed);
    GetDisplayValue(shown);
    // Unedited text ends here, so leaving the field without typing sets no display value.
    if (typed == shown)
        return Success;
    return SetDisplayValue(typed, nullptr);
}

// The base class goes first: the input's read-only state changes only when the base accepted the
// status, and statuses other than these two leave the input as it was.
std::int32_t CHtmlEditCtrl::SetStatusFlag(char status)
{
    std::int32_t result = CHtmlCtrl::SetStatusFlag(status);
    CHtmlInputElement input;
    if (result != Success || input.Attach(m_element.GetHTMLElement()) != 0)
        return result;
    if (status == kReadOnly)
        result = input.SetReadOnly(1);
    else if (status == kWritable)
        result = input.SetReadOnly(0);
    return result;
}
