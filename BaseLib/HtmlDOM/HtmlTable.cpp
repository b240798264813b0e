/*
 * Reads and changes the tables of a live page through thin element wrappers. Attaching checks
 * whether the element carries the expected tag, and the table operations refuse with -1 while it
 * does not, so they do not act on a wrong element. From a table the path leads over a collection
 * of rows to a row, and over its cells to a cell; collections are fetched from the page on each
 * request rather than kept, so they follow earlier edits. Script calls arrive by method name with
 * an index and a target object and end in the same methods.
 */
#include "BaseLib/HtmlDOM/HtmlTable.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

#include <cmath>

// The common part

int CHtmlTablePart::OnAttach(const DomRef *)
{
    std::string tag;
    // Decided again on each attach, so a wrapper rebound from a TD to a DIV stops answering cell
    // calls. A tag that cannot be read counts as a mismatch. The second tag is optional: a cell
    // accepts TD or TH, a row only TR.
    m_typed =
        GetTagName(tag) == 0 && (EqualsNoCase(tag, m_tag) || (m_otherTag != nullptr && EqualsNoCase(tag, m_otherTag)));
    return m_typed ? 0 : -1;
}

int CHtmlTablePart::ReadText(const char *property, std::string &text)
{
    // Cleared before the check, so a refusal leaves an empty text and not the caller's old one.
    text.clear();
    return IsTyped() ? m_element.GetText(property, text) : -1;
}

int CHtmlTablePart::WriteText(const char *property, const std::string &text)
{
    return IsTyped() ? m_element.SetText(property, text) : -1;
}

// On an untyped wrapper the value is left as it was. Callers that need a defined result set it
// first, as GetColSpan does with 0.
int CHtmlTablePart::ReadInt(const char *property, int &value)
{
    return IsTyped() ? m_element.GetInt(property, value) : -1;
}

int CHtmlTablePart::WriteInt(const char *property, int value)
{
    return IsTyped() ? m_element.SetValue(property, value) : -1;
}

// Fetches the property as a variant because it may come back as a string or as a number. Numbers
// are rounded to the nearest whole one, halves away from zero, so 49.5 gives "50". A missing or
// null value is -1, while another kind, such as a boolean, returns 0 with an empty text.
int CHtmlTablePart::ReadTextOrNumber(const char *property, std::string &text)
{
    text.clear();
    if (!IsTyped())
        return -1;
    const QVariant value = m_element.Call("g", {QString::fromLatin1(property)});
    if (!value.isValid() || value.isNull())
        return -1;
    if (value.userType() == QMetaType::QString)
        text = htmltext::FromQString(value.toString());
    else if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Int)
        text = std::to_string(static_cast<int>(std::lround(value.toDouble())));
    return 0;
}

int CHtmlTablePart::BindRelatedCollection(const char *property, CHtmlElementCollection &collection)
{
    // Released before the check, so a failed call does not leave the caller with the elements of
    // an earlier one.
    collection.ReleaseInterfaces();
    if (!IsTyped())
        return -1;
    return collection.Take(m_element.GetRelated(property, DomKind::Collection));
}

// Cell

CClassRecord *CHtmlTableCell::s_classRecord = nullptr;

// Has to run before GetRuntimeClass, which returns null until the record is set here.
void CHtmlTableCell::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlTableCell", [] { return static_cast<CBase *>(new CHtmlTableCell); });
    s_classRecord->SetBaseClassName("htmlElement");
}

CClassRecord *CHtmlTableCell::GetRuntimeClass()
{
    return s_classRecord;
}

int CHtmlTableCell::GetColSpan(int &span)
{
    span = 0;
    return ReadInt("colSpan", span);
}

int CHtmlTableCell::SetColSpan(int span)
{
    return WriteInt("colSpan", span);
}

int CHtmlTableCell::GetRowSpan(int &span)
{
    span = 0;
    return ReadInt("rowSpan", span);
}

