// Editing the selected row through the column edit controls, the keys that move between them and between
// rows, and the grid's named script methods.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/ScriptMethodTable.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/SqlSelect.h"

#include <cstdlib>

using namespace datagrid;

namespace
{
// Virtual key codes, which serve as indexes into the 256-byte key state table: OnGridKeyDown sets
// the entry at the event's key code and ProcessHotKeys reads it here, so both sides must use the
// same numbering.
constexpr int kEnterKey = 13;
constexpr int kLeftKey = 37;
constexpr int kRightKey = 39;
constexpr int kUpKey = 38;
constexpr int kDownKey = 40;
constexpr int kShiftKey = 16;
constexpr int kControlKey = 17;
constexpr int kAltKey = 18;

// The high bit of an entry marks the key as held down, as in the table Windows fills for
// GetKeyboardState; the low toggle bit is masked out so that it cannot count as a press.
bool KeyDown(const unsigned char keyState[256], int key)
{
    return (keyState[key] & 0x80) != 0;
}

// Characters of a text in the system code page (one or two bytes each, four for the rare long forms).
int CharacterCount(const std::string &text)
{
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A byte below 0x80 stands alone. A lead byte followed by a digit starts a four-byte form,
        // as in GB18030, and any other lead byte starts a pair: the bytes 41 D6 D0 step 1, then 2,
        // and count as two characters. A lead byte cut off at the end steps past the size, which
        // ends the loop with it counted once.
        if (byte < 0x80)
            at += 1;
        else if (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9')
            at += 4;
        else
            at += 2;
    }
    return count;
}

// True when the caret stands at the end (or start) of the edited text with nothing selected.
bool CaretAtEdge(CHtmlElement &inside, bool atEnd)
{
    // An input keeps its own caret, which the page's selection does not show.
    CHtmlInputElement input;
    std::string start;
    std::string end;
    std::string value;
    // Each condition fills what the next step needs. An element that is no input, or that answers
    // no selection bounds, falls through to the page's selection below.
    if (input.Attach(inside.GetHTMLElement()) == 0 && inside.GetAttributeValue("selectionStart", start) == 0 &&
        inside.GetAttributeValue("selectionEnd", end) == 0 && !start.empty() && !end.empty() &&
        input.GetValue(value) == 0)
    {
        // Different bounds mean that text is selected; an arrow key should then act on the
        // selection and not leave the control.
        if (start != end)
            return false;
        const int caret = std::atoi(start.c_str());
        // The caret position counts characters while the value is held in bytes, hence
        // CharacterCount: for the three bytes 41 D6 D0 the end is position 2, not 3.
        return atEnd ? caret >= CharacterCount(value) : caret == 0;
    }
    CHtmlDocument document;
    CHtmlTxtRange range;
    std::string selected;
    if (inside.GetDocument(document) != 0 || document.GetSelectionTextRange(range) != 0 ||
        range.GetText(selected) != 0 || !selected.empty())
        return false;
    // The range is moved as a probe: a move by one character that reports 0 units found no text on
    // that side of the caret. The range is never selected again, so the caret on the page stays
    // where it is.
    int moved = 0;
    if (atEnd)
        range.MoveEnd("character", 1, moved);
    else
        range.Move("character", -1, moved);
    return moved == 0;
}

// Where, in the page's visible coordinates, the left and top of an absolutely placed element count from:
// its positioned container's corner, or the document's, which moves as the page scrolls.
void PositionOrigin(CHtmlElement &element, int &x, int &y)
{
    CHtmlElement parent;
    std::string tag;
    HtmlRect box{};
    // A body or html container is left to the branch below, because there it is the window's
    // scroll position that counts.
    if (element.GetOffsetParent(parent) == 0 && parent.GetTagName(tag) == 0 && !EqualsNoCase(tag, "body") &&
        !EqualsNoCase(tag, "html") && parent.GetBoundingClientRect(box) == 0)
    {
        int scrollLeft = 0;
        int scrollTop = 0;
        parent.GetScrollLeft(scrollLeft);
        parent.GetScrollTop(scrollTop);
        // The box is in visible coordinates, while left and top count from the container's
        // unscrolled content. With the container at 100 and scrolled by 30 the origin is 70, so a
        // cell seen at 250 gets left 180.
        x = box.left - scrollLeft;
        y = box.top - scrollTop;
        return;
    }
    CHtmlDocument document;
    CHtmlWindow window;
    int scrollLeft = 0;
    int scrollTop = 0;
    if (element.GetDocument(document) == 0 && document.GetParentWindow(window) == 0)
    {
        window.GetScrollLeft(scrollLeft);
        window.GetScrollTop(scrollTop);
    }
    // With the page scrolled down by 200 the origin is -200, and a cell seen at 50 gets top 250.
    // When the window cannot be reached the scroll values stay 0 and visible coordinates are used
    // as they are.
    x = -scrollLeft;
    y = -scrollTop;
}

// A flow that calls one method of the object it runs on.
RefPtr<CExtendData> MethodFlow(const char *method)
{
    // SelectNextItem and SelectPrevItem hand such a flow to LoadData, with a name from the table
    // in InvokeMethod; a renamed method must be changed in both places.
    RefPtr<CExtendData> flow = NewExtendDataSection(kProgramFlowSection);
    CExtendData *statement = flow->AddSection(kStatementSection);
    statement->SetInt(5350, 110);
    statement->SetString(65001, method);
    return flow;
}
} // namespace

