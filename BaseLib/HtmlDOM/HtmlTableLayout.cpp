// The grid of a table, and merging and splitting cells on it.

#include "BaseLib/HtmlDOM/HtmlTableLayout.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

#include <algorithm>

namespace
{
// Attribute that ties a cell on the page to its grid entry. Different wrappers can be bound to the
// same cell, so they are matched by this id and not by address.
const char kMark[] = "_tempID_";
}

// Binds its own wrapper to the cell and takes a snapshot of its place. The right and bottom edges
// are exclusive: top 1, left 2, column span 3 and row span 2 give right 5 and bottom 3. Later span
// changes on the page do not update these numbers, which is why the editing code computes from the
// old values.
CHtmlTableCellPosition::CHtmlTableCellPosition(CHtmlTableCell &cell, const std::string &id, int top, int left)
    : left(left), top(top), m_id(id)
{
    m_cell.Attach(cell.GetHTMLElement());
    int columns = 0;
    int rows = 0;
    m_cell.GetColSpan(columns);
    m_cell.GetRowSpan(rows);
    right = left + columns;
    bottom = top + rows;
}

// Places the cells row by row. Each search for a free column looks at the entries already stored,
// so cells from rows above must be in place before the rows they reach into. A row or cell that
// cannot be read is skipped, but the row still counts in m_rowCount.
int CHtmlTableLayout::Build(CHtmlTable &table)
{
    m_entries.clear();
    CHtmlElementCollection rows;
    int rowCount = 0;
    if (table.GetRows(rows) != 0 || rows.GetLength(rowCount) != 0)
        return -1;
    int colCount = 0;
    table.GetColCount(colCount);
    m_colCount = colCount;
    m_rowCount = rowCount;
    for (int i = 0; i < rowCount; ++i)
    {
        CHtmlTableRow row;
        CHtmlElementCollection cells;
        int cellCount = 0;
        if (rows.GetItem(i, row) != 0 || row.GetCells(cells) != 0 || cells.GetLength(cellCount) != 0)
            continue;
        for (int j = 0; j < cellCount; ++j)
        {
            CHtmlTableCell cell;
            if (cells.GetItem(j, cell) != 0)
                continue;
            std::string id;
            // An id already on the cell is kept, so repeated builds find the same mark; only
            // unmarked cells get a new one.
            if (cell.GetAttributeValue(kMark, id) != 0 || id.empty())
            {
                id = CreateUniqueID();
                cell.SetAttributeValue(kMark, id);
            }
            // The j cells before it fill at least j columns, so the search can start there. It
            // then jumps over covering cells: if a cell at row 0, column 0 has row span 2, the
            // first cell of row 1 starts at column 0, is covered, and lands at column 1.
            int column = j;
            while (CHtmlTableCellPosition *covering = FindCellAt(i, column))
                column = covering->right;
            // Entries are held by pointer, so the addresses handed out by the find methods stay
            // valid while the list grows; they end when the entry is removed or the grid is built
            // again.
            m_entries.push_back(std::make_unique<CHtmlTableCellPosition>(cell, id, i, column));
        }
    }
    return 0;
}

CHtmlTableCellPosition *CHtmlTableLayout::FindByTempID(const std::string &id)
{
    for (auto &entry : m_entries)
        if (EqualsNoCase(entry->ID(), id))
            return entry.get();
    return nullptr;
}

// Edges follow the half-open rule: a cell with left 1 and right 3 covers columns 1 and 2. Null
// means a hole in the grid or a position outside it.
CHtmlTableCellPosition *CHtmlTableLayout::FindCellAt(int row, int column)
{
    for (auto &entry : m_entries)
        if (entry->top <= row && row < entry->bottom && entry->left <= column && column < entry->right)
            return entry.get();
    return nullptr;
}

void CHtmlTableLayout::RemoveByTempID(const std::string &id)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&id](const auto &entry) { return EqualsNoCase(entry->ID(), id); }),
                    m_entries.end());
}

// Rows may reach beyond the col elements, so the larger number wins: 2 cols and a cell whose right
// edge is 4 give 4.
int CHtmlTableLayout::GetGridWidth() const
{
    int width = m_colCount;
    for (const auto &entry : m_entries)
        width = std::max(width, entry->right);
    return width;
}

// Cell operations on the grid