int CHtmlTableCell::SetRowSpan(int span)
{
    return WriteInt("rowSpan", span);
}
int CHtmlTableCell::GetAlign(std::string &text)
{
    return ReadText("align", text);
}
int CHtmlTableCell::SetAlign(const std::string &text)
{
    return WriteText("align", text);
}
int CHtmlTableCell::GetVAlign(std::string &text)
{
    return ReadText("vAlign", text);
}
int CHtmlTableCell::SetVAlign(const std::string &text)
{
    return WriteText("vAlign", text);
}
int CHtmlTableCell::GetWidth(std::string &text)
{
    return ReadTextOrNumber("width", text);
}
int CHtmlTableCell::SetWidth(const std::string &text)
{
    return WriteText("width", text);
}

int CHtmlTableCell::GetCellIndex(int &index)
{
    index = 0;
    return ReadInt("cellIndex", index);
}

// Adds up the column spans of the cells before this one in its own row: with spans 2 and 1 ahead
// of it, the cell at index 2 gets column 3. Cells reaching down from rows above are not counted,
// so the result can be smaller than the grid column that CHtmlTableLayout finds. The column is -1
// on failure.
int CHtmlTableCell::GetColumnPosition(int &column)
{
    column = -1;
    int index = 0;
    if (GetCellIndex(index) != 0)
        return -1;
    // The first cell needs neither its row nor its siblings.
    if (index == 0)
    {
        column = 0;
        return 0;
    }
    CHtmlTableRow row;
    CHtmlElementCollection cells;
    if (GetParentElement(row) != 0 || row.GetCells(cells) != 0)
        return -1;
    column = 0;
    for (int before = 0; before < index; ++before)
    {
        CHtmlTableCell cell;
        int span = 0;
        if (cells.GetItem(before, cell) == 0 && cell.GetColSpan(span) == 0)
            column += span;
    }
    return 0;
}

// Row

CClassRecord *CHtmlTableRow::s_classRecord = nullptr;

void CHtmlTableRow::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlTableRow", [] { return static_cast<CBase *>(new CHtmlTableRow); });
    s_classRecord->SetBaseClassName("htmlElement");
}

CClassRecord *CHtmlTableRow::GetRuntimeClass()
{
    return s_classRecord;
}

// Unlike GetCellIndex, this does not preset the index, so the caller's value survives when the
// wrapper is not typed.
int CHtmlTableRow::GetRowIndex(int &index)
{
    return ReadInt("rowIndex", index);
}
int CHtmlTableRow::GetSectionRowIndex(int &index)
{
    return ReadInt("sectionRowIndex", index);
}
int CHtmlTableRow::GetCells(CHtmlElementCollection &cells)
{
    return BindRelatedCollection("cells", cells);
}

// The count is fetched before the index is judged. With 3 cells, 0 to 2 are accepted; a negative
// index or one from 3 on returns -1 without touching the caller's wrapper.
int CHtmlTableRow::GetCell(int index, CHtmlElement &cell)
{
    CHtmlElementCollection cells;
    int count = 0;
    if (GetCells(cells) != 0 || cells.GetLength(count) != 0 || index < 0 || index >= count)
        return -1;
    return cells.GetItem(index, cell);
}

// The page creates the cell and the bridge hands back a reference to it. A null reference means
// there is no new cell, and the caller's wrapper is not attached to anything.
int CHtmlTableRow::InsertCellAt(int index, CHtmlElement &cell)
{
    if (!IsTyped())
        return -1;
    const DomRef inserted = m_element.CallForRef("mo", {QStringLiteral("insertCell"), index});
    return inserted.IsNull() ? -1 : cell.Attach(&inserted);
}

int CHtmlTableRow::InsertCell(int index, CHtmlElement &cell)
{
    // The row makes the cell itself, so nothing is left bound to a cell outside the table.
    return InsertCellAt(index, cell);
}

