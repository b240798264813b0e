/*
 * Fills a popup's table with row controls made from stored records and lets the mouse, the keys
 * and a typed filter act on them. SetItems only stores records; BuildItems turns them into rows
 * and does nothing until OnDocumentReady has set m_ready. Filtering, arrow keys and clicks share
 * m_items and m_selected, which DropItems empties before a rebuild. Enter and a click pass the
 * chosen control to the owner through NotifyOwner and then hide the window.
 */
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlCtrl/HtmlDropDownInputCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "Platform/AsciiCase.h"

namespace
{
constexpr int kLikeType = 3037;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kUp = 38;
constexpr int kDown = 40;
const char *const kMatchProperty = "displayValue";

bool StartsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

CHtmlGridDataSourceItemCtrl *AsDataSource(CHtmlGridItemCtrl *item)
{
    return dynamic_cast<CHtmlGridDataSourceItemCtrl *>(item);
}

// A row whose style can't be read leaves display empty and so counts as shown.
bool IsRowShown(CHtmlElement &row)
{
    CHtmlStyle style;
    std::string display;
    if (row.GetStyle(style) == 0)
        style.GetDisplay(display);
    return !EqualsNoCase(display, "none");
}
} // namespace

CPopupHtmlDataGrid::~CPopupHtmlDataGrid()
{
    DropItems();
}

void CPopupHtmlDataGrid::DropItems()
{
    // A control may outlive this list through another reference, so its events are detached here
    // rather than left to its release. m_selected goes too, or it would name a control that is no
    // longer in the grid.
    for (const RefPtr<CHtmlGridItemCtrl> &item : m_items)
        item->DetachAllEvents();
    m_items.clear();
    m_selected.Reset();
}

void CPopupHtmlDataGrid::SetItems(CExtendData *format)
{
    // Cleared before the null test, so a null format, or one without a list, leaves no entries.
    // Rows already in the table stay until BuildItems runs.
    m_records.clear();
    if (format == nullptr)
        return;
    format->GetInt(kLikeType, m_matchMode, kMatchPrefix);
    const RefPtr<CExtendData> list = AdoptRef(format->FindChild(htmlitems::kItemSection));
    if (!list)
        return;
    CExtendDataArray entries;
    list->CollectChildren(htmlitems::kItemSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
        m_records.push_back(entry);
}

CHtmlGridItemCtrl *CPopupHtmlDataGrid::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)].Get() : nullptr;
}

void CPopupHtmlDataGrid::OnDocumentReady()
{
    // Set first because BuildItems refuses to work without it; records stored by an earlier
    // SetItems get their rows below.
    m_ready = true;
    CHtmlElement table;
    if (GetOwner() == nullptr || GetElementByID("MainTable", table) != 0)
        return;
    // The handlers sit on the table, not on its rows, so BuildItems can delete and recreate rows
    // without binding again. Each handler gets this grid back through its data pointer.
    table.BindEventCallback(GetHandle(), "onclick", &CPopupHtmlDataGrid::OnTableClick, this);
    table.BindEventCallback(GetHandle(), "onmouseover", &CPopupHtmlDataGrid::OnTableMouseOver, this);
    table.BindEventCallback(GetHandle(), "onmouseout", &CPopupHtmlDataGrid::OnTableMouseOut, this);
    BuildItems();
    Resize();
}

int CPopupHtmlDataGrid::BuildItems()
{
    CHtmlElement element;
    CHtmlTable table;
    if (!m_ready || GetElementByID("MainTable", element) != 0 || table.Attach(element.GetHTMLElement()) != 0)
        return 0;
    DropItems();
    int count = 0;
    table.GetRowCount(count);
    // Row 0 is deleted count times, since the rows below move up after each deletion.
    for (; count > 0; --count)
        table.DeleteRow(0);
    auto *owner = dynamic_cast<CHtmlCtrl *>(GetOwner());
    for (const RefPtr<CExtendData> &record : m_records)
    {
        // A record without a kind counts as 'S'; a kind other than 'S', 'D' or 'P' adds no row.
        char kind = 'S';
        record->GetChar(htmlitems::kItemType, kind, 'S');
        if (kind == 'S')
            AddItem(CHtmlGridFixedItemCtrl::kCtrlType, record.Get());
        else if (kind == 'D')
            AddItem(CHtmlGridDataSourceItemCtrl::kCtrlType, record.Get());
        else if (kind == 'P' && owner != nullptr)
        {
            // Each piece of the expression's list becomes a fixed entry of its own.
            for (const auto &[value, text] : htmlitems::ExpressionChoices(*owner, record.Get()))
            {
                const RefPtr<CExtendData> piece = NewExtendDataSection(htmlitems::kItemSection);
                htmlitems::FillStaticItem(piece.Get(), value, text);
                AddItem(CHtmlGridFixedItemCtrl::kCtrlType, piece.Get());
            }
        }
    }
    return 0;
}

