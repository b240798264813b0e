#pragma once

// The text area control (type 55): a multi-line text field whose text is the control's display value,
// taken over when the user changes it and written back when the value changes elsewhere.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlTextAreaCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 55;
    static void RegisterCtrlType();

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    void OnChange(CHtmlEventObj *event, CBase *extra);

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
