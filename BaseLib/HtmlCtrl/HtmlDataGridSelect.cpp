// Rows of the grid: addressing data rows, row items, clicks and double clicks, and the selected row.

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

#include <cstdio>

using namespace datagrid;

namespace
{
constexpr std::int32_t kSelectionChangeKind = 50;

// Empty parts are kept, so a part's position in the answer is its position in the id.
// "DETAILS_LINK_3" gives DETAILS, LINK and 3, an id that begins with an underscore gives an empty
// first part, and an empty id gives one empty part.
std::vector<std::string> SplitID(const std::string &id)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true)
    {
        const std::string::size_type end = id.find('_', start);
        parts.push_back(id.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Reads the leading number and ignores what follows it, so "12abc" reads as 12. On text that
// starts with no number the answer is false and number keeps its earlier value.
bool ReadNumber(const std::string &text, int &number)
{
    return std::sscanf(text.c_str(), "%d", &number) == 1;
}

bool StartsWithNoCase(const std::string &text, const std::string &start)
{
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

// A group cell wraps each of its controls in an element that carries the control's id; a click on the
// control's own markup answers for that wrapper. False when the element lies in no wrapper of its cell.
bool FindGroupControlWrapper(CHtmlElement &element, CHtmlElement &wrapper)
{
    // The walk starts at the parent, so the clicked element's own id is not tested here; the
    // caller has already found that id empty. It ends at the cell or row, which keeps a click from
    // being answered by a wrapper of another cell.
    CHtmlElement current;
    current.Attach(element.GetHTMLElement());
    while (true)
    {
        CHtmlElement parent;
        std::string tag;
        if (current.GetParentElement(parent) != 0 || parent.GetTagName(tag) != 0 || EqualsNoCase(tag, "td") ||
            EqualsNoCase(tag, "tr"))
            return false;
        std::string id;
        parent.GetID(id);
        if (StartsWithNoCase(id, "DETAILS_MODEL_"))
            return wrapper.Attach(parent.GetHTMLElement()) == 0;
        current.Attach(parent.GetHTMLElement());
    }
}
} // namespace

// The index counts rows of the details table, the header included, and is -1 when nothing is
// selected or there is no control data. The matching record is index - header - 1: with the header
// at row 0, selected row 3 shows record 2.
int CHtmlDataGridCtrl::GetSelectedIndex()
{
    int index = -1;
    if (CExtendData *data = GetControlData())
        data->GetInt(kInt4Data, index, -1);
    return index;
}

// Stores the number and nothing more: no row is restyled and no message is fired. SelectRow does
// the full change of selection.
void CHtmlDataGridCtrl::SetSelectedIndex(int index)
{
    if (CExtendData *data = GetControlData())
        data->SetInt(kInt4Data, index);
}

// Answers a table row index, the same measure that the selected index uses, so the two can be
// compared directly. -1 means the element is not a table row or its position could not be read.
int CHtmlDataGridCtrl::FindRowIndex(CHtmlElement &row)
{
    CHtmlTableRow tableRow;
    int index = -1;
    if (tableRow.Attach(row.GetHTMLElement()) != 0 || tableRow.GetRowIndex(index) != 0)
        return -1;
    return index;
}

int CHtmlDataGridCtrl::GetSelectedRow(CHtmlElement &row)
{
    const int selected = GetSelectedIndex();
    CHtmlTable table;
    if (selected < 0 || GetDetailsTable(table) != Success || table.GetRow(selected, row) != 0)
        return Failure;
    return Success;
}

// Points the caller's item at the selected row and its record. On Failure the item may already be
// attached to the row while its record has not been set.
int CHtmlDataGridCtrl::FillSelectedItem(CHtmlDataGridItem *item)
{
    CHtmlElement row;
    int header = -1;
    if (item == nullptr || GetSelectedRow(row) != Success || item->AttachToRow(row, this) != Success ||
        GetHeaderRowIndex(header) != Success)
        return Failure;
    item->SetRecord(m_records->GetRecord(GetSelectedIndex() - header - 1));
    return Success;
}

// Here position counts data rows from 0, unlike the selected index, which counts table rows. With
// the header at row 1, position 0 is table row 2 and takes record 0.
int CHtmlDataGridCtrl::GetRowItem(int position, CHtmlDataGridItem *item)
{
    CHtmlTable table;
    CHtmlElement row;
    int header = -1;
    if (item == nullptr || GetHeaderRowIndex(header) != Success || GetDetailsTable(table) != Success ||
        table.GetRow(header + 1 + position, row) != 0 || item->AttachToRow(row, this) != Success)
        return Failure;
    item->SetRecord(m_records->GetRecord(position));
    return Success;
}

// Adds one row for a record that the caller has already placed in the record set. A negative
// position appends the row; otherwise it goes in at that data position. The answer is borrowed,
// since the local reference ends on return, and is null when the row could not be made or
// attached.
CHtmlDataGridItem *CHtmlDataGridCtrl::InsertRecordItem(int position, CRecord3 *record)
{
    CHtmlTable table;
    int header = -1;
    if (GetHeaderRowIndex(header) != Success || GetDetailsTable(table) != Success)
        return nullptr;
    CHtmlElement row;
    if (table.InsertRow(position >= 0 ? header + 1 + position : -1, row) != 0)
        return nullptr;
    const std::string id = kRowIDPrefix + CreateUniqueID();
    row.SetID(id);
    // The item hears the grid's clicks through the grid: it binds no handlers of its own to its row.
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (item->AttachToRow(row, this) != Success)
        return nullptr;
    // The list is keyed by the id just given to the row, which is how FindItem later gets from a
    // clicked row back to its item.
    m_rowItems.Add(id, item.Get());
    item->SetRecord(record);
    item->InitRowStyles();
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    item->BuildRowHtml(record, columns, CHtmlDataGridItem::kDisplayMode);
    // A row added at the end leaves the striping of the others as it was, so styling it alone is
    // enough. A row put in between moves the later ones by one, which swaps their normal and
    // alternating styles, so the whole table is restyled.
    if (position < 0)
        item->ApplyRowStyle();
    else
        RestyleRows();
    return item.Get();
}

// Swaps the item behind a row while keeping its id and its place in the list. An unknown id or a
// null item is refused before anything is removed, so a false answer leaves the list untouched.
bool CHtmlDataGridCtrl::ReplaceRowItem(const std::string &rowID, CHtmlDataGridItem *item)
{
    const std::int32_t index = m_rowItems.FindIndex(rowID);
    if (index < 0 || item == nullptr)
        return false;
    m_rowItems.RemoveAt(index);
    m_rowItems.InsertAt(index, rowID, item);
    return true;
}

// True as soon as one column has an expression in its normal, alternating or selected style.
// AppendRecordItems asks this once for the whole batch to decide whether the new rows need a
// further styling pass.
bool CHtmlDataGridCtrl::HasColumnStyleExpressions()
{
    int count = 0;
    GetColumnCount(count);
    for (int column = 0; column < count; ++column)
        for (CHtmlItemStyle *style :
             {GetColumnNormalStyle(column), GetColumnAlternatingStyle(column), GetColumnSelectedStyle(column)})
            if (style != nullptr && style->GetStyleExpression() != nullptr)
                return true;
    return false;
}

// Shows the records from first to the end of the record set as new rows and answers how many were
// attached. The HTML of the rows is built as one string and inserted once; only then do row
// elements exist for the items to attach to.
int CHtmlDataGridCtrl::AppendRecordItems(int first)
{
    CHtmlTable table;
    int header = -1;
    int rows = 0;
    if (!m_records || first >= m_records->GetRecordCount() || GetHeaderRowIndex(header) != Success ||
        GetDetailsTable(table) != Success || table.GetRowCount(rows) != 0 || rows <= header)
        return 0;
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    // Data rows already on the page, from which the new rows continue their numbering. With the
    // header at row 0 and 11 rows in the table, 10 are shown, so the new rows get positions 10, 11
    // and so on.
    const int shown = rows - header - 1;
    std::vector<RefPtr<CHtmlDataGridItem>> items;
    std::string html;
    for (int index = first; index < m_records->GetRecordCount(); ++index)
    {
        RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
        item->SetGrid(this);
        item->SetRecord(m_records->GetRecord(index));
        item->InitRowStyles();
        html += item->NewRowHtml(kRowIDPrefix + CreateUniqueID(), shown + static_cast<int>(items.size()), columns);
        items.push_back(item);
    }
    // One change of the page for the whole set of rows: they go after the last row there is.
    CHtmlElement last;
    if (table.GetRow(rows - 1, last) != 0 || last.InsertAdjacentHTML("afterEnd", html) != 0)
        return 0;
    const bool cellStyles = HasColumnStyleExpressions();
    int appended = 0;
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        CHtmlElement row;
        // The old row count is the table index of the first new row, so item 0 belongs to row
        // rows, item 1 to rows + 1. A row that cannot be attached stays on the page but is neither
        // listed nor counted.
        if (table.GetRow(rows + static_cast<int>(index), row) != 0 || items[index]->AttachToRow(row, this) != Success)
            continue;
        m_rowItems.Add(items[index]->GetCtrlID(), items[index].Get());
        if (cellStyles)
            items[index]->ApplyRowStyle();
        ++appended;
    }
    return appended;
}

// The edit controls are hidden while their row still exists, then rows and items go, and the
// selection is cleared last. Passing -1 to SelectRowByIndex stores the index without going through
// SelectRow, so no selection messages are fired.
int CHtmlDataGridCtrl::RemoveAllItems()
{
    ShowEditCtrls(0);
    RemoveDataRows();
    m_rowItems.RemoveAll();
    SelectRowByIndex(-1);
    return Success;
}

// Counts the rows below the header: 5 table rows with the header at row 1 make 3 items. The answer
// is 0 when the header or the table cannot be found.
int CHtmlDataGridCtrl::GetItemCount()
{
    CHtmlTable table;
    int header = -1;
    int count = 0;
    if (GetHeaderRowIndex(header) != Success || GetDetailsTable(table) != Success || table.GetRowCount(count) != 0)
        return 0;
    return std::max(0, count - header - 1);
}

// The pointer is borrowed from the list. Null also comes back when the listed object is not a
// CHtmlDataGridItem, so callers need a way to handle rows without an item.
CHtmlDataGridItem *CHtmlDataGridCtrl::FindItem(const std::string &rowID)
{
    return dynamic_cast<CHtmlDataGridItem *>(m_rowItems.FindByName(rowID));
}

CHtmlDataGridItem *CHtmlDataGridCtrl::FindSelectedItem()
{
    CHtmlElement row;
    std::string id;
    if (GetSelectedRow(row) != Success || row.GetID(id) != 0)
        return nullptr;
    return FindItem(id);
}

// Takes a table row index, not a record position. Without a header row the selection is reset to
// -1 and the call still succeeds. An index that has no row is stored as given, with no messages
// and no styling.
int CHtmlDataGridCtrl::SelectRowByIndex(int index)
{
    CHtmlElement header;
    if (GetHeaderRow(header) != Success)
    {
        SetSelectedIndex(-1);
        return Success;
    }
    CHtmlTable table;
    CHtmlElement row;
    if (GetDetailsTable(table) != Success)
        return Failure;
    if (index >= 0 && table.GetRow(index, row) == 0)
        return SelectRow(row);
    SetSelectedIndex(index);
    return Success;
}

// Replaces the row's class and its whole inline style text, so inline settings made earlier on the
// row do not survive. The style must not be null.
void CHtmlDataGridCtrl::ApplyRowClass(CHtmlElement &row, CHtmlItemStyle *style)
{
    row.SetClassName(style->GetCssClass());
    CHtmlStyle inline_;
    if (row.GetStyle(inline_) == 0)
        inline_.SetCssText(style->GetStyle());
}

// Derives each row's style from its present place, so it can be called after rows have moved. With
// the header at row 0, table row 1 is position 0 and normal, row 2 is position 1 and alternating;
// the selected row takes the selected style whatever its position.
void CHtmlDataGridCtrl::RestyleRows()
{
    const int selected = GetSelectedIndex();
    int header = -1;
    CHtmlTable table;
    int count = 0;
    if (GetHeaderRowIndex(header) != Success || GetDetailsTable(table) != Success || table.GetRowCount(count) != 0)
        return;
    for (int index = header + 1; index < count; ++index)
    {
        CHtmlElement row;
        if (table.GetRow(index, row) != 0)
            continue;
        const int position = index - header - 1;
        ApplyRowClass(row, index == selected       ? m_selectedStyle.Get()
                           : position % 2 == 1 ? m_alternatingStyle.Get()
                                               : m_normalStyle.Get());
    }
}

// Moves the selection to a table row in stages: handlers may veto it, the page is told within a
// transaction, the old and new rows are restyled, the changed messages go out, and the edit
// controls are placed. Choosing the row already selected skips the page notice but runs the rest.
std::int32_t CHtmlDataGridCtrl::SelectRow(CHtmlElement &row)
{
    // Messages, events and the page's handlers run below and could release the grid; this
    // reference holds it until the method returns.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    CExtendData *data = GetControlData();
    const int newIndex = FindRowIndex(row);
    if (data == nullptr || newIndex < 0)
        return Failure;
    // Either handler can refuse with -1, and nothing has been changed yet at this point. The event
    // is not fired when the message has already been refused.
    if (FireMessage(kSelChangingMessage) == -1 || FireEvent("onItemSelChanging") == -1)
        return Failure;
    const int oldIndex = GetSelectedIndex();
    CHtmlElement oldRow;
    CHtmlTable table;
    const bool haveOld = oldIndex >= 0 && GetDetailsTable(table) == Success && table.GetRow(oldIndex, oldRow) == 0;
    if (oldIndex != newIndex)
    {
        std::string newFlag;
        std::string oldFlag;
        row.GetAttributeValue("newFlag", newFlag);
        if (haveOld)
            oldRow.GetAttributeValue("newFlag", oldFlag);
        // A flagged row stands for a new record, and going straight from one such row to another
        // is refused. This check comes after the changing messages, so their handlers may have run
        // for a move that does not happen.
        if (newFlag == "1" && oldFlag == "1")
            return Failure;
        const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
        // Stored before the page is told, so that handlers asking for the selection during the
        // notice already get the new row. The old index is put back if the page refuses.
        SetSelectedIndex(newIndex);
        RefPtr<CExtendData> notice = NewExtendDataSection(kRootSection);
        CExtendDataArray properties;
        if (const RefPtr<CExtendData> section = Child(GetCtrlFormat(), htmlitem::kPropertySection))
            section->CollectChildren(htmlitem::kPropertySection, properties);
        // The notice names this grid once for each property of its format, because a new selection
        // can change the value behind any of them.
        for (const RefPtr<CExtendData> &property : properties)
        {
            CExtendData *entry = notice->AddSection(htmlitem::kControlDataSection);
            entry->SetString(kCtrlID, GetCtrlID());
            entry->SetString(htmlitem::kStringData, TextOf(property.Get(), htmlitem::kPropertyName));
            const std::string ruid = TextOf(property.Get(), kRuid);
            if (!ruid.empty())
                entry->SetString(kRuid, ruid);
        }
        CParser *parser = GetParser();
        ICtrlParser *page = CtrlParserOf(parser);
        if (page != nullptr &&
            page->OnParametersChanged(parser, this, notice.Get(), transaction.Get(), kSelectionChangeKind) == -1)
        {
            transaction->Rollback();
            SetSelectedIndex(oldIndex);
            return Failure;
        }
        transaction->Commit();
    }
    // Written again after the page's handlers have run, so an index they stored in the meantime
    // does not replace the row being selected here.
    SetSelectedIndex(newIndex);
    if (haveOld)
    {
        std::string oldID;
        oldRow.GetID(oldID);
        if (CHtmlDataGridItem *old = FindItem(oldID))
        {
            old->ApplyRowStyle();
            old->UpdateStatusCol();
            std::string oldFlag;
            oldRow.GetAttributeValue("newFlag", oldFlag);
            // Selecting a flagged row appends a further blank row at the end, as done below.
            // Leaving the flagged row for another one takes the last row away again, both from the
            // page and from the item list.
            if (oldFlag == "1" && oldIndex != newIndex && GetItemCount() > 0)
            {
                RefPtr<CHtmlDataGridItem> last = MakeRef<CHtmlDataGridItem>();
                if (GetRowItem(GetItemCount() - 1, last.Get()) == Success)
                {
                    std::string lastID;
                    last->GetElement().GetID(lastID);
                    last->GetElement().RemoveNode(1);
                    m_rowItems.RemoveByName(lastID);
                }
            }
        }
        else
        {
            // A row without a listed item is styled by its position alone: table row 4 under a
            // header at row 0 is position 3, which is odd, and gets the alternating style.
            int header = -1;
            GetHeaderRowIndex(header);
            ApplyRowClass(oldRow, (oldIndex - header - 1) % 2 == 1 ? m_alternatingStyle.Get() : m_normalStyle.Get());
        }
    }
    std::string newID;
    row.GetID(newID);
    if (CHtmlDataGridItem *item = FindItem(newID))
        item->ApplyRowStyle();
    else
        ApplyRowClass(row, m_selectedStyle.Get());
    FireMessage(kSelChangedMessage);
    FireEvent("onItemSelChanged");

    // A temporary item serves here whether or not the row has a listed one, since placing the edit
    // controls needs just the row and its record.
    RefPtr<CHtmlDataGridItem> temporary = MakeRef<CHtmlDataGridItem>();
    int header = -1;
    if (temporary->AttachToRow(row, this) == Success && GetHeaderRowIndex(header) == Success)
    {
        temporary->SetRecord(m_records->GetRecord(newIndex - header - 1));
        PlaceEditCtrls(row, temporary.Get());
        temporary->UpdateStatusCol();
        std::string newFlag;
        row.GetAttributeValue("newFlag", newFlag);
        if (newFlag == "1")
        {
            RefPtr<CRecord3> empty = AdoptRef(CRecord3::CreateEmpty(m_records->GetFieldInfoList()));
            empty->SetParser(GetParser());
            // The plain pointer is taken before Detach, which hands the reference to the record
            // set and leaves empty without a record. InsertRecordItem below still needs the
            // record.
            CRecord3 *record = empty.Get();
            m_records->AddRecord(empty.Detach());
            // The blank row carries the same flag, so selecting it later starts the next new
            // record in the same way.
            if (CHtmlDataGridItem *added = InsertRecordItem(-1, record))
            {
                added->GetElement().SetAttributeValue("newFlag", "1");
                added->UpdateStatusCol();
            }
        }
    }
    return Success;
}

// Clicks.

void CHtmlDataGridCtrl::RunColumnFlow(CExtendData *flow, CHtmlElement &row, CBase *caller)
{
    std::string rowID;
    row.GetID(rowID);
    if (CHtmlDataGridItem *listed = FindItem(rowID))
    {
        const RefPtr<CBase> keep = KeepRef<CBase>(listed);
        listed->RunProgramFlow(caller != nullptr ? caller : listed, flow, nullptr, listed);
        return;
    }
    RefPtr<CHtmlDataGridItem> temporary = MakeRef<CHtmlDataGridItem>();
    int position = -1;
    if (temporary->AttachToRow(row, this) != Success || temporary->GetItemIndex(position) != Success)
        return;
    temporary->SetRecord(m_records->GetRecord(position));
    temporary->RunProgramFlow(caller != nullptr ? caller : temporary.Get(), flow, nullptr, temporary.Get());
}

// Reads the id as area, action and column, with the number of the control within the cell as the
// fifth part for MODEL. "DETAILS_MODEL_2_x_1" means column 2, control 1; the fourth part is not
// looked at.
void CHtmlDataGridCtrl::HandleDetailsClick(const std::vector<std::string> &parts, CHtmlElement &row,
                                           CHtmlElement &element, CHtmlEventObj *event)
{
    if (parts.size() < 3)
        return;
    int column = -1;
    if (!ReadNumber(parts[2], column) || column < 0)
        return;
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    CExtendData *section = column < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(column)]
                                                                      : nullptr;
    const std::string &action = parts[1];
    if (EqualsNoCase(action, "LINK"))
    {
        if (section != nullptr)
            if (const RefPtr<CExtendData> flow = Child(section, kProgramFlowSection))
                RunColumnFlow(flow.Get(), row, nullptr);
        // The link's own navigation is stopped even when the column has no flow or does not exist.
        event->SetCancelBubble(1);
        event->SetReturnValue(0);
    }
    else if (EqualsNoCase(action, "MODEL"))
    {
        int k = -1;
        if (section == nullptr || parts.size() < 5 || !ReadNumber(parts[4], k))
            return;
        // The same entries, counted the same way, as the cell was drawn from.
        CExtendDataArray controls;
        section->CollectChildren(kControlSection, controls);
        if (k >= 0 && k < static_cast<int>(controls.size()))
            if (const RefPtr<CExtendData> flow = Child(controls[static_cast<std::size_t>(k)].Get(), kProgramFlowSection))
                RunColumnFlow(flow.Get(), row, nullptr);
        event->SetCancelBubble(1);
        event->SetReturnValue(0);
    }
    else if (EqualsNoCase(action, "CHECKBOX") && section != nullptr)
    {
        char choice = 'M';
        section->GetChar(kCharData, choice, 'M');
        CHtmlInputElement box;
        int checked = 0;
        // With 'S' a newly ticked box becomes the single ticked one: all boxes are cleared, this
        // one included, so it has to be ticked again. Unticking a box leaves the others alone. The
        // event is not cancelled in this branch, so the browser keeps the new state.
        if (choice == 'S' && box.Attach(element.GetHTMLElement()) == 0 && box.GetChecked(checked) == 0 && checked)
        {
            SetAllCheckBoxes(0);
            box.SetChecked(1);
        }
        if (const RefPtr<CExtendData> flow = Child(section, kProgramFlowSection))
        {
            RefPtr<CHtmlDataGridItem> temporary = MakeRef<CHtmlDataGridItem>();
            int position = -1;
            if (temporary->AttachToRow(row, this) == Success && temporary->GetItemIndex(position) == Success)
            {
                temporary->SetRecord(m_records->GetRecord(position));
                temporary->RunProgramFlow(this, flow.Get(), nullptr, temporary.Get());
            }
        }
    }
}

