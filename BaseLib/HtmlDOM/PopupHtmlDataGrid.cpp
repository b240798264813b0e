/*
 * Shows a list of choices as table rows and keeps m_rows in step with them: each Row holds the id
 * of its table row, and that id links an index to its element in both directions. SetItems only
 * stores the choices; BuildItems makes the rows, once OnDocumentReady has marked the page as
 * loaded. Filtering, the arrow keys and the mouse then work on row indexes, with -1 for no row.
 * Enter or a click sends the value of the row to the owner and hides the popup.
 */
#include "BaseLib/HtmlDOM/PopupHtmlDataGrid.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlDropDownInputCtrl.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlDOM/HtmlItemList.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "Platform/AsciiCase.h"

namespace
{
constexpr int kLikeType = 3037;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kUp = 38;
constexpr int kDown = 40;

// compare cuts the range at the end of the text, so a shorter text is simply unequal. An empty
// start matches every text.
bool StartsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}
} // namespace

// Row controls are counted and may outlive the grid if someone else holds them, so their events
// are detached here.
CPopupHtmlDataGrid::~CPopupHtmlDataGrid()
{
    for (const RefPtr<CHtmlGridItemCtrl> &item : m_itemCtrls)
        item->DetachAllEvents();
}

// Replaces the stored choices without touching the rows; BuildItems has to run for the page to
// show them. A null format empties the list and keeps the match mode.
void CPopupHtmlDataGrid::SetItems(CExtendData *format)
{
    m_items.clear();
    if (format == nullptr)
        return;
    format->GetInt(kLikeType, m_matchMode, kMatchPrefix);
    if (CBase *owner = GetOwner())
        m_items = htmlitems::ReadItemList(*owner, format);
}

void CPopupHtmlDataGrid::OnDocumentReady()
{
    // Set before BuildItems is called, which does nothing while this is false.
    m_ready = true;
    CHtmlElement table;
    if (GetOwner() == nullptr || GetElementByID("MainTable", table) != 0)
        return;
    // The events are bound to the table and not to its rows, so rebuilding the rows needs no new
    // binding. RowOfEvent works out which row was meant.
    table.BindEventCallback(GetHandle(), "onclick", &CPopupHtmlDataGrid::OnTableClick, this);
    table.BindEventCallback(GetHandle(), "onmouseover", &CPopupHtmlDataGrid::OnTableMouseOver, this);
    table.BindEventCallback(GetHandle(), "onmouseout", &CPopupHtmlDataGrid::OnTableMouseOut, this);
    BuildItems();
    Resize();
}

// Rebuilds all rows from m_items. The selection is lost but the filter stays, and new rows that do
// not match it start hidden.
int CPopupHtmlDataGrid::BuildItems()
{
    m_rows.clear();
    m_selected = -1;
    CHtmlElement table;
    if (!m_ready || GetElementByID("MainTable", table) != 0)
        return 0;
    CHtmlElement body;
    // A table without a tbody takes the rows directly.
    if (table.GetFirstChildElementByTagName("tbody", body) != 0)
        body.Attach(table.GetHTMLElement());
    CHtmlElement old;
    // Fetches the first child again each time, because the one before has just been removed; the
    // loop ends when none is left.
    while (body.GetFirstChildElement(old) == 0)
        old.RemoveNode(1);
    for (const RefPtr<CHtmlGridItemCtrl> &item : m_itemCtrls)
        item->DetachAllEvents();
    m_itemCtrls.clear();
    auto *owner = dynamic_cast<CHtmlCtrl *>(GetOwner());
    CHtmlTable grid;
    grid.Attach(table.GetHTMLElement());
    for (const auto &[value, text] : m_items)
    {
        // A control owner on a page makes each choice a row control that flows and scripts can read.
        if (owner != nullptr && owner->GetParser() != nullptr)
        {
            const RefPtr<CExtendData> entry = NewExtendDataSection(htmlitems::kItemSection);
            htmlitems::FillStaticItem(entry.Get(), value, text);
            const RefPtr<CHtmlGridItemCtrl> item = AdoptRef(CHtmlGridItemCtrl::CreateGridItem(
                owner, grid, CHtmlGridFixedItemCtrl::kCtrlType, entry.Get(), 0, nullptr));
            // When no control could be made, the choice falls through to the plain row below.
            if (item)
            {
                m_itemCtrls.push_back(item);
                m_rows.push_back(Row{value, text, item->GetCtrlID(), true});
                // ShowRow works by index, so the row has to be in m_rows before it can be hidden.
                if (!m_filter.empty() && !Matches(m_rows.back()))
                    ShowRow(static_cast<int>(m_rows.size()) - 1, false);
                continue;
            }
        }
        CHtmlElement row;
        CHtmlElement cell;
        // A choice whose row cannot be made is skipped, so an index into m_rows need not equal the
        // position in m_items.
        if (body.AppendNewChild("tr", row) != 0 || row.AppendNewChild("td", cell) != 0)
            continue;
        Row record{value, text, CreateUniqueID(), true};
        row.SetID(record.rowID);
        row.SetClassName("NormalItem");
        // Choices come from the server or the user's files: shown as text.
        cell.SetInnerText(text);
        m_rows.push_back(record);
        if (!m_filter.empty() && !Matches(m_rows.back()))
            ShowRow(static_cast<int>(m_rows.size()) - 1, false);
    }
    return 0;
}