// Finds the editor by comparing the id of the document's active element with those of the column
// editors, ignoring case. The column is written only on a match, so callers start it at a value of
// their own, here -1. No reference is added to the answer.
CHtmlCtrl *CHtmlDataGridCtrl::GetFocusedEditCtrl(int &column)
{
    CHtmlDocument document;
    CHtmlElement active;
    std::string activeID;
    if (m_element.GetDocument(document) != 0 || document.GetActiveElement(active) != 0 || active.GetID(activeID) != 0 ||
        activeID.empty())
        return nullptr;
    int count = 0;
    GetColumnCount(count);
    for (int index = 0; index < count; ++index)
    {
        CHtmlCtrl *editor = GetColumnEditCtrl(index);
        std::string id;
        if (editor != nullptr && editor->GetElement().GetID(id) == 0 && EqualsNoCase(id, activeID))
        {
            column = index;
            return editor;
        }
    }
    return nullptr;
}

// The search starts one place right of the given column, so -1 begins at the first column. Without
// a further editor it answers null and leaves found as it was.
CHtmlCtrl *CHtmlDataGridCtrl::GetNextEditCtrl(int column, int &found)
{
    int count = 0;
    GetColumnCount(count);
    for (int index = column + 1; index < count; ++index)
        if (CHtmlCtrl *editor = GetColumnEditCtrl(index))
        {
            found = index;
            return editor;
        }
    return nullptr;
}

CHtmlCtrl *CHtmlDataGridCtrl::GetPrevEditCtrl(int column, int &found)
{
    int count = 0;
    GetColumnCount(count);
    // A negative column means a search from the right end: with 5 columns, -1 starts at index 4
    // and column 3 starts at index 2. Column 0 starts at -1, so the loop does not run and the
    // answer is null.
    for (int index = (column < 0 ? count : column) - 1; index >= 0; --index)
        if (CHtmlCtrl *editor = GetColumnEditCtrl(index))
        {
            found = index;
            return editor;
        }
    return nullptr;
}

void CHtmlDataGridCtrl::ShowEditCtrls(int show)
{
    // The temporary item serves as a test for a selected row; without one the edit controls are
    // left as they are.
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (FillSelectedItem(item.Get()) != Success)
        return;
    int count = 0;
    GetColumnCount(count);
    for (int index = 0; index < count; ++index)
        if (CHtmlCtrl *editor = GetColumnEditCtrl(index))
        {
            CHtmlStyle style;
            // A column hidden by the user's settings keeps its editor hidden even when the others
            // are shown, since there is no visible cell for it to lie over.
            if (editor->GetElement().GetStyle(style) == 0)
                style.SetStyleProperty("display", show != 0 && !IsColumnHidden(index) ? "block" : "none");
        }
}

void CHtmlDataGridCtrl::FitEditCtrlsToRow(CHtmlDataGridItem *item, bool show)
{
    int count = 0;
    GetColumnCount(count);
    for (int index = 0; index < count; ++index)
    {
        CHtmlCtrl *editor = GetColumnEditCtrl(index);
        CHtmlElement cell;
        HtmlRect box{};
        CHtmlStyle style;
        // The calls run in this order because the box is taken from the cell just found. A column
        // that fails any of them is passed over and its editor keeps its former place and size.
        if (editor == nullptr || IsColumnHidden(index) || item->GetCell(index, cell) != Success ||
            cell.GetBoundingClientRect(box) != 0 || editor->GetElement().GetStyle(style) != 0)
            continue;
        // Shown before it is measured: an element with display none has no offset parent, and
        // PositionOrigin would then count from the document instead of the editor's container.
        if (show)
            style.SetStyleProperty("display", "block");
        int originX = 0;
        int originY = 0;
        PositionOrigin(editor->GetElement(), originX, originY);
        // The origin is taken off the position but not the size: a cell from 250 to 330 with
        // origin 70 gives left 180px and width 80px.
        style.SetStyleProperty("left", FormatText("%dpx", box.left - originX));
        style.SetStyleProperty("top", FormatText("%dpx", box.top - originY));
        style.SetStyleProperty("width", FormatText("%dpx", box.right - box.left));
        style.SetStyleProperty("height", FormatText("%dpx", box.bottom - box.top));
    }
}

