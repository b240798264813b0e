/*
 * Runs a drop-down list on a select element: fills it from page options, an item list or a
 * database table, and keeps the control data in step with the chosen option. LoadItems picks the
 * source; an item list yields entry controls owned here, while table rows and the script methods
 * yield bare options. RebuildShowSwitch mirrors the options into the format as pairs of value and
 * text. When outside parameters change, a reload is queued on the transaction and comes back
 * through ExecOperation.
 */
#include "BaseLib/HtmlCtrl/HtmlSelectCtrl.h"

#include "BaseLib/BaseClass/SystemFontEnumer.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlCtrl/HtmlItemRecordFields.h"
#include "BaseLib/HtmlCtrl/HtmlListItemCtrl.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

#include <algorithm>
#include <functional>
#include <set>

namespace
{
// Item of the table section with the list index for the first loaded row; absent or negative means
// append.
constexpr int kInsertPosition = 102;
// The Windows character set number for simplified Chinese, which EnumFontName asks for besides set
// 0.
constexpr int kGB2312CharSet = 134;
constexpr int kExtTypeSection = 25018;

// A missing parameter reads as an empty text, so InvokeMethod can't tell it from one passed empty.
std::string ParameterText(CExtendData *parameters, int position)
{
    CExtendData *parameter = GetCallParameter(position, parameters);
    return parameter != nullptr ? parameter->GetString(callparam::kFieldValue) : std::string();
}
} // namespace

const CHtmlCtrlTypeRecord *CHtmlSelectCtrl::s_typeRecord = nullptr;

void CHtmlSelectCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlSelectCtrl>(-1);
    CHtmlListItemCtrl::RegisterCtrlTypes();
}

std::int32_t CHtmlSelectCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlSelectCtrl::OnCreate()
{
    if (CExtendData *format = GetCtrlFormat())
    {
        const RefPtr<CExtendData> table = AdoptRef(format->FindChild(htmlitem::kTablePropertySection));
        // With equal field names the value is the shown text, so no relation is needed to
        // translate one into the other.
        if (table && !EqualsNoCase(table->GetString(DataItem::bindingField), table->GetString(DataItem::displayField)))
        {
            // The relation entry is nested in a section of the same id, and is in the format
            // before the base OnCreate runs.
            CExtendData *relation =
                format->AddSection(DataItem::ShowSwitchSection)->AddSection(DataItem::ShowSwitchSection);
            relation->AddCharItem(DataItem::ssType, 'R');
            for (int id : {DataItem::relationTable, DataItem::bindingField, DataItem::displayField})
                relation->SetString(id, table->GetString(id));
        }
    }
    AttachEventHandler(m_element, "onchange", static_cast<HtmlEventHandler>(&CHtmlSelectCtrl::OnSelectChange), nullptr);
    const std::int32_t result = CHtmlCtrl::OnCreate();
    // The options must exist before the initial value is loaded, and the selection is read last,
    // so the control data ends up with what the select element really shows.
    LoadItems();
    LoadInitialValue();
    std::string value;
    std::string text;
    if (GetControlData() != nullptr && SelectedOption(value, text))
    {
        GetControlData()->SetString(kBindingValueItem, value);
        GetControlData()->SetString(kDisplayValueItem, text);
    }
    return result;
}

// Gives false when the element is not a select or nothing is chosen; callers then leave the
// control data alone.
bool CHtmlSelectCtrl::SelectedOption(std::string &value, std::string &text)
{
    CHtmlSelectElement select;
    CHtmlElement selected;
    CHtmlOptionElement option;
    if (select.Attach(m_element.GetHTMLElement()) != 0 || select.GetSelectedItem(selected) != 0 ||
        option.Attach(selected.GetHTMLElement()) != 0)
        return false;
    option.GetText(text);
    // An option without a value attribute reads its text as value.
    option.GetValue(value);
    return true;
}

void CHtmlSelectCtrl::OnSelectChange(CHtmlEventObj *, CBase *)
{
    std::string value;
    std::string text;
    // A choice by the user goes through SetProperty, unlike SetBindingText, which writes the
    // control data directly.
    if (SelectedOption(value, text))
        SetProperty("bindingValue", value, 0);
}

