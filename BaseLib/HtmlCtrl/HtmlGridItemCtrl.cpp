/*
 * Builds grid rows as controls on table rows and fills, filters and reloads them. CreateGridItem
 * inserts the table row, makes the control on it and hands over owner and entry, which triggers
 * RefreshItem. For a data-source row that starts a load; its completion arrives through
 * OnGridRecordsLoaded and ends in FillRows, which creates the record rows and tells the owner. The
 * data-source row stays in the table as the insertion point, hidden while its records show and
 * visible again with the loading text during a reload. The stored filter outlives a reload and is
 * applied to the new rows.
 */
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlItemRecordFields.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/RecordSetLoader.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "Platform/AsciiCase.h"

namespace
{
constexpr int kRecordSetSection = 23004;
const char *const kLoadingMarkup = "<span style=color:red>正在装载，请稍候...</span>";

// The loader is built with the row as its owner, and the completion hands that owner back as a
// CBase; an owner of another kind is ignored.
void OnGridRecordsLoaded(CBase *owner, CRecordSetLoader *loader)
{
    if (auto *row = dynamic_cast<CHtmlGridDataSourceItemCtrl *>(owner))
        row->OnRecordsetItemLoaded(loader);
}

// A start longer than the text gives false: compare cuts its range to the text's length and then
// finds the two unequal. An empty start gives true.
bool BeginsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}
} // namespace

void CHtmlGridItemCtrl::RegisterCtrlTypes()
{
    RegisterCtrlClass<CHtmlGridItemCtrl>(-1);
    // Inside this class kCtrlType is 50170, so the three kinds register with the base row's
    // number, the one CreateGridItem checks a new control against, and not with their own 50171 to
    // 50173.
    RegisterCtrlClass<CHtmlGridFixedItemCtrl>(kCtrlType);
    RegisterCtrlClass<CHtmlGridRecordItemCtrl>(kCtrlType);
    RegisterCtrlClass<CHtmlGridDataSourceItemCtrl>(kCtrlType);
}

CHtmlGridItemCtrl *CHtmlGridItemCtrl::CreateGridItem(CHtmlCtrl *owner, CHtmlTable &table, std::int32_t type,
                                                     CExtendData *itemRecord, int positionKind,
                                                     CHtmlGridItemCtrl *referenceRow)
{
    if (owner == nullptr || owner->GetParser() == nullptr)
        return nullptr;
    // An index of -1 appends the row. With the reference row at 5, kBeforeRow inserts at 5 and
    // kAfterRow at 6; another position kind, or a reference whose index cannot be read, leaves -1.
    int index = -1;
    int reference = -1;
    if (referenceRow != nullptr && referenceRow->GetRowIndex(reference) == 0)
    {
        if (positionKind == kBeforeRow)
            index = reference;
        else if (positionKind == kAfterRow)
            index = reference + 1;
    }
    CHtmlElement row;
    if (table.InsertRow(index, row) != 0)
        return nullptr;
    row.SetClassName("NormalItem");
    row.SetID(CreateUniqueID());
    RefPtr<CHtmlCtrl> made;
    try
    {
        made = AdoptRef(CreateCtrlOnElement(row, type, owner->GetParser()));
    }
    catch (const CThrow &failure)
    {
        // The failure is recorded on the owner and goes no further; made stays null, so the check
        // below takes the inserted table row out again.
        owner->SetError(failure);
    }
    auto *item = dynamic_cast<CHtmlGridItemCtrl *>(made.Get());
    if (item == nullptr || item->CheckCtrlType(kCtrlType) != 0)
    {
        row.RemoveNode(1);
        return nullptr;
    }
    // The owner must be set before the entry: SetItemRecord refreshes the row, which can start a
    // load, and FillRows refuses to work without an owner. The refresh result is not checked, so a
    // row that failed to refresh is still returned.
    item->SetOwner(owner);
    item->SetItemRecord(itemRecord);
    return static_cast<CHtmlGridItemCtrl *>(made.Detach());
}

