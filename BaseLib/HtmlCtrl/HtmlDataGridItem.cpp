/*
 * Drives one row of a data grid: it turns a record and the grid's column sections into table
 * cells, reads those cells back, tracks edits, and saves or deletes the record. BuildRowHtml fills
 * a row that is already in the page, while NewRowHtml produces the text of a row that is not there
 * yet; both go through CellsHtml and DisplayCellHtml. The grid has to be set first, and
 * InitRowStyles has to run before a row class or style is used. Edits go through WriteEditedValue,
 * which keeps a clone of the record in m_unedited; IsModified compares against that clone and Save
 * sends it along and drops it. A nonnegative m_newPosition means that the row is being produced as
 * text, so position and selection are worked out without the page.
 */
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"

#include "BaseLib/Core/ExtendDataRecords.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"

#include <cstring>

using namespace datagrid;

namespace
{
// One counter for the ids of every cell drawn in the process.
int g_cellCounter = 0;

// Shown by DeleteRecord when RUID cannot be read or has no length; it tells the user that the
// record has no RUID key field and cannot be deleted.
const char kNoKey[] = "记录没有主键字段RUID，不能删除";
} // namespace

// Null until RegisterCtrlType runs; GetCtrlType derives its answer from this record, so
// registration belongs before the first use of the type.
const CHtmlCtrlTypeRecord *CHtmlDataGridItem::s_typeRecord = nullptr;

void CHtmlDataGridItem::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlDataGridItem>(-1);
}

CHtmlDataGridItem::CHtmlDataGridItem() = default;
CHtmlDataGridItem::~CHtmlDataGridItem() = default;

std::int32_t CHtmlDataGridItem::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// The row keeps a handle instead of a pointer and looks the grid up again on each call, so it does
// not own the grid. Handle 0 means no grid, and the dynamic_cast turns an object of another type
// into null. Callers have to test the result.
CHtmlDataGridCtrl *CHtmlDataGridItem::GetGrid() const
{
    return m_gridHandle != 0 ? dynamic_cast<CHtmlDataGridCtrl *>(CHandleTable::ObjectOf(m_gridHandle)) : nullptr;
}

// The row takes over the grid's parser together with its handle, so the two stay in step. Passing
// null clears both.
void CHtmlDataGridItem::SetGrid(CHtmlDataGridCtrl *grid)
{
    m_gridHandle = grid != nullptr ? CHandleTable::HandleOf(grid) : 0;
    SetParser(grid != nullptr ? grid->GetParser() : nullptr);
}

// Attaching comes first: if it fails, its code is returned and the grid and id stay as they were.
// The element's id becomes the control id, which IsSelected later compares with the id of the
// selected row.
int CHtmlDataGridItem::AttachToRow(CHtmlElement &row, CHtmlDataGridCtrl *grid)
{
    const int result = AttachElement(row);
    if (result != Success)
        return result;
    SetGrid(grid);
    std::string id;
    row.GetID(id);
    SetCtrlID(id);
    return Success;
}

// Looks the cell up through the live table row on each call, because BuildRowHtml replaces the
// row's cells and an element kept from before would be stale. A negative column is refused here,
// and a nonzero code from the table wrapper becomes Failure.
int CHtmlDataGridItem::GetCell(int column, CHtmlElement &cell)
{
    CHtmlTableRow row;
    if (column < 0 || row.Attach(m_element.GetHTMLElement()) != 0 || row.GetCell(column, cell) != 0)
        return Failure;
    return Success;
}

// The string goes in as markup, so text that comes from data has to be escaped by the caller or
// written with SetCellText instead.
int CHtmlDataGridItem::SetCellHtml(int column, const std::string &html)
{
    CHtmlElement cell;
    return GetCell(column, cell) == Success && cell.SetInnerHTML(html) == 0 ? Success : Failure;
}

int CHtmlDataGridItem::SetCellText(int column, const std::string &text)
{
    CHtmlElement cell;
    return GetCell(column, cell) == Success && cell.SetInnerText(text) == 0 ? Success : Failure;
}

// The output is cleared before the lookup, so a missing cell leaves an empty string and not the
// caller's earlier text. GetCellText keeps the same rule.
int CHtmlDataGridItem::GetCellHtml(int column, std::string &html)
{
    html.clear();
    CHtmlElement cell;
    return GetCell(column, cell) == Success && cell.GetInnerHTML(html) == 0 ? Success : Failure;
}

int CHtmlDataGridItem::GetCellText(int column, std::string &text)
{
    text.clear();
    CHtmlElement cell;
    return GetCell(column, cell) == Success && cell.GetInnerText(text) == 0 ? Success : Failure;
}

// Stores the raw value beside the displayed text, in the cell's itemValue attribute. For a row
// without a record this is where GetColumnValue finds the value again.
int CHtmlDataGridItem::SetCellItemValue(int column, const std::string &value)
{
    CHtmlElement cell;
    return GetCell(column, cell) == Success && cell.SetAttributeValue("itemValue", value) == 0 ? Success : Failure;
}

