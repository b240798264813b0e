#include "BaseLib/FormControls/DetailsGridCtrl.h"

const CHtmlCtrlTypeRecord *CHtmlDetailsGridCtrl::s_typeRecord = nullptr;

CHtmlCtrl *CHtmlDetailsGridCtrl::Create()
{
    return new CHtmlDetailsGridCtrl();
}

void CHtmlDetailsGridCtrl::RegisterCtrlType()
{
    s_typeRecord = ::RegisterCtrlType(kCtrlType, CHtmlDataGridCtrl::kCtrlType, &CHtmlDetailsGridCtrl::Create);
}

void RegisterHtmlDetailsGridCtrlType()
{
    CHtmlDetailsGridCtrl::RegisterCtrlType();
}

std::int32_t CHtmlDetailsGridCtrl::GetCtrlType()
{
    return s_typeRecord != nullptr ? s_typeRecord->type : -1;
}