// Lowers only the row's text, since Filter stores m_filter in lower case already.
bool CPopupHtmlDataGrid::Matches(const Row &row) const
{
    const std::string text = platform::LowerAscii(row.text);
    if (m_matchMode == kMatchPrefix)
        return StartsWith(text, m_filter);
    return text.find(m_filter) != std::string::npos;
}

void CPopupHtmlDataGrid::ShowRow(int index, bool visible)
{
    Row &row = m_rows[static_cast<std::size_t>(index)];
    CHtmlElement element;
    CHtmlStyle style;
    if (GetElementByID(row.rowID, element) == 0 && element.GetStyle(style) == 0)
        style.SetDisplay(visible ? "" : "none");
    row.visible = visible;
}

void CPopupHtmlDataGrid::SetRowClass(int index, const char *cssClass)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    CHtmlElement element;
    if (GetElementByID(m_rows[static_cast<std::size_t>(index)].rowID, element) == 0)
        element.SetClassName(cssClass);
}

// Tests only the rows whose state can change. This relies on each visible flag agreeing with the
// old filter, which BuildItems and ResetFilter also keep up.
void CPopupHtmlDataGrid::Filter(const std::string &text)
{
    const std::string wanted = platform::LowerAscii(text);
    if (EqualsNoCase(wanted, m_filter))
        return;
    const std::string old = m_filter;
    // With prefix matching, going from "ab" to "a" widens: visible rows still match, so only
    // hidden ones are tested. Going from "a" to "ab" narrows: hidden rows stay hidden, so only
    // visible ones are tested. From "ab" to "x" every row is tested. In contains mode the same
    // holds for substrings, so "bcd" to "cd" widens.
    enum class Pass
    {
        Widen,
        Narrow,
        Full,
        None
    } pass = Pass::None;
    if (m_matchMode == kMatchPrefix)
        pass = StartsWith(old, wanted) ? Pass::Widen : StartsWith(wanted, old) ? Pass::Narrow : Pass::Full;
    else if (m_matchMode == kMatchContains)
        pass = old.find(wanted) != std::string::npos   ? Pass::Widen
               : wanted.find(old) != std::string::npos ? Pass::Narrow
                                                       : Pass::Full;
    m_filter = wanted;
    m_matchCount = 0;
    for (int index = 0; index < static_cast<int>(m_rows.size()); ++index)
    {
        const Row &row = m_rows[static_cast<std::size_t>(index)];
        if ((pass == Pass::Widen && row.visible) || (pass == Pass::Narrow && !row.visible) || pass == Pass::None)
            continue;
        // Counts the rows tested, not the rows that match.
        ++m_matchCount;
        const bool match = Matches(row);
        if (match != row.visible)
            ShowRow(index, match);
    }
    // A hidden row may not stay selected, or Enter would send a choice the user cannot see.
    if (m_selected >= 0 && !m_rows[static_cast<std::size_t>(m_selected)].visible)
        SelectRow(-1);
    Resize();
    FocusOwnerInput();
}

void CPopupHtmlDataGrid::ResetFilter()
{
    m_filter.clear();
    for (int index = 0; index < static_cast<int>(m_rows.size()); ++index)
        if (!m_rows[static_cast<std::size_t>(index)].visible)
            ShowRow(index, true);
}

// An index outside the rows clears the selection. SetRowClass ignores -1, so neither call needs a
// check for having no selection.
void CPopupHtmlDataGrid::SelectRow(int index)
{
    if (index == m_selected)
        return;
    SetRowClass(m_selected, "NormalItem");
    m_selected = index >= 0 && index < static_cast<int>(m_rows.size()) ? index : -1;
    SetRowClass(m_selected, "SelectedItem");
    CHtmlElement element;
    if (m_selected >= 0 && GetElementByID(m_rows[static_cast<std::size_t>(m_selected)].rowID, element) == 0)
        element.ScrollIntoView(0);
}

