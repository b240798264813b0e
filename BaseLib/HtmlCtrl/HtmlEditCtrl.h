#pragma once

// The edit control (type 40): an input element whose typed text becomes the control's display value when
// the element loses the focus.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlEditCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 40;
    static void RegisterCtrlType();

    std::int32_t OnCreate() override;
    std::int32_t UpdateData(std::int32_t flag) override;
    std::int32_t SetStatusFlag(char status) override;
    std::int32_t GetCtrlType() override;

    void OnInputBlur(CHtmlEventObj *event, CBase *extra);

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