// Gives the zero-based position among the data rows. A row being produced as text answers with
// m_newPosition, since it has no table row to ask. Otherwise the header is subtracted: with the
// header at table row 0, table row 3 gives 3 - 0 - 1 = 2.
int CHtmlDataGridItem::GetItemIndex(int &index)
{
    index = m_newPosition;
    if (m_newPosition >= 0)
        return Success;
    CHtmlDataGridCtrl *grid = GetGrid();
    CHtmlTableRow row;
    int rowIndex = -1;
    int header = -1;
    if (grid == nullptr || row.Attach(m_element.GetHTMLElement()) != 0 || row.GetRowIndex(rowIndex) != 0 ||
        grid->GetHeaderRowIndex(header) != Success)
        return Failure;
    index = rowIndex - header - 1;
    return Success;
}

// Writes straight into the record and takes no clone, so a change made this way does not by itself
// make IsModified or Save see an edit. WriteEditedValue is the route for user edits.
std::int32_t CHtmlDataGridItem::SetFieldValue(const std::string &name, const std::string &value)
{
    if (m_record == nullptr)
        return Failure;
    m_record->SetFieldValueByName(name, value.c_str());
    return Success;
}

std::int32_t CHtmlDataGridItem::GetFieldValue(const std::string &name, std::string &value)
{
    if (m_record == nullptr)
        return Failure;
    return m_record->GetFieldValueByName(name, value);
}

// The clone is taken before the first change and then left alone, so it keeps the state from
// before editing however many values follow. If a field goes from A to B and back to A, IsModified
// returns 0 again, yet the clone still exists and Save will still send the record.
std::int32_t CHtmlDataGridItem::WriteEditedValue(const std::string &name, const std::string &value)
{
    if (m_record == nullptr)
        return Failure;
    if (!m_unedited)
        m_unedited = AdoptRef(m_record->Clone());
    return SetFieldValue(name, value);
}

// A field of the record hides a control property of the same name; the base class is asked when
// there is no record or the field cannot be read.
std::int32_t CHtmlDataGridItem::GetProperty(const std::string &name, std::string &value)
{
    if (m_record != nullptr && m_record->GetFieldValueByName(name, value) == 0)
        return Success;
    return CHtmlCtrl::GetProperty(name, value);
}

// Answers requests for a field's value during expression evaluation and passes other item ids to
// the base class. The field name comes in through the parameters and is matched without regard to
// case; the first match is returned as text in a newly made item. A missing field list, an empty
// name and an unknown name each set their own error message.
std::int32_t CHtmlDataGridItem::GetItemData(std::int32_t itemID, RefPtr<CExtendData> &value, CExtendData *parameters)
{
    if (itemID != kFieldValueItem)
        return CHtmlCtrl::GetItemData(itemID, value, parameters);
    if (m_record == nullptr)
        return Failure;
    CFieldInfoList *fields = m_record->GetFieldInfoList();
    if (fields == nullptr)
    {
        SetErrorMessage("得到项目所在数据栅格控件的数据库表错误");
        return Failure;
    }
    const std::string name = TextOf(parameters, kFieldName);
    if (name.empty())
    {
        SetErrorMessage("要计算的表达式项没有提供字段名称");
        return Failure;
    }
    for (int index = 0; index < fields->GetFieldCount(); ++index)
    {
        if (!EqualsNoCase(fields->GetFieldInfo(index)->GetFieldName(), name))
            continue;
        std::string text;
        m_record->GetFieldValue(index, text);
        value = extenddata::records::NewSimpleItem(kControlDataItem);
        value->SetTextValue(text);
        return Success;
    }
    SetErrorMessage(FormatText("要计算的表达式中使用了不正确的字段（%s）", name.c_str()));
    return Failure;
}

// Compares the record with its clone byte by byte, field by field, and stops at the first
// difference. Without a clone there was no tracked edit, so the answer is 0 at once.
std::int32_t CHtmlDataGridItem::IsModified()
{
    if (!m_unedited || m_record == nullptr || m_record->GetFieldInfoList() == nullptr)
        return 0;
    for (int index = 0; index < m_record->GetFieldInfoList()->GetFieldCount(); ++index)
    {
        std::int32_t before = -1;
        std::int32_t now = -1;
        const unsigned char *old = m_unedited->GetFieldData(index, before);
        const unsigned char *current = m_record->GetFieldData(index, now);
        // A negative length counts as zero, so a field without data equals an empty one: lengths
        // -1 and 0 are no change, while 3 and 5 are a change before any byte is compared.
        before = std::max(before, 0);
        now = std::max(now, 0);
        if (before != now)
            return 1;
        // The lengths are equal by now, so one of them bounds the read from both buffers. The null
        // and zero tests keep memcmp away from fields that have no data.
        if (old != nullptr && current != nullptr && now > 0 &&
            std::memcmp(old, current, static_cast<std::size_t>(now)) != 0)
            return 1;
    }
    return 0;
}