void CPopupHtmlDataGrid::OnKeyDown(int keyCode)
{
    const int count = static_cast<int>(m_rows.size());
    switch (keyCode)
    {
    case kEnter:
        if (m_selected >= 0)
            NotifyOwner(m_selected);
        hide();
        return;
    case kEscape:
        hide();
        return;
    case kUp:
    case kDown: {
        const int step = keyCode == kDown ? 1 : -1;
        // With nothing selected, both keys search downwards from row 0. Otherwise the search
        // starts beside the selection and passes over hidden rows: Up from row 2 with row 1 hidden
        // selects row 0. At either end the selection stays where it is.
        int index = m_selected < 0 ? 0 : m_selected + step;
        const int walk = m_selected < 0 ? 1 : step;
        for (; index >= 0 && index < count; index += walk)
            if (m_rows[static_cast<std::size_t>(index)].visible)
            {
                SelectRow(index);
                return;
            }
        return;
    }
    default:
        return;
    }
}

void CPopupHtmlDataGrid::NotifyOwner(int index)
{
    CBase *owner = GetOwner();
    if (owner == nullptr || index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    // The chosen choice goes back as one parameter record holding its value.
    RefPtr<CExtendData> record = NewExtendDataSection(callparam::kParameterSection);
    record->SetString(callparam::kFieldValue, m_rows[static_cast<std::size_t>(index)].value);
    // The owner's method may drop the last other reference to the owner; this one keeps it alive
    // until the call returns.
    const RefPtr<CBase> keepOwner = KeepRef(owner);
    owner->InvokeMethod(nullptr, "SetSelectedItem", record.Get(), nullptr, nullptr, 0, nullptr);
}

int CPopupHtmlDataGrid::TrackPopup(bool show)
{
    setVisible(show);
    return 0;
}

void CPopupHtmlDataGrid::showEvent(QShowEvent *event)
{
    CPopupHtmlWnd::showEvent(event);
    // Moving the mouse can take the highlight off the selected row without changing m_selected, so
    // it is put back on each showing.
    SetRowClass(m_selected, "SelectedItem");
}

void CPopupHtmlDataGrid::Resize()
{
    auto *owner = dynamic_cast<CHtmlDropDownInputCtrl *>(GetOwner());
    QRect rect;
    if (owner == nullptr || !owner->GetPopupRect(rect))
        return;
    // Only the height follows the owner's rectangle; position and width stay.
    setGeometry(QRect(geometry().topLeft(), QSize(geometry().width(), rect.height())));
}

void CPopupHtmlDataGrid::FocusOwnerInput()
{
    auto *owner = dynamic_cast<CHtmlDropDownInputCtrl *>(GetOwner());
    CHtmlElement input;
    if (owner != nullptr && owner->GetInputElement(input) == 0)
        input.Focus();
}

// The event may come from a cell or something inside it, so the search climbs to the enclosing tr
// and compares its id with the rows' ids. Anything else gives -1, which the callers accept.
int CPopupHtmlDataGrid::RowOfEvent(CHtmlEventObj *event)
{
    CHtmlElement source;
    CHtmlElement row;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return -1;
    std::string tag;
    source.GetTagName(tag);
    const bool isRow = EqualsNoCase(tag, "tr");
    if (!isRow && source.GetSuperiorElementByTagName("tr", row) != 0)
        return -1;
    std::string id;
    (isRow ? source : row).GetID(id);
    for (int index = 0; index < static_cast<int>(m_rows.size()); ++index)
        if (EqualsNoCase(m_rows[static_cast<std::size_t>(index)].rowID, id))
            return index;
    return -1;
}

void CPopupHtmlDataGrid::OnTableClick(CHtmlEventObj *event, void *data)
{
    auto *grid = static_cast<CPopupHtmlDataGrid *>(data);
    const int index = grid->RowOfEvent(event);
    if (index >= 0)
    {
        // Set directly, without SelectRow's highlighting and scrolling, because the grid is hidden
        // right after; showEvent highlights the row next time. A click outside the rows just
        // closes the grid.
        grid->m_selected = index;
        grid->NotifyOwner(index);
    }
    grid->hide();
}

void CPopupHtmlDataGrid::OnTableMouseOver(CHtmlEventObj *event, void *data)
{
    auto *grid = static_cast<CPopupHtmlDataGrid *>(data);
    const int index = grid->RowOfEvent(event);
    if (index < 0)
        return;
    // Hovering moves the highlight but not m_selected, so the arrow keys go on from the selected
    // row and Enter sends that one.
    grid->SetRowClass(grid->m_selected, "NormalItem");
    grid->SetRowClass(index, "SelectedItem");
}

void CPopupHtmlDataGrid::OnTableMouseOut(CHtmlEventObj *event, void *data)
{
    auto *grid = static_cast<CPopupHtmlDataGrid *>(data);
    // Leaving the selected row clears its highlight too, though it stays selected.
    grid->SetRowClass(grid->RowOfEvent(event), "NormalItem");
}