// Selects the option with this value and records its shown text. A value without an option is not
// lost: with options "1" and "2", setting "7" stores "7" as both binding and display value and
// still returns Success.
std::int32_t CHtmlSelectCtrl::SetBindingText(const std::string &text)
{
    CHtmlSelectElement select;
    if (select.Attach(m_element.GetHTMLElement()) != 0)
        return Failure;
    CExtendData *data = GetControlData();
    if (data == nullptr)
        return Failure;
    std::string value;
    std::string shown;
    // The selection is read back and compared, because a successful SetValue alone does not prove
    // that an option with that value was chosen.
    if (select.SetValue(text) == 0 && SelectedOption(value, shown) && value == text)
    {
        data->SetString(kBindingValueItem, value);
        data->SetString(kDisplayValueItem, shown);
        return Success;
    }
    data->SetString(kBindingValueItem, text);
    data->SetString(kDisplayValueItem, text);
    return Success;
}

// The parameter is both input and output: it comes in as a value and leaves as the text of the
// first option with exactly that value. For an option with value "2" and text "Two", "2" becomes
// "Two". Without a match the base class translates it.
std::int32_t CHtmlSelectCtrl::ValueToDisplay(std::string &text)
{
    CHtmlSelectElement select;
    if (select.Attach(m_element.GetHTMLElement()) == 0)
    {
        const int count = GetItemCount();
        for (int index = 0; index < count; ++index)
        {
            CHtmlElement item;
            CHtmlOptionElement option;
            std::string value;
            if (select.GetItem(index, item) == 0 && option.Attach(item.GetHTMLElement()) == 0 &&
                option.GetValue(value) == 0 && value == text)
                return option.GetText(text) == 0 ? Success : Failure;
        }
    }
    return CHtmlCtrl::ValueToDisplay(text);
}

// Zero also stands for an element that is not a select, so loops over the options simply do not
// run.
int CHtmlSelectCtrl::GetItemCount()
{
    CHtmlSelectElement select;
    int count = 0;
    if (select.Attach(m_element.GetHTMLElement()) != 0 || select.GetLength(count) != 0)
        return 0;
    return count;
}

// Adds a bare option without an entry control; GetItemCtrlAt answers null for it because it has no
// id. An index of -1 appends. When created is given, it is bound to the new option so the caller
// can hand it on.
std::int32_t CHtmlSelectCtrl::AddOption(int index, const std::string &value, const std::string &text,
                                        CHtmlElement *created)
{
    CHtmlSelectElement select;
    CHtmlOptionElement option;
    if (select.Attach(m_element.GetHTMLElement()) != 0 || select.CreateOption(index, option) != 0)
        return Failure;
    option.SetValue(value);
    // No id on the option: ids made from values (numbers, repeats) would not be valid element ids.
    // The text goes in as text: an item may come from the server or a user.
    option.SetText(text);
    if (created != nullptr)
        created->Attach(option.GetHTMLElement());
    return Success;
}

// Rewrites the pairs of value and text in the format from the options now in the list, so call it
// after the options have changed. It handles kind 'F' alone, which is also the default, and leaves
// a section of another kind as it is.
std::int32_t CHtmlSelectCtrl::RebuildShowSwitch()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return Success;
    RefPtr<CExtendData> section = AdoptRef(format->FindChild(DataItem::ShowSwitchSection));
    if (!section)
    {
        // FindChild returns a counted section that is adopted, while AddSection returns a borrowed
        // one that needs its own reference here.
        section = KeepRef<CExtendData>(format->AddSection(DataItem::ShowSwitchSection));
        section->AddCharItem(DataItem::ssType, 'F');
    }
    char kind = 'F';
    section->GetChar(DataItem::ssType, kind, 'F');
    if (kind != 'F')
        return Success;
    // Each round removes the entry it found, so the loop ends when no old pair is left. Without
    // this, repeated rebuilds would pile up pairs.
    while (const RefPtr<CExtendData> entry = AdoptRef(section->FindChild(DataItem::ShowSwitchSection)))
        section->RemoveChild(entry.Get());
    CHtmlSelectElement select;
    if (select.Attach(m_element.GetHTMLElement()) == 0)
    {
        const int count = GetItemCount();
        for (int index = 0; index < count; ++index)
        {
            CHtmlElement item;
            CHtmlOptionElement option;
            if (select.GetItem(index, item) != 0 || option.Attach(item.GetHTMLElement()) != 0)
                continue;
            std::string value;
            std::string text;
            option.GetValue(value);
            option.GetText(text);
            CExtendData *entry = section->AddSection(DataItem::ShowSwitchSection);
            // An option with value "1" and text "One" gives the pair "1" to "One".
            entry->SetString(DataItem::oldValue, value);
            entry->SetString(DataItem::newValue, text);
        }
    }
    LoadShowSwitch();
    std::string value;
    std::string text;
    // Setting the selected value again, after LoadShowSwitch has run, lets the control data follow
    // the new pairs.
    if (GetControlData() != nullptr && SelectedOption(value, text))
        SetProperty("bindingValue", value, 0);
    return Success;
}