// A row whose newFlag is "1" is sent with no old record and may be saved even if nothing was
// typed; other rows need the clone from WriteEditedValue. On success the clone and the flag are
// both dropped, so a second Save without a new edit is refused. On failure both stay, and the save
// can be tried again.
std::int32_t CHtmlDataGridItem::Save()
{
    if (m_record == nullptr)
        return Failure;
    std::string newFlag;
    m_element.GetAttributeValue("newFlag", newFlag);
    const bool isNew = newFlag == "1";
    if (!isNew && !m_unedited)
    {
        // Nothing was edited: there is nothing to send.
        SetErrorMessage("记录没有修改，不需要保存");
        return Failure;
    }
    if (m_record->SaveChanges(this, isNew ? nullptr : m_unedited.Get()) != 0)
    {
        SetErrorMessage(m_record->GetErrorMessage());
        return Failure;
    }
    m_unedited.Reset();
    m_element.RemoveAttribute("newFlag");
    return Success;
}

// Styles.

int CHtmlDataGridItem::IsSelected()
{
    CHtmlDataGridCtrl *grid = GetGrid();
    CHtmlElement row;
    std::string id;
    int header = -1;
    // A row being produced as text is compared by table position, since the page has no element
    // for it yet: with the header at 0 and position 2, the grid's selected index must be 3. A row
    // in the page is compared by id instead.
    if (m_newPosition >= 0)
        return grid != nullptr && grid->GetHeaderRowIndex(header) == Success &&
                       grid->GetSelectedIndex() == header + 1 + m_newPosition
                   ? 1
                   : 0;
    if (grid == nullptr || grid->GetSelectedRow(row) != Success || row.GetID(id) != 0)
        return 0;
    return EqualsNoCase(id, GetCtrlID()) ? 1 : 0;
}

// Positions count from zero, so the first data row is normal and the second, index 1, is
// alternating. A position that cannot be found counts as not alternating.
int CHtmlDataGridItem::IsAlternating()
{
    int index = -1;
    return GetItemIndex(index) == Success && index % 2 == 1 ? 1 : 0;
}

// Works out the three row styles once and keeps the strings for ApplyRowStyle and NewRowHtml. They
// are not refreshed on their own, so this has to run again when the grid's styles or the values
// behind their expressions change. Without a grid the strings keep their former content.
void CHtmlDataGridItem::InitRowStyles()
{
    CHtmlDataGridCtrl *grid = GetGrid();
    if (grid == nullptr)
        return;
    // A style expression takes the place of the fixed inline style, while the class is taken from
    // the style in both cases. The string is cleared first so that the result of an earlier run
    // cannot remain.
    const auto take = [this](CHtmlItemStyle *style, std::string &cssClass, std::string &inlineStyle) {
        cssClass = style->GetCssClass();
        if (CExtendData *expression = style->GetStyleExpression())
        {
            std::int32_t valueType = 0;
            inlineStyle.clear();
            EvaluateExpression(expression, nullptr, inlineStyle, valueType, nullptr, nullptr);
        }
        else
        {
            inlineStyle = style->GetStyle();
        }
    };
    take(grid->GetNormalItemStyle(), m_normalClass, m_normalStyle);
    take(grid->GetAlternatingItemStyle(), m_alternatingClass, m_alternatingStyle);
    take(grid->GetSelectedItemStyle(), m_selectedClass, m_selectedStyle);
}

// Selected wins over alternating, and alternating over normal; the same choice then picks the
// column styles. Class and inline style of the row are replaced as a whole, so anything else
// written there before is lost.
std::int32_t CHtmlDataGridItem::ApplyRowStyle()
{
    CHtmlDataGridCtrl *grid = GetGrid();
    CHtmlStyle style;
    if (grid == nullptr || m_element.GetStyle(style) != 0)
        return Failure;
    int columns = 0;
    grid->GetColumnCount(columns);
    const bool selected = IsSelected() == 1;
    const bool alternating = !selected && IsAlternating() == 1;
    m_element.SetClassName(selected ? m_selectedClass : alternating ? m_alternatingClass : m_normalClass);
    style.SetCssText(selected ? m_selectedStyle : alternating ? m_alternatingStyle : m_normalStyle);
    for (int column = 0; column < columns; ++column)
    {
        CHtmlItemStyle *cellStyle = selected      ? grid->GetColumnSelectedStyle(column)
                                    : alternating ? grid->GetColumnAlternatingStyle(column)
                                                  : grid->GetColumnNormalStyle(column);
        CExtendData *expression = cellStyle != nullptr ? cellStyle->GetStyleExpression() : nullptr;
        // Columns without a style expression are skipped.
        if (expression == nullptr)
            continue;
        std::string text;
        std::int32_t valueType = 0;
        EvaluateExpression(expression, nullptr, text, valueType, nullptr, nullptr);
        CHtmlElement cell;
        CHtmlStyle cellInline;
        // An empty result is not written, so the cell keeps the inline style it has.
        if (!text.empty() && GetCell(column, cell) == Success && cell.GetStyle(cellInline) == 0)
            cellInline.SetCssText(text);
    }
    return Success;
}