int CHtmlTableRow::DeleteCell(int index)
{
    return IsTyped() ? m_element.Invoke("deleteCell", {index}) : -1;
}

// Walks the cells and gives each the half-open range [start, start + span). With spans 2, 1 and 3,
// column 2 falls in the second cell's [2, 3) and column 4 in the third's [3, 6). A negative column
// or one past the last range returns -1.
int CHtmlTableRow::GetCellAtColumn(int column, CHtmlElement &cell)
{
    CHtmlElementCollection cells;
    int count = 0;
    if (GetCells(cells) != 0 || cells.GetLength(count) != 0)
        return -1;
    // Column 0 belongs to the first cell whatever its span, so no span has to be read.
    if (column == 0)
        return cells.GetItem(0, cell);
    int start = 0;
    for (int index = 0; index < count; ++index)
    {
        CHtmlTableCell item;
        int span = 0;
        if (cells.GetItem(index, item) != 0)
            continue;
        item.GetColSpan(span);
        // The caller's wrapper is attached to the element itself, because item lives only for this
        // pass of the loop.
        if (column >= start && column < start + span)
            return cell.Attach(item.GetHTMLElement());
        start += span;
    }
    return -1;
}

// Table

CClassRecord *CHtmlTable::s_classRecord = nullptr;

void CHtmlTable::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlTable", [] { return static_cast<CBase *>(new CHtmlTable); });
    s_classRecord->SetBaseClassName("htmlElement");
}

CClassRecord *CHtmlTable::GetRuntimeClass()
{
    return s_classRecord;
}

int CHtmlTable::GetRows(CHtmlElementCollection &rows)
{
    return BindRelatedCollection("rows", rows);
}

// Makes no range check of its own; the result for an index outside the table is that of the
// collection's GetItem.
int CHtmlTable::GetRow(int index, CHtmlElement &row)
{
    CHtmlElementCollection rows;
    if (GetRows(rows) != 0)
        return -1;
    return rows.GetItem(index, row);
}

int CHtmlTable::GetRowCount(int &count)
{
    count = 0;
    CHtmlElementCollection rows;
    return GetRows(rows) != 0 ? -1 : rows.GetLength(count);
}

int CHtmlTable::GetTBodies(CHtmlElementCollection &bodies)
{
    return BindRelatedCollection("tBodies", bodies);
}

// One bridge call collects the cells of the whole table, so there is no walk over the rows.
// Release and type check come first, as in BindRelatedCollection.
int CHtmlTable::GetCells(CHtmlElementCollection &cells)
{
    cells.ReleaseInterfaces();
    if (!IsTyped())
        return -1;
    return cells.Take(m_element.CallForRef("tableCells"));
}

// Reading the row count also proves that the table is typed, since GetRows refuses otherwise; that
// is why m_element can be used directly below.
int CHtmlTable::InsertRowAt(int index, CHtmlElement &row)
{
    int count = 0;
    if (GetRowCount(count) != 0)
        return -1;
    // The page's insertRow rejects an index above the row count, so such an index is turned into
    // -1, which appends. With 3 rows, both 3 and 7 become -1.
    if (index != -1 && index >= count)
        index = -1;
    const DomRef inserted = m_element.CallForRef("mo", {QStringLiteral("insertRow"), index});
    return inserted.IsNull() ? -1 : row.Attach(&inserted);
}

int CHtmlTable::InsertRow(int index, CHtmlElement &row)
{
    // The table makes the row itself, so nothing is left bound to a row outside the table.
    return InsertRowAt(index, row);
}

int CHtmlTable::DeleteRow(int index)
{
    return IsTyped() ? m_element.Invoke("deleteRow", {index}) : -1;
}