// Runs at creation, on the Refresh method and on a queued reload. Options that came with the page
// are left untouched; otherwise an item list goes first, then a table, and with neither just the
// pairs are rebuilt.
std::int32_t CHtmlSelectCtrl::LoadItems()
{
    // Forgets the filter of the last load, so after a failed table load a non-empty filter counts
    // as changed and OnParentParametersChanged queues another try.
    m_condition.clear();
    if (GetFormatKind() == kPageOptions)
        return Success;
    if (GetFormatKind() == kItemList)
        return LoadItemList();
    CExtendData *format = GetCtrlFormat();
    const RefPtr<CExtendData> table =
        format != nullptr ? AdoptRef(format->FindChild(htmlitem::kTablePropertySection)) : RefPtr<CExtendData>();
    if (!table)
        return RebuildShowSwitch();
    return LoadTable(table.Get());
}

// The binding value is read before the options go and set again at the end, once there are options
// to select. Entries are created in the order of the format, each at the end of the list.
std::int32_t CHtmlSelectCtrl::LoadItemList()
{
    std::string binding;
    GetBindingValue(binding);
    CHtmlSelectElement select;
    if (select.Attach(m_element.GetHTMLElement()) != 0)
        return Failure;
    ClearItems();
    RebuildShowSwitch();
    CExtendData *format = GetCtrlFormat();
    const RefPtr<CExtendData> list = AdoptRef(format != nullptr ? format->FindChild(htmlitems::kItemSection) : nullptr);
    CExtendDataArray entries;
    if (list)
        list->CollectChildren(htmlitems::kItemSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        // An entry without a type counts as 'S'. Kind 'D' loads records, kind 'P' computes its
        // choices, and an entry of another kind is skipped.
        char kind = 'S';
        entry->GetChar(htmlitems::kItemType, kind, 'S');
        if (kind == 'S')
            CreateItemCtrl(CHtmlListFixedItemCtrl::kCtrlType, entry.Get(), -1);
        else if (kind == 'D')
            CreateItemCtrl(CHtmlListDataSourceItemCtrl::kCtrlType, entry.Get(), -1);
        else if (kind == 'P')
        {
            std::string text;
            std::int32_t valueType = 0;
            const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(DataItem::ExpressionSection));
            // An entry with no expression, or with one that fails, adds nothing, and the rest of
            // the list still loads.
            if (!expression || EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) == -1)
                continue;
            for (const auto &[value, shown] : htmlitems::SplitChoices(text))
            {
                // Each computed choice gets an item record of its own that is not added to the
                // format, so the next load computes the choices afresh.
                RefPtr<CExtendData> piece = NewExtendDataSection(htmlitems::kItemSection);
                htmlitems::FillStaticItem(piece.Get(), value, shown);
                CreateItemCtrl(CHtmlListFixedItemCtrl::kCtrlType, piece.Get(), -1);
            }
        }
    }
    return SetBindingText(binding);
}

CHtmlSelectCtrl::CHtmlSelectCtrl() = default;

CHtmlSelectCtrl::~CHtmlSelectCtrl()
{
    // Entries can outlive the list when something else holds a reference, and their owner pointer
    // is not counted, so it must be cleared here.
    for (const RefPtr<CHtmlListItemCtrl> &item : m_itemCtrls)
        item->SetOwner(nullptr);
}

