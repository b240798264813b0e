/*
 * Answers what scripts and other controls ask of a data grid: page figures, the selected row, and
 * commands that change the page, delete or select. Page number and record total are read from the
 * control data at each call, and the page size from the registry or else the format, so nothing
 * here has to be refreshed after a load. The paging commands all end in LoadData, which counts
 * pages from 0. The selected row is given out as a row item, either one the grid lists or a new
 * one filled on demand.
 */
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/ExtendDataRecords.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HttpClient/SqlSelect.h"

#include <cstdio>

using namespace datagrid;

// Null until RegisterCtrlType has run; until then GetCtrlType answers -1.
const CHtmlCtrlTypeRecord *CHtmlDataGridCtrl::s_typeRecord = nullptr;
const char *const CHtmlDataGridCtrl::kWaitingCellID = "_ctrlPart_waitingMsg_";
const char *const CHtmlDataGridCtrl::kWaitingText = "正在获取数据，请稍候...";
const char *const CHtmlDataGridCtrl::kRowIDPrefix = "DETAILS_ITEMROW_";

void CHtmlDataGridCtrl::RegisterCtrlType()
{
    // The grid has no parent type. The class of its row items is registered along with it, so
    // callers need to register only the grid.
    s_typeRecord = RegisterCtrlClass<CHtmlDataGridCtrl>(-1);
    CHtmlDataGridItem::RegisterCtrlType();
}

// The record set exists from the start, so code such as kSelectMatching can ask for its count
// before the first load without a null test.
CHtmlDataGridCtrl::CHtmlDataGridCtrl()
    : m_normalStyle(MakeRef<CHtmlItemStyle>("DDNormalItem_NoHeight", "")),
      m_selectedStyle(MakeRef<CHtmlItemStyle>("DDSelectedItem_NoHeight", "")),
      m_alternatingStyle(MakeRef<CHtmlItemStyle>("DDAlternatingItem_NoHeight", "")),
      m_records(MakeRef<CRecordSet3>())
{
}

CHtmlDataGridCtrl::~CHtmlDataGridCtrl()
{
    // Done in the destructor's body, while the other members of the grid still exist.
    m_rowItems.RemoveAll();
}

std::int32_t CHtmlDataGridCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// Rows and the grid's own edit controls have handlers of their own, so they are detached first and
// the base class last. Listed objects that are not row items are passed over.
std::int32_t CHtmlDataGridCtrl::DetachAllEvents()
{
    for (std::int32_t index = 0; index < m_rowItems.GetCount(); ++index)
    {
        std::string name;
        CBase *object = nullptr;
        if (m_rowItems.GetAt(index, name, object) == 0)
            if (auto *item = dynamic_cast<CHtmlDataGridItem *>(object))
                item->DetachAllEvents();
    }
    for (auto &[id, control] : m_ownEditCtrls)
        control->DetachAllEvents();
    return CHtmlCtrl::DetachAllEvents();
}

// Page arithmetic.

int CHtmlDataGridCtrl::GetPageNo()
{
    // Pages count from 0, and 0 is also the fallback when no number is stored, so a grid without
    // one reads as being on its first page.
    const RefPtr<CExtendData> page = Child(GetControlData(), kPageSection);
    return IntOf(page.Get(), kPageNo, 0);
}

int CHtmlDataGridCtrl::GetTotalRecordCount()
{
    const RefPtr<CExtendData> page = Child(GetControlData(), kPageSection);
    return IntOf(page.Get(), kRecordCount, 0);
}

// A size saved in the registry wins over the one in the format. It is taken as it stands, even 0
// or below, and GetPageCount then answers 0.
int CHtmlDataGridCtrl::GetPageSize()
{
    int saved = 0;
    if (GetSavedPageSize(saved) == 0)
        return saved;
    // The same item has two meanings: kRecordCount is the page size in the format's page section,
    // but the total number of records in that of the control data. Without one in the format, 10
    // is used.
    const RefPtr<CExtendData> page = Child(GetCtrlFormat(), kPageSection);
    return IntOf(page.Get(), kRecordCount, 10);
}