int CHtmlTableCell::BuildTableLayout(CHtmlTableLayout &layout)
{
    CHtmlTable table;
    if (GetSuperiorElementByTagName("table", table) != 0)
        return -1;
    return layout.Build(table);
}

namespace
{
// The cell's own entry in a fresh grid; null when the cell is outside a table or has no entry.
CHtmlTableCellPosition *OwnEntry(CHtmlTableCell &cell, CHtmlTableLayout &layout)
{
    // The build has to come first in the condition, because it writes the mark that is read next.
    std::string id;
    if (cell.BuildTableLayout(layout) != 0 || cell.GetAttributeValue(kMark, id) != 0 || id.empty())
        return nullptr;
    return layout.FindByTempID(id);
}

void RemoveCell(CHtmlTableLayout &layout, CHtmlTableCellPosition *entry)
{
    // Copied before the removal, because the entry that supplies the id is destroyed by it. The
    // pointer passed in must not be used afterwards.
    const std::string id = entry->ID();
    entry->Cell().RemoveNode(1);
    layout.RemoveByTempID(id);
}

// The distinct cells that cover the row at the columns [from, to), in column order.
std::vector<CHtmlTableCellPosition *> CellsAlongRow(CHtmlTableLayout &layout, int row, int from, int to)
{
    std::vector<CHtmlTableCellPosition *> found;
    for (int column = from; column < to; ++column)
    {
        CHtmlTableCellPosition *entry = layout.FindCellAt(row, column);
        // A wide cell turns up at several columns but is listed once, so callers can add up widths
        // without counting it twice.
        if (entry != nullptr && std::find(found.begin(), found.end(), entry) == found.end())
            found.push_back(entry);
    }
    return found;
}

// The same for a column over the rows [from, to).
std::vector<CHtmlTableCellPosition *> CellsAlongColumn(CHtmlTableLayout &layout, int column, int from, int to)
{
    std::vector<CHtmlTableCellPosition *> found;
    for (int row = from; row < to; ++row)
    {
        CHtmlTableCellPosition *entry = layout.FindCellAt(row, column);
        if (entry != nullptr && std::find(found.begin(), found.end(), entry) == found.end())
            found.push_back(entry);
    }
    return found;
}

// The first cell that starts in the row at a column from the given one on: the place before which a
// cell starting at that column belongs.
CHtmlTableCellPosition *AnchorInRow(CHtmlTableLayout &layout, int row, int fromColumn)
{
    for (int column = fromColumn; column < layout.GetGridWidth(); ++column)
    {
        CHtmlTableCellPosition *entry = layout.FindCellAt(row, column);
        // Cells that reach in from a row above are passed over: on the page they belong to that
        // other row, so inserting before them would put the new cell in the wrong row. A null
        // result tells the caller to append to the row.
        if (entry != nullptr && entry->top == row)
            return entry;
    }
    return nullptr;
}
} // namespace

int CHtmlTableCell::MergeLeft()
{
    return MergeSideways(true);
}
int CHtmlTableCell::MergeRight()
{
    return MergeSideways(false);
}

// Takes one column from the neighbours on the chosen side and adds it to this cell. All checks run
// before the first change. No cell has to be moved, since shrinking the left neighbour already
// shifts this cell's start.
int CHtmlTableCell::MergeSideways(bool toLeft)
{
    CHtmlTableLayout layout;
    CHtmlTableCellPosition *self = OwnEntry(*this, layout);
    if (self == nullptr)
        return -1;
    if (toLeft ? self->left == 0 : self->right == layout.GetColCount())
    {
        SetErrorMessage(toLeft ? "最左边的单元格，不能合并" : "最右边的单元格不能向右合并");
        return -1;
    }
    // Every row of the cell must find a neighbour that stays within the cell's rows.
    const int column = toLeft ? self->left - 1 : self->right;
    std::vector<CHtmlTableCellPosition *> neighbours = CellsAlongColumn(layout, column, self->top, self->bottom);
    int covered = 0;
    for (CHtmlTableCellPosition *neighbour : neighbours)
    {
        if (neighbour->top < self->top || neighbour->bottom > self->bottom)
        {
            SetErrorMessage(toLeft ? "左边是跨行的单元格，不能合并" : "右边是跨行的单元格，不能合并");
            return -1;
        }
        covered += neighbour->Height();
    }
    // A hole beside the cell leaves the heights short: a cell 3 rows high accepts neighbours of
    // heights 1 and 2, but a single one of height 1 is refused.
    if (neighbours.empty() || covered != self->Height())
        return -1;
    for (CHtmlTableCellPosition *neighbour : neighbours)
    {
        // A neighbour one column wide would be left with no width, so it is removed; wider ones
        // give up one column and stay.
        if (neighbour->Width() <= 1)
            RemoveCell(layout, neighbour);
        else
            neighbour->Cell().SetColSpan(neighbour->Width() - 1);
    }
    const int result = SetColSpan(self->Width() + 1);
    return result;
}

