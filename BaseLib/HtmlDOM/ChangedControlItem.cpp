/*
 * Matches one data item against one change by control id and item name, both without regard to
 * case. A change of a single record also matches reads of that record's fields.
 */
#include "BaseLib/HtmlDOM/ChangedControlItem.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"

#include <string>
#include <string_view>

bool ReadsChangedControlItem(CExtendData *dataItem, CExtendData *change)
{
    using namespace htmlitem;
    if (dataItem == nullptr || change == nullptr)
        return false;
    const std::string id = change->GetString(kCtrlID);
    const std::string name = change->GetString(kStringData);
    char kind = 0;
    dataItem->GetChar(kParameterType, kind, 0);
    if (id.empty() || name.empty() || kind != 'T' || !EqualsNoCase(dataItem->GetString(kCtrlID), id))
        return false;
    const std::string read = dataItem->GetString(kStringData);
    if (EqualsNoCase(read, name))
        return true;
    if (change->GetString(kRuid).empty())
        return false;
    // A change of one record of the control also reaches the items that read a field of it ("item.FIELD").
    const std::string start = name + ".";
    // The dot belongs to the prefix, so a change of "item" reaches "ITEM.FIELD" but not
    // "items.FIELD" or the bare text "ite".
    return read.size() >= start.size() && EqualsNoCase(std::string_view(read).substr(0, start.size()), start);
}