void CHtmlDataGridCtrl::PlaceEditCtrls(CHtmlElement &, CHtmlDataGridItem *item)
{
    // The editors are laid over the cells first and filled with the row's values in the loop after
    // it, which passes over the same hidden or cell-less columns.
    FitEditCtrlsToRow(item, true);
    int count = 0;
    GetColumnCount(count);
    for (int index = 0; index < count; ++index)
    {
        CHtmlCtrl *editor = GetColumnEditCtrl(index);
        CHtmlElement cell;
        if (editor == nullptr || IsColumnHidden(index) || item->GetCell(index, cell) != Success)
            continue;
        std::string text;
        const RefPtr<CExtendData> ownSwitch = Child(editor->GetCtrlFormat(), kShowSwitchSection);
        // With a show switch, on the editor's own format or on the column, what the cell shows may
        // differ from the stored value, so the editor is given the column's value through its
        // binding. Otherwise the cell's text is shown in the editor as it is.
        if (ownSwitch || GetColumnShowSwitch(index) != nullptr)
        {
            item->GetColumnValue(index, text);
            editor->SetBindingText(text);
        }
        else
        {
            item->GetCellText(index, text);
            editor->SetDisplayText(text);
        }
    }
}

std::int32_t CHtmlDataGridCtrl::CommitSelectedItem()
{
    std::vector<CExtendData *> columns;
    if (CHtmlDataGridItem *listed = FindSelectedItem())
    {
        // The event fired below can run a flow that takes the item out of the list; the reference
        // keeps it valid until this method ends.
        const RefPtr<CBase> keep = KeepRef<CBase>(listed);
        int focused = -1;
        // The editor with the focus is brought up to date before BuildRowHtml redraws the row, so
        // that the redraw comes after the latest typing.
        if (CHtmlCtrl *editor = GetFocusedEditCtrl(focused))
            editor->UpdateData(1);
        GetColumns(columns);
        listed->BuildRowHtml(listed->GetRecord(), columns, CHtmlDataGridItem::kEditMode);
        // New cell texts can widen columns or rows: the edit controls follow the cells they lie over.
        FitEditCtrlsToRow(listed, false);
        if (listed->IsModified() == 1)
        {
            listed->UpdateStatusCol();
            // The flow's answer is passed on: the Tab methods leave the row only when it is
            // Success.
            return FireEvent("onSelectedItemEdited");
        }
        return Success;
    }
    // A selected row without an item in the list is taken through a temporary one, filled from the
    // row. When that fails too there is no row to commit, which counts as Success.
    RefPtr<CHtmlDataGridItem> temporary = MakeRef<CHtmlDataGridItem>();
    if (FillSelectedItem(temporary.Get()) != Success)
        return Success;
    GetColumns(columns);
    temporary->BuildRowHtml(temporary->GetRecord(), columns, CHtmlDataGridItem::kEditMode);
    FitEditCtrlsToRow(temporary.Get(), false);
    if (temporary->IsModified() == 1)
        return FireEvent("onSelectedItemEdited");
    return Success;
}

std::int32_t CHtmlDataGridCtrl::SelectNextItem()
{
    const int selected = GetSelectedIndex();
    if (GetControlData() == nullptr || selected < 0)
        return Failure;
    CHtmlTable table;
    CHtmlElement row;
    // The selected index counts table rows, header included, so the next row is simply one
    // further. GetRow fails past the last row, and the page change below takes over.
    if (GetDetailsTable(table) == Success && table.GetRow(selected + 1, row) == 0)
        return SelectRow(row);
    // Past the page's end the next page comes, which drops unsaved edits: asked as the pager asks.
    if (GetPageNo() + 1 < GetPageCount() && MayLeavePage(kPagingAction))
    {
        // LoadData answers before the new rows are there, so the selection cannot be made here; it
        // travels with the load as its follow-up flow.
        const RefPtr<CExtendData> flow = MethodFlow("SelectFirstItem");
        return LoadData(GetPageNo() + 1, flow.Get());
    }
    // Also reached at the end of the last page or when the user keeps the page, so Success does
    // not prove that the selection moved.
    return Success;
}

