/*
 * Shows records page by page in a form list that OnCreate builds inside the control's
 * FormContainer part. Clicks in the navigator row go from OnClick through InvokeMethod to
 * LoadPage, which passes the page index to the lists; UpdatePager writes the paging state back
 * into the navigator. Page number and record count are read from the PageSection of the control
 * data, which OnCreate has to add first. Apart from paging, the control holds the data condition
 * of its last load: a changed parent parameter builds a new one, keeps it as pending, and
 * ExecOperation makes it the held one and loads the first page.
 */
#include "BaseLib/FormControls/FormContainerCtrl.h"

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/SqlSelect.h"

#include <cstdio>

const CHtmlCtrlTypeRecord *CHtmlFormContainerCtrl::s_typeRecord = nullptr;

namespace
{
const char *const kLoadingText = "正在装载数据，请稍候......";

// There is one piece more than there are underscores, so an empty text gives one empty piece.
// "_ctrlPart_c1_Operate_0" gives "", "ctrlPart", "c1", "Operate" and "0"; OnClick relies on these
// positions.
std::vector<std::string> SplitAtUnderscore(const std::string &text)
{
    std::vector<std::string> pieces(1);
    for (char c : text)
        if (c == '_')
            pieces.emplace_back();
        else
            pieces.back() += c;
    return pieces;
}

std::string AreaName(CExtendData *area)
{
    std::string name = area->GetString(formctrl::kRuid);
    return name.empty() ? area->GetString(formctrl::kFormatName) : name;
}

// The inner control entries of an area: the children of its ControlSection, else its direct ones.
void CollectAreaControls(CExtendData *area, CExtendDataArray &controls)
{
    const RefPtr<CExtendData> list = AdoptRef(area->FindChild(formctrl::kControlSection));
    if (list)
        list->CollectChildren(formctrl::kControlSection, controls);
    // The direct children are taken both when the area has no ControlSection and when that section
    // lists nothing.
    if (controls.empty())
        area->CollectChildren(formctrl::kControlSection, controls);
}

// The paging items the container shares with the data grid's type.
void EnsurePagingItems()
{
    RegisterHtmlDataGridCtrlType();
    CExtendDataDictionarySection *type = FindControlDataType("HtmlDataGridCtrl");
    AddItem(type, formctrl::kPageNo, "pageNo", BaseType::Int4);
    AddItem(type, formctrl::kInsideControlID, "insideControlID", BaseType::Int4);
    AddSectionItem(type, formctrl::kPageSection, "PageSection");
}

// The number a text begins with, as the page's number fields are read ("3页" is 3).
bool ParseNumber(const std::string &text, int &value)
{
    return std::sscanf(text.c_str(), "%d", &value) == 1;
}
} // namespace

void CHtmlFormContainerCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlFormContainerCtrl>(-1);
}

// The form and list types are registered along with the container, since OnCreate makes its list
// by type number.
void RegisterHtmlFormContainerCtrlType()
{
    EnsurePagingItems();
    CHtmlFormContainerCtrl::RegisterCtrlType();
    CHtmlFormCtrl::RegisterCtrlType();
    CHtmlFormListCtrl::RegisterCtrlType();
}

CHtmlFormContainerCtrl::CHtmlFormContainerCtrl() = default;

CHtmlFormContainerCtrl::~CHtmlFormContainerCtrl() = default;

std::int32_t CHtmlFormContainerCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

CHtmlFormListCtrl *CHtmlFormContainerCtrl::GetFormList(std::size_t index) const
{
    return index < m_formLists.size() ? m_formLists[index].Get() : nullptr;
}