// Moves this cell into the row where the cells above begin, extends it down to its old bottom
// edge, then removes those cells.
int CHtmlTableCell::MergeUp()
{
    CHtmlTableLayout layout;
    CHtmlTableCellPosition *self = OwnEntry(*this, layout);
    if (self == nullptr)
        return -1;
    if (self->top == 0)
    {
        SetErrorMessage("最上面的单元格不能向上合并");
        return -1;
    }
    // All cells above are checked before anything changes; together they must form one block the
    // width of the cell, so that the merged cell stays a rectangle.
    std::vector<CHtmlTableCellPosition *> above = CellsAlongRow(layout, self->top - 1, self->left, self->right);
    int width = 0;
    for (CHtmlTableCellPosition *cell : above)
    {
        if (cell->right > self->right || cell->left < self->left)
        {
            SetErrorMessage("上面是一个跨越该单元格的单元格，不能向上合并");
            return -1;
        }
        // The cells above all end where this one begins, so equal tops mean equal heights.
        if (cell->top != above.front()->top)
        {
            SetErrorMessage("上面的单元格跨越的行数不同，不能向上合并");
            return -1;
        }
        width += cell->Width();
    }
    // A gap above makes the sum too small: a cell 3 columns wide over cells of widths 1 and 1 is
    // refused.
    if (above.empty() || width != self->Width())
        return -1;
    const int top = above.front()->top;
    // Into the place of the first cell above, in its row.
    if (above.front()->Cell().InsertAdjacentElement("beforeBegin", *this) != 0)
        return -1;
    // With the cells above starting at row 1 and this one ending at 5, the row span becomes 4.
    SetRowSpan(self->bottom - top);
    int result = 0;
    for (CHtmlTableCellPosition *cell : above)
        if (cell->Cell().RemoveNode(1) != 0)
            result = -1;
    return result;
}

// This cell stays in its row and only grows, so nothing is moved. The cells below begin directly
// under it, and comparing their bottom edges is enough to see that they are equally tall.
int CHtmlTableCell::MergeDown()
{
    CHtmlTableLayout layout;
    CHtmlTableCellPosition *self = OwnEntry(*this, layout);
    if (self == nullptr)
        return -1;
    if (self->bottom == layout.GetRowCount())
    {
        SetErrorMessage("最下面的单元格不能向下合并");
        return -1;
    }
    // All cells below are checked before any is removed.
    std::vector<CHtmlTableCellPosition *> below = CellsAlongRow(layout, self->bottom, self->left, self->right);
    for (CHtmlTableCellPosition *cell : below)
    {
        if (cell->right > self->right || cell->left < self->left)
        {
            SetErrorMessage("下面是一个跨越该单元格的单元格，不能向下合并");
            return -1;
        }
        if (cell->bottom != below.front()->bottom)
        {
            SetErrorMessage("下面的单元格跨越的行数不同，不能向下合并");
            return -1;
        }
    }
    // With no cell below, the merge takes in one empty grid row. Otherwise it reaches the common
    // bottom edge: top 1 and a bottom edge of 4 below give row span 3.
    const int bottom = below.empty() ? self->bottom + 1 : below.front()->bottom;
    for (CHtmlTableCellPosition *cell : below)
        cell->Cell().RemoveNode(1);
    const int result = SetRowSpan(bottom - self->top);
    SetVAlign("top");
    return result;
}

int CHtmlTableCell::SplitLeft()
{
    return SplitSideways(true);
}
int CHtmlTableCell::SplitRight()
{
    return SplitSideways(false);
}

