/*
 * Runs a text input whose drop-down grid offers the choices. The format's item list is the common
 * source: it feeds the show switch, which maps values to shown text, and the grid, so code that
 * replaces the list must refresh both. Typing goes through OnInputText to the grid's filter, while
 * a finished change goes through UpdateData to the display value. Choosing a row, from the grid or
 * by setting a property, ends in SelectItemCtrl, which stores the row and then sets the binding
 * value. The grid is null until CreatePopup has run, so methods that use it check for that.
 */
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlCtrl/HtmlItemRecordFields.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/AsciiCase.h"
#include "Platform/CodePage.h"

#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace
{
constexpr int kEscape = 27;
constexpr int kExtTypeSection = 25018;

// Text of nothing but blanks returns early, so the second search is sure to find a character. For
// "  ab " the first is at 2 and the last at 3, and 3 - 2 + 1 = 2 characters are kept.
std::string Trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A GBK text holding a full-width punctuation mark or space (lead byte 0xA1): an input method is still
// composing.
bool HasFullWidthPunctuation(const std::string &text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80)
            continue;
        if (byte == 0xA1)
            return true;
        // Skips the second byte of a two-byte character, which may itself be 0xA1. For the bytes
        // B0 A1 the lead is B0, and without this step the A1 would be taken for a punctuation
        // lead.
        ++at;
    }
    return false;
}

// The name of the field at a position of a data-source entry's field list; empty when there is none.
std::string RecordFieldName(CExtendData *recordSet, int position)
{
    CExtendDataArray fields;
    if (const RefPtr<CExtendData> list =
            AdoptRef(recordSet->FindItemByPath(DataItem::ExpressionSection, DataItem::FieldProperty, -1)))
        list->CollectChildren(DataItem::FieldProperty, fields);
    // A position outside the list, such as the -1 that AddRelationEntry uses for a missing number,
    // gives an empty name.
    return position >= 0 && position < static_cast<int>(fields.size())
               ? fields[static_cast<std::size_t>(position)]->GetString(DataItem::fieldName)
               : std::string();
}

// A data-source entry shows its values through its own table: value field to display field.
void AddRelationEntry(CExtendData *showSwitch, CExtendData *item)
{
    CExtendData *entry = showSwitch->AddSection(DataItem::ShowSwitchSection);
    const RefPtr<CExtendData> recordSet = AdoptRef(item->FindChild(DataItem::RecordSetSection));
    if (!recordSet)
        return;
    std::string table;
    // The dictionary ID is preferred; the plain table name is read only when there is no ID.
    recordSet->GetStringByPath(table, DataItem::MasterTableSection, DataItem::dataDictionaryID, -1);
    if (table.empty())
        recordSet->GetStringByPath(table, DataItem::MasterTableSection, DataItem::tableName, -1);
    // Both are positions in the record set's field list, not names; RecordFieldName turns them
    // into names below.
    int display = -1;
    int value = -1;
    item->GetCharAsInt(htmlitem::kInt1Data, display, -1);
    item->GetInt(htmlitem::kInt4Data, value, -1);
    entry->AddCharItem(DataItem::ssType, 'R');
    entry->SetString(DataItem::relationTable, table);
    entry->SetString(DataItem::bindingField, RecordFieldName(recordSet.Get(), value));
    entry->SetString(DataItem::displayField, RecordFieldName(recordSet.Get(), display));
}

bool EndsWithNoCase(const std::string &text, const std::string &ending)
{
    // The length test must come first, or the subtraction would wrap around for a text shorter
    // than the ending. "Report.HTM" with ".htm" compares from 10 - 4 = 6, which is ".HTM", and
    // matches.
    return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}
} // namespace

const CHtmlCtrlTypeRecord *CHtmlComboBoxCtrl::s_typeRecord = nullptr;

void CHtmlComboBoxCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlComboBoxCtrl>(-1);
    CHtmlGridItemCtrl::RegisterCtrlTypes();
}

std::int32_t CHtmlComboBoxCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

