#pragma once

// CHtmlSubPageCtrl (type 230, below the sub-window 210): a sub-window whose value is the RUID of a form
// format; showing the value loads that format's page. The shown page's main table and control format
// are properties of the control, announced as changed whenever a new page attaches.

#include "BaseLib/FormControls/SubWndCtrl.h"

class CHtmlSubPageCtrl : public CHtmlSubWndCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 230;

    static void RegisterCtrlType();

    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    CBase *GetObjectProperty(const std::string &name) override;
    void AttachSubParser(CParser *parser) override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

void RegisterHtmlSubPageCtrlType();