// Creates an option, makes a control of the given type on it and lets the control show the item
// record. Null means that no entry was added. The returned pointer is borrowed: m_itemCtrls holds
// the reference, so it is good only until the entry is removed.
CHtmlListItemCtrl *CHtmlSelectCtrl::CreateItemCtrl(std::int32_t type, CExtendData *itemRecord, int index)
{
    CHtmlSelectElement select;
    CHtmlOptionElement option;
    if (itemRecord == nullptr || select.Attach(m_element.GetHTMLElement()) != 0 ||
        select.CreateOption(index, option) != 0)
        return nullptr;
    // The RUID must exist before the option is marked with it, because FindItemOptionIndex later
    // compares the two.
    if (itemRecord->GetString(htmlitem::kRuid).empty())
        itemRecord->SetString(htmlitem::kRuid, CreateUniqueID());
    option.SetID(CreateUniqueID());
    option.SetAttributeValue("ctrlFmt", itemRecord->GetString(htmlitem::kRuid));
    RefPtr<CHtmlCtrl> made;
    try
    {
        made = AdoptRef(CreateCtrlOnElement(option, type, GetParser()));
    }
    catch (const CThrow &failure)
    {
        // The error is recorded and made stays null, so the check below removes the option again.
        SetError(failure);
    }
    auto *item = dynamic_cast<CHtmlListItemCtrl *>(made.Get());
    if (item == nullptr || item->CheckCtrlType(CHtmlListItemCtrl::kCtrlType) != 0)
    {
        option.RemoveNode(1);
        return nullptr;
    }
    m_itemCtrls.push_back(KeepRef(item));
    // The owner must be set before SetItemRecord, which refreshes the entry at once. A data-source
    // entry then calls back into CreateItemCtrl for its records, so m_itemCtrls can grow during
    // that call.
    item->SetOwner(this);
    item->SetItemRecord(itemRecord);
    // Flows and expressions of the page find the item by its id, as any control.
    if (ICtrlParser *page = CtrlParserOf(GetParser()))
        page->AddControl(item);
    return item;
}

// Finds the first option marked with the record's RUID. Record entries made by one data-source
// entry share its mark, so the first of them is returned. The answer is -1 for a null record, an
// empty RUID or no match.
int CHtmlSelectCtrl::FindItemOptionIndex(CExtendData *itemRecord)
{
    CHtmlSelectElement select;
    const std::string identity = itemRecord != nullptr ? itemRecord->GetString(htmlitem::kRuid) : std::string();
    if (identity.empty() || select.Attach(m_element.GetHTMLElement()) != 0)
        return -1;
    const int count = GetItemCount();
    for (int index = 0; index < count; ++index)
    {
        CHtmlElement item;
        std::string mark;
        if (select.GetItem(index, item) == 0 && item.GetAttributeValue("ctrlFmt", mark) == 0 && mark == identity)
            return index;
    }
    return -1;
}

void CHtmlSelectCtrl::RemoveItemCtrl(CHtmlListItemCtrl *item)
{
    for (auto kept = m_itemCtrls.begin(); kept != m_itemCtrls.end(); ++kept)
        if (kept->Get() == item)
        {
            // This reference keeps the entry alive after the erase, as the list may have held the
            // last one. The erase also ends the use of the iterator, hence the return inside the
            // loop.
            const RefPtr<CHtmlListItemCtrl> going = *kept;
            m_itemCtrls.erase(kept);
            ForgetItemCtrl(going.Get());
            going->DetachAllEvents();
            going->GetElement().RemoveNode(1);
            going->SetOwner(nullptr);
            return;
        }
}

// The page finds controls by id, so an entry has to be taken off the page while it still has that
// id.
void CHtmlSelectCtrl::ForgetItemCtrl(CHtmlListItemCtrl *item)
{
    ICtrlParser *page = CtrlParserOf(GetParser());
    if (page != nullptr && !item->GetCtrlID().empty())
        page->RemoveControl(item->GetCtrlID());
}

// Matches by element id and not by position, because m_itemCtrls is in order of creation. A
// data-source entry, for one, stays in it after its option has given way to the records.
CHtmlListItemCtrl *CHtmlSelectCtrl::GetItemCtrlAt(int index)
{
    CHtmlSelectElement select;
    CHtmlElement option;
    std::string id;
    if (select.Attach(m_element.GetHTMLElement()) != 0 || select.GetItem(index, option) != 0 || option.GetID(id) != 0 ||
        id.empty())
        return nullptr;
    for (const RefPtr<CHtmlListItemCtrl> &item : m_itemCtrls)
        if (EqualsNoCase(item->GetCtrlID(), id))
            return item.Get();
    return nullptr;
}

