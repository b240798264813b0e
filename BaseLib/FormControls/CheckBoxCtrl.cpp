/*
 * Keeps a check-box input and the control's "1" or "0" value in step: a click carries the input's
 * state into the value, UpdateDisplay carries the value back to the input.
 */
#include "BaseLib/FormControls/CheckBoxCtrl.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/FormControls/UserValueChange.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"

const CHtmlCtrlTypeRecord *CHtmlCheckBoxCtrl::s_typeRecord = nullptr;

void CHtmlCheckBoxCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlCheckBoxCtrl>(-1);
}

std::int32_t CHtmlCheckBoxCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

void CHtmlCheckBoxCtrl::OnClick(CHtmlEventObj *event, CBase *)
{
    CHtmlElement source;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return;
    std::string tag;
    source.GetTagName(tag);
    CHtmlInputElement input;
    if (EqualsNoCase(tag, "input"))
        input.Attach(source.GetHTMLElement());
    else
    {
        // A click beside the input stores the state the input has at that moment; it does not
        // toggle the box.
        CHtmlElement child;
        if (source.GetFirstChildElementByTagName("input", child) != 0)
            return;
        input.Attach(child.GetHTMLElement());
    }
    int checked = 0;
    if (input.GetChecked(checked) != 0)
        return;
    ApplyUserValue(*this, checked != 0 ? "1" : "0");
}

std::int32_t CHtmlCheckBoxCtrl::UpdateDisplay()
{
    std::string tag;
    m_element.GetTagName(tag);
    if (!EqualsNoCase(tag, "input"))
        return Failure;
    std::string display;
    GetDisplayValue(display);
    CHtmlInputElement input;
    if (input.Attach(m_element.GetHTMLElement()) != 0)
        return Failure;
    // Text other than "1" or "true", empty text included, clears the box.
    return input.SetChecked(display == "1" || EqualsNoCase(display, "true") ? 1 : 0);
}

std::int32_t CHtmlCheckBoxCtrl::LoadInitialValue()
{
    const std::int32_t found = CHtmlCtrl::LoadInitialValue();
    if (found != Failure)
        return found;
    // With no value from the base class, the state the page gave the input counts, so a box ticked
    // in the markup starts as "1". An input that cannot be read starts as "0".
    CHtmlInputElement input;
    int checked = 0;
    if (input.Attach(m_element.GetHTMLElement()) != 0 || input.GetChecked(checked) != 0)
        checked = 0;
    return SetDisplayText(checked != 0 ? "1" : "0");
}
