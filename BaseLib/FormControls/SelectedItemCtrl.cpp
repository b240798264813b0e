#include "BaseLib/FormControls/SelectedItemCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataGridParts.h"

using namespace datagrid;

namespace
{
// The ids of the cells of selected-item rows count on their own, apart from the grid rows' ids.
int g_selectedCellCounter = 0;
} // namespace

const CHtmlCtrlTypeRecord *CHtmlSelectedItemCtrl::s_typeRecord = nullptr;

CHtmlCtrl *CHtmlSelectedItemCtrl::Create()
{
    return new CHtmlSelectedItemCtrl();
}

void CHtmlSelectedItemCtrl::RegisterCtrlType()
{
    s_typeRecord = ::RegisterCtrlType(kCtrlType, CHtmlDataGridItem::kCtrlType, &CHtmlSelectedItemCtrl::Create);
}

void RegisterHtmlSelectedItemCtrlType()
{
    CHtmlSelectedItemCtrl::RegisterCtrlType();
}

CHtmlSelectedItemCtrl::CHtmlSelectedItemCtrl() = default;
CHtmlSelectedItemCtrl::~CHtmlSelectedItemCtrl() = default;

std::int32_t CHtmlSelectedItemCtrl::GetCtrlType()
{
    return s_typeRecord != nullptr ? s_typeRecord->type : -1;
}

CBase *CHtmlSelectedItemCtrl::GetObjectProperty(const std::string &name)
{
    if (EqualsNoCase(name, "ctrlFmt"))
    {
        if (m_itemRecord)
            m_itemRecord->AddRef();
        return m_itemRecord.Get();
    }
    return CHtmlDataGridItem::GetObjectProperty(name);
}

int CHtmlSelectedItemCtrl::AttachToRow(CHtmlElement &row, CHtmlDataGridCtrl *grid, CExtendData *itemRecord)
{
    const int result = CHtmlDataGridItem::AttachToRow(row, grid);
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

std::string CHtmlSelectedItemCtrl::DisplayCellHtml(int column, CExtendData *section, std::int32_t &result)
{
    CHtmlDataGridCtrl *grid = GetGrid();
    switch (IntOf(section, kDsType, 0))
    {
    case CHtmlDataGridCtrl::kDataColumn:
    case CHtmlDataGridCtrl::kLinkColumn:
    {
        const int kind = IntOf(section, kDsType, 0);
        const RefPtr<CExtendData> source = Child(section, kDataSourceSection);
        if (!source)
            return std::string();
        std::string text;
        const int sourceKind = IntOf(source.Get(), kDsType, 0);
        if (sourceKind == kExpressionSourceKind)
        {
            std::int32_t valueType = 0;
            const RefPtr<CExtendData> expression = Child(source.Get(), kExpressionSection);
            result = expression ? EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) : -1;
        }
        else if (sourceKind == kFieldSourceKind)
        {
            result = GetFieldValue(TextOf(source.Get(), kFieldName), text);
            if (result == 0 && kind == CHtmlDataGridCtrl::kDataColumn && grid != nullptr)
                if (CHtmlCtrl *editor = grid->GetColumnEditCtrl(column))
                    editor->ValueToDisplay(text);
        }
        if (result != 0)
            text.clear();
        // Values are shown as text, never run as markup.
        const int counter = g_selectedCellCounter++;
        if (kind == CHtmlDataGridCtrl::kDataColumn)
            return HtmlText(text);
        return FormatText("<a id=DETAILS_LINK_%d_%d href='javascript:' style=\"text-overflow:ellipsis;width:100%%;"
                          "overflow:hidden\"><nobr>%s</nobr></a>",
                          column, counter, HtmlText(text).c_str());
    }
    case CHtmlDataGridCtrl::kGroupColumn:
    {
        std::string html;
        CExtendDataArray controls;
        section->CollectChildren(kControlSection, controls);
        for (std::size_t index = 0; index < controls.size(); ++index)
        {
            CExtendData *control = controls[index].Get();
            char status = 'W';
            if (Child(control, kStatusSection).Get() != nullptr)
                CalcStatusFlag(control, status, nullptr, nullptr);
            if (status == 'H')
                continue;
            std::string part = TextOf(control, kOuterHtml);
            const RefPtr<CExtendData> expression = Child(control, kExpressionSection);
            std::int32_t valueType = 0;
            if ((IntOf(control, kBoolData, 0) != 0 || part.empty()) && expression)
            {
                part.clear();
                EvaluateExpression(expression.Get(), nullptr, part, valueType, nullptr, nullptr);
            }
            html += FormatText("<span id=DETAILS_MODEL_%d_%d_%d>%s</span>", column, g_selectedCellCounter++,
                               static_cast<int>(index), part.c_str());
        }
        return html;
    }
    case CHtmlDataGridCtrl::kCheckBoxColumn:
    {
        std::string value = TextOf(section, kDefaultValue);
        if (const RefPtr<CExtendData> expression = Child(section, kExpressionSection))
        {
            std::int32_t valueType = 0;
            EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr, nullptr);
        }
        return FormatText("<INPUT id=DETAILS_CHECKBOX_%d_%d type=checkbox%s>", column, g_selectedCellCounter++,
                          value == "1" ? " checked" : "");
    }
    case CHtmlDataGridCtrl::kImageColumn:
    {
        const RefPtr<CExtendData> images = Child(section, kImgSection);
        std::string url;
        if (images)
            CalcImageURL(images.Get(), url);
        if (url.size() <= 1)
            return std::string();
        return FormatText("<img id=DETAILS_IMAGE_%d_%d src=\"%s\">", column, g_selectedCellCounter++,
                          HtmlText(url).c_str());
    }
    default: return std::string();
    }
}

std::int32_t CHtmlSelectedItemCtrl::BuildRowHtml(const std::vector<CExtendData *> &columns, int mode)
{
    if (mode == kEditMode)
    {
        // Edited values reach the cells only: the row's own record stays as the dialog or script left it.
        return CHtmlDataGridItem::BuildRowHtml(nullptr, columns, kEditMode);
    }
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