int CHtmlTable::GetBorder(std::string &text)
{
    return ReadTextOrNumber("border", text);
}
int CHtmlTable::SetBorder(const std::string &text)
{
    return WriteText("border", text);
}
int CHtmlTable::GetCellPadding(std::string &text)
{
    return ReadTextOrNumber("cellPadding", text);
}
int CHtmlTable::SetCellPadding(const std::string &text)
{
    return WriteText("cellPadding", text);
}
int CHtmlTable::GetCellSpacing(std::string &text)
{
    return ReadTextOrNumber("cellSpacing", text);
}
int CHtmlTable::SetCellSpacing(const std::string &text)
{
    return WriteText("cellSpacing", text);
}

int CHtmlTable::GetColGroup(CHtmlElement &colGroup)
{
    return IsTyped() ? GetFirstChildElementByTagName("colgroup", colGroup) : -1;
}

// Fails with -1 when the table has no colgroup child, so callers must be ready for tables without
// one.
int CHtmlTable::GetCols(CHtmlElementCollection &cols)
{
    CHtmlElement group;
    if (GetColGroup(group) != 0)
        return -1;
    return group.GetElementsByTagName("col", cols);
}

// A negative index is refused before the page is asked for anything. This includes -1, which means
// "at the end" only for insertions.
int CHtmlTable::GetCol(int index, CHtmlElement &col)
{
    CHtmlElementCollection cols;
    int count = 0;
    if (index < 0 || GetCols(cols) != 0 || cols.GetLength(count) != 0 || index >= count)
        return -1;
    return cols.GetItem(index, col);
}

int CHtmlTable::GetColCount(int &count)
{
    // Set before the lookup: InsertColumn and CHtmlTableLayout::Build ignore the return value and
    // rely on 0 for a table without a column group.
    count = 0;
    CHtmlElementCollection cols;
    if (GetCols(cols) != 0)
        return -1;
    return cols.GetLength(count);
}

// Column

int CHtmlTableCol::GetSpan(int &span)
{
    span = 0;
    return ReadInt("span", span);
}

int CHtmlTableCol::SetSpan(int span)
{
    return WriteInt("span", span);
}
int CHtmlTableCol::GetWidth(std::string &text)
{
    return ReadTextOrNumber("width", text);
}
int CHtmlTableCol::SetWidth(const std::string &text)
{
    return WriteText("width", text);
}
int CHtmlTableCol::GetAlign(std::string &text)
{
    return ReadText("align", text);
}
int CHtmlTableCol::SetAlign(const std::string &text)
{
    return WriteText("align", text);
}
int CHtmlTableCol::GetVAlign(std::string &text)
{
    return ReadText("vAlign", text);
}
int CHtmlTableCol::SetVAlign(const std::string &text)
{
    return WriteText("vAlign", text);
}

// Script methods

namespace
{
// Reads the parameter at position 0. The index starts as the fallback, which stands unless ReadInt
// writes a number over it; each script method picks its own fallback.
int IndexParameter(CExtendData *parameters, int fallback)
{
    int index = fallback;
    htmlscript::ReadInt(htmlscript::ParameterText(0, parameters), index);
    return index;
}

// The object parameter at position 1 of the class, or null with the method's message.
template <typename Wrapper>
Wrapper *WrapperParameter(CBase *self, CExtendData *parameters, const char *className, const char *missing,
                          const char *withoutObject, const char *wrongKind)
{
    CBase *object = nullptr;
    const htmlscript::ObjectCheck check = htmlscript::ParameterObject(1, parameters, className, object);
    // The class name and the C++ type must both fit. An object that passes the name check but not
    // the cast falls through to the error below.
    if (check == htmlscript::ObjectCheck::Found)
        if (auto *wrapper = dynamic_cast<Wrapper *>(object))
            return wrapper;
    // A failed cast arrives here with the check still at Found, so it is turned into WrongKind to
    // pick the right message. Callers that get null only have to return Failure, as the message is
    // already set.
    self->SetErrorMessage(
        htmlscript::CheckMessage(check == htmlscript::ObjectCheck::Found ? htmlscript::ObjectCheck::WrongKind : check,
                                 missing, withoutObject, wrongKind));
    return nullptr;
}
} // namespace