// Drawing.

std::string CHtmlDataGridItem::StatusCellHtml()
{
    // The order of the tests is the priority of the icons: an edited row shows the edit icon even
    // when it is also selected, and the new-record icon appears when neither applies. A row being
    // produced as text skips the newFlag test, because it has no element of its own to read.
    const char *icon = nullptr;
    std::string newFlag;
    if (IsModified() == 1)
        icon = "icon_dd_edit";
    else if (IsSelected() == 1)
        icon = "icon_dd_cur";
    else if (m_newPosition < 0 && m_element.GetAttributeValue("newFlag", newFlag) == 0 && newFlag == "1")
        icon = "icon_dd_newrec";
    CParser *parser = GetParser();
    // The empty string is a valid answer: written through UpdateStatusCol, it removes an icon that
    // no longer applies.
    if (icon == nullptr || parser == nullptr)
        return std::string();
    return FormatText("<img src='%s/format/release/format1/%s.gif'>", SystemAddress(parser->GetSystemURL()).c_str(),
                      icon);
}

// Redraws the first status column alone and leaves the other cells as they are, so ticks and ids
// elsewhere in the row survive. Failure also covers a grid that has no status column.
std::int32_t CHtmlDataGridItem::UpdateStatusCol()
{
    CHtmlDataGridCtrl *grid = GetGrid();
    if (grid == nullptr)
        return Failure;
    std::vector<CExtendData *> columns;
    grid->GetColumns(columns);
    for (std::size_t index = 0; index < columns.size(); ++index)
        if (columns[index] != nullptr && IntOf(columns[index], kDsType, 0) == CHtmlDataGridCtrl::kStatusColumn)
            return SetCellHtml(static_cast<int>(index), StatusCellHtml());
    return Failure;
}

// Rows and grids share this counter, so a cell that is drawn again gets a new id. Code that looks
// for a cell's control should not hold on to a full id across a redraw.
int CHtmlDataGridItem::NextCellNumber()
{
    return g_cellCounter++;
}