void CPopupHtmlDataGrid::AddItem(int type, CExtendData *record)
{
    auto *owner = dynamic_cast<CHtmlCtrl *>(GetOwner());
    CHtmlElement element;
    CHtmlTable table;
    if (owner == nullptr || GetElementByID("MainTable", element) != 0 || table.Attach(element.GetHTMLElement()) != 0)
        return;
    RefPtr<CHtmlGridItemCtrl> item =
        AdoptRef(CHtmlGridItemCtrl::CreateGridItem(owner, table, type, record, 0, nullptr));
    if (!item)
        return;
    m_items.push_back(item);
    // A rebuild keeps m_filter, so new rows are matched as they arrive; otherwise they would show
    // despite the text already typed.
    if (m_filter.empty())
        return;
    // A data-source entry keeps the filter for the records it loads later.
    if (CHtmlGridDataSourceItemCtrl *source = AsDataSource(item.Get()))
        source->Match(kMatchProperty, m_filter, m_matchMode);
    else if (item->Match(kMatchProperty, m_filter, m_matchMode) == 0)
        item->ShowRow(0);
}

CHtmlGridItemCtrl *CPopupHtmlDataGrid::FindItemByRowID(const std::string &rowID) const
{
    if (rowID.empty())
        return nullptr;
    // A data-source entry also answers for the rows of its records, so the control found need not
    // be an element of m_items.
    for (const RefPtr<CHtmlGridItemCtrl> &item : m_items)
        if (CHtmlGridItemCtrl *found = item->FindByElementID(rowID))
            return found;
    return nullptr;
}

// Tests one entry against m_filter and adds to m_matchCount: 1 for a plain row, or the count a
// data source reports for its own pass.
int CPopupHtmlDataGrid::MatchItem(CHtmlGridItemCtrl *item)
{
    if (CHtmlGridDataSourceItemCtrl *source = AsDataSource(item))
    {
        const int visible = source->Match(kMatchProperty, m_filter, m_matchMode);
        m_matchCount += source->GetLastMatchCount();
        return visible;
    }
    ++m_matchCount;
    return item->Match(kMatchProperty, m_filter, m_matchMode);
}

void CPopupHtmlDataGrid::Filter(const std::string &text)
{
    const std::string wanted = platform::LowerAscii(text);
    // Text that differs only in case counts as unchanged, and then neither the size nor the focus
    // is touched.
    if (EqualsNoCase(wanted, m_filter))
        return;
    const std::string old = m_filter;
    enum class Pass
    {
        Widen,
        Narrow,
        Full,
        None
    } pass = Pass::None;
    // Shorter text can only bring rows back, so Widen tests just the hidden ones; longer text can
    // only remove rows, so Narrow tests just the visible ones. In prefix mode "ab" to "abc" is
    // Narrow, "abc" to "ab" is Widen and "ab" to "x" is Full. In contains mode "bc" to "abcd" is
    // Narrow as well. An empty old text begins any text, so the first typing is Narrow.
    if (m_matchMode == kMatchPrefix)
        pass = StartsWith(old, wanted) ? Pass::Widen : StartsWith(wanted, old) ? Pass::Narrow : Pass::Full;
    else if (m_matchMode == kMatchContains)
        pass = old.find(wanted) != std::string::npos   ? Pass::Widen
               : wanted.find(old) != std::string::npos ? Pass::Narrow
                                                       : Pass::Full;
    m_filter = wanted;
    m_matchCount = 0;
    for (const RefPtr<CHtmlGridItemCtrl> &item : m_items)
    {
        // A match mode other than the two constants leaves pass at None: m_filter changes, but no
        // row is tested.
        if (pass == Pass::None)
            break;
        // A data-source entry chooses its own pass over its records.
        if (AsDataSource(item.Get()) != nullptr)
        {
            MatchItem(item.Get());
            continue;
        }
        const bool visible = item->IsRowVisible() != 0;
        if ((pass == Pass::Widen && visible) || (pass == Pass::Narrow && !visible))
            continue;
        const bool match = MatchItem(item.Get()) != 0;
        if (match != visible)
            item->ShowRow(match ? 1 : 0);
    }
    // A hidden row is no choice for Enter.
    if (m_selected && m_selected->IsRowVisible() == 0)
        SelectItem(nullptr);
    // Has to follow the row changes, because it reads which rows are still shown and may hide the
    // window.
    Resize();
    FocusOwnerInput();
}