// Holds its own reference to the entry and refreshes at once through the virtual RefreshItem, so
// each row kind reacts in its own way.
std::int32_t CHtmlGridItemCtrl::SetItemRecord(CExtendData *record)
{
    m_itemRecord = KeepRef(record);
    return RefreshItem();
}

int CHtmlGridItemCtrl::GetRowIndex(int &index)
{
    CHtmlTableRow row;
    index = -1;
    return row.Attach(m_element.GetHTMLElement()) == 0 ? row.GetRowIndex(index) : -1;
}

int CHtmlGridItemCtrl::AppendCell(CHtmlElement &cell)
{
    CHtmlTableRow row;
    if (row.Attach(m_element.GetHTMLElement()) != 0)
        return -1;
    return row.InsertCell(-1, cell);
}

// The visible flag changes only after the style was obtained, so a failed call leaves IsRowVisible
// as it was.
std::int32_t CHtmlGridItemCtrl::ShowRow(int show)
{
    CHtmlStyle style;
    if (m_element.GetStyle(style) != 0)
        return Failure;
    // A row shown again takes the table's own row display.
    style.SetDisplay(show != 0 ? std::string() : std::string("none"));
    m_visible = show != 0 ? 1 : 0;
    return Success;
}

// Both sides are upper-cased, so case does not count. A hit at position 0 matches in both modes, a
// later one only in kContains: "bc" in "Abc" is found at 1, giving 1 for kContains and 0 for
// kBeginsWith. Empty text is found at 0 and matches; a property that cannot be read does not.
int CHtmlGridItemCtrl::Match(const std::string &propertyName, const std::string &text, int matchMode)
{
    std::string value;
    if (GetProperty(propertyName, value) != Success)
        return 0;
    const std::string upper = platform::UpperAscii(value);
    const std::size_t at = upper.find(platform::UpperAscii(text));
    if (at == 0)
        return 1;
    if (at != std::string::npos)
        return matchMode == kContains ? 1 : 0;
    return 0;
}

CHtmlGridItemCtrl *CHtmlGridItemCtrl::FindByElementID(const std::string &id)
{
    return EqualsNoCase(id, GetCtrlID()) ? this : nullptr;
}

// Fixed rows --------------------------------------------------------------------------------------------

std::int32_t CHtmlGridFixedItemCtrl::RefreshItem()
{
    if (!m_itemRecord)
        return Failure;
    std::string text;
    std::int32_t valueType = 0;
    const RefPtr<CExtendData> expression = AdoptRef(m_itemRecord->FindChild(DataItem::ExpressionSection));
    if (expression && EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) == Failure)
        return Failure;
    CHtmlElement cell;
    if (AppendCell(cell) != 0)
        return Failure;
    cell.SetInnerText(text);
    // The computed text is kept in the entry because GetProperty answers "displayValue" from
    // there, and Match reads the row through GetProperty. Without an expression section the text
    // is empty.
    m_itemRecord->SetString(kDisplayValueItem, text);
    return Success;
}

std::int32_t CHtmlGridFixedItemCtrl::GetProperty(const std::string &name, std::string &value)
{
    if (m_itemRecord && EqualsNoCase(name, "bindingValue"))
        return m_itemRecord->GetString(kBindingValueItem, value);
    if (m_itemRecord && EqualsNoCase(name, "displayValue"))
        return m_itemRecord->GetString(kDisplayValueItem, value);
    return CHtmlGridItemCtrl::GetProperty(name, value);
}

// Record rows --------------------------------------------------------------------------------------------

bool CHtmlGridRecordItemCtrl::FieldText(int index, std::string &value)
{
    return ItemRecordFieldText(m_record.Get(), index, value);
}