CPopupHtmlDataGrid *CHtmlComboBoxCtrl::GetGrid() const
{
    // The cast is unchecked: it relies on CreatePopup storing a CPopupHtmlDataGrid as the popup. A
    // null popup stays null.
    return static_cast<CPopupHtmlDataGrid *>(GetPopup());
}

std::int32_t CHtmlComboBoxCtrl::OnCreate()
{
    if (CExtendData *format = GetCtrlFormat())
    {
        const RefPtr<CExtendData> showSwitch = AdoptRef(format->FindChild(DataItem::ShowSwitchSection));
        const RefPtr<CExtendData> items = AdoptRef(format->FindChild(htmlitems::kItemSection));
        // Only a format with items but no show switch gets one built; an existing section is left
        // as it is. This happens before the base class creates the control from the same format.
        if (!showSwitch && items)
            RebuildShowSwitch();
    }
    const std::int32_t result = CHtmlCtrl::OnCreate();
    if (m_element.GetFirstSubordinateElement("button", m_button) == 0)
        AttachDropDownButton(m_button);
    CHtmlElement input;
    if (m_element.GetFirstSubordinateElement("input", input) == 0)
    {
        // OnInputText compares this ID with that of the active element, so it has to be unique in
        // the page.
        input.SetID(CreateUniqueID());
        AttachEventHandler(input, "oninput", static_cast<HtmlEventHandler>(&CHtmlComboBoxCtrl::OnInputText), nullptr);
        AttachEventHandler(input, "onchange", static_cast<HtmlEventHandler>(&CHtmlComboBoxCtrl::OnInputChange),
                           nullptr);
        AttachEventHandler(input, "onfocus", static_cast<HtmlEventHandler>(&CHtmlComboBoxCtrl::OnInputFocus), nullptr);
        AttachEventHandler(input, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlComboBoxCtrl::OnInputKeyDown),
                           nullptr);
        // UpdateDisplay writes through the attached input element, so attaching comes first.
        AttachInputElement(input);
        UpdateDisplay();
    }
    return result;
}

std::int32_t CHtmlComboBoxCtrl::CreatePopup()
{
    // An existing grid is reused: its rows are asked to refresh and no page is loaded again. The
    // loop runs over a copy of the row list, which keeps the rows referenced even if a refresh
    // changes the list.
    if (CPopupHtmlDataGrid *grid = GetGrid())
    {
        // Rows stay; a data-source row whose condition changed since its load loads again.
        for (const RefPtr<CHtmlGridItemCtrl> &item : std::vector(grid->GetItemCtrls()))
            item->RefreshOnDropDown();
        return Success;
    }
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    auto grid = std::make_unique<CPopupHtmlDataGrid>();
    // The grid's page is served by the system address: its bridge is for that address only.
    const std::string system = parser->GetSystemURL();
    grid->SetSystemAddress(QUrl(QString::fromStdString(platform::ToUtf8(SystemAddress(system)) + "/")));
    // Until SetPopup takes it over, the grid belongs to the local pointer, so a failed creation
    // destroys it and the next drop-down tries again.
    if (grid->Create(this, QRect(0, 0, 300, 300)) != 0)
        return Failure;
    grid->SetItems(GetCtrlFormat());
    // Loaded once the page event that asked for the grid has ended: a page must not start loading
    // another one from inside its own script.
    const std::string address = SystemAddress(system) + "/format/system/public/popupdatagrid.htm";
    // The plain pointer is taken before ownership moves away. As it is also the context object of
    // the queued call, Qt drops the call if the grid is destroyed before the event loop gets to
    // it.
    CPopupHtmlDataGrid *made = grid.get();
    QMetaObject::invokeMethod(
        made, [made, address] { made->Navigate2(address); }, Qt::QueuedConnection);
    SetPopup(std::move(grid));
    return Success;
}

void CHtmlComboBoxCtrl::OnDropDownButtonClick(CHtmlEventObj *, CBase *)
{
    // Opening by the button drops the narrowing left from earlier typing before the list is shown.
    if (CPopupHtmlDataGrid *grid = GetGrid())
        grid->ResetFilter();
    ShowPopup();
}

