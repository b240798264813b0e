// Whole rows and columns of a table, inserted and removed on its grid: cells that span across the
// line grow or shrink, so every grid position keeps exactly one cell.

#include "BaseLib/HtmlDOM/HtmlTable.h"

#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlTableLayout.h"

#include <algorithm>

// The grid is built before the row is inserted, so its row numbers are those of the old table
// throughout. If either step fails, no cell has been added or resized.
int CHtmlTable::InsertRowWithCells(int index, CHtmlTableRow &row)
{
    CHtmlTableLayout layout;
    if (layout.Build(*this) != 0 || InsertRow(index, row) != 0)
        return -1;
    const int width = layout.GetGridWidth();
    CHtmlTableCell cell;
    // No cell can span across a line below the last row, so the new row simply gets one cell for
    // each grid column.
    if (index == -1 || index >= layout.GetRowCount())
    {
        for (int column = 0; column < width; ++column)
            row.InsertCell(-1, cell);
        return 0;
    }
    for (int column = 0; column < width;)
    {
        CHtmlTableCellPosition *covering = layout.FindCellAt(index, column);
        int span = 0;
        // A cell that starts above the line and covers the old row at this index spans across the
        // new row. It grows by one, and the walk jumps to its right edge. In a table 3 columns
        // wide, with index 1 and a cell at row 0, column 0 of row span 2, that span becomes 3 and
        // only columns 1 and 2 get new cells.
        if (covering != nullptr && covering->top < index && covering->Cell().GetRowSpan(span) == 0)
        {
            covering->Cell().SetRowSpan(span + 1);
            column = covering->right;
            continue;
        }
        row.InsertCell(-1, cell);
        ++column;
    }
    return 0;
}

int CHtmlTable::RemoveRow(CHtmlTableRow &row)
{
    int index = 0;
    if (row.GetRowIndex(index) != 0)
        return -1;
    return RemoveRowAt(index);
}

// Works in a fixed order: cells that must outlive the row are moved out, the row is deleted, then
// cells from above are shortened. Moving them later would lose them together with the row.
int CHtmlTable::RemoveRowAt(int index)
{
    CHtmlTableLayout layout;
    if (layout.Build(*this) != 0)
        return -1;
    CHtmlTableRow next;
    if (GetRow(index + 1, next) == 0)
    {
        // Cells that start in the removed row and reach further move down one row, to their grid place.
        for (auto &entry : layout.Entries())
        {
            if (entry->top != index || entry->Height() < 2)
                continue;
            entry->Cell().SetRowSpan(entry->Height() - 1);
            CHtmlTableCellPosition *anchor = nullptr;
            // Entries are stored row by row and from left to right, so the first match is the
            // nearest cell to the right. Several moved cells that share an anchor keep their
            // order, as each is put directly before it.
            for (auto &candidate : layout.Entries())
                if (candidate->top == index + 1 && candidate->left > entry->left)
                {
                    anchor = candidate.get();
                    break;
                }
            if (anchor != nullptr)
                anchor->Cell().InsertAdjacentElement("beforeBegin", entry->Cell());
            else
                next.InsertAdjacentElement("beforeEnd", entry->Cell());
        }
    }
    const int result = DeleteRow(index);
    // Only after a successful deletion do cells that cross the row from above lose a line: top 0
    // and bottom 3 with index 1 gives row span 2.
    if (result == 0)
        for (auto &entry : layout.Entries())
            if (entry->top < index && entry->bottom > index)
                entry->Cell().SetRowSpan(entry->Height() - 1);
    return result;
}