// The entry's kInt1Data is the index of the field to show. Without an entry or that item the index
// stays -1 and the row gets no cell, though its record is still kept for GetProperty.
void CHtmlGridRecordItemCtrl::SetRecord(CRecord3 *record)
{
    m_record = KeepRef(record);
    int display = -1;
    if (m_itemRecord)
        m_itemRecord->GetCharAsInt(htmlitem::kInt1Data, display, -1);
    std::string text;
    CHtmlElement cell;
    if (display >= 0 && FieldText(display, text) && AppendCell(cell) == 0)
        cell.SetInnerText(text);
}

std::int32_t CHtmlGridRecordItemCtrl::GetProperty(const std::string &name, std::string &value)
{
    bool read = false;
    // The helper's return value says whether it handled the name, and read says whether a value
    // was found; names it does not handle go on to the base class.
    if (ReadItemRecordProperty(m_itemRecord.Get(), m_record.Get(), name, value, read))
        return read ? Success : Failure;
    return CHtmlGridItemCtrl::GetProperty(name, value);
}

// Data-source rows ---------------------------------------------------------------------------------------

CHtmlGridDataSourceItemCtrl::CHtmlGridDataSourceItemCtrl() = default;

CHtmlGridDataSourceItemCtrl::~CHtmlGridDataSourceItemCtrl() = default;

void CHtmlGridDataSourceItemCtrl::ShowLoadingCell()
{
    CHtmlTableRow row;
    CHtmlElement cell;
    if (row.Attach(m_element.GetHTMLElement()) != 0)
        return;
    // An existing first cell is used again, so repeated loads do not add a loading cell each time.
    if (row.GetCell(0, cell) != 0 || cell.GetHTMLElement() == nullptr)
        if (AppendCell(cell) != 0)
            return;
    cell.SetInnerHTML(kLoadingMarkup);
}

std::int32_t CHtmlGridDataSourceItemCtrl::RefreshItem()
{
    const RefPtr<CExtendData> recordSet = AdoptRef(m_itemRecord ? m_itemRecord->FindChild(kRecordSetSection) : nullptr);
    if (!recordSet || m_element.GetHTMLElement() == nullptr)
        return Failure;
    ShowLoadingCell();
    // The loader is made and given its format once; later refreshes only start it again.
    if (!m_loader)
    {
        m_loader = MakeRef<CSqlSelect>(this);
        m_loader->SetFormat(recordSet.Get());
    }
    return StartLoad();
}

std::int32_t CHtmlGridDataSourceItemCtrl::StartLoad()
{
    // The request is built anew for each load and must succeed before Load runs. Either failure
    // leaves the loader's message on this control.
    if (m_loader->BuildRequest() != 0 || m_loader->Load(&OnGridRecordsLoaded, true) != 0)
    {
        SetErrorMessage(m_loader->GetErrorMessage());
        return Failure;
    }
    return Success;
}

// On failure the first cell's loading text gives way to the entry's name with the reason in
// brackets, and the row stays visible because FillRows, which would hide it, is not reached.
std::int32_t CHtmlGridDataSourceItemCtrl::OnRecordsetItemLoaded(CRecordSetLoader *loader)
{
    if (loader == nullptr || loader->GetResult() == -1)
    {
        CHtmlTableRow row;
        CHtmlElement cell;
        // The reason comes from the server: it is shown as text.
        if (row.Attach(m_element.GetHTMLElement()) == 0 && row.GetCell(0, cell) == 0)
            cell.SetInnerText((m_itemRecord ? m_itemRecord->GetString(htmlitem::kExternalName) : std::string()) + "（" +
                              (loader != nullptr ? loader->GetErrorMessage() : std::string()) + "）");
        return Failure;
    }
    return FillRows(m_loader.Get());
}