void CHtmlComboBoxCtrl::OnInputText(CHtmlEventObj *, CBase *)
{
    CHtmlDocument document;
    CHtmlElement active;
    std::string activeID;
    std::string inputID;
    // Input events count only while this input is the active element. A lookup that fails is
    // treated the same way, so the list does not open for a field the user is not in.
    if (m_input.GetDocument(document) != 0 || document.GetActiveElement(active) != 0 || active.GetID(activeID) != 0 ||
        m_input.GetID(inputID) != 0 || !EqualsNoCase(activeID, inputID))
        return;
    std::string typed;
    if (m_input.GetAttributeValue("value", typed) != 0 || HasFullWidthPunctuation(typed))
        return;
    // Blanks around the text and its case do not matter to the filter: "Ab " becomes "ab", and
    // typing a trailing blank after "ab" changes nothing.
    typed = platform::LowerAscii(Trimmed(typed));
    if (EqualsNoCase(typed, m_lastTyped))
        return;
    // A list already loaded is narrowed first and shown only when something is left to choose.
    CPopupHtmlDataGrid *grid = GetGrid();
    if (grid != nullptr && grid->GetItemCount() > 0)
    {
        grid->Filter(typed);
        if (!IsPopupVisible() && !grid->FilteredEveryRowAway())
        {
            ShowPopup();
            grid->Resize();
        }
    }
    else
    {
        // ShowPopup may have created the grid just now, so the pointer read earlier can be out of
        // date and is fetched again before filtering.
        if (!IsPopupVisible())
            ShowPopup();
        if ((grid = GetGrid()) != nullptr)
            grid->Filter(typed);
    }
    // Remembered only after the filter was applied. Events that returned earlier, such as those
    // during composing, leave the old text, so the finished text still counts as new.
    m_lastTyped = typed;
}

void CHtmlComboBoxCtrl::OnInputChange(CHtmlEventObj *, CBase *)
{
    UpdateData(1);
}

void CHtmlComboBoxCtrl::OnInputFocus(CHtmlEventObj *, CBase *)
{
    // The text present on entering the field is the starting point: an input event that leaves it
    // unchanged does not open or narrow the list.
    m_input.GetAttributeValue("value", m_lastTyped);
}

void CHtmlComboBoxCtrl::OnInputKeyDown(CHtmlEventObj *event, CBase *)
{
    CPopupHtmlDataGrid *grid = GetGrid();
    int key = 0;
    // Keys reach the grid only while it is visible; otherwise the input handles them alone.
    if (grid == nullptr || !grid->isVisible() || event == nullptr || event->GetKeyCode(key) != 0)
        return;
    grid->OnKeyDown(key);
    // Escape is used up here: it neither bubbles to handlers further out nor runs its default
    // action. Other keys keep both after the grid has seen them.
    if (key == kEscape)
    {
        event->SetCancelBubble(1);
        event->SetReturnValue(0);
    }
}

std::int32_t CHtmlComboBoxCtrl::UpdateDisplay()
{
    std::string display;
    GetDisplayValue(display);
    CHtmlInputElement input;
    if (input.Attach(m_input.GetHTMLElement()) != 0)
        return Failure;
    return input.SetValue(display);
}

std::int32_t CHtmlComboBoxCtrl::UpdateData(std::int32_t flag)
{
    // Flag 0 is left to the base class; any other flag takes the typed text over into the control.
    if (flag == 0)
        return CHtmlCtrl::UpdateData(0);
    CHtmlInputElement input;
    // Without an input element there is nothing to take over, which is not an error.
    if (input.Attach(m_input.GetHTMLElement()) != 0)
        return Success;
    std::string typed;
    std::string shown;
    input.GetValue(typed);
    GetDisplayValue(shown);
    // Text equal to the shown value, apart from case, is no change. Returning here keeps a mere
    // change event from setting the value again.
    if (EqualsNoCase(typed, shown))
        return Success;
    return SetDisplayValue(typed, nullptr);
}