// The result is the base's alone: a list that cannot be made or a first load that fails shows only
// in the error text. Without a format there is neither a list nor a load.
std::int32_t CHtmlFormContainerCtrl::OnCreate()
{
    const std::int32_t created = CHtmlCtrl::OnCreate();
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return created;
    // The data types may have been registered afresh since start-up.
    EnsurePagingItems();
    // PageSection() only looks this section up and never adds it; without it every paging value
    // would read as 0.
    GetControlData()->AddSection(formctrl::kPageSection);
    format->GetChar(formctrl::kLoadType, m_loadType, 'A');
    const RefPtr<CExtendData> itemFormat =
        AdoptRef(format->FindChildByPath(formctrl::kItemSection, formctrl::kItemSection));
    CHtmlElement container;
    if (itemFormat && GetContainerElement(container) == 0)
    {
        CHtmlElement holder;
        if (container.AppendNewChild("div", holder) == 0)
        {
            holder.SetID(CreateUniqueID());
            holder.SetInnerHTML(kLoadingText);
            try
            {
                const RefPtr<CHtmlCtrl> made =
                    AdoptRef(CreateCtrlOnElement(holder, CHtmlFormListCtrl::kCtrlType, GetParser()));
                auto *list = dynamic_cast<CHtmlFormListCtrl *>(made.Get());
                // The type is checked besides the cast, and the container is set before the item
                // format is given. The vector takes a reference of its own, as the one in "made"
                // ends with this block.
                if (list != nullptr && list->CheckCtrlType(CHtmlFormListCtrl::kCtrlType) == 0)
                {
                    list->SetContainer(this);
                    m_formLists.push_back(KeepRef(list));
                    list->SetItemFormat(itemFormat.Get());
                }
            }
            catch (const CThrow &failure)
            {
                // If SetItemFormat is what threw, the list is already among the form lists and
                // stays there, so LoadPage still reaches it.
                SetError(failure);
            }
        }
    }
    // Load type 'C' leaves the container without a first load, and the held condition then keeps
    // its initial values until a change or an explicit comparison sets it.
    if (m_loadType != 'C')
    {
        // The condition of this first load is the one later changes compare with.
        IsDataConditionChanged();
        LoadPage(0, 0);
    }
    return created;
}

// The lists detach while they are still referenced, then they are dropped. A LoadPage after this
// finds no list and returns 0.
std::int32_t CHtmlFormContainerCtrl::DetachAllEvents()
{
    for (const RefPtr<CHtmlFormListCtrl> &list : m_formLists)
        list->DetachAllEvents();
    m_formLists.clear();
    return CHtmlCtrl::DetachAllEvents();
}

// A failing list does not stop the others; the result is then -1 and the error text is that of the
// last list that failed. The index counts from 0 and reaches the lists as given, so PrevPage on
// page 0 and LastPage without records pass -1.
std::int32_t CHtmlFormContainerCtrl::LoadPage(int pageIndex, int flag)
{
    std::int32_t result = 0;
    for (const RefPtr<CHtmlFormListCtrl> &list : m_formLists)
        if (list->LoadPage(pageIndex, flag) != 0)
        {
            SetErrorMessage(list->GetErrorMessage());
            result = -1;
        }
    return result;
}

std::int32_t CHtmlFormContainerCtrl::InvokeMethod(CBase *caller, const std::string &methodName,
                                                  CExtendData *parameters, CExtendData *flowParameters,
                                                  CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "FirstPage"))
        return LoadPage(0, 0);
    if (EqualsNoCase(methodName, "PrevPage"))
        return LoadPage(GetPageNo() - 1, 0);
    if (EqualsNoCase(methodName, "NextPage"))
        return LoadPage(GetPageNo() + 1, 0);
    if (EqualsNoCase(methodName, "LastPage"))
        return LoadPage(GetPageCount() - 1, 0);
    if (EqualsNoCase(methodName, "MoveToInputPage"))
    {
        // Every page-number input of the navigator is read; each that holds a number loads its page.
        std::vector<std::string> ids;
        GetInnerControlIDs(kPageInput, ids);
        bool read = false;
        for (const std::string &id : ids)
        {
            CHtmlElement element;
            CHtmlInputElement input;
            std::string text;
            int number = 0;
            if (m_element.FindSubElementByID(id, element) == 0 && input.Attach(element.GetHTMLElement()) == 0 &&
                input.GetValue(text) == 0 && ParseNumber(text, number))
            {
                read = true;
                // Users count pages from 1 and LoadPage from 0, so an input of "3" loads index 2.
                // With several filled inputs the last one decides the page that stays.
                LoadPage(number - 1, 0);
            }
        }
        if (read)
            return 0;
        SetErrorMessage("没有输入要转到的页号");
        return -1;
    }
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