std::int32_t CHtmlDataGridCtrl::SelectPrevItem()
{
    const int selected = GetSelectedIndex();
    if (GetControlData() == nullptr || selected < 0)
        return Failure;
    CHtmlTable table;
    CHtmlElement row;
    int header = -1;
    // The first data row is header + 1. With the header at 0, selected row 2 moves to row 1, while
    // selected row 1 fails the test and goes on to the previous page.
    if (GetHeaderRowIndex(header) == Success && header + 1 < selected && GetDetailsTable(table) == Success &&
        table.GetRow(selected - 1, row) == 0)
        return SelectRow(row);
    // Pages count from 0, so page 0 has none before it. MayLeavePage stands last so that the user
    // is asked only when there is a page to go to.
    if (GetPageNo() >= 1 && MayLeavePage(kPagingAction))
    {
        const RefPtr<CExtendData> flow = MethodFlow("SelectLastItem");
        return LoadData(GetPageNo() - 1, flow.Get());
    }
    return Success;
}

std::int32_t CHtmlDataGridCtrl::SelectFirstItem()
{
    int header = -1;
    if (GetHeaderRowIndex(header) != Success)
        return Failure;
    return SelectRowByIndex(header + 1);
}

std::int32_t CHtmlDataGridCtrl::SelectLastItem()
{
    int header = -1;
    if (GetHeaderRowIndex(header) != Success)
        return Failure;
    // With the header at 0 and 10 items the last data row is table row 10.
    return SelectRowByIndex(header + GetItemCount());
}

// A non-zero answer means the key was taken, and OnGridKeyDown then stops the event. The base
// control gets the keys first, and whatever it takes does not reach the grid.
std::int32_t CHtmlDataGridCtrl::ProcessHotKeys(const unsigned char keyState[256])
{
    const std::int32_t own = CHtmlCtrl::ProcessHotKeys(keyState);
    if (own != 0)
        return own;
    std::int32_t answer = 0;
    int column = -1;
    CHtmlCtrl *focused = GetFocusedEditCtrl(column);
    // Committing and changing rows below can run flows that release the editor, yet it is given
    // the focus again afterwards.
    const RefPtr<CBase> keepFocused = KeepRef<CBase>(focused);
    // Enter leaves the answer at 0 whatever the method returns, unlike the arrow keys, so the key
    // event itself goes on.
    if (focused != nullptr && KeyDown(keyState, kEnterKey))
        InvokeMethod(this, "TabNextEditCtrl", nullptr, nullptr, nullptr, 0, nullptr);
    else if (focused != nullptr && KeyDown(keyState, kRightKey) && CaretAtEdge(focused->GetElement(), true))
    {
        // Right leaves the editor only from the end of its text; anywhere else the arrow moves the
        // caret as usual. Left mirrors this at the start.
        if (InvokeMethod(this, "TabNextEditCtrl", nullptr, nullptr, nullptr, 0, nullptr) == Success)
            answer = 1;
    }
    else if (focused != nullptr && KeyDown(keyState, kLeftKey) && CaretAtEdge(focused->GetElement(), false))
    {
        if (InvokeMethod(this, "TabPrevEditCtrl", nullptr, nullptr, nullptr, 0, nullptr) == Failure)
        {
            // The text is copied before it is cleared, so the alert shows it once and it does not
            // stay behind as the grid's error.
            const std::string message = GetErrorMessage();
            SetErrorMessage(std::string());
            if (GetParser() != nullptr)
                GetParser()->Alert(message);
        }
        else
        {
            answer = 1;
        }
    }
    // Tested apart from the keys above because Up and Down change rows even when no editor has the
    // focus. If both are down, Up wins.
    const bool up = KeyDown(keyState, kUpKey);
    if (up || KeyDown(keyState, kDownKey))
    {
        // The commit must come before the hiding: it looks for the editor with the focus, and an
        // element set to display none loses it.
        CommitSelectedItem();
        ShowEditCtrls(0);
        if ((up ? SelectPrevItem() : SelectNextItem()) == Success)
        {
            // The editor of the same column gets the focus back, so the user moves straight down
            // or up within a column.
            if (focused != nullptr)
                focused->SetFocus(1);
            answer = 1;
        }
    }
    return answer;
}