// Shows the hidden rows again without testing them. Unlike Filter, it neither resizes the window
// nor moves the focus.
void CPopupHtmlDataGrid::ResetFilter()
{
    m_filter.clear();
    for (const RefPtr<CHtmlGridItemCtrl> &item : m_items)
    {
        if (CHtmlGridDataSourceItemCtrl *source = AsDataSource(item.Get()))
            source->ResetFilter();
        else if (item->IsRowVisible() == 0)
            item->ShowRow(1);
    }
}

void CPopupHtmlDataGrid::SetRowClass(const std::string &rowID, const char *cssClass)
{
    CHtmlElement element;
    if (!rowID.empty() && GetElementByID(rowID, element) == 0)
        element.SetClassName(cssClass);
}

void CPopupHtmlDataGrid::SetRowClass(CHtmlGridItemCtrl *item, const char *cssClass)
{
    if (item != nullptr)
        SetRowClass(item->GetCtrlID(), cssClass);
}

int CPopupHtmlDataGrid::SelectItem(CHtmlGridItemCtrl *item)
{
    if (item == m_selected.Get())
        return 0;
    // The old row is repainted before m_selected is replaced, as its id is read from that control.
    // A null item only clears the selection.
    SetRowClass(m_selected.Get(), "NormalItem");
    m_selected = KeepRef(item);
    if (item == nullptr)
        return 0;
    SetRowClass(item, "SelectedItem");
    item->GetElement().ScrollIntoView(0);
    return 0;
}

// Walks the table's rows rather than m_items, since one data-source entry can stand for many rows.
CHtmlGridItemCtrl *CPopupHtmlDataGrid::NextVisibleItem(int step)
{
    CHtmlElement element;
    CHtmlTable table;
    if (GetElementByID("MainTable", element) != 0 || table.Attach(element.GetHTMLElement()) != 0)
        return nullptr;
    int count = 0;
    table.GetRowCount(count);
    // A selection whose row went with a reload counts as none.
    int from = 0;
    // With row 2 selected, Up starts at row 1 and Down at row 3. Up from row 0 starts at -1, so
    // the loop never runs and the null result makes OnKeyDown keep the selection. Without a usable
    // selection both keys search downwards from row 0.
    if (m_selected && m_selected->GetRowIndex(from) == 0 && from >= 0)
        from += step;
    else
    {
        from = 0;
        step = 1;
    }
    for (int index = from; index >= 0 && index < count; index += step)
    {
        CHtmlElement row;
        std::string id;
        if (table.GetRow(index, row) != 0 || !IsRowShown(row) || row.GetID(id) != 0)
            continue;
        if (CHtmlGridItemCtrl *item = FindItemByRowID(id))
            return item;
    }
    return nullptr;
}

void CPopupHtmlDataGrid::OnKeyDown(int keyCode)
{
    switch (keyCode)
    {
    case kEnter:
        // The owner is told before the window hides; without a selection Enter only closes the
        // grid.
        if (m_selected)
            NotifyOwner(m_selected.Get());
        hide();
        return;
    case kEscape:
        hide();
        return;
    case kUp:
    case kDown:
        if (CHtmlGridItemCtrl *next = NextVisibleItem(keyCode == kDown ? 1 : -1))
            SelectItem(next);
        return;
    default:
        return;
    }
}