// With no guard set, leaving is allowed. The guard is called through a copy, because it may
// replace or clear m_pageLeaveGuard while it is still running.
bool CHtmlDataGridCtrl::MayLeavePage(const char *action)
{
    if (!m_pageLeaveGuard)
        return true;
    // The guard may ask the user: the grid stays while the question is open.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    const PageLeaveGuard guard = m_pageLeaveGuard;
    return guard(action);
}

void CHtmlDataGridCtrl::HandleOperateClick(CHtmlElement &element, CHtmlEventObj *event)
{
    std::string id;
    element.GetID(id);
    CExtendData *control = FindInnerControlFormat("OPERATE", id);
    if (control == nullptr)
        return;
    const int kind = IntOf(control, kInsideControlID, -1);
    const bool pages = kind == kFirstButton || kind == kPreviousButton || kind == kNextButton || kind == kLastButton ||
                       kind == kGoToButton;
    // The guard is asked for the five paging buttons alone. A refusal is turned into -1, which
    // does nothing in the switch but still reaches the lines that cancel the event.
    switch (pages && !MayLeavePage(kPagingAction) ? -1 : kind)
    {
    case -1: break;
    case kFirstButton: CallMethodByID(this, kFirstPage, nullptr, nullptr, nullptr); break;
    case kPreviousButton: CallMethodByID(this, kPreviousPage, nullptr, nullptr, nullptr); break;
    case kNextButton: CallMethodByID(this, kNextPage, nullptr, nullptr, nullptr); break;
    case kLastButton: CallMethodByID(this, kLastPage, nullptr, nullptr, nullptr); break;
    case kGoToButton: CallMethodByID(this, kGoToPage, nullptr, nullptr, nullptr); break;
    case kRecordCountDisplay:
    case kPageSizeInput:
    case kPageNumberDisplay:
    case kPageCountDisplay:
    case kPageNumberInput: break;
    default:
    {
        const RefPtr<CExtendData> map = Child(control, kMessageMapSection);
        CExtendDataArray entries;
        if (map)
            map->CollectChildren(kMessageMapSection, entries);
        // For other controls the first button message entry decides: the loop stops there even if
        // that entry has no flow.
        for (const RefPtr<CExtendData> &entry : entries)
            if (IntOf(entry.Get(), kMessageType, -1) == kButtonMessage)
            {
                if (const RefPtr<CExtendData> flow = Child(entry.Get(), kProgramFlowSection))
                    RunProgramFlow(this, flow.Get(), nullptr, this);
                break;
            }
    }
    }
    event->SetCancelBubble(1);
    event->SetReturnValue(0);
}