std::int32_t CHtmlComboBoxCtrl::SetFocus(std::int32_t flag)
{
    if (flag == 0)
        return Success;
    m_input.SetActive();
    return m_input.Focus();
}

std::int32_t CHtmlComboBoxCtrl::SetStatusFlag(char status)
{
    // The base class decides first; the input and button are touched only when it accepted the
    // status and the status is one of the two handled here.
    const std::int32_t result = CHtmlCtrl::SetStatusFlag(status);
    if (result != Success || (status != kReadOnly && status != kWritable))
        return result;
    CHtmlElement cell;
    CHtmlStyle style;
    // The whole table cell around the button is switched, not just the button, so no empty cell
    // remains while the control is read-only.
    if (m_button.GetHTMLElement() != nullptr && m_button.GetSuperiorElementByTagName("td", cell) == 0 &&
        cell.GetStyle(style) == 0)
        style.SetDisplay(status == kReadOnly ? "none" : "");
    if (status == kReadOnly)
        m_input.SetAttributeValue("readonly", "TRUE");
    else
        m_input.RemoveAttribute("readonly");
    return result;
}

std::int32_t CHtmlComboBoxCtrl::RebuildShowSwitch()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return Failure;
    // An existing section is emptied and refilled in place; a missing one is added to the format.
    // The two pointers are wrapped differently because the found section comes with a reference to
    // take over, while the added one belongs to the format and needs a reference of its own.
    RefPtr<CExtendData> section = AdoptRef(format->FindChild(DataItem::ShowSwitchSection));
    if (!section)
        section = KeepRef<CExtendData>(format->AddSection(DataItem::ShowSwitchSection));
    // Removing at position 0 until none is left avoids skipping entries as the rest move up.
    // Without this step each rebuild would add the same entries again.
    while (section->GetChildCount() > 0)
        section->RemoveChildAt(0);
    const RefPtr<CExtendData> list = AdoptRef(format->FindChild(htmlitems::kItemSection));
    CExtendDataArray items;
    if (list)
        list->CollectChildren(htmlitems::kItemSection, items);
    for (const RefPtr<CExtendData> &item : items)
    {
        // An item without a type counts as 'S'. Type 'D' gives a single 'R' entry that points to a
        // table; the other types give one 'F' entry for each choice, so an item with two choices
        // adds two entries.
        char kind = 'S';
        item->GetChar(htmlitems::kItemType, kind, 'S');
        if (kind == 'D')
        {
            AddRelationEntry(section.Get(), item.Get());
            continue;
        }
        for (const auto &[value, text] : htmlitems::EntryChoices(*this, item.Get()))
        {
            CExtendData *entry = section->AddSection(DataItem::ShowSwitchSection);
            entry->AddCharItem(DataItem::ssType, 'F');
            entry->SetString(DataItem::oldValue, value);
            entry->SetString(DataItem::newValue, text);
        }
    }
    // Comes last, when the section holds its complete new content.
    return LoadShowSwitch();
}

std::int32_t CHtmlComboBoxCtrl::LoadDataDictionaryFields(const std::string &dictionaryName, const std::string &flag)
{
    if (dictionaryName.empty())
    {
        SetErrorMessage("装载数据字典的字段必须提供数据字典RUID");
        return Failure;
    }
    CExtendData *format = GetCtrlFormat();
    CParser *parser = GetParser();
    if (CDataDict *dictionary = parser != nullptr ? parser->GetDataDict(dictionaryName, 0) : nullptr;
        dictionary != nullptr && format != nullptr)
    {
        htmlitems::ClearItemList(format);
        for (int index = 0; index < dictionary->GetFieldCount(); ++index)
        {
            CExtendData *field = dictionary->GetFieldAt(index);
            // With flag "0", fields whose owner is "-1" are left out; another flag lets them
            // through.
            if (field == nullptr || (flag == "0" && field->GetString(DataItem::owner) == "-1"))
                continue;
            htmlitems::AppendStaticItem(format, field->GetString(DataItem::fieldName),
                                        field->GetString(DataItem::externalName));
        }
    }
    // The show switch is derived from the item list, so it is rebuilt once the list has its new
    // content and before the grid draws its rows.
    RebuildShowSwitch();
    // A grid already shown lists the new choices, not the old ones.
    if (CPopupHtmlDataGrid *grid = GetGrid(); grid != nullptr && format != nullptr)
    {
        grid->SetItems(format);
        grid->BuildItems();
    }
    return Success;
}

