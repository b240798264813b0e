#pragma once

// The column set-up page's list as the page and its format give it: a data grid of two columns that loads
// no records, its header row the first row of its own table.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

#include <QString>

#include <string>

namespace columnlist
{
inline const char *const kMarkup =
    "<table id=drop2006110809474528100089 border=1 cellspacing=0><colgroup><col><col width=56></colgroup>"
    "<tr id=_ctrlPart_drop2006110809474528100089_DetailsHeader_1><th>列</th><th>显示</th></tr></table>";

// The set-up page's format with its list control.
inline RefPtr<CExtendDataSection> SetupFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("SYSTEM_DDCOLUMNSETUP", "列设置");
    const std::string id = CColumnSetupParser::kColumnListID;
    CExtendData *list = format->AddSection(70001);
    list->SetString(DataItem::ctrlID, id);
    list->SetInt(DataItem::ctrlType, CHtmlDataGridCtrl::kCtrlType);
    list->SetChar(50005, 'C');
    CExtendData *header = list->AddSection(25014)->AddSection(25014)->AddSection(70001);
    header->SetString(10, "DetailsHeader");
    header->SetString(DataItem::ctrlID, "_ctrlPart_" + id + "_DetailsHeader_1");
    return format;
}

// Script that clicks the first cell of the list's row, as the user's mouse would.
inline QString ClickRow(int row)
{
    return QStringLiteral("(function(){var c=document.getElementById('drop2006110809474528100089').rows[%1].cells[0];"
                          "var e=document.createEvent('MouseEvents');e.initMouseEvent('click',true,true,window,1,0,0,0,0,"
                          "false,false,false,false,0,null);c.dispatchEvent(e);})()")
        .arg(row);
}

// Script that answers the list's items as "id:shown" (with the cells' texts when asked), from the top.
inline QString ListedScript(bool withTexts)
{
    return QStringLiteral("(function(){var r=document.getElementById('drop2006110809474528100089').rows,t=[];"
                          "for(var i=1;i<r.length;i++)t.push(r[i].cells[0].getAttribute('itemValue')+':'+"
                          "r[i].cells[1].getAttribute('itemValue')%1);return t.join(',');})()")
        .arg(withTexts ? QStringLiteral("+':'+r[i].cells[0].innerText+r[i].cells[1].innerText") : QString());
}
} // namespace columnlist