void CHtmlDataGridCtrl::OnGridKeyDown(CHtmlEventObj *event, CBase *)
{
    int code = 0;
    // Codes outside 1 to 255 are dropped here because the code is used as an index into the
    // 256-byte table below.
    if (event == nullptr || event->GetKeyCode(code) != 0 || code <= 0 || code > 255)
        return;
    // A key can start flows or a page load that let go of the grid while this handler is still
    // running.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    if (code == kEnterKey && OnPagerEnter(event))
    {
        event->SetCancelBubble(1);
        event->SetReturnValue(0);
        return;
    }
    unsigned char state[256] = {};
    // The table is built from this one event, not from the keyboard: Shift with Right sets entries
    // 16 and 39 to 0x80 and leaves the others 0.
    state[code] = 0x80;
    int flag = 0;
    if (event->GetShiftKey(flag) == 0 && flag != 0)
        state[kShiftKey] = 0x80;
    if (event->GetCtrlKey(flag) == 0 && flag != 0)
        state[kControlKey] = 0x80;
    if (event->GetAltKey(flag) == 0 && flag != 0)
        state[kAltKey] = 0x80;
    // An untouched event keeps its default action, so ordinary typing and caret movement work in
    // the editors.
    if (ProcessHotKeys(state) == 0)
        return;
    event->SetCancelBubble(1);
    event->SetReturnValue(0);
}

bool CHtmlDataGridCtrl::OnPagerEnter(CHtmlEventObj *event)
{
    CHtmlElement source;
    std::string id;
    if (event->GetSrcElement(source) != 0 || source.GetID(id) != 0 || id.empty())
        return false;
    // A paging bar can hold several controls of one kind, so the element's id is compared with the
    // whole list.
    const auto isOne = [this, &id](int kind) {
        std::vector<std::string> ids;
        GetInnerControlIDs(kind, ids);
        for (const std::string &each : ids)
            if (EqualsNoCase(each, id))
                return true;
        return false;
    };
    // A page size takes effect from the first page; a page number goes to that page.
    if (isOne(kPageSizeInput))
    {
        if (MayLeavePage(kPagingAction))
        {
            // The typed size is stored before the load starts, so that the load works with the new
            // size. Page 0 is the first page.
            KeepTypedPageSize();
            LoadData(0, nullptr);
        }
        else
            ShowPageSizeInEffect();
        // True even when the user kept the page, since the Enter belonged to the box and must not
        // go on to ProcessHotKeys.
        return true;
    }
    if (isOne(kPageNumberInput))
    {
        if (MayLeavePage(kPagingAction))
            CallMethodByID(this, kGoToPage, nullptr, nullptr, nullptr);
        return true;
    }
    return false;
}

void CHtmlDataGridCtrl::OnGridResize(CHtmlEventObj *, CBase *)
{
    // A resize moves the cells, and the editors, placed by absolute coordinates, would no longer
    // lie over them; they stay hidden until they are shown again.
    ShowEditCtrls(0);
}

// Named methods.

std::int32_t CHtmlDataGridCtrl::ScriptSelectIndexItem(const ScriptMethodCall &call)
{
    if (call.parameters == nullptr)
        return Failure;
    CExtendData *first = GetCallParameter(0, call.parameters);
    int number = -1;
    if (first == nullptr)
    {
        SetErrorMessage("按序号选中项目必须提供项目序号");
        return Failure;
    }
    first->GetInt(kFieldValue, number, -1);
    int header = -1;
    if (GetHeaderRowIndex(header) != Success)
        return Failure;
    // The script counts data rows from 0: with the header at table row 1, number 3 selects table
    // row 5.
    return SelectRowByIndex(header + number + 1);
}

std::int32_t CHtmlDataGridCtrl::ScriptSaveSelectedItem(const ScriptMethodCall &)
{
    CHtmlDataGridItem *item = FindSelectedItem();
    if (item == nullptr)
    {
        SetErrorMessage("没有选中行，不能保存");
        return Failure;
    }
    // Saving may run flows that drop the item from the list, and it is still needed for its error
    // text and status column.
    const RefPtr<CBase> keep = KeepRef<CBase>(item);
    const std::int32_t result = item->Save();
    // The error text is set on the item, while the script's caller reads it from the grid. The
    // status column is refreshed after success and failure alike.
    if (result == Failure)
        SetErrorMessage(item->GetErrorMessage());
    item->UpdateStatusCol();
    return result;
}

