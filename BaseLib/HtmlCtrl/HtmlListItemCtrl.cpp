/*
 * Fills the options of a drop-down list from item records, either by computing a value and text or
 * by loading a recordset. The list creates an entry on an option and calls SetItemRecord, which
 * runs the entry's own RefreshItem. A data-source entry shows a loading text, loads its records,
 * asks the list for one record entry per record and then removes its own option. A later reload
 * reverses this: the record entries go, a new option takes their place and the load runs again.
 */
#include "BaseLib/HtmlCtrl/HtmlListItemCtrl.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlItemRecordFields.h"
#include "BaseLib/HtmlCtrl/HtmlSelectCtrl.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/RecordSetLoader.h"
#include "BaseLib/HttpClient/SqlSelect.h"

namespace
{
constexpr int kExtTypeSection = 25018;
constexpr int kRecordSetSection = 23004;
const char *const kLoadingText = "正在装载，请稍候...";

// The owner is the entry that was handed to the CSqlSelect constructor; the cast ignores an owner
// of another kind.
void OnListRecordsLoaded(CBase *owner, CRecordSetLoader *loader)
{
    if (auto *item = dynamic_cast<CHtmlListDataSourceItemCtrl *>(owner))
        item->OnRecordsetItemLoaded(loader);
}
} // namespace

void CHtmlListItemCtrl::RegisterCtrlTypes()
{
    RegisterCtrlClass<CHtmlListItemCtrl>(-1);
    RegisterCtrlClass<CHtmlListFixedItemCtrl>(kCtrlType);
    RegisterCtrlClass<CHtmlListRecordItemCtrl>(kCtrlType);
    RegisterCtrlClass<CHtmlListDataSourceItemCtrl>(kCtrlType);
}

// CHtmlSelectCtrl::CreateItemCtrl has already given its record a RUID, so a new one is made here
// just for records that arrive another way.
std::int32_t CHtmlListItemCtrl::SetItemRecord(CExtendData *record)
{
    m_itemRecord = KeepRef(record);
    if (m_itemRecord && m_itemRecord->GetString(htmlitem::kRuid).empty())
        m_itemRecord->SetString(htmlitem::kRuid, CreateUniqueID());
    return RefreshItem();
}

int CHtmlListItemCtrl::GetOption(CHtmlOptionElement &option)
{
    return option.Attach(m_element.GetHTMLElement()) == 0 ? 0 : -1;
}

// The evaluated flag tells an absent or failed expression from one whose result is an empty text.
// Whatever a failed run left in the text is dropped.
std::string CHtmlListItemCtrl::EvaluateFor(CBase &evaluator, CExtendData *holder, bool &evaluated)
{
    std::string text;
    evaluated = false;
    const RefPtr<CExtendData> expression =
        AdoptRef(holder != nullptr ? holder->FindChild(DataItem::ExpressionSection) : nullptr);
    std::int32_t valueType = 0;
    if (expression)
        evaluated = evaluator.EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) != -1;
    if (!evaluated)
        text.clear();
    return text;
}

// Fixed entries -----------------------------------------------------------------------------------------

std::int32_t CHtmlListFixedItemCtrl::RefreshItem()
{
    CHtmlOptionElement option;
    if (!m_itemRecord || GetOption(option) != 0)
        return Failure;
    // The list evaluates the expressions while the entry belongs to one; a detached entry
    // evaluates them itself.
    CBase &evaluator = m_owner != nullptr ? static_cast<CBase &>(*m_owner) : static_cast<CBase &>(*this);
    // A plain entry: its stored value, and the text its expression gives (the value when it gives none).
    bool evaluated = false;
    std::string value = m_itemRecord->GetString(kBindingValueItem);
    std::string text = EvaluateFor(evaluator, m_itemRecord.Get(), evaluated);
    if (!evaluated)
        text = m_itemRecord->GetString(kDisplayValueItem);
    // A stored value "3" with no expression and no display text shows as "3".
    if (text.empty())
        text = value;
    CExtendDataArray sides;
    m_itemRecord->CollectChildren(kExtTypeSection, sides);
    if (sides.size() >= 2)
    {
        // Two value expressions: the first gives the value, the second the text; a side without one stays.
        if (const std::string computed = EvaluateFor(evaluator, sides[0].Get(), evaluated); evaluated)
        {
            value = computed;
            // The computed value is written back, so a later reader of the item record finds what
            // the option holds.
            m_itemRecord->SetString(kBindingValueItem, value);
        }
        if (const std::string computed = EvaluateFor(evaluator, sides[1].Get(), evaluated); evaluated)
        {
            text = computed;
            m_itemRecord->SetString(kDisplayValueItem, text);
        }
    }
    option.SetValue(value);
    // Entries may come from the server: the text goes in as text.
    option.SetText(text);
    return Success;
}

