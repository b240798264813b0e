/*
 * Implements a grid row that shows one held extend-data record. Attaching binds the row element
 * through the base class and then keeps the record; field reads are answered from that record, and
 * a refresh asks the grid for its columns and draws the cells again. Field writes are refused, so
 * a change made to the record elsewhere shows only after the row is redrawn.
 */
#include "BaseLib/FormControls/SelectedItemCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"

using namespace datagrid;

namespace
{
// The ids of the cells of selected-item rows count on their own, apart from the grid rows' ids.
int g_selectedCellCounter = 0;
} // namespace

const CHtmlCtrlTypeRecord *CHtmlSelectedItemCtrl::s_typeRecord = nullptr;

void CHtmlSelectedItemCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlSelectedItemCtrl>(CHtmlDataGridItem::kCtrlType);
}

void RegisterHtmlSelectedItemCtrlType()
{
    CHtmlSelectedItemCtrl::RegisterCtrlType();
}

CHtmlSelectedItemCtrl::CHtmlSelectedItemCtrl() = default;
CHtmlSelectedItemCtrl::~CHtmlSelectedItemCtrl() = default;

std::int32_t CHtmlSelectedItemCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

CBase *CHtmlSelectedItemCtrl::GetObjectProperty(const std::string &name)
{
    if (EqualsNoCase(name, "ctrlFmt"))
    {
        // The pointer goes out with a reference of its own for the caller; without a record the
        // answer is null.
        if (m_itemRecord)
            m_itemRecord->AddRef();
        return m_itemRecord.Get();
    }
    return CHtmlDataGridItem::GetObjectProperty(name);
}

int CHtmlSelectedItemCtrl::AttachToRow(CHtmlElement &row, CHtmlDataGridCtrl *grid, CExtendData *itemRecord)
{
    const int result = CHtmlDataGridItem::AttachToRow(row, grid);
    // A failed binding leaves the record held before in place.
    if (result == Success)
        SetItemRecord(itemRecord);
    return result;
}

std::int32_t CHtmlSelectedItemCtrl::SetFieldValue(const std::string &, const std::string &)
{
    return Failure;
}

std::int32_t CHtmlSelectedItemCtrl::GetFieldValue(const std::string &name, std::string &value)
{
    // Failure means no section record or an empty name. A path that finds nothing, or finds a
    // section instead of a simple value, still gives Success with an empty text, so the result
    // does not tell a missing field from an empty one.
    value.clear();
    if (!m_itemRecord || !m_itemRecord->IsSection() || name.empty())
        return Failure;
    int create = 0;
    const RefPtr<CExtendData> found = AdoptRef(m_itemRecord->FindByTextPath(name, create));
    if (found && found->IsSimple())
        found->GetText(value);
    return Success;
}

std::int32_t CHtmlSelectedItemCtrl::Refresh(CBase *)
{
    CHtmlDataGridCtrl *grid = GetGrid();
    if (grid == nullptr)
        return Failure;
    std::vector<CExtendData *> columns;
    grid->GetColumns(columns);
    return BuildRowHtml(columns, kDisplayMode);
}

int CHtmlSelectedItemCtrl::NextCellNumber()
{
    // Rows of different selection controls draw from this one sequence, which starts at 0.
    return g_selectedCellCounter++;
}

std::int32_t CHtmlSelectedItemCtrl::BuildRowHtml(const std::vector<CExtendData *> &columns, int mode)
{
    if (mode == kEditMode)
    {
        // Edited values reach the cells only: the row's own record stays as the dialog or script left it.
        return CHtmlDataGridItem::BuildRowHtml(nullptr, columns, kEditMode);
    }
    // A column without a section still gets an empty cell, so the cells stay lined up with the
    // column indexes. The result comes from the last data or link column that has a data source:
    // if the first such column fails and the second succeeds, the row reports Success. With no
    // such column it stays Failure, although the HTML is placed.
    std::string html;
    std::int32_t result = Failure;
    for (std::size_t index = 0; index < columns.size(); ++index)
    {
        CExtendData *section = columns[index];
        std::string cell;
        if (section != nullptr)
        {
            std::int32_t cellResult = Failure;
            cell = DisplayCellHtml(static_cast<int>(index), section, cellResult);
            const int kind = IntOf(section, kDsType, 0);
            if ((kind == CHtmlDataGridCtrl::kDataColumn || kind == CHtmlDataGridCtrl::kLinkColumn) &&
                Child(section, kDataSourceSection).Get() != nullptr)
                result = cellResult;
        }
        html += "<td>" + cell + "</td>";
    }
    return m_element.SetInnerHTML(html) == 0 ? result : Failure;
}
