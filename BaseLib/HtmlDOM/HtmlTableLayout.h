#pragma once

// The grid of a table: for every cell the rectangle of grid columns and rows it covers, worked out
// from the spans of all cells before it. Cells are known by the mark "_tempID_" written into each
// cell that lacks one. Built afresh for each editing operation and then dropped.

#include "BaseLib/HtmlDOM/HtmlTable.h"

#include <memory>
#include <string>
#include <vector>

class CHtmlTableCellPosition
{
public:
    CHtmlTableCellPosition(CHtmlTableCell &cell, const std::string &id, int top, int left);
    CHtmlTableCell &Cell() { return m_cell; }
    const std::string &ID() const { return m_id; }
    // Columns [left, right) and rows [top, bottom).
    int left;
    int top;
    int right;
    int bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }

private:
    CHtmlTableCell m_cell;
    std::string m_id;
};

class CHtmlTableLayout
{
public:
    int Build(CHtmlTable &table);
    CHtmlTableCellPosition *FindByTempID(const std::string &id);
    CHtmlTableCellPosition *FindCellAt(int row, int column);
    void RemoveByTempID(const std::string &id);
    int GetRowCount() const { return m_rowCount; }
    int GetColCount() const { return m_colCount; }
    // The columns the cells cover, whatever the column group says.
    int GetGridWidth() const;
    std::vector<std::unique_ptr<CHtmlTableCellPosition>> &Entries() { return m_entries; }

private:
    int m_colCount = 0;
    int m_rowCount = 0;
    std::vector<std::unique_ptr<CHtmlTableCellPosition>> m_entries;
};
