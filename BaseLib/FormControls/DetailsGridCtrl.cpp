/*
 * Registers the grid with the data grid's type as its parent and answers its type from that
 * record; its other behaviour is inherited from the data grid.
 */
#include "BaseLib/FormControls/DetailsGridCtrl.h"

const CHtmlCtrlTypeRecord *CHtmlDetailsGridCtrl::s_typeRecord = nullptr;

CHtmlCtrl *CHtmlDetailsGridCtrl::Create()
{
    return new CHtmlDetailsGridCtrl();
}

void CHtmlDetailsGridCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlDetailsGridCtrl>(CHtmlDataGridCtrl::kCtrlType);
}

void RegisterHtmlDetailsGridCtrlType()
{
    CHtmlDetailsGridCtrl::RegisterCtrlType();
}

std::int32_t CHtmlDetailsGridCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}