// Chooses the markup by column kind; an unknown kind gives an empty cell. Data and link columns
// are the kinds that write the result, so the caller has to set it beforehand and ignore it for
// the rest. Drawing a checked box can also change other rows, through the single-choice rule
// below.
std::string CHtmlDataGridItem::DisplayCellHtml(int column, CExtendData *section, std::int32_t &result)
{
    CHtmlDataGridCtrl *grid = GetGrid();
    const int kind = IntOf(section, kDsType, 0);
    switch (kind)
    {
    case CHtmlDataGridCtrl::kDataColumn:
    case CHtmlDataGridCtrl::kLinkColumn: {
        const RefPtr<CExtendData> source = Child(section, kDataSourceSection);
        if (!source)
            return std::string();
        std::string text;
        // A source of neither kind leaves the result as the caller set it, which from CellsHtml is
        // Failure, so the cell comes out empty.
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
            // The record holds the stored value, and the column's edit control turns it into what
            // the user should read. Link columns and expression results are shown without this
            // step.
            if (result == 0 && kind == CHtmlDataGridCtrl::kDataColumn && grid != nullptr)
            {
                if (CHtmlCtrl *editor = grid->GetColumnEditCtrl(column))
                    editor->ValueToDisplay(text);
            }
        }
        // Text left by a failed lookup or evaluation must not reach the page.
        if (result != 0)
            text.clear();
        const int counter = NextCellNumber();
        // Values come from the server: they are shown as text, never run as markup.
        if (kind == CHtmlDataGridCtrl::kDataColumn)
            return HtmlText(text);
        const std::string id = FormatText("DETAILS_LINK_%d_%d", column, counter);
        const std::string &normalClass = m_normalClass;
        // The marker counts when something stands before it: in "Row_NoHeight" it is found at 3
        // and the link text may wrap, while a class string that begins with "_NoHeight" gives 0
        // and is kept on one line by the nobr element.
        const bool wraps = normalClass.find("_NoHeight") != std::string::npos && normalClass.find("_NoHeight") > 0;
        if (wraps)
            return FormatText("<a id=%s href='javascript:' style=\"text-overflow:ellipsis;width:100%%;"
                              "overflow:hidden\">%s</a>",
                              id.c_str(), HtmlText(text).c_str());
        return FormatText("<a id=%s href='javascript:' style=\"text-overflow:ellipsis;width:100%%;"
                          "overflow:hidden\"><nobr>%s</nobr></a>",
                          id.c_str(), HtmlText(text).c_str());
    }
    case CHtmlDataGridCtrl::kGroupColumn: {
        std::string html;
        CExtendDataArray controls;
        section->CollectChildren(kControlSection, controls);
        for (std::size_t l = 0; l < controls.size(); ++l)
        {
            CExtendData *control = controls[l].Get();
            char status = 'W';
            // Without a status section the control keeps 'W' and is drawn; a status of 'H' leaves
            // it out. The id ends in the control's place in the list, hidden ones included, so
            // with the second of three hidden the remaining ids end in 0 and 2.
            if (const RefPtr<CExtendData> statusSection = Child(control, kStatusSection))
                CalcStatusFlag(control, status, nullptr, nullptr);
            if (status == 'H')
                continue;
            std::string part;
            const RefPtr<CExtendData> expression = Child(control, kExpressionSection);
            std::int32_t valueType = 0;
            // A nonzero flag puts the expression first. Otherwise the fixed markup is used, with
            // the expression as the fallback when that markup is empty.
            if (IntOf(control, kBoolData, 0) != 0 && expression)
                EvaluateExpression(expression.Get(), nullptr, part, valueType, nullptr, nullptr);
            else
            {
                part = TextOf(control, kOuterHtml);
                if (part.empty() && expression)
                    EvaluateExpression(expression.Get(), nullptr, part, valueType, nullptr, nullptr);
            }
            // The group's markup is the designer's; it is wrapped so the click finds it by id.
            html += FormatText("<span id=DETAILS_MODEL_%d_%d_%d>%s</span>", column, NextCellNumber(),
                               static_cast<int>(l), part.c_str());
        }
        return html;
    }
    case CHtmlDataGridCtrl::kCheckBoxColumn: {
        // The default value stands unless an expression section is present to work out the value.
        // The box is ticked for exactly "1"; other text leaves it clear.
        std::string value = TextOf(section, kDefaultValue);
        std::string hidden;
        std::string disabled;
        if (const RefPtr<CExtendData> statusSection = Child(section, kStatusSection))
        {
            char status = 'W';
            CalcStatusFlag(section, status, nullptr, nullptr);
            // A hidden box is still written, just not displayed, so BuildRowHtml can find it and
            // keep its state.
            if (status == 'H')
                hidden = " style=display:none";
            else if (status == 'R')
                disabled = " disabled";
        }
        if (const RefPtr<CExtendData> expression = Child(section, kExpressionSection))
        {
            std::int32_t valueType = 0;
            EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr, nullptr);
        }
        const std::string id = FormatText("DETAILS_CHECKBOX_%d_%d", column, NextCellNumber());
        if (value != "1")
            return FormatText("<INPUT id=%s type=checkbox%s%s>", id.c_str(), disabled.c_str(), hidden.c_str());
        char choice = 'M';
        section->GetChar(kCharData, choice, 'M');
        // 'S' is the single-choice setting: the grid's boxes are cleared before this one is
        // returned as checked. The step is skipped for unticked boxes, which therefore disturb
        // nothing.
        if (choice == 'S' && grid != nullptr)
            grid->SetAllCheckBoxes(0);
        return FormatText("<INPUT id=%s type=checkbox checked%s%s>", id.c_str(), disabled.c_str(), hidden.c_str());
    }
    case CHtmlDataGridCtrl::kImageColumn: {
        const RefPtr<CExtendData> images = Child(section, kImgSection);
        std::string url;
        if (images)
            CalcImageURL(images.Get(), url);
        // An address of one character or less counts as no image and leaves the cell empty.
        if (url.size() <= 1)
            return std::string();
        return FormatText("<img id=DETAILS_IMAGE_%d_%d src=\"%s\">", column, NextCellNumber(), HtmlText(url).c_str());
    }
    case CHtmlDataGridCtrl::kStatusColumn:
        return DrawsRowStatus() ? StatusCellHtml() : std::string();
    case CHtmlDataGridCtrl::kRowNumberColumn: {
        // Rows that do not draw their status leave the number cell empty as well as the status
        // cell.
        if (!DrawsRowStatus())
            return std::string();
        int position = -1;
        GetItemIndex(position);
        // Numbers run on across pages, with the page number counted from zero: position 2 on page
        // 1 with 20 rows per page gives 2 + 1 * 20 + 1 = 23.
        const int number = grid != nullptr ? position + grid->GetPageNo() * grid->GetPageSize() + 1 : position + 1;
        return FormatText("%d", number);
    }
    default:
        return std::string();
    }
}