std::int32_t CHtmlComboBoxCtrl::LoadDirectoryFiles(const std::string &folder, const std::string &ending)
{
    // The folder comes from a flow the server sent: its names are listed only where local reads may go.
    if (!CLocalAccessPolicy::Global().AllowsFile(folder))
    {
        SetErrorMessage(FormatText("不允许读取目录 %s", folder.c_str()));
        return Failure;
    }
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return Failure;
    // The old choices go before the folder is read, so an empty or unreadable folder leaves an
    // empty list and still ends in Success.
    htmlitems::ClearItemList(format);
    // A missing ending means the same as ".*": each file is taken.
    const std::string wanted = ending.empty() ? ".*" : ending;
    std::vector<std::string> names;
    std::error_code error;
    // The error-code forms are used so that a folder that cannot be read ends the loop instead of
    // throwing. Subfolders are skipped, not searched. The path goes in as UTF-8 and the names are
    // converted back for the rest of the program.
    for (std::filesystem::directory_iterator entry(platform::ToUtf8(folder), error), end; !error && entry != end;
         entry.increment(error))
    {
        if (entry->is_directory(error))
            continue;
        const std::string name = platform::FromUtf8(entry->path().filename().string());
        if (!name.empty() && (wanted == ".*" || EndsWithNoCase(name, wanted)))
            names.push_back(name);
    }
    // The file system promises no order, so the names are sorted to make the list repeatable. The
    // comparison is by bytes: "B.txt" comes before "a.txt".
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        htmlitems::AppendStaticItem(format, name, name);
    RebuildShowSwitch();
    if (CPopupHtmlDataGrid *grid = GetGrid())
    {
        grid->SetItems(format);
        grid->BuildItems();
    }
    return Success;
}

