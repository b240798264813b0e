/*
 * Registers the button control type and turns a click on an enabled element into the button
 * message, followed by the onclick event.
 */
#include "BaseLib/HtmlDOM/HtmlButtonCtrl.h"

#include "BaseLib/HtmlDOM/HtmlEventObj.h"

const CHtmlCtrlTypeRecord *CHtmlButtonCtrl::s_typeRecord = nullptr;

void CHtmlButtonCtrl::RegisterCtrlType()
{
    s_typeRecord = ::RegisterCtrlType(kCtrlType, -1, []() -> CHtmlCtrl * { return new CHtmlButtonCtrl(); });
}

std::int32_t CHtmlButtonCtrl::GetCtrlType()
{
    // Answers -1 until RegisterCtrlType has stored the record.
    return s_typeRecord != nullptr ? s_typeRecord->type : -1;
}

void CHtmlButtonCtrl::OnClick(CHtmlEventObj *event, CBase *)
{
    // Preset to 1, so a GetDisabled that leaves it unwritten blocks the click.
    int disabled = 1;
    if (m_element.GetDisabled(disabled) != 0 || disabled != 0)
        return;
    CHtmlElement source;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return;
    FireMessage(kButtonClickMessage);
    FireEvent("onclick");
}