// In display mode the cells are drawn from the record. In edit mode the values of the column
// editors are first moved into the cells and the record, and then the method calls itself in
// display mode. The return value reports on the last bound column handled, not on the drawing, so
// a row with no such column is drawn and still returns Failure.
std::int32_t CHtmlDataGridItem::BuildRowHtml(CRecord3 *record, const std::vector<CExtendData *> &columns, int mode)
{
    m_record = KeepRef(record);
    CHtmlTableRow row;
    if (row.Attach(m_element.GetHTMLElement()) != 0)
        return Failure;
    CHtmlDataGridCtrl *grid = GetGrid();
    std::int32_t result = Failure;
    if (mode == kEditMode)
    {
        int count = 0;
        if (grid != nullptr)
            grid->GetColumnCount(count);
        for (int index = 0; index < count; ++index)
        {
            CHtmlCtrl *editor = grid->GetColumnEditCtrl(index);
            if (editor == nullptr)
                continue;
            editor->UpdateData(1);
            std::string value;
            editor->GetBindingValue(value);
            std::string display;
            // ValueToDisplay changes its argument in place, so it works on a copy. The value
            // itself has to stay in stored form, because it goes into itemValue and into the
            // record.
            if (CShowSwitch *mapping = grid->GetColumnShowSwitch(index))
            {
                display = value;
                mapping->ValueToDisplay(display, "、", "、");
            }
            else
            {
                editor->GetDisplayValue(display);
            }
            // The cells are written even when there is no record. Such a row returns before the
            // redraw below, so this text and the itemValue are what remains of the edit.
            SetCellText(index, display);
            SetCellItemValue(index, value);
            CExtendData *section =
                index < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(index)] : nullptr;
            // Values go back to the record from data columns bound directly to a field; an
            // expression has no field to write to.
            if (record == nullptr || section == nullptr || IntOf(section, kDsType, 0) != CHtmlDataGridCtrl::kDataColumn)
                continue;
            const RefPtr<CExtendData> source = Child(section, kDataSourceSection);
            if (!source || IntOf(source.Get(), kDsType, 0) != kFieldSourceKind)
                continue;
            const std::string field = TextOf(source.Get(), kFieldName);
            std::string current;
            // Only a value that differs counts as an edit.
            if (GetFieldValue(field, current) == Success && current == value)
            {
                // An unchanged value counts as success. Skipping WriteEditedValue means that no
                // clone is made, so Save can still answer that there is nothing to send.
                result = Success;
                continue;
            }
            result = WriteEditedValue(field, value);
        }
        if (record == nullptr)
            return result;
        // The redraw replaces the checkbox with one drawn from the column's default or expression,
        // which would lose the user's tick. The state of the first checkbox column is therefore
        // read before the redraw and put back after it; -1 means that no box was read and nothing
        // is restored.
        int checkColumn = -1;
        for (std::size_t index = 0; index < columns.size() && checkColumn < 0; ++index)
            if (columns[index] != nullptr && IntOf(columns[index], kDsType, 0) == CHtmlDataGridCtrl::kCheckBoxColumn)
                checkColumn = static_cast<int>(index);
        int checked = -1;
        CHtmlElement cell;
        CHtmlElement input;
        CHtmlInputElement box;
        if (checkColumn >= 0 && GetCell(checkColumn, cell) == Success &&
            cell.GetFirstSubordinateElement("input", input) == 0 && box.Attach(input.GetHTMLElement()) == 0)
            box.GetChecked(checked);
        BuildRowHtml(record, columns, kDisplayMode);
        // The cell and the input are looked up again, because the elements found before the redraw
        // are no longer in the row.
        if (checked >= 0 && GetCell(checkColumn, cell) == Success &&
            cell.GetFirstSubordinateElement("input", input) == 0 && box.Attach(input.GetHTMLElement()) == 0)
            box.SetChecked(checked);
        return result;
    }
    // The whole row is written at once: one page change instead of one per cell.
    m_element.SetInnerHTML(CellsHtml(columns, result));
    return result;
}

// Writes one cell per column entry, even for a null section or a hidden column, so that cell
// positions match column indexes; GetCell depends on that.
std::string CHtmlDataGridItem::CellsHtml(const std::vector<CExtendData *> &columns, std::int32_t &result)
{
    CHtmlDataGridCtrl *grid = GetGrid();
    result = Failure;
    std::string html;
    for (std::size_t index = 0; index < columns.size(); ++index)
    {
        CExtendData *section = columns[index];
        std::string cell;
        if (section != nullptr)
        {
            std::int32_t cellResult = Failure;
            const int kind = IntOf(section, kDsType, 0);
            cell = DisplayCellHtml(static_cast<int>(index), section, cellResult);
            // The last data or link column that has a source decides the result: with data,
            // checkbox and data columns, it is that of the third. An earlier failure is
            // overwritten by a later success.
            if (kind == CHtmlDataGridCtrl::kDataColumn || kind == CHtmlDataGridCtrl::kLinkColumn)
                if (Child(section, kDataSourceSection).Get() != nullptr)
                    result = cellResult;
        }
        // A display field of "1" marks a fixed column, which gets the DDFixCol class whether or
        // not it is hidden.
        const bool fixed = section != nullptr && TextOf(section, kDisplayField) == "1";
        const bool hidden = grid != nullptr && grid->IsColumnHidden(static_cast<int>(index));
        html += fixed ? (hidden ? "<td class=DDFixCol style=\"display:none\">" : "<td class=DDFixCol>")
                      : (hidden ? "<td style=\"display:none\">" : "<td>");
        html += cell;
        html += "</td>";
    }
    return html;
}

