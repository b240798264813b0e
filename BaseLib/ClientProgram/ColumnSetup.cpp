// The column set-up page of a data grid. The page's column list is itself a data grid without records:
// each of its items stands for one column of the configured grid, cell 0 holding the column's id as its
// "itemValue" and the header text, cell 1 "1" (shown, with a tick) or "0" (hidden). The configured grid,
// handed to the page as the parameter "_ctrl_", shows its header cells in its "DetailsHeader" row, and
// keeps the chosen order and visibility in its format's column sections.
#include "BaseLib/ClientProgram/WindowParser.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"

#include <vector>

namespace
{
constexpr int kColumnSection = 72401;
const char kTick[] = "√";

std::vector<RefPtr<CHtmlElement>> CellsOf(CHtmlElement &row)
{
    std::vector<RefPtr<CHtmlElement>> cells;
    CHtmlElementCollection collection;
    CHtmlTableRow tableRow;
    if (tableRow.Attach(row.GetHTMLElement()) != 0 || tableRow.GetCells(collection) != 0)
        return cells;
    int count = 0;
    collection.GetLength(count);
    for (int index = 0; index < count; ++index)
    {
        auto cell = MakeRef<CHtmlElement>();
        if (collection.GetItem(index, *cell) == 0)
            cells.push_back(cell);
    }
    return cells;
}

// Appends an item for the column at the end of the list.
void AppendItem(CHtmlDataGridCtrl &list, const std::string &id, const std::string &caption, bool shown)
{
    CHtmlDataGridItem *item = list.InsertRecordItem(-1, nullptr);
    if (item == nullptr)
        return;
    item->SetCellItemValue(0, id);
    item->SetCellText(0, caption);
    item->SetCellItemValue(1, shown ? "1" : "0");
    if (shown)
        item->SetCellHtml(1, kTick);
}

CHtmlDataGridCtrl *FindList(CColumnSetupParser &parser)
{
    return dynamic_cast<CHtmlDataGridCtrl *>(parser.FindHtmlCtrl(CColumnSetupParser::kColumnListID, 1));
}

// The configured grid with its control format; null when the page was given none.
CHtmlCtrl *FindConfiguredGrid(CColumnSetupParser &parser)
{
    CBase *object = nullptr;
    if (parser.GetParameterObject("_ctrl_", object) != 0)
        return nullptr;
    auto *grid = dynamic_cast<CHtmlCtrl *>(object);
    return grid != nullptr && grid->GetCtrlFormat() != nullptr ? grid : nullptr;
}

// The grid's header row: a data grid's "DetailsHeader" part, or the row of that id in simpler lists.
bool FindHeaderRow(CHtmlCtrl &grid, CHtmlElement &header)
{
    if (auto *dataGrid = dynamic_cast<CHtmlDataGridCtrl *>(&grid))
        return dataGrid->GetHeaderRow(header) == 0;
    return grid.GetElement().FindSubElementByID("DetailsHeader", header) == 0;
}
} // namespace

const char *const CColumnSetupParser::kColumnListID = "drop2006110809474528100089";

void CColumnSetupParser::InitParameters()
{
    CWindowParser::InitParameters();
    CHtmlDataGridCtrl *list = FindList(*this);
    CHtmlCtrl *grid = FindConfiguredGrid(*this);
    CHtmlElement header;
    if (list == nullptr || grid == nullptr || !FindHeaderRow(*grid, header))
        return;
    const RefPtr<CBase> keepList = KeepRef<CBase>(list);
    CExtendDataArray configured;
    grid->GetCtrlFormat()->CollectByPath(configured, DataItem::ClientSection, kColumnSection, kColumnSection, -1);
    for (const RefPtr<CExtendData> &entry : configured)
    {
        const std::string id = entry->GetString(DataItem::ctrlID);
        CHtmlElement cell;
        if (id.empty() || header.FindSubElementByID(id, cell) != 0)
            continue;
        std::string caption;
        cell.GetInnerText(caption);
        char status = '1';
        entry->GetChar(DataItem::statusFlag, status, '1');
        AppendItem(*list, id, caption, status == '1');
    }
    for (const RefPtr<CHtmlElement> &cell : CellsOf(header))
    {
        std::string id;
        cell->GetID(id);
        bool listed = false;
        for (const RefPtr<CExtendData> &entry : configured)
            listed = listed || EqualsNoCase(entry->GetString(DataItem::ctrlID), id);
        if (listed || id.empty())
            continue;
        std::string caption;
        cell->GetInnerText(caption);
        AppendItem(*list, id, caption, true);
    }
}

std::int32_t CColumnSetupParser::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                              CExtendData *flowParameters, CExtendData *localVariables,
                                              std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "MoveUpColumn"))
        return MoveUpColumn();
    if (EqualsNoCase(methodName, "SaveDDSetup"))
        return SaveDDSetup();
    return CWindowParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                       runningFlow);
}

std::int32_t CColumnSetupParser::MoveUpColumn()
{
    CHtmlDataGridCtrl *list = FindList(*this);
    CHtmlElement row;
    if (list == nullptr || list->GetSelectedRow(row) != 0)
        return -1;
    const RefPtr<CBase> keepList = KeepRef<CBase>(list);
    list->CommitSelectedItem();
    CHtmlTableRow tableRow;
    int index = -1;
    int header = -1;
    CHtmlTable table;
    CHtmlElement previous;
    if (tableRow.Attach(row.GetHTMLElement()) != 0 || tableRow.GetRowIndex(index) != 0 ||
        list->GetHeaderRowIndex(header) != 0 || list->GetDetailsTable(table) != 0)
        return -1;
    // The first item stays right below the list's header.
    if (index <= header + 1 || table.GetRow(index - 1, previous) != 0)
        return 0;
    if (previous.InsertAdjacentElement("beforeBegin", row) != 0)
        return -1;
    list->SelectRowByIndex(index - 1);
    list->RestyleRows();
    return 0;
}

std::int32_t CColumnSetupParser::SaveDDSetup()
{
    CHtmlDataGridCtrl *list = FindList(*this);
    CHtmlCtrl *grid = FindConfiguredGrid(*this);
    if (list == nullptr || grid == nullptr)
        return -1;
    const RefPtr<CBase> keepList = KeepRef<CBase>(list);
    list->CommitSelectedItem();
    CExtendData *format = grid->GetCtrlFormat();
    RefPtr<CExtendData> client = AdoptRef(format->FindChild(DataItem::ClientSection));
    if (!client)
        client = KeepRef(format->AddSection(DataItem::ClientSection));
    RefPtr<CExtendData> columns = AdoptRef(client->FindChild(kColumnSection));
    if (!columns)
        columns = KeepRef(client->AddSection(kColumnSection));
    while (const RefPtr<CExtendData> old = AdoptRef(columns->FindChild(kColumnSection)))
        columns->RemoveChild(old.Get());
    const int count = list->GetItemCount();
    for (int position = 0; position < count; ++position)
    {
        RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
        std::string id;
        std::string shown;
        if (list->GetRowItem(position, item.Get()) != 0 || item->GetColumnValue(0, id) != 0)
            continue;
        item->GetColumnValue(1, shown);
        CExtendData *entry = columns->AddSection(kColumnSection);
        entry->AddStringItem(DataItem::ctrlID, id.c_str());
        entry->AddCharItem(DataItem::statusFlag, shown == "0" ? '0' : '1');
    }
    return 0;
}
