/*
 * Registers the button's control type and turns a click into its message, then its "onclick"
 * event.
 */
#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"

#include "BaseLib/HtmlDOM/HtmlEventObj.h"

const CHtmlCtrlTypeRecord *CHtmlButtonCtrl::s_typeRecord = nullptr;

void CHtmlButtonCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlButtonCtrl>(-1);
}

std::int32_t CHtmlButtonCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

void CHtmlButtonCtrl::OnClick(CHtmlEventObj *event, CBase *)
{
    // Starts as disabled, and a failed read returns as well, so an unknown state fires nothing.
    int disabled = 1;
    if (m_element.GetDisabled(disabled) != 0 || disabled != 0)
        return;
    CHtmlElement source;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return;
    FireMessage(kButtonClickMessage);
    FireEvent("onclick");
}