int CHtmlDataGridCtrl::GetPageCount()
{
    const int total = GetTotalRecordCount();
    const int size = GetPageSize();
    // Also keeps the division below from dividing by zero. An unpaged grid passes this test too,
    // so without records it has 0 pages, not 1.
    if (total <= 0 || size <= 0)
        return 0;
    // Unpaged, the whole result is the one page.
    if (IsClientPagingOff())
        return 1;
    // Rounds up, so a part page counts: 41 records at 10 a page give 4 + 1 = 5, and 40 give 4.
    return total / size + (total % size != 0 ? 1 : 0);
}

// Without a setup key the registry is not touched and the answer is Failure. Any error of the
// registry read becomes the same Failure.
int CHtmlDataGridCtrl::ReadSetting(const char *name, std::string &text)
{
    const std::string key = GetFormSetupKey();
    if (key.empty())
        return Failure;
    return ReadRegistryString(HKEY_LOCAL_MACHINE, key, name, text) == 0 ? Success : Failure;
}

int CHtmlDataGridCtrl::WriteSetting(const char *name, const std::string &text)
{
    const std::string key = GetFormSetupKey();
    if (key.empty())
        return Failure;
    // HKEY_LOCAL_MACHINE is shared by all users of the machine, and writing there usually needs
    // administrator rights, so a caller has to expect Failure.
    return WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, text) == 0 ? Success : Failure;
}

int CHtmlDataGridCtrl::ReadPageSizeSetting(std::string &text)
{
    return ReadSetting("PageRecordCount", text);
}

int CHtmlDataGridCtrl::GetSavedPageSize(int &size)
{
    std::string text;
    if (ReadPageSizeSetting(text) != 0)
        return Failure;
    int value = 0;
    // Reads the number at the start of the text: "25 rows" gives 25. An empty text or "abc" fails
    // and leaves size unchanged, and GetPageSize then turns to the format.
    if (std::sscanf(text.c_str(), "%d", &value) != 1)
        return Failure;
    size = value;
    return Success;
}

// Values for scripts.

std::int32_t CHtmlDataGridCtrl::GetItemData(std::int32_t itemID, RefPtr<CExtendData> &value, CExtendData *parameters)
{
    int number = 0;
    switch (itemID)
    {
    case 52401: number = GetTotalRecordCount(); break;
    case 52402: number = GetPageCount(); break;
    // Counts from 0, unlike the page count above: on the last of 5 pages a script gets 4 here and
    // 5 from 52402.
    case 52403: number = GetPageNo(); break;
    case 52404: number = GetPageSize(); break;
    default: return CHtmlCtrl::GetItemData(itemID, value, parameters);
    }
    // A new item is made for each call, so changing it does not alter the grid.
    value = extenddata::records::NewSimpleItem(kControlDataItem);
    value->SetIntValue(number);
    return Success;
}

std::int32_t CHtmlDataGridCtrl::GetProperty(const std::string &name, std::string &value)
{
    if (EqualsNoCase(name, "pageSize"))
    {
        value = FormatText("%d", GetPageSize());
        return Success;
    }
    return CHtmlCtrl::GetProperty(name, value);
}

// Either way the caller gets one reference to release: KeepRef adds it for an item the grid lists,
// and a new item gives up its own. Null means that no selected row could be filled in.
CBase *CHtmlDataGridCtrl::GetObjectProperty(const std::string &name)
{
    if (!EqualsNoCase(name, "SelectedItem"))
        return CHtmlCtrl::GetObjectProperty(name);
    if (CHtmlDataGridItem *listed = FindSelectedItem())
        return KeepRef<CBase>(listed).Detach();
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (FillSelectedItem(item.Get()) != Success)
        return nullptr;
    return item.Detach();
}

// Unlike SelectedItem, this does not look for a listed item first; each call fills a new one. The
// object is set to null beforehand, so it is also defined on Failure.
std::int32_t CHtmlDataGridCtrl::GetSectionObject(std::int32_t sectionID, CBase *&object, CExtendData *parameters)
{
    if (sectionID != kColumnSection)
        return CHtmlCtrl::GetSectionObject(sectionID, object, parameters);
    object = nullptr;
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (FillSelectedItem(item.Get()) != Success)
        return Failure;
    object = item.Detach();
    return Success;
}