// Splits off a single column, not half of the cell: width 3 becomes a new cell of width 1 and this
// one with width 2. The new cell takes over the full height, so the rows below keep their places.
int CHtmlTableCell::SplitSideways(bool toLeft)
{
    CHtmlTableLayout layout;
    CHtmlTableCellPosition *self = OwnEntry(*this, layout);
    if (self == nullptr)
        return -1;
    if (self->Width() < 2)
    {
        SetErrorMessage("少于2列的单元格，不能分割");
        return -1;
    }
    CHtmlTableCell created;
    const int result = InsertNewAdjacentElement("td", toLeft ? "beforeBegin" : "afterEnd", created);
    // The span is reduced only once the new cell exists, so a failed insertion leaves this cell at
    // its old width.
    if (result == 0)
    {
        SetColSpan(self->Width() - 1);
        created.SetRowSpan(self->Height());
    }
    return result;
}

// Splits off the top row. As a cell belongs to the row where it starts, this cell itself moves to
// the next row, and a new cell of the same width fills its former place. A cell with top 1 and
// height 3 ends at top 2 with height 2.
int CHtmlTableCell::SplitUp()
{
    CHtmlTableLayout layout;
    CHtmlTableCellPosition *self = OwnEntry(*this, layout);
    if (self == nullptr)
        return -1;
    if (self->Height() < 2)
    {
        SetErrorMessage("少于2行的单元格，不能分割");
        return -1;
    }
    CHtmlTableRow row;
    CHtmlTable table;
    CHtmlTableRow target;
    int cellIndex = 0;
    int rowIndex = 0;
    if (GetParentElement(row) != 0 || GetCellIndex(cellIndex) != 0 || row.GetRowIndex(rowIndex) != 0 ||
        row.GetSuperiorElementByTagName("table", table) != 0 || table.GetRow(rowIndex + 1, target) != 0)
        return -1;
    // Found before the move, because afterwards this cell no longer counts in the row and the
    // indexes behind it shift by one.
    CHtmlTableCell following;
    const bool hasFollowing = row.GetCell(cellIndex + 1, following) == 0;
    // Looks to the right of this cell in the next row for the cell it must precede; if none starts
    // there, it goes to the end of that row.
    CHtmlTableCellPosition *anchor = AnchorInRow(layout, self->top + 1, self->right);
    const int result = anchor != nullptr ? anchor->Cell().InsertAdjacentElement("beforeBegin", *this)
                                         : target.InsertAdjacentElement("beforeEnd", *this);
    if (result != 0)
        return result;
    SetRowSpan(self->Height() - 1);
    CHtmlTableCell created;
    const int inserted = hasFollowing ? following.InsertNewAdjacentElement("td", "beforeBegin", created)
                                      : row.InsertNewAdjacentElement("td", "beforeEnd", created);
    if (inserted == 0)
        created.SetColSpan(self->Width());
    return 0;
}

// Splits off the bottom row. This cell keeps its place and loses one line, and the new cell goes
// into the last row it covered. With top 1 and height 3 the new cell lands in row 3 and this one
// keeps rows 1 and 2.
int CHtmlTableCell::SplitDown()
{
    CHtmlTableLayout layout;
    CHtmlTableCellPosition *self = OwnEntry(*this, layout);
    if (self == nullptr)
        return -1;
    if (self->Height() < 2)
    {
        SetErrorMessage("少于2行的单元格，不能分割");
        return -1;
    }
    CHtmlTableRow row;
    CHtmlTable table;
    CHtmlTableRow target;
    int rowIndex = 0;
    if (GetParentElement(row) != 0 || row.GetRowIndex(rowIndex) != 0 ||
        row.GetSuperiorElementByTagName("table", table) != 0 ||
        table.GetRow(rowIndex + self->Height() - 1, target) != 0)
        return -1;
    // The same row as target, but as a grid row number, which the anchor search needs.
    const int targetRow = self->bottom - 1;
    CHtmlTableCellPosition *anchor = AnchorInRow(layout, targetRow, self->right);
    CHtmlTableCell created;
    const int result = anchor != nullptr ? anchor->Cell().InsertNewAdjacentElement("td", "beforeBegin", created)
                                         : target.InsertNewAdjacentElement("td", "beforeEnd", created);
    // Spans change only after the insertion succeeded; the new cell takes this cell's width so
    // that it fills the freed columns.
    if (result == 0)
    {
        SetRowSpan(self->Height() - 1);
        created.SetColSpan(self->Width());
    }
    return result;
}