void CHtmlFormContainerCtrl::OnClick(CHtmlEventObj *event, CBase *extra)
{
    CHtmlCtrl::OnClick(event, extra);
    CHtmlElement source;
    std::string id;
    if (event == nullptr || event->GetSrcElement(source) != 0 || source.GetID(id) != 0)
        return;
    const std::vector<std::string> pieces = SplitAtUnderscore(id);
    // Only ids of the part form are of interest: they begin with an underscore, which makes the
    // first piece empty, and have at least four pieces.
    if (pieces.size() <= 3 || !pieces[0].empty())
        return;
    CHtmlElement row;
    std::string rowID;
    if (source.GetSuperiorElementByTagName("tr", row) != 0 || row.GetID(rowID) != 0)
        return;
    const std::vector<std::string> rowPieces = SplitAtUnderscore(rowID);
    // The fourth piece of the row's id is the area name, so this position holds for a control id
    // without underscores: "_ctrlPart_c1_Operate_0" passes, a row of another area does not.
    if (rowPieces.size() <= 3 || !EqualsNoCase(rowPieces[3], "OPERATE"))
        return;
    CExtendData *control = FindInnerControlFormat("OPERATE", id);
    if (control == nullptr)
        return;
    int kind = 0;
    control->GetInt(formctrl::kInsideControlID, kind, 0);
    static const std::pair<int, const char *> kMethods[] = {{kFirstPageButton, "FirstPage"},
                                                             {kPrevPageButton, "PrevPage"},
                                                             {kNextPageButton, "NextPage"},
                                                             {kLastPageButton, "LastPage"},
                                                             {kGoToPageButton, "MoveToInputPage"}};
    for (const auto &[number, method] : kMethods)
        if (kind == number)
        {
            InvokeMethod(this, method, nullptr, nullptr, nullptr, 0, nullptr);
            return;
        }
    // The number fields and the page input only show or take a value, so a click on them ends here
    // even if their format has a message map.
    if (kind == kTotalCountField || kind == kPageSizeField || kind == kCurrentPageField || kind == kPageCountField ||
        kind == kPageInput)
        return;
    CExtendDataArray entries;
    const RefPtr<CExtendData> map = AdoptRef(control->FindChild(formctrl::kMessageMapSection));
    if (map)
        map->CollectChildren(formctrl::kMessageMapSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        int message = 0;
        entry->GetInt(formctrl::kMessageType, message, 0);
        // The first click entry decides: its flow runs if it has one, and later click entries are
        // not looked at.
        if (message != kButtonClickMessage)
            continue;
        if (const RefPtr<CExtendData> flow = AdoptRef(entry->FindChild(formctrl::kProgramFlowSection)))
            RunShieldedFlow(flow.Get());
        return;
    }
}

// A container whose page has no Operate part has no navigator, and nothing is updated. The values
// are read once, before the loops, so all controls show the same state.
void CHtmlFormContainerCtrl::UpdatePager()
{
    CHtmlElement operate;
    if (m_element.FindSubElementByID("_ctrlPart_" + GetCtrlID() + "_Operate_0", operate) != 0)
        return;
    const int page = GetPageNo();
    const int count = GetPageCount();
    for (int kind : {kFirstPageButton, kPrevPageButton, kNextPageButton, kLastPageButton, kTotalCountField,
                     kPageSizeField, kCurrentPageField, kPageCountField, kPageInput})
    {
        std::vector<std::string> ids;
        GetInnerControlIDs(kind, ids);
        for (const std::string &id : ids)
        {
            CHtmlElement element;
            if (m_element.FindSubElementByID(id, element) != 0)
                continue;
            // The comparisons depend on the numeric order of the kinds: first and previous, then
            // next and last, then the fields. A new kind must keep that order.
            if (kind <= kLastPageButton)
            {
                // With 3 pages, index 0 disables first and previous, and index 2 disables next and
                // last because 2 + 1 is not below 3. Without records the count is 0 and, on index
                // 0, all four are disabled.
                const bool enabled = kind <= kPrevPageButton ? page > 0 : page + 1 < count;
                if (enabled)
                    element.RemoveAttribute("disabled");
                else
                    element.SetAttributeValue("disabled", "true");
                continue;
            }
            int number = 0;
            if (kind == kTotalCountField)
                number = GetTotalRecordCount();
            else if (kind == kPageSizeField)
                number = GetPageSize();
            else if (kind == kPageCountField)
                number = count;
            else
                number = page + 1;
            // The current page field and the page input both get the index plus one, so index 0 is
            // shown as 1.
            const std::string text = std::to_string(number);
            CHtmlInputElement input;
            std::string tag;
            element.GetTagName(tag);
            if (EqualsNoCase(tag, "input") && input.Attach(element.GetHTMLElement()) == 0)
                input.SetValue(text);
            else
                element.SetInnerHTML(text);
        }
    }
}

// The reference taken here ends on return, so the pointer is valid only as long as the control
// data holds the section; callers must not release or keep it.
CExtendData *CHtmlFormContainerCtrl::PageSection()
{
    const RefPtr<CExtendData> section = AdoptRef(GetControlData()->FindChild(formctrl::kPageSection));
    return section.Get();
}

// A missing section and a missing item both read as 0, which callers can't tell from a stored 0.
int CHtmlFormContainerCtrl::ReadPageItem(int item)
{
    int value = 0;
    if (CExtendData *section = PageSection())
        section->GetInt(item, value, 0);
    return value;
}