void CPopupHtmlDataGrid::NotifyOwner(CHtmlGridItemCtrl *item)
{
    CBase *owner = GetOwner();
    // The row of a data source that is still loading is no choice.
    if (owner == nullptr || item == nullptr || AsDataSource(item) != nullptr)
        return;
    // These references keep both objects alive until InvokeMethod returns, whatever the called
    // method does to the grid's list.
    const RefPtr<CBase> keepOwner = KeepRef(owner);
    const RefPtr<CHtmlGridItemCtrl> keepItem = KeepRef(item);
    // The chosen row control goes back as the object of one parameter record.
    RefPtr<CExtendData> record = NewExtendDataSection(callparam::kParameterSection);
    record->SetObject(callparam::kFieldValue, item);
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
    // OnTableClick sets m_selected without painting it, and the mouse handlers may have painted
    // the selected row normal, so the highlight is renewed at each showing.
    SetRowClass(m_selected.Get(), "SelectedItem");
}

bool CPopupHtmlDataGrid::FilteredEveryRowAway()
{
    CHtmlElement element;
    CHtmlTable table;
    if (m_filter.empty() || GetElementByID("MainTable", element) != 0 || table.Attach(element.GetHTMLElement()) != 0)
        return false;
    int count = 0;
    table.GetRowCount(count);
    for (int index = 0; index < count; ++index)
    {
        CHtmlElement row;
        if (table.GetRow(index, row) == 0 && IsRowShown(row))
            return false;
    }
    // Rows still to come from the server are no reason to close.
    return count > 0;
}

void CPopupHtmlDataGrid::Resize()
{
    // Typed text that no choice begins with leaves nothing to show: no empty strip over the fields below.
    if (FilteredEveryRowAway())
    {
        hide();
        return;
    }
    auto *owner = dynamic_cast<CHtmlDropDownInputCtrl *>(GetOwner());
    QRect rect;
    if (owner == nullptr || !owner->GetPopupRect(rect))
        return;
    // Only the height comes from the owner's rectangle; position and width stay as they are.
    setGeometry(QRect(geometry().topLeft(), QSize(geometry().width(), rect.height())));
}

void CPopupHtmlDataGrid::FocusOwnerInput()
{
    auto *owner = dynamic_cast<CHtmlDropDownInputCtrl *>(GetOwner());
    CHtmlElement input;
    if (owner != nullptr && owner->GetInputElement(input) == 0)
        input.Focus();
}

std::string CPopupHtmlDataGrid::RowIDOfEvent(CHtmlEventObj *event)
{
    CHtmlElement source;
    CHtmlElement row;
    std::string id;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return id;
    std::string tag;
    source.GetTagName(tag);
    // The event may come from a cell or its content, so the search climbs to a "tr" unless the
    // source is one already.
    const bool isRow = EqualsNoCase(tag, "tr");
    if (!isRow && source.GetSuperiorElementByTagName("tr", row) != 0)
        return id;
    (isRow ? source : row).GetID(id);
    return id;
}

void CPopupHtmlDataGrid::OnTableClick(CHtmlEventObj *event, void *data)
{
    auto *grid = static_cast<CPopupHtmlDataGrid *>(data);
    if (CHtmlGridItemCtrl *item = grid->FindItemByRowID(grid->RowIDOfEvent(event)))
    {
        // The click chooses without repainting: the window hides at once.
        grid->m_selected = KeepRef(item);
        grid->NotifyOwner(item);
    }
    // Hides even when the click hit no known row.
    grid->hide();
}

void CPopupHtmlDataGrid::OnTableMouseOver(CHtmlEventObj *event, void *data)
{
    auto *grid = static_cast<CPopupHtmlDataGrid *>(data);
    const std::string rowID = grid->RowIDOfEvent(event);
    if (rowID.empty())
        return;
    // The selected row is painted normal so that two rows are not lit at once. m_selected itself
    // stays, and the arrow keys go on from it.
    grid->SetRowClass(grid->m_selected.Get(), "NormalItem");
    grid->SetRowClass(rowID, "SelectedItem");
}

void CPopupHtmlDataGrid::OnTableMouseOut(CHtmlEventObj *event, void *data)
{
    auto *grid = static_cast<CPopupHtmlDataGrid *>(data);
    grid->SetRowClass(grid->RowIDOfEvent(event), "NormalItem");
}