// Produces a whole row as text for a place in the table that has no element yet. Field values come
// from m_record and the styles from InitRowStyles, neither of which is set here, so both have to
// be ready before the call.
std::string CHtmlDataGridItem::NewRowHtml(const std::string &id, int position,
                                          const std::vector<CExtendData *> &columns)
{
    SetCtrlID(id);
    // Has to be set before CellsHtml, since the row number, the status icon and the two style
    // tests below all ask for the position.
    m_newPosition = position;
    std::int32_t result = Failure;
    const std::string cells = CellsHtml(columns, result);
    const bool selected = IsSelected() == 1;
    const bool alternating = !selected && IsAlternating() == 1;
    // Reset after the last test that needs it. From here on, position and selection are read from
    // the real row, and a value left behind would become wrong as soon as rows move.
    m_newPosition = -1;
    const std::string &rowClass = selected ? m_selectedClass : alternating ? m_alternatingClass : m_normalClass;
    const std::string &rowStyle = selected ? m_selectedStyle : alternating ? m_alternatingStyle : m_normalStyle;
    // Id, class and style are escaped because they stand inside attributes; the cells are finished
    // markup and are appended unchanged.
    return FormatText("<tr id=\"%s\" class=\"%s\" style=\"%s\">", HtmlText(id).c_str(), HtmlText(rowClass).c_str(),
                      HtmlText(rowStyle).c_str()) +
           cells + "</tr>";
}

// Redraws from the record already held, in display mode, so values still in the column editors are
// not picked up.
std::int32_t CHtmlDataGridItem::Refresh(CBase *)
{
    CHtmlDataGridCtrl *grid = GetGrid();
    if (grid == nullptr)
        return Failure;
    std::vector<CExtendData *> columns;
    grid->GetColumns(columns);
    return BuildRowHtml(m_record.Get(), columns, kDisplayMode);
}

// A notice from another source gets Success and no redraw, so one changed record does not redraw
// the other rows. OnRecordInserted follows the same rule.
std::int32_t CHtmlDataGridItem::OnRecordUpdated(std::int32_t, CBase *source, CBase *, CExtendData *)
{
    return source == this ? Refresh(nullptr) : Success;
}

std::int32_t CHtmlDataGridItem::OnRecordInserted(std::int32_t, CBase *source, CBase *, CExtendData *)
{
    return source == this ? Refresh(nullptr) : Success;
}

// Returns the stored value, not the displayed text: from itemValue when the row has no record,
// otherwise from the field or expression behind the column, without the conversion that
// DisplayCellHtml applies.
int CHtmlDataGridItem::GetColumnValue(int column, std::string &text)
{
    text.clear();
    if (m_record == nullptr)
    {
        CHtmlElement cell;
        if (GetCell(column, cell) != Success)
            return Failure;
        return cell.GetAttributeValue("itemValue", text) == 0 ? Success : Failure;
    }
    CHtmlDataGridCtrl *grid = GetGrid();
    if (grid == nullptr)
        return Failure;
    std::vector<CExtendData *> columns;
    grid->GetColumns(columns);
    if (column < 0 || column >= static_cast<int>(columns.size()) ||
        columns[static_cast<std::size_t>(column)] == nullptr)
        return Failure;
    CExtendData *section = columns[static_cast<std::size_t>(column)];
    const int kind = IntOf(section, kDsType, 0);
    std::int32_t valueType = 0;
    if (kind == CHtmlDataGridCtrl::kDataColumn || kind == CHtmlDataGridCtrl::kLinkColumn)
    {
        const RefPtr<CExtendData> source = Child(section, kDataSourceSection);
        const int sourceKind = IntOf(source.Get(), kDsType, 0);
        if (sourceKind == kExpressionSourceKind)
        {
            const RefPtr<CExtendData> expression = Child(source.Get(), kExpressionSection);
            return expression ? EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr)
                              : Failure;
        }
        if (sourceKind == kFieldSourceKind)
            return GetFieldValue(TextOf(source.Get(), kFieldName), text);
        return Failure;
    }
    if (kind == CHtmlDataGridCtrl::kCheckBoxColumn)
        if (const RefPtr<CExtendData> expression = Child(section, kExpressionSection))
            EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr);
    return Failure;
}

// The name is matched without regard to case. The outcome of UpdateStatusCol is dropped, so a
// caller gets Success even when the grid has no status column.
std::int32_t CHtmlDataGridItem::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                             CExtendData *flowParameters, CExtendData *localVariables,
                                             std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "UpdateStatusCol"))
    {
        UpdateStatusCol();
        return Success;
    }
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

// Deleting.