// Finds the edit control of the column that was clicked, from the cell itself or from markup
// inside it. Null means the click was outside a cell or the column's position could not be read.
CHtmlCtrl *CHtmlDataGridCtrl::ClickedColumnEditCtrl(CHtmlElement &source)
{
    CHtmlElement cellElement;
    std::string tag;
    source.GetTagName(tag);
    if (EqualsNoCase(tag, "td") || EqualsNoCase(tag, "th"))
        cellElement.Attach(source.GetHTMLElement());
    else if (source.GetSuperiorElementByTagName("td", cellElement) != 0)
        return nullptr;
    CHtmlTableCell cell;
    int column = -1;
    if (cell.Attach(cellElement.GetHTMLElement()) != 0 || cell.GetColumnPosition(column) != 0)
        return nullptr;
    return GetColumnEditCtrl(column);
}

// Works in a fixed order: handlers may veto, the row is selected if it is not yet, and then the
// clicked element's id decides which area handles it. The early returns also skip the final
// "onclick" event.
void CHtmlDataGridCtrl::OnClick(CHtmlEventObj *event, CBase *)
{
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    CHtmlElement source;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return;
    if (FireMessage(kItemClickMessage) == -1 || FireEvent("onItemClick") == -1)
        return;
    CHtmlElement row;
    std::string rowID;
    const bool inRow = source.GetSuperiorElementByTagName("tr", row) == 0;
    if (inRow)
        row.GetID(rowID);
    if (inRow && StartsWithNoCase(rowID, kRowIDPrefix) && FindRowIndex(row) != GetSelectedIndex())
    {
        // The row being left is committed before the selection moves. If that fails, the click
        // ends with the old row still selected and its edit controls still showing.
        if (CommitSelectedItem() == -1)
            return;
        ShowEditCtrls(0);
        if (SelectRow(row) == -1)
        {
            // The selection stayed where it was, so the edit controls hidden just before are shown
            // again.
            ShowEditCtrls(1);
            return;
        }
        // The cursor goes where the user clicked: the clicked column's edit control, else the row's first.
        CHtmlCtrl *clicked = ClickedColumnEditCtrl(source);
        int found = -1;
        if (CHtmlCtrl *target = clicked != nullptr ? clicked : GetNextEditCtrl(-1, found))
            target->SetFocus(1);
    }
    std::string disabled;
    // Tested after the row selection, so clicking a disabled control still selects its row but
    // starts no action.
    if (source.GetAttributeValue("disabled", disabled) == 0 && (disabled == "-1" || EqualsNoCase(disabled, "true")))
        return;
    CHtmlElement element;
    element.Attach(source.GetHTMLElement());
    std::string tag;
    source.GetTagName(tag);
    // The click may land on the nobr element inside a link, while the id that names the action is
    // on the link around it.
    if (EqualsNoCase(tag, "nobr"))
    {
        CHtmlElement anchor;
        if (source.GetSuperiorElementByTagName("a", anchor) == 0)
            element.Attach(anchor.GetHTMLElement());
    }
    std::string id;
    element.GetID(id);
    if (id.empty())
    {
        CHtmlElement wrapper;
        if (FindGroupControlWrapper(element, wrapper))
        {
            element.Attach(wrapper.GetHTMLElement());
            element.GetID(id);
        }
    }
    std::vector<std::string> parts = SplitID(id);
    if (parts.size() >= 2)
    {
        std::string area = parts[0];
        // An id that begins with an underscore leaves its area out, and the fourth part of the
        // row's id supplies it. "_LINK_2_x" in a row whose fourth part is DETAILS is handled as a
        // details link on column 2.
        if (area.empty() && parts.size() > 3)
        {
            const std::vector<std::string> rowParts = SplitID(rowID);
            if (rowParts.size() > 3)
                area = rowParts[3];
        }
        if (EqualsNoCase(area, "DETAILS"))
            HandleDetailsClick(parts, row, element, event);
        else if (EqualsNoCase(area, "OPERATE"))
            HandleOperateClick(element, event);
    }
    FireEvent("onclick");
}

// The results are not looked at, so unlike a single click, a double click cannot be refused by a
// handler.
void CHtmlDataGridCtrl::OnDblClick(CHtmlEventObj *, CBase *)
{
    FireMessage(kDblClickMessage);
    FireEvent("onItemDblClick");
    FireEvent("onDblClick");
}
