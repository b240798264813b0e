#pragma once

// The check box (type 80): one check-box input whose value is "1" when checked and "0" when not. The
// element may also be a cell that holds the input as a direct child; clicks on it count then.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlCheckBoxCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 80;
    static void RegisterCtrlType();

    std::int32_t GetCtrlType() override;
    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t UpdateDisplay() override;
    std::int32_t LoadInitialValue() override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