std::int32_t CHtmlComboBoxCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                             CExtendData *flowParameters, CExtendData *localVariables,
                                             std::int32_t flag, CBase *runningFlow)
{
    // A missing parameter reads as empty text, so the branches below need no null check of their
    // own.
    const auto parameter = [&](int position) {
        CExtendData *found = GetCallParameter(position, parameters);
        return found != nullptr ? found->GetString(callparam::kFieldValue) : std::string();
    };
    if (EqualsNoCase(methodName, "SetSelectedItem"))
    {
        // The grid hands its row control in the record itself; a script call as its first parameter, as the
        // control or as the value to choose.
        if (CHtmlGridItemCtrl *item = GridItemOf(parameters))
            return SelectItemCtrl(item);
        if (CHtmlGridItemCtrl *item = GridItemOf(GetCallParameter(0, parameters)))
            return SelectItemCtrl(item);
        CExtendData *first = GetCallParameter(0, parameters);
        if (first == nullptr)
            return Failure;
        // Goes through this class's SetProperty, which looks for a matching row first and so also
        // updates the chosen row.
        return SetProperty("bindingValue", first->GetString(callparam::kFieldValue), 0);
    }
    if (EqualsNoCase(methodName, "SetSelectedItemIndex"))
    {
        CPopupHtmlDataGrid *grid = GetGrid();
        if (grid == nullptr)
            return 1;
        // The index is read from the parameter record itself, then from its first parameter. Text
        // that does not start with a number becomes 0 in atoi and so asks for item 0.
        std::string text;
        if (parameters != nullptr && parameters->GetString(callparam::kFieldValue, text) != Success)
            text = parameter(0);
        // Only highlights: the value does not change.
        grid->SelectItem(grid->GetItem(std::atoi(text.c_str())));
        return Success;
    }
    if (EqualsNoCase(methodName, "LoadDirectoryFiles"))
    {
        const std::string folder = parameter(0);
        if (folder.empty())
        {
            SetErrorMessage("装载目录下的文件必须提供目录名称");
            return Failure;
        }
        return LoadDirectoryFiles(folder, parameter(1));
    }
    if (EqualsNoCase(methodName, "LoadDataDictionaryFields"))
        return LoadDataDictionaryFields(parameter(0), parameter(1));
    // The name is matched exactly as spelled here, apart from case; changing the spelling would
    // cut off flows that call it.
    if (EqualsNoCase(methodName, "RebuidShowSwitch"))
        return RebuildShowSwitch();
    // Answered here, so the call does not go on to the base class.
    if (EqualsNoCase(methodName, "BuildOptionShowSwitch"))
        return Failure;
    if (EqualsNoCase(methodName, "OnRecordsetItemLoaded"))
    {
        // With a grid present this refreshes its rows; without one it creates the grid.
        const std::int32_t result = CreatePopup();
        // The records made the table taller.
        if (CPopupHtmlDataGrid *grid = GetGrid(); grid != nullptr && grid->isVisible())
            grid->Resize();
        return result;
    }
    if (EqualsNoCase(methodName, "LoadItems"))
    {
        // Fits the popup to its current rectangle, then gives the focus to the input so that
        // typing can go on. If no rectangle can be worked out, the size stays and the focus still
        // moves.
        QRect rect;
        if (GetPopup() == nullptr)
            return Failure;
        if (GetPopupRect(rect))
            GetPopup()->resize(rect.size());
        SetFocus(1);
        return Success;
    }
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

CHtmlGridItemCtrl *CHtmlComboBoxCtrl::GridItemOf(CExtendData *parameter) const
{
    CPopupHtmlDataGrid *grid = GetGrid();
    CBase *object = nullptr;
    if (grid == nullptr || parameter == nullptr || parameter->GetObject(callparam::kFieldValue, object, nullptr) != 0)
        return nullptr;
    // Only a row of this control's own grid is taken.
    auto *item = dynamic_cast<CHtmlGridItemCtrl *>(object);
    // The ID alone is not enough, since a row of another grid could carry the same one. The row
    // found under that ID must be this very object.
    return item != nullptr && grid->FindItemByRowID(item->GetCtrlID()) == item ? item : nullptr;
}

std::int32_t CHtmlComboBoxCtrl::SelectItemCtrl(CHtmlGridItemCtrl *item)
{
    std::string value;
    // The value is read before anything is stored, so a row that cannot supply one leaves the
    // earlier choice in place.
    if (item == nullptr || item->GetProperty("bindingValue", value) != Success)
        return Failure;
    // Stored before the value is set, so that handlers run by the change already see the new row
    // as "SelectedItem".
    m_selectedItem = KeepRef(item);
    // Calls the base class directly. This class's own SetProperty would find the row for the value
    // again and return here, without end.
    return CHtmlCtrl::SetProperty("bindingValue", value, 0);
}

CHtmlGridItemCtrl *CHtmlComboBoxCtrl::FindGridItem(const std::string &name, const std::string &text) const
{
    CPopupHtmlDataGrid *grid = GetGrid();
    if (grid == nullptr)
        return nullptr;
    // A row that does not know the property is no match, even when the wanted text is empty.
    const auto matches = [&](CHtmlGridItemCtrl *item) {
        std::string value;
        return item->GetProperty(name, value) == Success && EqualsNoCase(value, text);
    };
    for (const RefPtr<CHtmlGridItemCtrl> &item : grid->GetItemCtrls())
    {
        // A data-source row stands for many records: its sub-rows are compared, not the row
        // itself. The search follows grid order and the first match wins, so of two rows with
        // equal text the earlier one is chosen.
        auto *source = dynamic_cast<CHtmlGridDataSourceItemCtrl *>(item.Get());
        if (source == nullptr)
        {
            if (matches(item.Get()))
                return item.Get();
            continue;
        }
        for (int index = 0; index < source->GetSubRowCount(); ++index)
            if (matches(source->GetSubRow(index)))
                return source->GetSubRow(index);
    }
    return nullptr;
}

std::int32_t CHtmlComboBoxCtrl::SetProperty(const std::string &name, const std::string &value, std::int32_t flag)
{
    // Needs an existing grid with the row in it. Otherwise the value goes to the base class as
    // plain text and no row is chosen by this call.
    if (EqualsNoCase(name, "bindingValue") || EqualsNoCase(name, "displayValue"))
        if (CHtmlGridItemCtrl *item = FindGridItem(name, value))
            return SelectItemCtrl(item);
    return CHtmlCtrl::SetProperty(name, value, flag);
}

std::int32_t CHtmlComboBoxCtrl::GetProperty(const std::string &name, std::string &value)
{
    // Two lookups in a row, each skipped when the one before found nothing: the page format's
    // section for this control, then the name within it. For control "c1" the section is
    // "_ctrlProp_c1_item_".
    CParser *parser = GetParser();
    CExtendData *pageFormat = parser != nullptr ? parser->GetCtrlFormat() : nullptr;
    CExtendData *declarations = pageFormat != nullptr ? FindSingleExtTypeSection(pageFormat, htmlitem::kRuid,
                                                                                 "_ctrlProp_" + GetCtrlID() + "_item_")
                                                      : nullptr;
    CExtendData *declaration =
        declarations != nullptr ? FindSingleExtTypeSection(declarations, htmlitem::kPropertyName, name) : nullptr;
    // Names that are not declared there, including the ordinary ones, are answered by the base
    // class.
    if (declaration == nullptr)
        return CHtmlCtrl::GetProperty(name, value);
    value.clear();
    std::int32_t valueType = 0;
    // The chosen row's own value expression for the name.
    CExtendData *record = m_selectedItem ? m_selectedItem->GetItemRecord() : nullptr;
    CExtendDataArray sides;
    if (record != nullptr)
        record->CollectChildren(kExtTypeSection, sides);
    // The first section with an expression for the name decides, and its result is returned even
    // if evaluating fails. The row evaluates it, not the combo box, so it is worked out in the
    // row's context.
    for (const RefPtr<CExtendData> &side : sides)
        if (CExtendData *entry = FindSingleExtTypeSection(side.Get(), htmlitem::kPropertyName, name))
            if (const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(DataItem::ExpressionSection)))
                return m_selectedItem->EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr,
                                                          nullptr);
    // Reached when no row is chosen or the row has no expression for the name. The declaration's
    // expression is used only if one of its operands is a field; otherwise the base class answers.
    const RefPtr<CExtendData> expression = AdoptRef(declaration->FindChild(DataItem::ExpressionSection));
    if (expression && expression->FindChildWhere(
                          [](CExtendData *operand) { return operand->GetID() == DataItem::FieldProperty; }) != nullptr)
        return EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr, nullptr);
    return CHtmlCtrl::GetProperty(name, value);
}

CBase *CHtmlComboBoxCtrl::GetObjectProperty(const std::string &name)
{
    if (EqualsNoCase(name, "SelectedItem") || EqualsNoCase(name, "选中节点"))
    {
        // The extra reference belongs to the caller, who has to release it. With no row chosen the
        // answer is null, and the base class is not asked.
        if (m_selectedItem)
            m_selectedItem->AddRef();
        return m_selectedItem.Get();
    }
    return CHtmlCtrl::GetObjectProperty(name);
}

std::int32_t CHtmlComboBoxCtrl::OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                                          CExtendData *changedFields, CExtendData *changedControls,
                                                          CTransaction *transaction)
{
    // The change is passed on to each row, over a copy of the list so that a row reloading itself
    // cannot upset the loop. Without a grid there are no rows to tell, and the rows' own answers
    // do not affect the result.
    if (CPopupHtmlDataGrid *grid = GetGrid())
        for (const RefPtr<CHtmlGridItemCtrl> &item : std::vector(grid->GetItemCtrls()))
            item->OnParentParametersChanged(sender, second, changedParameters, changedFields, changedControls,
                                            transaction);
    return Success;
}