int CHtmlFormContainerCtrl::GetPageNo()
{
    return ReadPageItem(formctrl::kPageNo);
}

// In the control data kRecordCount is the total of records, while GetPageSize reads the same item
// of the format's PageSection as the records per page.
int CHtmlFormContainerCtrl::GetTotalRecordCount()
{
    return ReadPageItem(formctrl::kRecordCount);
}

// A positive saved setting wins over the format's size, and that over the default, so the result
// is positive as long as the default is. The setting is read anew at each call, so a changed one
// also changes the page count.
int CHtmlFormContainerCtrl::GetPageSize()
{
    const int saved = GetSavedPageSize();
    if (saved > 0)
        return saved;
    int size = 0;
    if (CExtendData *format = GetCtrlFormat();
        format != nullptr && format->GetIntByPath(size, formctrl::kPageSection, formctrl::kRecordCount) == 0 &&
        size > 0)
        return size;
    return kDefaultPageSize;
}

int CHtmlFormContainerCtrl::GetPageCount()
{
    const int total = GetTotalRecordCount();
    const int size = GetPageSize();
    if (total <= 0 || size <= 0)
        return 0;
    // A remainder adds one page: 41 records at 20 a page give 2 + 1 = 3, while 40 give 2. Adding
    // size - 1 before dividing could overflow for a very large total.
    return total / size + (total % size != 0 ? 1 : 0);
}

// -1 stands for no setting or one that does not begin with a number. A stored "0" or negative
// number is returned as it is, and GetPageSize passes over it.
int CHtmlFormContainerCtrl::GetSavedPageSize()
{
    std::string text;
    int size = 0;
    if (ReadPageSizeSetting(text) != 0 || !ParseNumber(text, size))
        return -1;
    return size;
}

// An empty key means there is no place to read from; any failure of the registry read is turned
// into -1 as well.
std::int32_t CHtmlFormContainerCtrl::ReadPageSizeSetting(std::string &text)
{
    const std::string key = GetFormSetupKey();
    if (key.empty())
        return -1;
    return ReadRegistryString(HKEY_LOCAL_MACHINE, key, "PageRecordCount", text) == 0 ? 0 : -1;
}

// The ids come from all areas of the format, not only the navigator's, and in the format's order.
void CHtmlFormContainerCtrl::GetInnerControlIDs(int kind, std::vector<std::string> &ids)
{
    ids.clear();
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return;
    CExtendDataArray areas;
    format->CollectChildren(formctrl::kAreaSection, areas);
    for (const RefPtr<CExtendData> &area : areas)
    {
        CExtendDataArray controls;
        CollectAreaControls(area.Get(), controls);
        for (const RefPtr<CExtendData> &control : controls)
        {
            int own = 0;
            const std::string id = control->GetString(formctrl::kCtrlID);
            // The result of GetInt is tested too, so that a control without this item does not
            // count as kind 0 through the default.
            if (control->GetInt(formctrl::kInsideControlID, own, 0) == 0 && own == kind && !id.empty())
                ids.push_back(id);
        }
    }
}

// Area name and id are compared without case. The pointer carries no reference and lives only as
// long as the control's format holds the entry.
CExtendData *CHtmlFormContainerCtrl::FindInnerControlFormat(const std::string &areaName, const std::string &controlID)
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return nullptr;
    CExtendDataArray areas;
    format->CollectChildren(formctrl::kAreaSection, areas);
    for (const RefPtr<CExtendData> &area : areas)
    {
        if (!EqualsNoCase(AreaName(area.Get()), areaName))
            continue;
        CExtendDataArray controls;
        CollectAreaControls(area.Get(), controls);
        for (const RefPtr<CExtendData> &control : controls)
            if (EqualsNoCase(control->GetString(formctrl::kCtrlID), controlID))
                return control.Get();
        // The first area of that name settles the search; a later area with the same name is not
        // looked into.
        return nullptr;
    }
    return nullptr;
}

int CHtmlFormContainerCtrl::GetContainerElement(CHtmlElement &element)
{
    return m_element.FindSubElementByID("_ctrlPart_" + GetCtrlID() + "_FormContainer_0", element);
}

// The document's active element is offered to each list in turn, and the first that knows a form
// around it answers. Null means that no form of this container has the focus, or that the page
// gives no active element.
CParser *CHtmlFormContainerCtrl::GetActiveFormParser()
{
    CHtmlDocument document;
    CHtmlElement active;
    if (m_element.GetDocument(document) != 0 || document.GetActiveElement(active) != 0)
        return nullptr;
    for (const RefPtr<CHtmlFormListCtrl> &list : m_formLists)
        if (CParser *parser = list->FindFormParserOfElement(active))
            return parser;
    return nullptr;
}

