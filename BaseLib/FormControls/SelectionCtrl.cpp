/*
 * Runs a grid whose rows show items of one selected-items record. Loading evaluates expressions
 * from the control's format to get the record and the path of its items, then builds one row per
 * item found; appending, inserting and deleting change both the grid and the record. A map from
 * row id to row item ties the two sides together: the grid's selected row gives the id, and the id
 * finds the item that holds the record. Code that drops the grid's rows must therefore clear the
 * map as well.
 */
#include "BaseLib/FormControls/SelectionCtrl.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/FormControls/SelectedItemCtrl.h"
#include "BaseLib/FormControls/UrlEntryParameters.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"

#include <algorithm>

using namespace datagrid;

namespace
{
const char kNoSetupFormat[] = "设置选中项的控制格式必须提供设置窗体格式ID";

// The record a call parameter holds as an object (or as a section value), with a reference; empty when none.
RefPtr<CExtendData> ParameterRecord(CExtendData *parameters)
{
    // The object form is tried first, then a child section. A plain text value gives an empty
    // pointer, which the append and insert methods take as nothing to do.
    CExtendData *parameter = GetCallParameter(0, parameters);
    if (parameter == nullptr)
        return {};
    CBase *object = nullptr;
    if (parameter->GetObject(callparam::kFieldValue, object, nullptr) >= 0)
        if (auto *record = dynamic_cast<CExtendData *>(object))
            return KeepRef(record);
    const RefPtr<CExtendData> value = AdoptRef(parameter->FindChild(callparam::kFieldValue));
    if (value && value->IsSection())
        return value;
    return {};
}
} // namespace

// Inserts by rebuilding the child list: the children are held in an array, the section is emptied,
// and all are added again. The index is clamped: with 3 children, -1 becomes 0 and goes to the
// front, while 7 becomes 3 and goes to the end.
void InsertChildPointerAt(CExtendData *section, int index, CExtendData *item)
{
    if (section == nullptr || item == nullptr || !section->IsSection())
        return;
    CExtendDataArray children;
    section->CollectAllChildren(children);
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), KeepRef(item));
    // The array's references keep the children alive while the section is empty. Removing from the
    // end leaves the indexes of the remaining children unchanged.
    while (section->GetChildCount() > 0)
        section->RemoveChildAt(section->GetChildCount() - 1);
    // Added again in the new order; an item without a section of its own now belongs to this one, so it
    // can be removed again like any appended item.
    for (const RefPtr<CExtendData> &child : children)
        section->AddChild(child.Get());
}

const CHtmlCtrlTypeRecord *CHtmlSelectionCtrl::s_typeRecord = nullptr;

void CHtmlSelectionCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlSelectionCtrl>(CHtmlDataGridCtrl::kCtrlType);
}

void RegisterHtmlSelectionCtrlType()
{
    // The row type is registered together with the control, because the control creates rows of
    // that type.
    CHtmlSelectionCtrl::RegisterCtrlType();
    RegisterHtmlSelectedItemCtrlType();
}

CHtmlSelectionCtrl::CHtmlSelectionCtrl() = default;

CHtmlSelectionCtrl::~CHtmlSelectionCtrl() = default;

std::int32_t CHtmlSelectionCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlSelectionCtrl::OnCreate()
{
    const std::int32_t result = CHtmlDataGridCtrl::OnCreate();
    // Load type 'C' leaves the control empty at creation; the "Load" method can still fill it
    // later.
    if (GetCtrlFormat() != nullptr && GetLoadType() != 'C')
        Load();
    return result;
}

CBase *CHtmlSelectionCtrl::GetObjectProperty(const std::string &name)
{
    if (EqualsNoCase(name, "ctrlFmt"))
    {
        // Under this name the control hands out its selected-items record, not its own format,
        // with a reference for the caller. It is null until a load or a first added item provides
        // a record.
        if (m_selectedItems)
            m_selectedItems->AddRef();
        return m_selectedItems.Get();
    }
    return CHtmlDataGridCtrl::GetObjectProperty(name);
}