// Record entries --------------------------------------------------------------------------------------

bool CHtmlListRecordItemCtrl::FieldText(int index, std::string &value)
{
    return ItemRecordFieldText(m_record.Get(), index, value);
}

// Both column indexes must be present, otherwise the record is kept but the option stays as it
// was. A field that can't be read gives an empty text. This step follows SetItemRecord, because
// the indexes come from the item record.
void CHtmlListRecordItemCtrl::SetRecord(CRecord3 *record)
{
    m_record = KeepRef(record);
    int display = -1;
    int valueIndex = -1;
    if (m_itemRecord)
    {
        m_itemRecord->GetCharAsInt(htmlitem::kInt1Data, display, -1);
        m_itemRecord->GetInt(htmlitem::kInt4Data, valueIndex, -1);
    }
    CHtmlOptionElement option;
    std::string text;
    std::string value;
    if (display < 0 || valueIndex < 0 || GetOption(option) != 0)
        return;
    FieldText(display, text);
    FieldText(valueIndex, value);
    option.SetText(text);
    option.SetValue(value);
}

std::int32_t CHtmlListRecordItemCtrl::GetProperty(const std::string &name, std::string &value)
{
    bool read = false;
    // A known name whose value can't be read ends in Failure here; just unknown names go on to the
    // base class.
    if (ReadItemRecordProperty(m_itemRecord.Get(), m_record.Get(), name, value, read))
        return read ? Success : Failure;
    return CHtmlListItemCtrl::GetProperty(name, value);
}

// Data-source entries ---------------------------------------------------------------------------------

CHtmlListDataSourceItemCtrl::CHtmlListDataSourceItemCtrl() = default;

CHtmlListDataSourceItemCtrl::~CHtmlListDataSourceItemCtrl() = default;

std::int32_t CHtmlListDataSourceItemCtrl::RefreshItem()
{
    CHtmlOptionElement option;
    const RefPtr<CExtendData> recordSet = AdoptRef(m_itemRecord ? m_itemRecord->FindChild(kRecordSetSection) : nullptr);
    if (!recordSet || GetOption(option) != 0)
        return Failure;
    option.SetText(kLoadingText);
    // The loader is made once and kept over reloads, since OnParentParametersChanged asks it
    // whether its condition has changed.
    if (!m_loader)
    {
        m_loader = MakeRef<CSqlSelect>(this);
        m_loader->SetFormat(recordSet.Get());
    }
    RefPtr<CRecordSet3> records;
    if (LoadRecords(records) != Success)
        return Failure;
    return FillItems(records.Get());
}

std::int32_t CHtmlListDataSourceItemCtrl::LoadRecords(RefPtr<CRecordSet3> &records)
{
    // The request is built anew for every load, so it can take in changed parameters. Load runs
    // only after BuildRequest has succeeded.
    if (m_loader->BuildRequest() != 0 || m_loader->Load(&OnListRecordsLoaded, false) != 0)
    {
        SetErrorMessage(m_loader->GetErrorMessage());
        return Failure;
    }
    // The loader is itself the recordset, so the caller gets a second reference to it and not a
    // copy of the records.
    records = KeepRef<CRecordSet3>(m_loader.Get());
    return Success;
}

std::int32_t CHtmlListDataSourceItemCtrl::OnRecordsetItemLoaded(CRecordSetLoader *loader)
{
    // On failure the entry's option stays in the list and shows its external name with the error
    // message in brackets.
    if (loader == nullptr || loader->GetResult() == -1)
    {
        CHtmlOptionElement option;
        if (GetOption(option) == 0)
            option.SetText((m_itemRecord ? m_itemRecord->GetString(htmlitem::kExternalName) : std::string()) + "（" +
                           (loader != nullptr ? loader->GetErrorMessage() : std::string()) + "）");
        return Failure;
    }
    return FillItems(m_loader.Get());
}

