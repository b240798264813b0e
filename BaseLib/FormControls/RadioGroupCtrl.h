#pragma once

// The radio group (type 75): every radio input that shares the name of the control's element, in page
// order; the value is the position of the checked one ("0", "1", ...). The group is fixed at creation.

#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlRadioGroupCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 75;
    static void RegisterCtrlType();

    CHtmlRadioGroupCtrl();
    ~CHtmlRadioGroupCtrl() override;

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t LoadInitialValue() override;
    void OnRadioClick(CHtmlEventObj *event, CBase *extra);

    // Element id to position text, in page order.
    CNameValueList &GetRadioList() { return *m_radios; }

private:
    // The radio input of the entry; false when the page no longer has it.
    bool FindRadio(std::int32_t index, class CHtmlInputElement &input);

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    RefPtr<CNameValueList> m_radios;
};