std::int32_t CHtmlSelectionCtrl::DetachAllEvents()
{
    // The map holds references to the row items, so they are detached and released here before the
    // grid detaches its own events.
    ForgetRows();
    return CHtmlDataGridCtrl::DetachAllEvents();
}

void CHtmlSelectionCtrl::ForgetRows()
{
    for (auto &[id, row] : m_itemRows)
        row->DetachAllEvents();
    m_itemRows.clear();
}

// Goes from the grid's selected row element to its id and from there to the map; null when no row
// is selected or the id is not in the map. The pointer is borrowed from the map, so a caller that
// may cause the row to be dropped must take its own reference first.
CHtmlSelectedItemCtrl *CHtmlSelectionCtrl::FindSelectedItemRow()
{
    CHtmlElement row;
    std::string id;
    if (GetSelectedRow(row) != Success || row.GetID(id) != 0)
        return nullptr;
    const auto found = m_itemRows.find(id);
    return found != m_itemRows.end() ? found->second.Get() : nullptr;
}

std::int32_t CHtmlSelectionCtrl::InsertItemRow(int position, CExtendData *itemRecord, CHtmlSelectedItemCtrl *item)
{
    CHtmlElement header;
    CHtmlElement table;
    // Checked before anything is inserted, so a grid without its details table is left unchanged.
    if (item == nullptr || GetPartElement("DetailsHeader", header) != Success ||
        header.GetSuperiorElementByTagName("table", table) != 0)
        return Failure;
    // The grid makes the row (id, place, row style) with a plain row item; the selected-item row takes the
    // plain one's place in the grid's list and draws the row from the item record.
    CHtmlDataGridItem *plain = InsertRecordItem(position, nullptr);
    if (plain == nullptr)
        return Failure;
    // The plain item is about to lose its place in the grid's list; this reference keeps it alive
    // until the method ends.
    const RefPtr<CHtmlDataGridItem> keptPlain = KeepRef(plain);
    // Attaching must come first, because the item's id serves below as the key in both the grid's
    // list and the map. The map key has to equal the row element's id, or the selected row could
    // not be found again.
    const int attached = item->AttachToRow(plain->GetElement(), this, itemRecord);
    if (attached != Success)
        return attached;
    ReplaceRowItem(item->GetCtrlID(), item);
    item->InitRowStyles();
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    // The drawing result is not passed on: a row whose cells report a failure still counts as
    // inserted.
    item->BuildRowHtml(columns, CHtmlDataGridItem::kDisplayMode);
    m_itemRows[item->GetCtrlID()] = KeepRef(item);
    return Success;
}

void CHtmlSelectionCtrl::RebuildItems()
{
    // The old rows go before the check for a record and a path, so a control that has lost either
    // ends up empty instead of showing stale rows.
    RemoveAllItems();
    ForgetRows();
    if (!m_selectedItems || m_itemPath.empty())
        return;
    const RefPtr<CExtendDataCollection> items = MakeRef<CExtendDataCollection>();
    m_selectedItems->GetItemsByTextPath(m_itemPath, *items);
    // Position -1 puts each row at the end, so the rows keep the order of the collection: a path
    // that matches three items gives three rows in that order.
    for (int index = 0; index < items->GetCount(); ++index)
    {
        const RefPtr<CHtmlSelectedItemCtrl> row = MakeRef<CHtmlSelectedItemCtrl>();
        InsertItemRow(-1, items->GetAt(index), row.Get());
    }
}