std::int32_t CHtmlGridDataSourceItemCtrl::FillRows(CRecordSet3 *records)
{
    if (records == nullptr || m_owner == nullptr)
        return Failure;
    // The owner is called at the end and may drop its reference to this row; the extra one keeps
    // the object alive until the method returns.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    // The table is the nearest table above the row.
    CHtmlTable table;
    CHtmlElement at;
    at.Attach(m_element.GetHTMLElement());
    for (CHtmlElement above; at.GetParentElement(above) == 0; at.Attach(above.GetHTMLElement()))
    {
        std::string tag;
        above.GetTagName(tag);
        if (EqualsNoCase(tag, "table"))
        {
            table.Attach(above.GetHTMLElement());
            break;
        }
    }
    for (int index = 0; index < records->GetRecordCount(); ++index)
    {
        // Inserting before this row keeps the record order, since its index is read afresh each
        // time: with this row at 5, record 0 goes in at 5 and pushes it to 6, where record 1 goes
        // in. The record rows share this row's entry, which names the field to display.
        RefPtr<CHtmlGridItemCtrl> made = AdoptRef(
            CreateGridItem(m_owner, table, CHtmlGridRecordItemCtrl::kCtrlType, m_itemRecord.Get(), kBeforeRow, this));
        auto *row = dynamic_cast<CHtmlGridRecordItemCtrl *>(made.Get());
        if (row == nullptr)
            continue;
        m_rows.push_back(made);
        // The record must be set before the filter test, because Match reads its values from it.
        row->SetRecord(records->GetRecord(index));
        if (!m_filter.empty() && row->Match(m_filterProperty, m_filter, m_matchMode) == 0)
            row->ShowRow(0);
    }
    ShowRow(0);
    m_owner->InvokeMethod(this, "OnRecordsetItemLoaded", nullptr, nullptr, nullptr, 0, nullptr);
    return Success;
}

int CHtmlGridDataSourceItemCtrl::MatchRow(CHtmlGridItemCtrl *row, const std::string &propertyName,
                                          const std::string &text, int matchMode)
{
    // Counts the rows tested in a pass, whatever the result.
    ++m_matchCount;
    return row->Match(propertyName, text, matchMode);
}

// Uses the previous filter to test as few rows as it can, then stores the new one for the next
// call and for rows that FillRows adds later. In begins-with mode, going from "AB" to "A" tests
// only hidden rows, going from "AB" to "ABC" only visible ones, and going to "X" tests each row.
int CHtmlGridDataSourceItemCtrl::Match(const std::string &propertyName, const std::string &text, int matchMode)
{
    const std::string wanted = platform::UpperAscii(text);
    const auto anyVisible = [&] {
        for (const RefPtr<CHtmlGridItemCtrl> &row : m_rows)
            if (row->IsRowVisible() != 0)
                return 1;
        return 0;
    };
    // The same filter again changes no row, so only visibility is looked up and the match count of
    // the earlier pass stands.
    if (wanted == m_filter && EqualsNoCase(propertyName, m_filterProperty) && matchMode == m_matchMode)
        return anyVisible();
    m_matchCount = 0;
    const std::string old = m_filter;
    const bool prefix = m_matchMode == kBeginsWith;
    const std::string property = prefix ? propertyName : std::string("displayValue");
    const bool widening = prefix ? BeginsWith(old, wanted) : old.find(wanted) != std::string::npos;
    // A longer text can only lose rows: in contains mode a value holding "ABCD" also holds the old
    // "BC". An empty old filter counts as narrowing too. Both texts are already upper-cased, so
    // plain comparison is enough.
    const bool narrowing = prefix ? BeginsWith(wanted, old) : wanted.find(old) != std::string::npos;
    for (const RefPtr<CHtmlGridItemCtrl> &row : m_rows)
    {
        if (widening)
        {
            if (row->IsRowVisible() == 0 && MatchRow(row.Get(), property, wanted, matchMode) == 1)
                row->ShowRow(1);
        }
        else if (narrowing)
        {
            if (row->IsRowVisible() == 0)
                continue;
            // A nested data-source row filters its own rows and stays.
            if (!prefix && dynamic_cast<CHtmlGridDataSourceItemCtrl *>(row.Get()) != nullptr)
                MatchRow(row.Get(), property, wanted, matchMode);
            else if (MatchRow(row.Get(), property, wanted, matchMode) == 0)
                row->ShowRow(0);
        }
        else
            row->ShowRow(MatchRow(row.Get(), property, wanted, matchMode));
    }
    m_filter = wanted;
    m_filterProperty = propertyName;
    m_matchMode = matchMode;
    return anyVisible();
}