// Two answers are given: the return value says whether there is a condition to compare at all, and
// result whether building it worked (0 or -1). On false the condition is empty and result is -1.
bool CHtmlFormContainerCtrl::BuildDataCondition(std::string &condition, int &result)
{
    condition.clear();
    result = -1;
    CExtendData *format = GetCtrlFormat();
    const RefPtr<CExtendData> dictionary =
        format != nullptr ? AdoptRef(format->FindChild(formctrl::kDataDictionarySection)) : RefPtr<CExtendData>();
    int dsType = 1;
    // The comma expression reads the type before testing it; a dictionary without the item counts
    // as type 1, the only one handled here.
    if (!dictionary || (dictionary->GetInt(formctrl::kDsType, dsType, 1), dsType != 1))
        return false;
    if (const RefPtr<CExtendData> recordSet = AdoptRef(dictionary->FindChild(formctrl::kRecordSetSection)))
    {
        const RefPtr<CSqlSelect> select = MakeRef<CSqlSelect>(this);
        if (select->SetFormat(recordSet.Get()) == 0)
        {
            // A select in condition mode 'C' takes no part in the comparison, so its container is
            // not reloaded by changed parameters.
            if (select->GetConditionMode() == 'C')
                return false;
            std::string text;
            if (select->GetText(text) == 0)
            {
                condition = select->GetLastCondition();
                result = 0;
            }
        }
        // A select that could not be built still returns true, with an empty condition and -1.
        // Going from failure to success therefore counts as a change.
        return true;
    }
    const RefPtr<CExtendData> filter =
        AdoptRef(dictionary->FindChildByPath(formctrl::kTablePropertySection, formctrl::kFilterSection));
    if (!filter)
        return false;
    result = BuildSqlCondition(filter.Get(), condition, nullptr, nullptr, nullptr, nullptr);
    if (result != 0)
    {
        result = -1;
        // A failed build may have left part of the text, which must not enter the comparison.
        condition.clear();
    }
    return true;
}

// The result counts along with the text: an empty condition that was built (0) differs from one
// that failed (-1). Case is ignored, so "ID = 1" equals "id = 1".
bool CHtmlFormContainerCtrl::DiffersFromHeld(const std::string &condition, int result) const
{
    return result != m_heldConditionResult || !EqualsNoCase(condition, m_heldCondition);
}

// Asking also stores the new condition, so a second call without a change in between returns 0.
// Where there is nothing to compare, the held values stay.
int CHtmlFormContainerCtrl::IsDataConditionChanged()
{
    std::string condition;
    int result = -1;
    if (!BuildDataCondition(condition, result))
        return 0;
    const bool changed = DiffersFromHeld(condition, result);
    m_heldCondition = condition;
    m_heldConditionResult = result;
    return changed ? 1 : 0;
}

std::int32_t CHtmlFormContainerCtrl::OnParentParametersChanged(CBase *sender, CBase *second,
                                                               CExtendData *changedParameters,
                                                               CExtendData *changedFields,
                                                               CExtendData *changedControls, CTransaction *transaction)
{
    // A change this control sent itself must not make it load again.
    if (sender == this || second == this)
        return 0;
    const std::int32_t result = CHtmlCtrl::OnParentParametersChanged(sender, second, changedParameters,
                                                                     changedFields, changedControls, transaction);
    if (result != 0)
        return result;
    std::string condition;
    int built = -1;
    if (!BuildDataCondition(condition, built) || !DiffersFromHeld(condition, built))
        return 0;
    // The new condition is only pending until the load runs. The held one goes on describing the
    // records shown, so if the transaction never runs the operation, the next change is still
    // compared with them.
    m_pendingCondition = condition;
    m_pendingConditionResult = built;
    if (transaction == nullptr)
        return ExecOperation(nullptr, kLoadFirstPageOperation);
    transaction->AddCommitOperation(this, nullptr, kLoadFirstPageOperation);
    return 0;
}

std::int32_t CHtmlFormContainerCtrl::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    if (operation != kLoadFirstPageOperation)
        return CHtmlCtrl::ExecOperation(operand, operation);
    // The condition becomes the held one before loading, so a change arriving during the load is
    // compared with the new one. Loading starts at index 0 because the former page may not exist
    // under the new condition.
    m_heldCondition = m_pendingCondition;
    m_heldConditionResult = m_pendingConditionResult;
    return LoadPage(0, 0);
}
