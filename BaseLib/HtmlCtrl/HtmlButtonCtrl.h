#pragma once

// The button control (type 45): a click on the enabled element runs its message 51501 and "onclick" flows.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlButtonCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 45;
    static void RegisterCtrlType();

    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t GetCtrlType() override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