// Keeps these names within the grid: the call ends in Failure without an error text and does not
// go on to the base control's methods.
std::int32_t CHtmlDataGridCtrl::ScriptNotSupported(const ScriptMethodCall &)
{
    return Failure;
}

std::int32_t CHtmlDataGridCtrl::ScriptTabNextEditCtrl(const ScriptMethodCall &)
{
    int column = -1;
    if (GetFocusedEditCtrl(column) == nullptr)
        return Success;
    int found = -1;
    CHtmlCtrl *next = GetNextEditCtrl(column, found);
    std::int32_t answer = Success;
    if (next == nullptr)
    {
        // Past the last editor the row is committed first. If the event flow refuses, next stays
        // null, the focus stays where it is and the refusal is the answer.
        answer = CommitSelectedItem();
        // The search starts again from -1, which gives the first editor of the new row.
        if (answer == Success && SelectNextItem() == Success)
            next = GetNextEditCtrl(-1, found);
    }
    if (next != nullptr)
        next->SetFocus(1);
    return answer;
}

std::int32_t CHtmlDataGridCtrl::ScriptTabPrevEditCtrl(const ScriptMethodCall &call)
{
    int column = -1;
    if (GetFocusedEditCtrl(column) == nullptr)
        return Success;
    int found = -1;
    CHtmlCtrl *previous = GetPrevEditCtrl(column, found);
    std::int32_t answer = Success;
    if (previous == nullptr)
    {
        answer = CommitSelectedItem();
        if (answer == Success)
        {
            ShowEditCtrls(0);
            SelectPrevItem();
            // Here -1 means from the right end, so going back lands on the last editor of the row:
            // with 4 columns the search starts at column 3.
            previous = GetPrevEditCtrl(-1, found);
            // Shown again before SetFocus below, since a hidden element cannot take the focus.
            ShowEditCtrls(1);
        }
    }
    if (previous != nullptr)
    {
        previous->SetFocus(1);
        // The control is entered from its right side, so the caret goes behind the text and a
        // further Left walks through it.
        previous->InvokeMethod(call.caller, "MoveCursorToEnd", nullptr, nullptr, nullptr, 0, call.runningFlow);
    }
    return answer;
}

std::int32_t CHtmlDataGridCtrl::ScriptGetColCtrlsValue(const ScriptMethodCall &)
{
    return CommitSelectedItem();
}

std::int32_t CHtmlDataGridCtrl::ScriptSelectNextItem(const ScriptMethodCall &)
{
    return SelectNextItem();
}

std::int32_t CHtmlDataGridCtrl::ScriptSelectPrevItem(const ScriptMethodCall &)
{
    return SelectPrevItem();
}

std::int32_t CHtmlDataGridCtrl::ScriptSelectLastItem(const ScriptMethodCall &)
{
    return SelectLastItem();
}

std::int32_t CHtmlDataGridCtrl::ScriptSelectFirstItem(const ScriptMethodCall &)
{
    return SelectFirstItem();
}

std::int32_t CHtmlDataGridCtrl::ScriptForeachItem(const ScriptMethodCall &call)
{
    CExtendData *first = GetCallParameter(0, call.parameters);
    const RefPtr<CExtendData> flow = Child(first, kProgramFlowSection);
    if (!flow)
        return Failure;
    // Three script names share this method. ForeachItem takes every row and needs no check box
    // column; of the other two, ForeachCheckedItem wants ticked boxes and ForeachNoCheckedItem
    // unticked ones.
    const bool all = call.Is("ForeachItem");
    const bool wantChecked = call.Is("ForeachCheckedItem");
    const int checkColumn = all ? -1 : FindCheckBoxColumn();
    if (!all && checkColumn < 0)
    {
        SetErrorMessage("没有定义检查框列");
        return Failure;
    }
    std::int32_t answer = Success;
    // Counted once before the loop: rows a flow appends are not visited, and a position that no
    // longer yields an item is skipped.
    const int count = GetItemCount();
    for (int position = 0; position < count; ++position)
    {
        RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
        if (GetRowItem(position, item.Get()) != Success)
            continue;
        // The call's flow parameters and local variables are handed over for ForeachItem alone; a
        // flow run for checked or unchecked rows cannot count on them.
        if (all)
            answer = item->RunProgramFlowWithParameters(item.Get(), flow.Get(), call.flowParameters,
                                                        call.localVariables, call.runningFlow);
        else
        {
            CHtmlElement cell;
            CHtmlElement input;
            CHtmlInputElement box;
            int checked = 0;
            // A row whose cell holds no input is skipped for both check box variants, and the
            // answer of the row before it stands.
            if (item->GetCell(checkColumn, cell) != Success || cell.GetFirstSubordinateElement("input", input) != 0 ||
                box.Attach(input.GetHTMLElement()) != 0)
                continue;
            box.GetChecked(checked);
            if ((checked != 0) != wantChecked)
                continue;
            answer = item->RunProgramFlow(item.Get(), flow.Get(), nullptr, item.Get());
        }
        // The first failing row ends the loop. Its text is copied to the grid because the item is
        // a temporary that goes with this pass.
        if (answer == Failure)
        {
            SetErrorMessage(item->GetErrorMessage());
            break;
        }
    }
    return answer;
}

