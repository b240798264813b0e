#pragma once

// The date input (type 50): a text input with a button beside it that opens a calendar page in a popup
// under the control. Picking a day stores "yyyy-MM-dd" as the binding value; typing changes the value
// when the input changes.

#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDropDownInputCtrl.h"

class CPopupHtmlCalendar;

class CHtmlDateCtrl : public CHtmlDropDownInputCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50;
    static constexpr std::int32_t kParentType = 5;
    static constexpr int kPopupSize = 300;
    static void RegisterCtrlType();

    std::int32_t SetStatusFlag(char status) override;
    std::int32_t OnCreate() override;
    std::int32_t UpdateDisplay() override;
    // 1: the input's text becomes the display value when it differs (letter case aside).
    std::int32_t UpdateData(std::int32_t flag) override;
    std::int32_t GetCtrlType() override;
    std::int32_t SetFocus(std::int32_t flag) override;
    bool GetPopupRect(QRect &rect) override;
    std::int32_t CreatePopup() override;
    void OnInputChange(CHtmlEventObj *event, CBase *extra);
    void OnInputKeyDown(CHtmlEventObj *event, CBase *extra);

    CPopupHtmlCalendar *GetCalendar() const;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
