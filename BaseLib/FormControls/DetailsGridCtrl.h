#pragma once

// The details grid (type 185): the data grid under a type number of its own. It passes every type check
// for the data grid through its parent type, so whatever reloads grids reloads it too.

#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"

#include <cstdint>

class CHtmlDetailsGridCtrl : public CHtmlDataGridCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 185;

    static CHtmlCtrl *Create();
    static void RegisterCtrlType();

    std::int32_t GetCtrlType() override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

void RegisterHtmlDetailsGridCtrlType();