CHtmlListItemCtrl *CHtmlSelectCtrl::GetSelectedItemCtrl()
{
    CHtmlSelectElement select;
    int index = -1;
    if (select.Attach(m_element.GetHTMLElement()) != 0 || select.GetSelectedIndex(index) != 0 || index < 0)
        return nullptr;
    return GetItemCtrlAt(index);
}

// Entries are taken off the page, freed of their events and cut from the list before their
// references go. RemoveAll then clears all options at once, including the bare ones that have no
// entry.
void CHtmlSelectCtrl::ClearItems()
{
    for (const RefPtr<CHtmlListItemCtrl> &item : m_itemCtrls)
    {
        ForgetItemCtrl(item.Get());
        item->DetachAllEvents();
        item->SetOwner(nullptr);
    }
    m_itemCtrls.clear();
    CHtmlSelectElement select;
    if (select.Attach(m_element.GetHTMLElement()) == 0)
        select.RemoveAll();
}

// The entries are controls of their own, so their events have to be detached along with those of
// the list.
std::int32_t CHtmlSelectCtrl::DetachAllEvents()
{
    for (const RefPtr<CHtmlListItemCtrl> &item : m_itemCtrls)
        item->DetachAllEvents();
    return CHtmlCtrl::DetachAllEvents();
}

// Answers an item property for the chosen entry. The sources are tried in order: the expression in
// the entry's own record, an attribute of the selected option under the property's name or its
// external name, the declaration's expression, and last the base class.
std::int32_t CHtmlSelectCtrl::GetProperty(const std::string &name, std::string &value)
{
    if (EqualsNoCase(name, "bindingValue") || EqualsNoCase(name, "displayValue"))
        return CHtmlCtrl::GetProperty(name, value);
    // The page's format declares the item properties of this list.
    CParser *parser = GetParser();
    // For a control with id "c1" the declarations are looked up under "_ctrlProp_c1_item_".
    // FindSingleExtTypeSection gives null for duplicates too, so a property declared twice is
    // handled as undeclared.
    CExtendData *pageFormat = parser != nullptr ? parser->GetCtrlFormat() : nullptr;
    CExtendData *declarations = pageFormat != nullptr ? FindSingleExtTypeSection(pageFormat, htmlitem::kRuid,
                                                                                 "_ctrlProp_" + GetCtrlID() + "_item_")
                                                      : nullptr;
    CExtendData *declaration =
        declarations != nullptr ? FindSingleExtTypeSection(declarations, htmlitem::kPropertyName, name) : nullptr;
    CHtmlListItemCtrl *chosen = GetSelectedItemCtrl();
    if (declaration == nullptr)
    {
        // Without a declaration a chosen record still answers its fields by name.
        if (auto *record = dynamic_cast<CHtmlListRecordItemCtrl *>(chosen))
            if (record->GetProperty(name, value) == Success)
                return Success;
        return CHtmlCtrl::GetProperty(name, value);
    }
    value.clear();
    std::int32_t valueType = 0;
    CExtendData *itemRecord = chosen != nullptr ? chosen->GetItemRecord() : nullptr;
    const RefPtr<CExtendData> own = AdoptRef(itemRecord != nullptr ? itemRecord->FindChild(kExtTypeSection) : nullptr);
    if (CExtendData *entry = own ? FindSingleExtTypeSection(own.Get(), htmlitem::kPropertyName, name) : nullptr)
        if (const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(DataItem::ExpressionSection)))
            return chosen->EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr, nullptr);
    CHtmlSelectElement select;
    CHtmlElement selected;
    if (select.Attach(m_element.GetHTMLElement()) == 0 && select.GetSelectedItem(selected) == 0 &&
        selected.GetHTMLElement() != nullptr)
    {
        if (selected.GetAttributeValue(name, value) == Success)
            return Success;
        const std::string external = declaration->GetString(htmlitem::kExternalName);
        if (!external.empty() && selected.GetAttributeValue(external, value) == Success)
            return Success;
    }
    const RefPtr<CExtendData> expression = AdoptRef(declaration->FindChild(DataItem::ExpressionSection));
    // The declaration's expression is used only when one of its operands is a FieldProperty;
    // otherwise the base class answers.
    if (expression && expression->FindChildWhere(
                          [](CExtendData *operand) { return operand->GetID() == DataItem::FieldProperty; }) != nullptr)
        return EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr, nullptr);
    return CHtmlCtrl::GetProperty(name, value);
}