std::int32_t CHtmlDataGridCtrl::ScriptAppendItem(const ScriptMethodCall &call)
{
    CHtmlTable table;
    int header = -1;
    CHtmlElement row;
    // The insertion stands last, so no row is added when the header or table cannot be found.
    // Index -1 appends at the table's end.
    if (GetHeaderRowIndex(header) != Success || GetDetailsTable(table) != Success || table.InsertRow(-1, row) != 0)
        return Failure;
    row.SetID(kRowIDPrefix + CreateUniqueID());
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (item->AttachToRow(row, this) != Success)
        return Failure;
    int position = -1;
    item->GetItemIndex(position);
    // Positions count from 0, so the first data row has the normal style and position 1 the
    // alternating one.
    ApplyRowClass(row, position % 2 == 1 ? m_alternatingStyle.Get() : m_normalStyle.Get());
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    // There is no record behind the new row yet, hence the null.
    item->BuildRowHtml(nullptr, columns, CHtmlDataGridItem::kDisplayMode);
    if (const RefPtr<CExtendData> outputs = Child(call.parameters, callparam::kOutputSection))
    {
        CExtendDataArray entries;
        outputs->CollectChildren(callparam::kParameterSection, entries);
        // Every output entry receives the new item whatever its name; SetOutputParameters then
        // carries it to the caller's variables, through which the flow can fill the row.
        for (const RefPtr<CExtendData> &entry : entries)
            entry->SetObject(kFieldValue, item.Get());
        SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
    }
    return Success;
}

std::int32_t CHtmlDataGridCtrl::ScriptDeleteSelectedItem(const ScriptMethodCall &call)
{
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (FillSelectedItem(item.Get()) != Success)
    {
        SetErrorMessage("没有选中行");
        return Failure;
    }
    // Copied before the row is removed, because the entry in the row-item list is looked up by
    // this id afterwards.
    std::string rowID = item->GetCtrlID();
    // The page's record of the row, held so that its address cannot come back for another record if a
    // reload replaces the page while the row goes.
    int header = -1;
    // Records count from 0 below the header: with the header at 0, selected row 3 is record 2.
    // Without a header row the -1 leaves the page's records alone.
    const int recordIndex = GetHeaderRowIndex(header) == Success ? GetSelectedIndex() - header - 1 : -1;
    const RefPtr<CRecord3> pageRecord =
        m_records && recordIndex >= 0 ? KeepRef<CRecord3>(m_records->GetRecord(recordIndex)) : RefPtr<CRecord3>();
    const bool withData = call.Is("DeleteSelectedItemAndData");
    const std::int32_t result = item->CallMethodByID(
        call.caller, withData ? CHtmlDataGridItem::kRemoveRowAndRecord : CHtmlDataGridItem::kRemoveRow, call.parameters,
        call.flowParameters, call.localVariables);
    // On failure the method leaves before the list, the records and the selection are touched, so
    // they still match the row on the page.
    if (result == Failure)
    {
        SetErrorMessage(item->GetErrorMessage());
        return result;
    }
    m_rowItems.RemoveByName(rowID);
    // Rows and the page's records stay in step: the rows below take the records below.
    if (pageRecord && m_records && m_records->GetRecord(recordIndex) == pageRecord.Get())
        m_records->RemoveRecord(recordIndex);
    // The selected row is gone; the rows below it moved up one place and change their alternating style.
    SetSelectedIndex(-1);
    RestyleRows();
    return result;
}

std::int32_t CHtmlDataGridCtrl::ScriptRefreshCurrentPage(const ScriptMethodCall &)
{
    // Keeping the page is the user's choice and not an error, so the flow that called goes on with
    // Success.
    if (!MayLeavePage(kRefreshAction))
        return Success;
    return ReloadCurrentPage();
}