// With the filter text empty, FillRows hides no new rows either. Nested data-source rows are reset
// in turn.
void CHtmlGridDataSourceItemCtrl::ResetFilter()
{
    m_filter.clear();
    for (const RefPtr<CHtmlGridItemCtrl> &row : m_rows)
    {
        row->ShowRow(1);
        if (auto *nested = dynamic_cast<CHtmlGridDataSourceItemCtrl *>(row.Get()))
            nested->ResetFilter();
    }
}

// The pointer is borrowed from m_rows and no reference is added for the caller, so Reload can end
// its life; an index out of range gives null.
CHtmlGridItemCtrl *CHtmlGridDataSourceItemCtrl::GetSubRow(int index) const
{
    return index >= 0 && index < GetSubRowCount() ? m_rows[static_cast<std::size_t>(index)].Get() : nullptr;
}

CHtmlGridItemCtrl *CHtmlGridDataSourceItemCtrl::FindByElementID(const std::string &id)
{
    if (CHtmlGridItemCtrl *self = CHtmlGridItemCtrl::FindByElementID(id))
        return self;
    // The call is virtual, so a nested data-source row searches its own rows before the next
    // sibling is tried.
    for (const RefPtr<CHtmlGridItemCtrl> &row : m_rows)
        if (CHtmlGridItemCtrl *found = row->FindByElementID(id))
            return found;
    return nullptr;
}

std::int32_t CHtmlGridDataSourceItemCtrl::OnParentParametersChanged(CBase *, CBase *, CExtendData *, CExtendData *,
                                                                    CExtendData *, CTransaction *)
{
    // Only marks the change; the load waits for RefreshOnDropDown. Before the first refresh there
    // is no loader and nothing to mark.
    if (m_loader && m_loader->IsConditionChanged() == 1)
        m_reloadNeeded = true;
    return Success;
}

std::int32_t CHtmlGridDataSourceItemCtrl::RefreshOnDropDown()
{
    if (!m_reloadNeeded)
        return Success;
    // One reload for one change: the list refreshes again once the rows came, and a flag that stayed set
    // would load them without end.
    m_reloadNeeded = false;
    return Reload();
}

std::int32_t CHtmlGridDataSourceItemCtrl::InvokeMethod(CBase *caller, const std::string &methodName,
                                                       CExtendData *parameters, CExtendData *flowParameters,
                                                       CExtendData *localVariables, std::int32_t flag,
                                                       CBase *runningFlow)
{
    // A reload asked for by name runs whether or not m_reloadNeeded is set.
    if (EqualsNoCase(methodName, "Reload"))
        return Reload();
    return CHtmlGridItemCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
}

std::int32_t CHtmlGridDataSourceItemCtrl::Reload()
{
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    for (const RefPtr<CHtmlGridItemCtrl> &row : m_rows)
    {
        // Events and table row are removed while m_rows still holds the control; clearing the list
        // first could destroy it before its row left the table.
        row->DetachAllEvents();
        row->GetElement().RemoveNode(1);
    }
    m_rows.clear();
    if (!m_loader)
        return Success;
    // FillRows hid this row after the last load, so it must be shown again for the loading text to
    // be seen.
    ShowRow(1);
    ShowLoadingCell();
    return StartLoad();
}