// Refills the list with the fields of a data dictionary, with the field name as value and the
// external name as text. With flag "0", fields whose owner is "-1" are left out. An unknown
// dictionary keeps the present options and only rebuilds the pairs.
std::int32_t CHtmlSelectCtrl::LoadDataDictionaryFields(const std::string &dictionaryName, const std::string &flag,
                                                       const std::string &fieldTypes)
{
    if (dictionaryName.empty())
    {
        SetErrorMessage("装载数据字典的字段必须提供数据字典RUID");
        return Failure;
    }
    std::vector<std::string> types;
    // An empty text or "-1" means no filter by type. "C,N" is cut into "C" and "N"; the last piece
    // has no comma after it and ends the loop.
    if (!fieldTypes.empty() && fieldTypes != "-1")
        for (std::size_t from = 0;;)
        {
            const std::size_t comma = fieldTypes.find(',', from);
            types.push_back(fieldTypes.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    CParser *parser = GetParser();
    CDataDict *dictionary = parser != nullptr ? parser->GetDataDict(dictionaryName, 0) : nullptr;
    if (dictionary == nullptr)
        return RebuildShowSwitch();
    // The format's own item list is cleared too, so that its entries do not come back on the next
    // LoadItems.
    if (CExtendData *format = GetCtrlFormat())
        htmlitems::ClearItemList(format);
    // The list shows the dictionary's fields only, however often it is filled.
    ClearItems();
    for (int index = 0; index < dictionary->GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary->GetFieldAt(index);
        if (field == nullptr || (flag == "0" && field->GetString(DataItem::owner) == "-1"))
            continue;
        char letter = 0;
        // The type may be stored as a single character or as text; the character is tried first,
        // and a zero character counts as absent.
        const std::string type = field->GetChar(DataItem::fieldType, letter, 0) == 0 && letter != 0
                                     ? std::string(1, letter)
                                     : field->GetString(DataItem::fieldType);
        if (!types.empty() && std::none_of(types.begin(), types.end(),
                                           [&](const std::string &wanted) { return EqualsNoCase(wanted, type); }))
            continue;
        const std::string name = field->GetString(DataItem::fieldName);
        AddOption(-1, name, field->GetString(DataItem::externalName));
    }
    return RebuildShowSwitch();
}

// Builds the statement and also returns the condition by itself, so LoadTable can remember it for
// later comparison. With table T and fields A and B the text starts "SELECT A,B FROM T"; if both
// fields are A, it is "SELECT A FROM T" and twoFields is false.
std::int32_t CHtmlSelectCtrl::BuildSelectText(CExtendData *table, std::string &sql, std::string &condition,
                                              bool &twoFields)
{
    const std::string tableName = table->GetString(DataItem::relationTable);
    const std::string bindingField = table->GetString(DataItem::bindingField);
    const std::string displayField = table->GetString(DataItem::displayField);
    twoFields = !EqualsNoCase(bindingField, displayField);
    // Names from the format go into the statement as names only.
    if (!IsSqlName(tableName, *this) || !IsSqlName(displayField, *this) ||
        (twoFields && !IsSqlName(bindingField, *this)))
        return Failure;
    std::string order;
    const RefPtr<CExtendData> orders = AdoptRef(table->FindChild(htmlitem::kOrderSection));
    if (orders && BuildOrderByText(orders.Get(), order) == Failure)
        return Failure;
    condition.clear();
    const RefPtr<CExtendData> filter = AdoptRef(table->FindChild(htmlitem::kFilterSection));
    // A filter that can't be built stops the load; going on without it would select rows that the
    // format means to exclude.
    if (filter && BuildSqlCondition(filter.Get(), condition, nullptr, nullptr, nullptr, nullptr) == Failure)
        return Failure;
    sql = "SELECT " + (twoFields ? bindingField + "," + displayField : displayField) + " FROM " + tableName;
    if (!condition.empty())
        sql += " WHERE " + condition;
    if (!order.empty())
        sql += " ORDER BY " + order;
    return Success;
}

std::int32_t CHtmlSelectCtrl::LoadTable(CExtendData *table)
{
    CHtmlSelectElement select;
    if (select.Attach(m_element.GetHTMLElement()) != 0)
    {
        SetErrorMessage("下拉列表控件不是一个select元素，不同装载内容");
        return Failure;
    }
    select.RemoveAll();
    std::string sql;
    std::string condition;
    bool twoFields = true;
    // The options are already gone at this point, so a failed statement or query leaves the list
    // empty.
    if (BuildSelectText(table, sql, condition, twoFields) == Failure)
        return Failure;
    Rows rows;
    if (SelectRows(sql, table->GetString(DataItem::dataSourceID), rows) == Failure)
        return Failure;
    int position = -1;
    const bool positioned = table->GetInt(kInsertPosition, position, -1) == Success && position >= 0;
    int index = 0;
    for (const std::vector<std::string> &row : rows)
    {
        // Rows too short for the expected columns are skipped, which keeps the access to row[1]
        // within bounds.
        if (row.empty() || (twoFields && row.size() < 2))
            continue;
        // With position 0 and three rows the options are asked for at 0, 1 and 2. The counter
        // moves only when an option was created, so a skipped row leaves no gap.
        const int at = positioned ? position + index : -1;
        CHtmlOptionElement option;
        if (select.CreateOption(at, option) != 0)
            continue;
        // With a single field no value is set, and the option's text serves as its value.
        if (twoFields)
            option.SetValue(row[0]);
        option.SetText(twoFields ? row[1] : row[0]);
        ++index;
    }
    // Stored only after the rows are in, so it stands for the filter of the options now shown.
    m_condition = condition;
    return Success;
}

// Runs the query through the parser's server connection and copies the result into plain rows, so
// nothing in them depends on the recordset after the return. Rows are added to what the caller
// passed in.
std::int32_t CHtmlSelectCtrl::SelectRows(const std::string &sql, const std::string &dataSourceID, Rows &rows)
{
    CParser *parser = GetParser();
    if (parser == nullptr)
    {
        SetErrorMessage("下拉列表控件没有表单解析器，不能装载内容");
        return Failure;
    }
    const RefPtr<CServerDataSource> source =
        MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
    if (source->SelectRecordSet(records.Get(), sql, dataSourceID) != 0)
    {
        SetErrorMessage(source->GetErrorMessage());
        return Failure;
    }
    for (int index = 0; index < records->GetRecordCount(); ++index)
    {
        CRecord3 *record = records->GetRecord(index);
        if (record == nullptr)
            continue;
        // The row has one text per value in the record, and a null field or failed read still
        // keeps its column, so later columns do not shift.
        std::vector<std::string> row(static_cast<std::size_t>(record->GetValueCount()));
        for (int field = 0; field < record->GetValueCount(); ++field)
            record->GetFieldValue(field, row[static_cast<std::size_t>(field)]);
        rows.push_back(std::move(row));
    }
    return Success;
}

std::int32_t CHtmlSelectCtrl::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    // Queued by OnParentParametersChanged; LoadItems builds the filter again with the values that
    // hold when the operation runs.
    if (operation == kReloadOperation)
        return LoadItems();
    return CHtmlCtrl::ExecOperation(operand, operation);
}

// Decides whether a change outside the list calls for a reload. The list ignores changes in which
// it is itself the sender or second party. An item list passes the change to its data-source
// entries, which queue their own reloads; a table list compares filters.
std::int32_t CHtmlSelectCtrl::OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                                        CExtendData *changedFields, CExtendData *changedControls,
                                                        CTransaction *transaction)
{
    if (sender == this || second == this)
        return Success;
    const std::int32_t result = CHtmlCtrl::OnParentParametersChanged(sender, second, changedParameters, changedFields,
                                                                     changedControls, transaction);
    if (result == Success && GetFormatKind() == kItemList)
    {
        // The loop works on a copy, so entries stay alive and the iteration stays valid even if
        // m_itemCtrls changes during a call.
        const std::vector<RefPtr<CHtmlListItemCtrl>> items = m_itemCtrls;
        for (const RefPtr<CHtmlListItemCtrl> &item : items)
            if (item->GetCtrlType() == CHtmlListDataSourceItemCtrl::kCtrlType)
                item->OnParentParametersChanged(sender, second, changedParameters, changedFields, changedControls,
                                                transaction);
        return result;
    }
    if (result != Success || GetCtrlFormat() == nullptr || transaction == nullptr)
        return result;
    const RefPtr<CExtendData> table = AdoptRef(GetCtrlFormat()->FindChild(htmlitem::kTablePropertySection));
    const RefPtr<CExtendData> filter =
        table ? AdoptRef(table->FindChild(htmlitem::kFilterSection)) : RefPtr<CExtendData>();
    // A table without a filter gives the same query whatever the parameters are, so no reload is
    // queued.
    if (!filter)
        return result;
    std::string condition;
    if (BuildSqlCondition(filter.Get(), condition, nullptr, nullptr, nullptr, nullptr) == Failure)
        return result;
    // If the last load used "A=1" and the filter now gives "A=2", a reload is queued; if it still
    // gives "A=1", the options stay. Letter case is ignored in the comparison.
    if (!EqualsNoCase(condition, m_condition))
        transaction->AddCommitOperation(this, nullptr, kReloadOperation);
    return result;
}