std::int32_t CHtmlSelectionCtrl::Load()
{
    // Dropped first, so that a missing or unusable expression leaves the control without a record
    // and not with the one loaded before.
    m_selectedItems.Reset();
    CExtendData *format = GetCtrlFormat();
    const RefPtr<CExtendData> dictionary = Child(format, kDataDictionarySection);
    if (const RefPtr<CExtendData> expression = Child(dictionary.Get(), kRootSection))
    {
        const RefPtr<CExtendData> yielded = NewExtendDataSection(kRootSection);
        EvaluateExpressionToSection(expression.Get(), nullptr, yielded.Get(), nullptr, nullptr);
        // Only a result with exactly one child is accepted; with none or two the record stays
        // empty. The reference taken here lets the child outlive the temporary section around it.
        if (yielded->GetChildCount() == 1)
            m_selectedItems = AdoptRef(yielded->GetChildAt(0));
    }
    if (const RefPtr<CExtendData> expression = Child(dictionary.Get(), kItemSection))
    {
        std::int32_t valueType = 0;
        // Cleared before the evaluation, so an expression that yields nothing does not leave the
        // earlier path in force.
        m_itemPath.clear();
        EvaluateExpression(expression.Get(), nullptr, m_itemPath, valueType, nullptr, nullptr);
    }
    // Runs even when nothing was loaded, since it also removes the rows of the previous load.
    RebuildItems();
    return Success;
}

int CHtmlSelectionCtrl::ShowSetupDialog(const std::string &url, CExtendData *itemRecord)
{
    CWebPageDialog dialog(url, std::string(), GetParser(), nullptr);
    // With no row selected the dialog still opens, just without this parameter.
    if (itemRecord != nullptr)
        dialog.SetParameter("ctrlFmt", itemRecord);
    return dialog.DoModal();
}

// Shows the setup form for the selected item and gives one of three results: Failure with a
// message when the parameter names no format, 2 when the dialog ends with anything but 1, and
// Success otherwise.
std::int32_t CHtmlSelectionCtrl::SetupSelectedItem(CExtendData *parameters)
{
    CExtendData *parameter = GetCallParameter(0, parameters);
    const std::string formatID = parameter != nullptr ? parameter->GetString(callparam::kFieldValue) : std::string();
    if (formatID.empty())
    {
        SetErrorMessage(kNoSetupFormat);
        return Failure;
    }
    CParser *parser = GetParser();
    // Each inserted id is URL-encoded, so a desktop id such as A&B stays one value and does not
    // split the query. The c_str pointers belong to temporaries that live until the whole call has
    // finished; they must not be moved into separate pointer variables.
    const std::string url = FormatText(
        "%s/format/release/format1/%s.htm?desktopID=%s&desktopRegKey=%s&wndType=D",
        SystemAddress(parser != nullptr ? parser->GetSystemURL() : std::string()).c_str(), UrlEncoded(formatID).c_str(),
        UrlEncoded(parser != nullptr ? parser->GetDesktopID() : std::string()).c_str(),
        UrlEncoded(parser != nullptr ? parser->GetDesktopRegKey() : std::string()).c_str());
    // The reference is kept across the modal dialog: if the rows were rebuilt while it is open,
    // the map would release this item before the refresh below.
    const RefPtr<CHtmlSelectedItemCtrl> selected = KeepRef(FindSelectedItemRow());
    if (ShowSetupDialog(url, selected ? selected->GetItemRecord() : nullptr) != 1)
        return 2;
    // The form edited the record in place; the row shows it now.
    if (selected)
        selected->Refresh(nullptr);
    return Success;
}

std::int32_t CHtmlSelectionCtrl::AppendItem(CExtendData *parameters)
{
    const RefPtr<CExtendData> record = ParameterRecord(parameters);
    // A call without a record is not an error; nothing is added.
    if (!record)
        return Success;
    const RefPtr<CHtmlSelectedItemCtrl> row = MakeRef<CHtmlSelectedItemCtrl>();
    InsertItemRow(-1, record.Get(), row.Get());
    // A control that loaded nothing gets its record with the first added item.
    if (!m_selectedItems)
        m_selectedItems = NewExtendDataSection(kRootSection);
    m_selectedItems->AddChild(record.Get());
    return Success;
}