std::int32_t CHtmlDataGridItem::DeleteRecord()
{
    // Takes one of two routes: through the page's parser when the grid's query has a data
    // dictionary, otherwise with a DELETE statement on the grid's own table. The record is used
    // without a null test, so the caller has to check m_record first, as CallMethodByID does.
    CHtmlDataGridCtrl *grid = GetGrid();
    CParser *parser = GetParser();
    if (grid == nullptr || parser == nullptr)
        return Failure;
    std::string ruid;
    std::int32_t length = -1;
    // The record is deleted by its own key, never by whatever field happens to come first.
    if (m_record->GetFieldValueByName("RUID", ruid, &length) != 0 || length <= 0)
    {
        SetErrorMessage(kNoKey);
        return Failure;
    }
    // Both routes build their condition from this literal, so the key does not enter the SQL as
    // raw text.
    const std::string key = SqlLiteral('C', ruid);
    if (CSqlSelect *builder = grid->GetQueryBuilder(); builder != nullptr && builder->GetDataDict() != nullptr)
    {
        RefPtr<CExtendData> values = NewExtendDataSection(kRecordValue);
        values->SetString(kDataDictionaryID, builder->GetDataDict()->GetName());
        // The condition sits three sections deep, filter, then expression, then field property,
        // and is passed as a constant value to DeleteRecordsByCondition.
        CExtendData *constant =
            values->AddSection(kFilterSection)->AddSection(kExpressionSection)->AddSection(kFieldProperty);
        constant->SetString(kFieldValue, FormatText("RUID=%s", key.c_str()));
        ICtrlParser *page = CtrlParserOf(parser);
        if (page == nullptr)
            return Failure;
        const std::int32_t result = page->DeleteRecordsByCondition(this, values.Get(), nullptr, nullptr, nullptr);
        if (result == -1)
            SetErrorMessage(parser->GetErrorMessage());
        return result;
    }
    // The master table of the record set is preferred, and the table property section is the
    // fallback. Only the fallback supplies a data source id, so a delete on a master table runs
    // against "system".
    const RefPtr<CExtendData> dictionary = Child(grid->GetCtrlFormat(), kDataDictionarySection);
    std::string table;
    std::string dataSourceID;
    if (const RefPtr<CExtendData> master =
            AdoptRef(dictionary ? dictionary->FindItemByPath(kRecordSetSection, kMasterTableSection) : nullptr))
        table = TextOf(master.Get(), kTableName);
    else if (const RefPtr<CExtendData> tableSection = Child(dictionary.Get(), kTablePropertySection))
    {
        table = TextOf(tableSection.Get(), kTableName);
        dataSourceID = TextOf(tableSection.Get(), kDataSourceID);
    }
    // A table name cannot be passed as a quoted value and goes into the statement as it is, so it
    // has to pass the name test first. An empty name stops here too, before a statement is built.
    if (table.empty() || !IsSqlName(table, *this))
        return Failure;
    if (dataSourceID.empty())
        dataSourceID = "system";
    auto source = MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    // A data source that has no address of its own is pointed at the parser's system address
    // before the statement is sent.
    if (source->GetSystemURL().empty())
        source->SetWebSite(source->GetWebSiteRegKey(), parser->GetSystemURL());
    std::int32_t count = 0;
    if (source->ExecuteNonQuery(FormatText("DELETE FROM %s WHERE RUID=%s", table.c_str(), key.c_str()), count,
                                dataSourceID) == -1)
    {
        SetErrorMessage(source->GetErrorMessage());
        return Failure;
    }
    return Success;
}

// Handles two ids itself: kRemoveRow takes the row out of the page and leaves the record alone,
// while kRemoveRowAndRecord deletes the record as well. Other ids go to the base class.
std::int32_t CHtmlDataGridItem::CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                               CExtendData *callParameters, CExtendData *localVariables)
{
    if (methodID == kRemoveRow)
    {
        // The grid is sent to its page after the row is gone, and the code returned is that of the
        // removal, whatever the page change reports.
        const int result = m_element.RemoveNode(1);
        if (CHtmlDataGridCtrl *grid = GetGrid())
            grid->CallMethodByID(caller, CHtmlDataGridCtrl::kGoToPage, parameters, callParameters, localVariables);
        return result;
    }
    if (methodID != kRemoveRowAndRecord)
        return CHtmlBase::CallMethodByID(caller, methodID, parameters, callParameters, localVariables);
    CHtmlDataGridCtrl *grid = GetGrid();
    CHtmlTableRow row;
    if (grid == nullptr || row.Attach(m_element.GetHTMLElement()) != 0)
        return Failure;
    // Removing the row or reloading the page may release the last other reference to this object,
    // so one is held until the method returns.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    // Without a record there is nothing to delete on the server. The rows below move up by one, so
    // the styles have to be set again: the row that was at index 2 is now at 1 and becomes
    // alternating.
    if (m_record == nullptr)
    {
        const int removed = m_element.RemoveNode(1);
        if (removed != 0)
            return removed;
        grid->RestyleRows();
        return Success;
    }
    // The record goes first: a row whose record could not be deleted stays on the page.
    if (DeleteRecord() != Success)
        return Failure;
    const int removed = m_element.RemoveNode(1);
    if (removed != 0)
        return removed;
    // The same test that chose the route in DeleteRecord: after a dictionary delete the work ends
    // here, while after a direct DELETE the grid is told to reload and its result is returned.
    if (grid->GetQueryBuilder() != nullptr && grid->GetQueryBuilder()->GetDataDict() != nullptr)
        return Success;
    return grid->CallMethodByID(caller, CHtmlDataGridCtrl::kReloadPage, parameters, callParameters, localVariables);
}
