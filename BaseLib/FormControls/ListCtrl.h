#pragma once

// The list control (type 61): a data grid used as an editable list of values. Its binding value holds the
// values joined by "、", one data row per value (the value of a row is its first column); scripts append a
// value or delete the selected row, and the binding value always follows the rows.

#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"

#include <cstdint>
#include <string>

class CHtmlListCtrl : public CHtmlDataGridCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 61;

    static void RegisterCtrlType();

    std::int32_t GetCtrlType() override;
    // The grid's first load empties the rows: the initial value's rows are drawn again after it.
    std::int32_t OnCreate() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    // Adds a row for the value at the position (-1 appends) unless a row already lists it (letter case
    // aside); 0, or -1 when no row could be made.
    std::int32_t AddItem(int position, const std::string &value);
    // The values of the rows, joined, become the binding value when they differ from it (letter case aside).
    std::int32_t SyncBindingValue();
    // The values of the data rows that have a row item, in row order, empty ones left out.
    std::string JoinedRowValues();
    const std::string &GetSeparator() const { return m_separator; }

private:
    std::string m_separator = "、";
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

void RegisterHtmlListCtrlType();