// Needs the owning list, which creates the options and keeps the record entries. With no records
// the entry's own option is still removed, so the entry then shows nothing.
std::int32_t CHtmlListDataSourceItemCtrl::FillItems(CRecordSet3 *records)
{
    if (m_owner == nullptr || records == nullptr)
        return Failure;
    // Holds this entry until the method returns, even if a call into the list drops the list's
    // reference.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    std::string binding;
    m_owner->GetBindingValue(binding);
    // The records take the entry's place in the list.
    CHtmlOptionElement own;
    int at = -1;
    // An unknown position becomes -1, which makes the list append the new options.
    if (GetOption(own) == 0 && own.GetIndex(at) != 0)
        at = -1;
    for (int index = 0; index < records->GetRecordCount(); ++index)
    {
        CRecord3 *record = records->GetRecord(index);
        // Record entries share this entry's item record, and so its RUID. That is why several
        // options can carry the same ctrlFmt mark.
        auto *item = dynamic_cast<CHtmlListRecordItemCtrl *>(
            m_owner->CreateItemCtrl(CHtmlListRecordItemCtrl::kCtrlType, m_itemRecord.Get(), at));
        if (item == nullptr)
            continue;
        // With the own option at 2 and three records, the new options are asked for at 2, 3 and 4.
        // A record whose entry can't be created does not move the position on.
        if (at >= 0)
            ++at;
        m_recordItems.push_back(item);
        item->SetRecord(record);
    }
    if (GetOption(own) == 0)
        own.RemoveNode(1);
    if (binding.empty())
        m_owner->SetBindingText(binding);
    return Success;
}

std::int32_t CHtmlListDataSourceItemCtrl::OnParentParametersChanged(CBase *, CBase *, CExtendData *, CExtendData *,
                                                                    CExtendData *, CTransaction *transaction)
{
    // The reload is queued on the transaction and not run here; it comes back through
    // ExecOperation as kReloadOperation.
    if (m_loader && transaction != nullptr && m_loader->IsConditionChanged() == 1)
        transaction->AddCommitOperation(this, nullptr, kReloadOperation);
    return Success;
}

std::int32_t CHtmlListDataSourceItemCtrl::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    if (operation == kReloadOperation)
        return ReloadContent();
    return CHtmlListItemCtrl::ExecOperation(operand, operation);
}

std::int32_t CHtmlListDataSourceItemCtrl::InvokeMethod(CBase *caller, const std::string &methodName,
                                                       CExtendData *parameters, CExtendData *flowParameters,
                                                       CExtendData *localVariables, std::int32_t flag,
                                                       CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "ReloadContent"))
        return ReloadContent();
    return CHtmlListItemCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
}

// Works in a fixed order: find the place, drop the record entries, create an option there, bind
// this control to it and load again. The place must be read first, as it is lost once the options
// are gone.
std::int32_t CHtmlListDataSourceItemCtrl::ReloadContent()
{
    if (m_owner == nullptr)
        return Failure;
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    // The entry comes back where its records were.
    int at = -1;
    for (CHtmlListRecordItemCtrl *item : m_recordItems)
    {
        CHtmlOptionElement option;
        int index = -1;
        // Takes the lowest index, so record options at 4, 5 and 6 give 4.
        if (option.Attach(item->GetElement().GetHTMLElement()) == 0 && option.GetIndex(index) == 0 &&
            (at < 0 || index < at))
            at = index;
    }
    // The pointers are not counted and may dangle once the list removes the entries, so the member
    // is emptied before the first removal.
    const std::vector<CHtmlListRecordItemCtrl *> previous = std::move(m_recordItems);
    m_recordItems.clear();
    for (CHtmlListRecordItemCtrl *item : previous)
        m_owner->RemoveItemCtrl(item);
    // With no record option to go by, the place comes from the first option marked with the
    // entry's RUID, or stays -1 when there is none.
    if (at < 0)
        at = m_owner->FindItemOptionIndex(m_itemRecord.Get());
    CHtmlSelectElement select;
    CHtmlOptionElement option;
    if (select.Attach(m_owner->GetElement().GetHTMLElement()) != 0 || select.CreateOption(at, option) != 0)
        return Failure;
    // The new option takes over the control's id and format mark, so GetItemCtrlAt and
    // FindItemOptionIndex can match it to this entry again.
    option.SetID(GetCtrlID());
    option.SetAttributeValue("ctrlFmt", m_itemRecord ? m_itemRecord->GetString(htmlitem::kRuid) : std::string());
    if (AttachElement(option) != 0)
        return Failure;
    RefreshItem();
    return Success;
}