// Needs a column group: without one the count stays 0, a non-negative index leads to the append
// branch, and GetColGroup fails there before any row is changed. Negative indexes other than -1
// are refused by GetCol.
int CHtmlTable::InsertColumn(int index, CHtmlTableCol &col)
{
    int count = 0;
    GetColCount(count);
    CHtmlTableRow row;
    CHtmlTableCell cell;
    CHtmlElementCollection rows;
    int rowCount = 0;
    if (GetRows(rows) != 0 || rows.GetLength(rowCount) != 0)
        return -1;
    if (index == -1 || index >= count)
    {
        CHtmlElement group;
        if (GetColGroup(group) != 0 || group.AppendNewChild("col", col) != 0)
            return -1;
        for (int i = 0; i < rowCount; ++i)
            if (rows.GetItem(i, row) == 0)
                row.InsertCell(-1, cell);
        return 0;
    }
    CHtmlTableCol before;
    if (GetCol(index, before) != 0)
        return -1;
    CHtmlTableLayout layout;
    // Built before the new col and cells go in, so the lookups below use the old column numbers.
    layout.Build(*this);
    if (before.InsertNewAdjacentElement("col", "beforeBegin", col) != 0)
        return -1;
    // No cell can span across the left edge, so each row just gets a new first cell.
    if (index == 0)
    {
        for (int i = 0; i < rowCount; ++i)
            if (rows.GetItem(i, row) == 0)
                row.InsertCell(0, cell);
        return 0;
    }
    for (int i = 0; i < rowCount;)
    {
        CHtmlTableCellPosition *covering = layout.FindCellAt(i, index);
        if (covering == nullptr)
        {
            ++i;
            continue;
        }
        // The cell covers the columns on both sides of the insertion point, so it widens instead
        // of being split: left 1, right 3 and index 2 gives column span 3.
        if (covering->left < index)
        {
            // Spans across the new column.
            covering->Cell().SetColSpan(covering->Width() + 1);
        }
        else
        {
            // Starts at the column: one new cell beside it, as tall as it.
            CHtmlTableCell created;
            if (covering->Cell().InsertNewAdjacentElement("td", "beforeBegin", created) == 0)
                created.SetRowSpan(covering->Height());
        }
        // Skips the other rows of a tall cell, so it is widened or given a neighbour once. A cell
        // with top 1 and bottom 4 moves i from 1 to 4.
        i = std::max(i + 1, covering->bottom);
    }
    return 0;
}

// The limit is the grid width and not the number of col elements, so a column that has cells but
// no col can be deleted too.
int CHtmlTable::DeleteColumn(int index)
{
    CHtmlTableLayout layout;
    if (index < 0 || layout.Build(*this) != 0 || index >= layout.GetGridWidth())
        return -1;
    // Taken before any cell goes, so that rows emptied by this deletion can be told from rows that
    // were already empty.
    const std::vector<int> cellCounts = RowCellCounts();
    CHtmlTableCol col;
    if (GetCol(index, col) == 0)
        col.RemoveNode(1);
    for (auto &entry : layout.Entries())
    {
        if (entry->left > index || entry->right <= index)
            continue;
        if (entry->Width() <= 1)
            entry->Cell().RemoveNode(1);
        else
            entry->Cell().SetColSpan(entry->Width() - 1);
    }
    RemoveRowsEmptiedSince(cellCounts);
    return 0;
}

std::vector<int> CHtmlTable::RowCellCounts()
{
    std::vector<int> counts;
    int rowCount = 0;
    if (GetRowCount(rowCount) != 0)
        return counts;
    for (int index = 0; index < rowCount; ++index)
    {
        // A row that cannot be read is recorded as -1 rather than left out, which keeps positions
        // in the vector equal to row indexes.
        CHtmlTableRow row;
        CHtmlElementCollection cells;
        int cellCount = 0;
        if (GetRow(index, row) != 0 || row.GetCells(cells) != 0 || cells.GetLength(cellCount) != 0)
            cellCount = -1;
        counts.push_back(cellCount);
    }
    return counts;
}

void CHtmlTable::RemoveRowsEmptiedSince(const std::vector<int> &before)
{
    const std::vector<int> now = RowCellCounts();
    // A fresh grid, because the deletion has changed spans and removed cells. Differing sizes
    // would mean the two counts no longer describe the same rows, so nothing is removed then.
    CHtmlTableLayout layout;
    if (now.size() != before.size() || layout.Build(*this) != 0)
        return;
    // Runs from the bottom up, so removing a row does not shift the indexes still to be visited.
    for (int index = static_cast<int>(now.size()) - 1; index >= 0; --index)
    {
        if (now[index] != 0 || before[index] <= 0)
            continue;
        bool covered = false;
        for (const auto &entry : layout.Entries())
            covered = covered || (entry->top < index && entry->bottom > index);
        if (!covered)
            RemoveRowAt(index);
    }
}