// Handles the list's own script methods by name, ignoring letter case, and hands other names to
// the base class. Methods that change the options call RebuildShowSwitch afterwards, so that the
// pairs in the format match the list.
std::int32_t CHtmlSelectCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                           CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                           CBase *runningFlow)
{
    CHtmlSelectElement select;
    const bool isSelect = select.Attach(m_element.GetHTMLElement()) == 0;
    if (EqualsNoCase(methodName, "EnumFontName"))
    {
        ClearItems();
        std::set<std::string> seen;
        std::vector<std::string> names;
        for (std::uint8_t charSet : {std::uint8_t(0), std::uint8_t(kGB2312CharSet)})
        {
            CSystemFontEnumer fonts;
            fonts.EnumerateFonts(FontDeviceContext{}, charSet);
            // A font can turn up under both character sets; the insert into seen succeeds only the
            // first time, so each name is listed once.
            for (int index = 0; index < fonts.GetCount(); ++index)
                if (CFontEntry *entry = fonts.GetAt(index); entry != nullptr && seen.insert(entry->faceName).second)
                    names.push_back(entry->faceName);
        }
        std::sort(names.begin(), names.end());
        for (const std::string &name : names)
            AddOption(-1, name, name);
        RebuildShowSwitch();
        return isSelect && !names.empty() ? Success : Failure;
    }
    if (EqualsNoCase(methodName, "EnumFontSize"))
    {
        if (!isSelect)
            return Failure;
        // A size already listed is not listed twice, however often the list is filled.
        std::set<std::string> listed;
        // Existing options are kept: if "8" and "12" are already listed, the other 14 of the 16
        // sizes are appended after them.
        for (int index = 0; index < GetItemCount(); ++index)
        {
            CHtmlElement item;
            CHtmlOptionElement option;
            std::string value;
            if (select.GetItem(index, item) == 0 && option.Attach(item.GetHTMLElement()) == 0 &&
                option.GetValue(value) == 0)
                listed.insert(value);
        }
        for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
            if (const std::string text = std::to_string(size); listed.count(text) == 0)
                AddOption(-1, text, text);
        RebuildShowSwitch();
        return Success;
    }
    if (EqualsNoCase(methodName, "AppendItem"))
    {
        const std::string value = ParameterText(parameters, 0);
        const std::string text = ParameterText(parameters, 1);
        // The text is required, but the value may be empty.
        if (text.empty())
        {
            SetErrorMessage("追加项必须提供项的显示文本");
            return Failure;
        }
        const RefPtr<CHtmlElement> added = MakeRef<CHtmlElement>();
        if (AddOption(-1, value, text, added.Get()) == Failure)
            return Failure;
        RebuildShowSwitch();
        // Hands the new option back to the calling script, after the pairs have been rebuilt to
        // include it.
        htmlscript::StoreObject(this, parameters, added.Get(), flowParameters, localVariables);
        return Success;
    }
    if (EqualsNoCase(methodName, "DeleteAllItems"))
    {
        if (!isSelect)
            return Failure;
        ClearItems();
        RebuildShowSwitch();
        return Success;
    }
    if (EqualsNoCase(methodName, "LoadDataDictionaryFields"))
        return LoadDataDictionaryFields(ParameterText(parameters, 0), ParameterText(parameters, 1),
                                        ParameterText(parameters, 2));
    // Loads from the source again, so options added by script are dropped when the source is an
    // item list or a table.
    if (EqualsNoCase(methodName, "Refresh"))
        return LoadItems();
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}