// Handles three table methods and passes other names on to CHtmlElement. The index is at position
// 0 and the target wrapper at position 1. Failure is returned only where the flow should see an
// error; its message is set beforehand.
std::int32_t CHtmlTable::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                      CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                      CBase *runningFlow)
{
    if (htmlscript::IsMethod(methodName, "GetRows"))
    {
        RefPtr<CHtmlElementCollection> rows = MakeRef<CHtmlElementCollection>();
        // The result is not checked: if the rows cannot be read, the script still receives a
        // collection object, only without rows from this table.
        GetRows(*rows);
        htmlscript::StoreObject(this, parameters, rows.Get(), flowParameters, localVariables);
        return 0;
    }
    if (htmlscript::IsMethod(methodName, "GetRow"))
    {
        auto *row = WrapperParameter<CHtmlElement>(
            this, parameters, "htmlElement", "获取表格元素的行必须提供元素指针参数",
            "获取表格元素的行必须提供存在的元素指针参数", "获取表格元素的行必须提供正确的元素指针参数");
        if (row == nullptr)
            return Failure;
        // A row past the end leaves the element unbound; the flow goes on and tests the element.
        GetRow(IndexParameter(parameters, 0), *row);
        return 0;
    }
    if (htmlscript::IsMethod(methodName, "InsertRow"))
    {
        auto *row = WrapperParameter<CHtmlTableRow>(this, parameters, "htmlTableRow", "插入表格行必须提供元素指针参数",
                                                    "插入表格行必须提供存在的元素指针参数",
                                                    "插入表格的行必须提供正确的元素指针参数");
        if (row == nullptr)
            return Failure;
        // Without an index the row is appended, since the fallback is -1. In contrast to GetRow, a
        // failed insertion is reported to the flow.
        if (InsertRow(IndexParameter(parameters, -1), *row) != 0)
        {
            SetErrorMessage("插入表格行错误");
            return Failure;
        }
        return 0;
    }
    return CHtmlElement::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                      runningFlow);
}

// Works like the table's version, but both GetCell and InsertCell ask for an htmlTableCell object,
// where the table's GetRow is content with any htmlElement.
std::int32_t CHtmlTableRow::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                         CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                         CBase *runningFlow)
{
    if (htmlscript::IsMethod(methodName, "GetCells"))
    {
        RefPtr<CHtmlElementCollection> cells = MakeRef<CHtmlElementCollection>();
        GetCells(*cells);
        htmlscript::StoreObject(this, parameters, cells.Get(), flowParameters, localVariables);
        return 0;
    }
    if (htmlscript::IsMethod(methodName, "GetCell"))
    {
        auto *cell = WrapperParameter<CHtmlTableCell>(
            this, parameters, "htmlTableCell", "获取表格行的单元格提供单元格指针参数",
            "获取表格行的单元格提供存在的单元格指针参数", "获取表格行的单元格提供正确的的单元格指针参数");
        if (cell == nullptr)
            return Failure;
        // The result is dropped, so a cell index outside the row does not stop the flow.
        GetCell(IndexParameter(parameters, 0), *cell);
        return 0;
    }
    if (htmlscript::IsMethod(methodName, "InsertCell"))
    {
        auto *cell = WrapperParameter<CHtmlTableCell>(
            this, parameters, "htmlTableCell", "插入表格行的单元格必须提供单元格指针参数",
            "插入表格行的单元格必须提供存在的单元格指针参数", "插入表格行的单元格必须提供正确的的单元格指针参数");
        if (cell == nullptr)
            return Failure;
        // The fallback is 0 here, so without an index the new cell goes to the front of the row,
        // whereas the table's InsertRow appends.
        if (InsertCell(IndexParameter(parameters, 0), *cell) != 0)
        {
            SetErrorMessage("插入表格行的单元格错误");
            return Failure;
        }
        return 0;
    }
    return CHtmlElement::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                      runningFlow);
}
