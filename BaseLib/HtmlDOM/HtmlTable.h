#pragma once

// Tables of a page: the table ("htmlTable"), its rows ("htmlTableRow"), cells ("htmlTableCell") and the
// "col" elements of its column group (code only). The column count of a table is the number of "col"
// elements of its first column group. Editing that keeps one cell per grid position (merging and
// splitting cells, whole rows and columns) works on the table's grid (HtmlTableLayout.h).

#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <string>
#include <vector>

class CHtmlElementCollection;
class CHtmlTableCol;
class CHtmlTableLayout;
class CHtmlTableRow;

// An element wrapper that answers its own operations only for elements of its tags.
class CHtmlTablePart : public CHtmlElement
{
public:
    int OnAttach(const DomRef *object) override;

protected:
    explicit CHtmlTablePart(const char *tag, const char *otherTag = nullptr) : m_tag(tag), m_otherTag(otherTag) {}
    bool IsTyped() const { return m_typed && m_element.IsBound(); }
    int ReadText(const char *property, std::string &text);
    int WriteText(const char *property, const std::string &text);
    int ReadInt(const char *property, int &value);
    int WriteInt(const char *property, int value);
    // Texts as they are, numbers with "%d", other kinds empty.
    int ReadTextOrNumber(const char *property, std::string &text);
    int BindRelatedCollection(const char *property, CHtmlElementCollection &collection);

private:
    const char *m_tag;
    const char *m_otherTag;
    bool m_typed = false;
};

class CHtmlTableCell : public CHtmlTablePart
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();
    CClassRecord *GetRuntimeClass() override;

    CHtmlTableCell() : CHtmlTablePart("TD", "TH") {}
    int GetColSpan(int &span);
    int SetColSpan(int span);
    int GetRowSpan(int &span);
    int SetRowSpan(int span);
    int GetAlign(std::string &text);
    int SetAlign(const std::string &text);
    int GetVAlign(std::string &text);
    int SetVAlign(const std::string &text);
    int GetWidth(std::string &text);
    int SetWidth(const std::string &text);
    int GetCellIndex(int &index);
    // The column where the cell starts, summed over its own row's cells before it.
    int GetColumnPosition(int &column);

    // The grid of the table around the cell.
    int BuildTableLayout(CHtmlTableLayout &layout);
    // Merging with the neighbour on a side, and splitting one column or row off on a side. Refusals
    // leave their text in the error text and the table unchanged.
    int MergeLeft();
    int MergeRight();
    int MergeUp();
    int MergeDown();
    int SplitLeft();
    int SplitRight();
    int SplitUp();
    int SplitDown();

private:
    int MergeSideways(bool toLeft);
    int SplitSideways(bool toLeft);
};

class CHtmlTableRow : public CHtmlTablePart
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();
    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    CHtmlTableRow() : CHtmlTablePart("TR") {}
    int GetRowIndex(int &index);
    int GetSectionRowIndex(int &index);
    int GetCells(CHtmlElementCollection &cells);
    int GetCell(int index, CHtmlElement &cell);
    // A new cell at the index (-1: at the end); the wrapper is bound to it only when it was inserted.
    int InsertCellAt(int index, CHtmlElement &cell);
    int InsertCell(int index, CHtmlElement &cell);
    int DeleteCell(int index);
    // The row's cell whose columns, summed over the row's own cells, hold the column.
    int GetCellAtColumn(int column, CHtmlElement &cell);
};

class CHtmlTable : public CHtmlTablePart
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();
    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    CHtmlTable() : CHtmlTablePart("TABLE") {}
    int GetRows(CHtmlElementCollection &rows);
    int GetRow(int index, CHtmlElement &row);
    int GetRowCount(int &count);
    int GetTBodies(CHtmlElementCollection &bodies);
    int GetCells(CHtmlElementCollection &cells);
    // A new row at the index (-1, or an index not below the row count: at the end); the wrapper is
    // bound to it only when it was inserted.
    int InsertRowAt(int index, CHtmlElement &row);
    int InsertRow(int index, CHtmlElement &row);
    int DeleteRow(int index);
    int GetBorder(std::string &text);
    int SetBorder(const std::string &text);
    int GetCellPadding(std::string &text);
    int SetCellPadding(const std::string &text);
    int GetCellSpacing(std::string &text);
    int SetCellSpacing(const std::string &text);
    int GetColGroup(CHtmlElement &colGroup);
    int GetCols(CHtmlElementCollection &cols);
    int GetCol(int index, CHtmlElement &col);
    int GetColCount(int &count);

    // Whole rows and columns, keeping one cell per grid position: cells that span across the line
    // grow or shrink instead. Column changes keep the column group in step.
    int InsertRowWithCells(int index, CHtmlTableRow &row);
    int RemoveRow(CHtmlTableRow &row);
    int InsertColumn(int index, CHtmlTableCol &col);
    int DeleteColumn(int index);

private:
    int RemoveRowAt(int index);
    // The number of cells of each row.
    std::vector<int> RowCellCounts();
    // Removes the rows that held cells before (the counts) and hold none now, when no cell of another row
    // reaches through them; empty rows that were there before, or that a taller cell covers, stay.
    void RemoveRowsEmptiedSince(const std::vector<int> &before);
};

class CHtmlTableCol : public CHtmlTablePart
{
public:
    CHtmlTableCol() : CHtmlTablePart("COL", "COLGROUP") {}
    int GetSpan(int &span);
    int SetSpan(int span);
    int GetWidth(std::string &text);
    int SetWidth(const std::string &text);
    int GetAlign(std::string &text);
    int SetAlign(const std::string &text);
    int GetVAlign(std::string &text);
    int SetVAlign(const std::string &text);
};