std::int32_t CHtmlDataGridCtrl::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    // This is the operation that OnParentParametersChanged queues for the commit.
    if (operation == kLoadFirstPage)
        return LoadData(0, nullptr);
    return CHtmlCtrl::ExecOperation(operand, operation);
}

// Runs the grid's methods by number and leaves the others to the base class. Page numbers go to
// LoadData without being limited here: previous on page 0 asks for -1, and so does last when there
// are no pages.
std::int32_t CHtmlDataGridCtrl::CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                               CExtendData *callParameters, CExtendData *localVariables)
{
    switch (methodID)
    {
    case kNextPage: return LoadData(GetPageNo() + 1, nullptr);
    case kPreviousPage: return LoadData(GetPageNo() - 1, nullptr);
    case kFirstPage: return LoadData(0, nullptr);
    case kLastPage: return LoadData(GetPageCount() - 1, nullptr);
    case kReloadPage: return LoadData(GetPageNo(), nullptr);
    case kGoToPage:
    {
        // Stays Failure if no input holds a readable number.
        std::int32_t result = Failure;
        std::vector<std::string> ids;
        GetInnerControlIDs(kPageNumberInput, ids);
        for (const std::string &id : ids)
        {
            CHtmlElement input;
            std::string text;
            int number = 0;
            if (m_element.FindSubElementByID(id, input) != 0 || input.GetAttributeValue("value", text) != 0 ||
                std::sscanf(text.c_str(), "%d", &number) != 1)
                continue;
            // Users count pages from 1, so an entry of 3 loads page 2. If several inputs hold a
            // number, each one loads in turn and the last result is returned.
            result = LoadData(number - 1, nullptr);
        }
        return result;
    }
    case kDeleteSelectedWithData:
    {
        // The deletion is the row item's work, so a temporary item is filled with the selected row
        // and called. It is gone after the return, which is why its error text is copied to the
        // grid first.
        RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
        if (FillSelectedItem(item.Get()) != Success)
            return Failure;
        const std::int32_t result = item->CallMethodByID(caller, CHtmlDataGridItem::kRemoveRowAndRecord, parameters,
                                                         callParameters, localVariables);
        if (result != Success)
            SetErrorMessage(item->GetErrorMessage());
        return result;
    }
    case kSelectMatching:
    {
        const RefPtr<CExtendData> filter = Child(parameters, kFilterSection);
        int header = -1;
        if (!filter || GetHeaderRowIndex(header) != Success)
            return Failure;
        // Searches the records the grid holds at present and stops at the first match.
        for (int position = 0; position < m_records->GetRecordCount(); ++position)
        {
            int matched = 0;
            // Two things must hold: the condition could be evaluated (0) and it matched (1). The
            // record's position then becomes a table row by skipping the header: with the header
            // in row 0, position 2 is row 3.
            if (m_records->GetRecord(position)->MatchCondition(filter.Get(), matched) == 0 && matched == 1)
                return SelectRowByIndex(position + header + 1);
        }
        return Failure;
    }
    default: return CHtmlCtrl::CallMethodByID(caller, methodID, parameters, callParameters, localVariables);
    }
}

// Null as long as the query has no builder.
CDataDict *CHtmlDataGridCtrl::GetDataDict()
{
    return m_query.Builder() ? m_query.Builder()->GetDataDict() : nullptr;
}

// The query's builder has the first say, and its answer is returned even when empty. Without a
// builder the name comes from the format, provided the dictionary's type is 1; otherwise it is
// empty.
std::string CHtmlDataGridCtrl::GetTableName()
{
    std::string name;
    if (m_query.Builder())
    {
        m_query.Builder()->GetTableName(name);
        return name;
    }
    const RefPtr<CExtendData> dictionary = Child(GetCtrlFormat(), kDataDictionarySection);
    if (IntOf(dictionary.Get(), kDsType, -1) != 1)
        return name;
    const RefPtr<CExtendData> table = Child(dictionary.Get(), kTablePropertySection);
    return TextOf(table.Get(), kTableName);
}