std::int32_t CHtmlSelectionCtrl::InsertItem(CExtendData *parameters)
{
    const RefPtr<CExtendData> record = ParameterRecord(parameters);
    if (!record)
        return Success;
    // With no selected row, or one whose index cannot be had, the new item goes to the front. With
    // the row at index 2 selected, the new one takes index 2 and the selected one moves to 3.
    int position = 0;
    if (CHtmlSelectedItemCtrl *selected = FindSelectedItemRow())
        if (selected->GetItemIndex(position) != Success || position < 0)
            position = 0;
    const RefPtr<CHtmlSelectedItemCtrl> row = MakeRef<CHtmlSelectedItemCtrl>();
    InsertItemRow(position, record.Get(), row.Get());
    if (!m_selectedItems)
        m_selectedItems = NewExtendDataSection(kRootSection);
    // The position used for the grid row is used again for the record, which keeps both in the
    // same order as long as the record's direct children are the rows' items.
    InsertChildPointerAt(m_selectedItems.Get(), position, record.Get());
    return Success;
}

// Takes the item out of its record first, then lets the grid remove the row, and last drops the
// row item from the map.
std::int32_t CHtmlSelectionCtrl::DeleteSelectedItem(CBase *caller, CExtendData *parameters,
                                                    CExtendData *flowParameters, CExtendData *localVariables,
                                                    std::int32_t flag, CBase *runningFlow)
{
    // Held here because the map entry, which may be the last other reference, is erased before the
    // method ends.
    const RefPtr<CHtmlSelectedItemCtrl> selected = KeepRef(FindSelectedItemRow());
    if (!selected)
    {
        SetErrorMessage("没有选中行");
        return Failure;
    }
    const RefPtr<CExtendData> record = KeepRef(selected->GetItemRecord());
    // The item leaves the selected-items record it is listed in, or else the section that holds it.
    CExtendData *holder = nullptr;
    // An item reached through a deeper path is no direct child of the selected-items record, so
    // the search falls back to the section the item itself names as its parent.
    if (record && m_selectedItems && m_selectedItems->IndexOfChild(record.Get()) >= 0)
        holder = m_selectedItems.Get();
    else if (record)
        holder = record->GetParent();
    if (holder == nullptr)
        return Success;
    holder->RemoveChild(record.Get());
    // Read before the grid removes the row, because the map entry is looked up by this id
    // afterwards.
    const std::string rowID = selected->GetCtrlID();
    // The base class is named explicitly: a plain InvokeMethod call with this method name would be
    // dispatched back here and recurse.
    const std::int32_t removed = CHtmlDataGridCtrl::InvokeMethod(caller, "DeleteSelectedItem", parameters,
                                                                 flowParameters, localVariables, flag, runningFlow);
    // The map entry stays if the grid reports a failure, because the row may then still be shown
    // and must be found by its id.
    if (removed != Failure)
    {
        selected->DetachAllEvents();
        m_itemRows.erase(rowID);
    }
    return Success;
}

std::int32_t CHtmlSelectionCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                              CExtendData *flowParameters, CExtendData *localVariables,
                                              std::int32_t flag, CBase *runningFlow)
{
    // The control's own methods are matched first, ignoring case, so they take precedence over
    // grid methods of the same name; any other name goes on to the grid.
    if (EqualsNoCase(methodName, "SetupSelectedItem"))
        return SetupSelectedItem(parameters);
    if (EqualsNoCase(methodName, "AppendItem"))
        return AppendItem(parameters);
    if (EqualsNoCase(methodName, "InsertItem"))
        return InsertItem(parameters);
    if (EqualsNoCase(methodName, "DeleteSelectedItem"))
        return DeleteSelectedItem(caller, parameters, flowParameters, localVariables, flag, runningFlow);
    if (EqualsNoCase(methodName, "Load"))
        return Load();
    if (EqualsNoCase(methodName, "RefreshSelectedItem"))
    {
        // Having no selected row is not an error here, unlike in the delete method.
        if (CHtmlSelectedItemCtrl *selected = FindSelectedItemRow())
            selected->Refresh(nullptr);
        return Success;
    }
    return CHtmlDataGridCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
}
