/*
 * Stores a chosen text through a control's display value and reads a leading integer from a text.
 * The comparison comes first, so an unchanged text starts no transaction.
 */
#include "BaseLib/FormControls/UserValueChange.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include <cstdio>

std::int32_t ApplyUserValue(CHtmlCtrl &control, const std::string &text)
{
    std::string display;
    control.GetDisplayValue(display);
    if (EqualsNoCase(display, text))
        return 0;
    // A new transaction starts without references.
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    const std::int32_t result = control.SetDisplayValue(text, transaction.Get());
    // Any other result skips the commit and goes to the caller.
    if (result == 0)
        transaction->Commit();
    return result;
}

bool ScanDecimal(const std::string &text, int &value)
{
    // "12px" gives 12; "px" answers false and leaves value as it was.
    return std::sscanf(text.c_str(), "%d", &value) == 1;
}