std::int32_t CHtmlDataGridCtrl::ReloadCurrentPage()
{
    // Read before the load starts. What is kept is the row's position and not its record, so after
    // inserts or deletes another record may stand there.
    const int remembered = GetSelectedIndex();
    const std::int32_t result = LoadData(GetPageNo(), nullptr);
    if (remembered >= 0 && result == Success)
        SetSelectedIndex(remembered);
    return result;
}

std::int32_t CHtmlDataGridCtrl::ScriptGetSQL(const ScriptMethodCall &call)
{
    const RefPtr<CExtendData> outputs = Child(call.parameters, callparam::kOutputSection);
    // Without outputs to fill or a SELECT builder the call still succeeds, and the entries keep
    // the values they had.
    if (!outputs || !m_query.Builder())
        return Success;
    CExtendDataArray entries;
    outputs->CollectChildren(callparam::kParameterSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const std::string name = TextOf(entry.Get(), callparam::kParamName);
        // The names for the full SQL and the filter condition are matched as literal text against
        // the flow's parameters; changing them here would leave existing flows without a value.
        // Entries with other names are not touched.
        if (name == "完整的SQL")
            entry->SetString(kFieldValue, m_query.SentText());
        else if (name == "过滤条件")
            entry->SetString(kFieldValue, m_query.Builder()->GetLastCondition());
    }
    SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
    return Success;
}

std::int32_t CHtmlDataGridCtrl::ScriptSetupColumn(const ScriptMethodCall &)
{
    return OpenColumnSettings();
}

std::int32_t CHtmlDataGridCtrl::ScriptSetupOrderFields(const ScriptMethodCall &)
{
    return OpenSortSettings();
}

std::int32_t CHtmlDataGridCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                             CExtendData *flowParameters, CExtendData *localVariables,
                                             std::int32_t flag, CBase *runningFlow)
{
    // Built once, on the first call, and shared by all grids, which works because it holds member
    // pointers and no object.
    static const ScriptMethodTable<CHtmlDataGridCtrl> methods{
        {"SelectIndexItem", &CHtmlDataGridCtrl::ScriptSelectIndexItem},
        {"SaveSelectedItem", &CHtmlDataGridCtrl::ScriptSaveSelectedItem},
        {"CancelSelectedItem", &CHtmlDataGridCtrl::ScriptNotSupported},
        {"SelectRecordItem", &CHtmlDataGridCtrl::ScriptNotSupported},
        {"SelectPKItem", &CHtmlDataGridCtrl::ScriptNotSupported},
        {"TabNextEditCtrl", &CHtmlDataGridCtrl::ScriptTabNextEditCtrl},
        {"TabPrevEditCtrl", &CHtmlDataGridCtrl::ScriptTabPrevEditCtrl},
        {"GetColCtrlsValue", &CHtmlDataGridCtrl::ScriptGetColCtrlsValue},
        {"SelectNextItem", &CHtmlDataGridCtrl::ScriptSelectNextItem},
        {"SelectPrevItem", &CHtmlDataGridCtrl::ScriptSelectPrevItem},
        {"SelectLastItem", &CHtmlDataGridCtrl::ScriptSelectLastItem},
        {"SelectFirstItem", &CHtmlDataGridCtrl::ScriptSelectFirstItem},
        {"ForeachItem", &CHtmlDataGridCtrl::ScriptForeachItem},
        {"ForeachCheckedItem", &CHtmlDataGridCtrl::ScriptForeachItem},
        {"ForeachNoCheckedItem", &CHtmlDataGridCtrl::ScriptForeachItem},
        {"AppendItem", &CHtmlDataGridCtrl::ScriptAppendItem},
        {"DeleteSelectedItem", &CHtmlDataGridCtrl::ScriptDeleteSelectedItem},
        {"DeleteSelectedItemAndData", &CHtmlDataGridCtrl::ScriptDeleteSelectedItem},
        {"RefreshCurrentPage", &CHtmlDataGridCtrl::ScriptRefreshCurrentPage},
        {"GetSQL", &CHtmlDataGridCtrl::ScriptGetSQL},
        {"SetupColumn", &CHtmlDataGridCtrl::ScriptSetupColumn},
        {"SetupOrderFields", &CHtmlDataGridCtrl::ScriptSetupOrderFields},
    };
    // A script method can run flows or replace the page, either of which may release the grid
    // before the call returns.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    if (const auto method = methods.Find(methodName))
        return (this->*method)({caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow});
    // Names not in the table go to the base control, so an entry here takes precedence over a base
    // method of the same name.
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                   runningFlow);
}
