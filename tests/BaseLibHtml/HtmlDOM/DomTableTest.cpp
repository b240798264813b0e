// Tables: the wrappers of rows, cells and columns, and every editing operation on the grid, each
// followed by a check that every grid position is covered by exactly one cell.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "BaseLib/HtmlDOM/HtmlTableLayout.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <gtest/gtest.h>

using testsupport::HtmlTestPage;

namespace
{
// The table as "id:cN:rN" items (spans above 1 only; "_" for a cell without id), rows joined by "|".
const char kShape[] = R"((function(){var t=document.getElementById('t'),out=[];
for(var i=0;i<t.rows.length;i++){var cells=[];for(var j=0;j<t.rows[i].cells.length;j++){var c=t.rows[i].cells[j];
cells.push((c.id||'_')+(c.colSpan>1?':c'+c.colSpan:'')+(c.rowSpan>1?':r'+c.rowSpan:''));}out.push(cells.join(','));}
return out.join('|');})())";

// Lays the cells out by the HTML table rules, independently of the framework: "ok", or what is wrong.
const char kGridCheck[] = R"((function(){var t=document.getElementById('t'),rows=t.rows,n=rows.length,grid=[],i,j,r,k;
var group=null;for(i=0;i<t.children.length;i++)if(t.children[i].tagName==='COLGROUP'){group=t.children[i];break;}
for(i=0;i<n;i++)grid.push([]);var width=0;
for(i=0;i<n;i++){var c=0;
for(j=0;j<rows[i].cells.length;j++){var cell=rows[i].cells[j];while(grid[i][c])c++;
for(r=i;r<i+cell.rowSpan;r++){if(r>=n)return 'cell '+i+'/'+j+' reaches below the table';
for(k=c;k<c+cell.colSpan;k++){if(grid[r][k])return 'position '+r+'/'+k+' covered twice';grid[r][k]=1;}}
c+=cell.colSpan;width=Math.max(width,c);}}
var cols=group?group.getElementsByTagName('col').length:width;
for(i=0;i<n;i++)for(k=0;k<Math.max(cols,grid[i].length);k++){if(k>=cols)return 'position '+i+'/'+k+' outside the columns';
if(!grid[i][k])return 'position '+i+'/'+k+' has no cell';}return 'ok';})())";

// The merge and split operations act on the cell named in the test case and the other four on its
// index. Apply needs a branch for each value.
enum class Op
{
    MergeLeft,
    MergeRight,
    MergeUp,
    MergeDown,
    SplitLeft,
    SplitRight,
    SplitUp,
    SplitDown,
    InsertRow,
    RemoveRow,
    InsertColumn,
    DeleteColumn,
};

// One edit of the grid: the table before it, the operation, and what must come out. For a refused
// edit the shape repeats the starting table, since a refusal must change nothing.
struct GridCase
{
    const char *what;
    int cols; // "col" elements of the column group; -1: no column group
    const char *rows;
    Op op;
    const char *cell; // the cell operated on
    int index;        // row or column index of the row and column operations
    int result;
    // Read from the cell wrapper, which the row and column operations do not use. Their rows
    // therefore expect an empty message even where the result is -1.
    const char *message;
    // In the notation of kShape a row without cells is an empty item: "a:r2|" is a row with a tall
    // cell and a second row that it covers completely.
    const char *shape;
};

// A merge takes a wide neighbour column by column: a beside b with three columns gives
// "a:c2,b:c2". A taller cell below is taken whole, so one row plus two gives "a:r3". After a split
// the old cell keeps the larger part: three columns split on the left give a new cell of one
// column and then "a:c2". A row that was empty before an edit stays, because it holds a place that
// row spans count. Only deleting the last column removes the rows it emptied.
const GridCase kCases[] = {
    // Merging and splitting cells.
    {"merge right in 2x2", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c></td><td id=d></td></tr>", Op::MergeRight, "a", 0, 0, "", "a:c2|c,d"},
    {"merge right at the right edge", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c></td><td id=d></td></tr>", Op::MergeRight, "b", 0, -1, "最右边的单元格不能向右合并", "a,b|c,d"},
    {"merge left at the left edge", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c></td><td id=d></td></tr>", Op::MergeLeft, "c", 0, -1, "最左边的单元格，不能合并", "a,b|c,d"},
    {"merge left against a taller cell", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=d></td></tr>", Op::MergeLeft, "b", 0, -1, "左边是跨行的单元格，不能合并", "a:r2,b|d"},
    {"merge right against a wide cell", 4, "<tr><td id=a></td><td id=b colspan=3></td></tr><tr><td id=c></td><td id=d></td><td id=e></td><td id=f></td></tr>", Op::MergeRight, "a", 0, 0, "", "a:c2,b:c2|c,d,e,f"},
    {"merge left of a tall cell takes its whole side", 2, "<tr><td id=a></td><td id=b rowspan=2></td></tr><tr><td id=c></td></tr>", Op::MergeLeft, "b", 0, 0, "", "b:c2:r2|"},
    {"merge up into a cell from two rows above", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=c></td></tr><tr><td id=d></td><td id=e></td></tr>", Op::MergeUp, "d", 0, 0, "", "d:r3,b|c|e"},
    {"merge up under a wider cell", 2, "<tr><td id=a colspan=2></td></tr><tr><td id=b></td><td id=c></td></tr>", Op::MergeUp, "b", 0, -1, "上面是一个跨越该单元格的单元格，不能向上合并", "a:c2|b,c"},
    {"merge up takes every cell above", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c colspan=2></td></tr><tr><td id=d></td><td id=e></td></tr>", Op::MergeUp, "c", 0, 0, "", "c:c2:r2||d,e"},
    {"merge down", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c></td><td id=d></td></tr>", Op::MergeDown, "a", 0, 0, "", "a:r2,b|d"},
    {"merge down at the bottom", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c></td><td id=d></td></tr>", Op::MergeDown, "c", 0, -1, "最下面的单元格不能向下合并", "a,b|c,d"},
    {"merge down refused at a later column removes nothing", 3, "<tr><td id=a colspan=2></td><td id=x></td></tr><tr><td id=b></td><td id=c colspan=2></td></tr>", Op::MergeDown, "a", 0, -1, "下面是一个跨越该单元格的单元格，不能向下合并", "a:c2,x|b,c:c2"},
    {"merge down over cells of different heights", 2, "<tr><td id=a colspan=2></td></tr><tr><td id=b rowspan=2></td><td id=c></td></tr><tr><td id=d></td></tr>", Op::MergeDown, "a", 0, -1, "下面的单元格跨越的行数不同，不能向下合并", "a:c2|b:r2,c|d"},
    {"merge down beside a merged column keeps the row it covers", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=d></td></tr>", Op::MergeDown, "b", 0, 0, "", "a:r2,b:r2|"},
    {"a merge keeps a row that was empty before", 2, "<tr><td id=a rowspan=2></td><td id=b rowspan=2></td></tr><tr></tr><tr><td id=c></td><td id=d></td></tr>", Op::MergeRight, "c", 0, 0, "", "a:r2,b:r2||c:c2"},
    {"merge down over a taller cell takes its rows", 2, "<tr><td id=a></td><td id=x></td></tr><tr><td id=b rowspan=2></td><td id=y></td></tr><tr><td id=z></td></tr>", Op::MergeDown, "a", 0, 0, "", "a:r3,x|y|z"},
    {"split left", 4, "<tr><td id=a colspan=3 rowspan=2></td><td id=b></td></tr><tr><td id=c></td></tr>", Op::SplitLeft, "a", 0, 0, "", "_:r2,a:c2:r2,b|c"},
    {"split right", 3, "<tr><td id=a colspan=2></td><td id=b></td></tr><tr><td id=c></td><td id=d></td><td id=e></td></tr>", Op::SplitRight, "a", 0, 0, "", "a,_,b|c,d,e"},
    {"split left of a single column", 2, "<tr><td id=a></td><td id=b></td></tr>", Op::SplitLeft, "a", 0, -1, "少于2列的单元格，不能分割", "a,b"},
    {"split up", 3, "<tr><td id=a></td><td id=b rowspan=2></td><td id=c></td></tr><tr><td id=d></td><td id=e></td></tr>", Op::SplitUp, "b", 0, 0, "", "a,_,c|d,b,e"},
    {"split up of a single row", 2, "<tr><td id=a></td><td id=b></td></tr>", Op::SplitUp, "a", 0, -1, "少于2行的单元格，不能分割", "a,b"},
    {"split down", 2, "<tr><td id=a rowspan=3></td><td id=b></td></tr><tr><td id=c></td></tr><tr><td id=d></td></tr>", Op::SplitDown, "a", 0, 0, "", "a:r2,b|c|_,d"},
    {"merge right without a column group", -1, "<tr><td id=a></td><td id=b></td></tr>", Op::MergeRight, "a", 0, 0, "", "a:c2"},
    // Whole rows and columns.
    {"append a row", 3, "<tr><td id=a></td><td id=b></td><td id=c></td></tr>", Op::InsertRow, "", -1, 0, "", "a,b,c|_,_,_"},
    {"insert a row under a tall cell", 3, "<tr><td id=a rowspan=2></td><td id=b></td><td id=c></td></tr><tr><td id=d></td><td id=e></td></tr>", Op::InsertRow, "", 1, 0, "", "a:r3,b,c|_,_|d,e"},
    {"insert a row above a tall cell", 2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c rowspan=2></td><td id=d></td></tr><tr><td id=e></td></tr>", Op::InsertRow, "", 1, 0, "", "a,b|_,_|c:r2,d|e"},
    {"remove a row whose cell reaches down", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=c></td></tr>", Op::RemoveRow, "", 0, 0, "", "a,c"},
    {"remove a row crossed by a tall cell", 2, "<tr><td id=a rowspan=3></td><td id=b></td></tr><tr><td id=c></td></tr><tr><td id=d></td></tr>", Op::RemoveRow, "", 1, 0, "", "a:r2,b|d"},
    {"remove the last row", 2, "<tr><td id=a rowspan=3></td><td id=b></td></tr><tr><td id=c></td></tr><tr><td id=d></td></tr>", Op::RemoveRow, "", 2, 0, "", "a:r2,b|c"},
    {"remove a row whose cell moves to its grid column", 3, "<tr><td id=a rowspan=3></td><td id=b></td><td id=c></td></tr><tr><td id=d rowspan=2></td><td id=e></td></tr><tr><td id=f></td></tr>", Op::RemoveRow, "", 1, 0, "", "a:r2,b,c|d,f"},
    {"append a column without a column group", -1, "<tr><td id=a></td></tr>", Op::InsertColumn, "", -1, -1, "", "a"},
    {"append a column", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=c></td></tr>", Op::InsertColumn, "", -1, 0, "", "a:r2,b,_|c,_"},
    {"insert the first column", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=c></td></tr>", Op::InsertColumn, "", 0, 0, "", "_,a:r2,b|_,c"},
    {"insert a column through a wide cell", 3, "<tr><td id=a colspan=3></td></tr><tr><td id=b></td><td id=c></td><td id=d></td></tr>", Op::InsertColumn, "", 1, 0, "", "a:c4|b,_,c,d"},
    {"insert a column beside a tall cell", 2, "<tr><td id=a></td><td id=b rowspan=2></td></tr><tr><td id=c></td></tr>", Op::InsertColumn, "", 1, 0, "", "a,_:r2,b:r2|c"},
    {"delete a column", 4, "<tr><td id=a></td><td id=b colspan=2></td><td id=c></td></tr><tr><td id=d></td><td id=e></td><td id=f></td><td id=g></td></tr>", Op::DeleteColumn, "", 1, 0, "", "a,b,c|d,f,g"},
    {"delete a grid column beside a tall cell", 3, "<tr><td id=a rowspan=2></td><td id=b></td><td id=c></td></tr><tr><td id=d></td><td id=e></td></tr>", Op::DeleteColumn, "", 1, 0, "", "a:r2,c|e"},
    {"delete the only cell of a row", 2, "<tr><td id=a rowspan=2></td><td id=b></td></tr><tr><td id=c></td></tr>", Op::DeleteColumn, "", 1, 0, "", "a:r2|"},
    {"delete the only column removes the rows it emptied", 1, "<tr><td id=a></td></tr><tr><td id=b></td></tr>", Op::DeleteColumn, "", 0, 0, "", ""},
    {"delete a column keeps a row that was empty before", 2, "<tr><td id=a rowspan=2></td><td id=b rowspan=2></td></tr><tr></tr><tr><td id=c></td><td id=d></td></tr>", Op::DeleteColumn, "", 1, 0, "", "a:r2||c"},
    {"delete a negative column", 2, "<tr><td id=a></td><td id=b></td></tr>", Op::DeleteColumn, "", -1, -1, "", "a,b"},
};

// The page holds two tables: t, which SetTable refills for each case, and u, a fixed row with
// cells of two, three and one columns for the position tests.
class DomTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><table id='t' border='1'></table>"
                                                 "<table id='u'><tr><td id='x1' colspan='2'>1</td><td id='x2' colspan='3'>2</td>"
                                                 "<td id='x3'>3</td></tr></table></body></html>")));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    }
    void SetTable(int cols, const char *rows)
    {
        QString html;
        // A negative count leaves out the column group altogether, which is a different starting
        // point from a group with few columns: appending a column is refused there.
        if (cols >= 0)
            html = QStringLiteral("<colgroup>%1</colgroup>").arg(QStringLiteral("<col>").repeated(cols));
        html += QStringLiteral("<tbody>%1</tbody>").arg(QString::fromUtf8(rows));
        // The markup is placed in a script string in single quotes, so apostrophes are escaped. A
        // line break in the rows would end that string early, so each case keeps its markup on one
        // line. Replacing the contents also drops the cells of the case before, with any marks on
        // them.
        page.Run(QStringLiteral("document.getElementById('t').innerHTML = %1;")
                     .arg(QStringLiteral("'") + html.replace(QLatin1Char('\''), QStringLiteral("\\'")) + QStringLiteral("'")));
    }
    std::string Run(const char *script) { return page.Run(QString::fromUtf8(script)).toString().toStdString(); }
    // Binds new wrappers for each case, because SetTable has replaced the elements. It answers
    // -100 when a lookup or binding fails, a value that no row expects, so a broken setup cannot
    // pass for a refused edit.
    int Apply(const GridCase &c, std::string &message)
    {
        CHtmlTable table;
        CHtmlElement element;
        if (document.GetElementByID("t", element) != 0 || table.Attach(element.GetHTMLElement()) != 0)
            return -100;
        CHtmlTableCell cell;
        // An empty name marks a row or column operation, for which the cell wrapper stays unbound.
        if (c.cell[0] != '\0')
        {
            CHtmlElement found;
            if (document.GetElementByID(c.cell, found) != 0 || cell.Attach(found.GetHTMLElement()) != 0)
                return -100;
        }
        int result = -100;
        switch (c.op)
        {
        case Op::MergeLeft: result = cell.MergeLeft(); break;
        case Op::MergeRight: result = cell.MergeRight(); break;
        case Op::MergeUp: result = cell.MergeUp(); break;
        case Op::MergeDown: result = cell.MergeDown(); break;
        case Op::SplitLeft: result = cell.SplitLeft(); break;
        case Op::SplitRight: result = cell.SplitRight(); break;
        case Op::SplitUp: result = cell.SplitUp(); break;
        case Op::SplitDown: result = cell.SplitDown(); break;
        case Op::InsertRow:
        {
            CHtmlTableRow row;
            result = table.InsertRowWithCells(c.index, row);
            break;
        }
        case Op::RemoveRow:
        {
            CHtmlTableRow row;
            // The row is looked up by its index first, since RemoveRow takes a wrapper and not a
            // number.
            result = table.GetRow(c.index, row) == 0 ? table.RemoveRow(row) : -100;
            break;
        }
        case Op::InsertColumn:
        {
            CHtmlTableCol col;
            result = table.InsertColumn(c.index, col);
            break;
        }
        case Op::DeleteColumn: result = table.DeleteColumn(c.index); break;
        }
        // The table's own message is not reported, only that of the cell.
        message = cell.GetErrorMessage();
        return result;
    }

    HtmlTestPage page;
    CHtmlDocument document;
};
} // namespace

// Applies each case to a freshly built table and compares the result, the message and the shape,
// then checks the grid once more.
TEST_F(DomTableTest, EveryEditKeepsOneCellPerGridPosition)
{
    for (const GridCase &c : kCases)
    {
        SCOPED_TRACE(c.what);
        SetTable(c.cols, c.rows);
        // Checks the table before the edit. A mistake in the markup of a case is then reported as
        // a fixture error and not blamed on the operation. As an ASSERT it ends the whole loop,
        // while the checks after the edit let the next cases run.
        ASSERT_EQ(Run(kGridCheck), "ok") << "fixture";
        std::string message;
        EXPECT_EQ(Apply(c, message), c.result);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Run(kShape), c.shape);
        // Also catches what the shape does not show. With a column group, the number of its col
        // elements sets the width, so an edit that changes the cells but not the group leaves
        // positions uncovered or outside the columns. Without a group the widest row sets it.
        EXPECT_EQ(Run(kGridCheck), "ok");
    }
}

// Building a layout marks the cells with an attribute. The second build must find the mark read
// after the first one, otherwise a layout built later could no longer be matched with the cells of
// an earlier one.
TEST_F(DomTableTest, MergeDownAlignsTheCellToTheTopAndBuildsReuseTheirMarks)
{
    SetTable(2, "<tr><td id=a></td><td id=b></td></tr><tr><td id=c></td><td id=d></td></tr>");
    CHtmlElement element;
    CHtmlTableCell cell;
    ASSERT_EQ(document.GetElementByID("a", element), 0);
    ASSERT_EQ(cell.Attach(element.GetHTMLElement()), 0);
    CHtmlTableLayout first;
    ASSERT_EQ(cell.BuildTableLayout(first), 0);
    std::string mark;
    // The mark is read between the two builds, so it comes from the first and is looked up in the
    // second.
    ASSERT_EQ(cell.GetAttributeValue("_tempID_", mark), 0);
    CHtmlTableLayout second;
    ASSERT_EQ(cell.BuildTableLayout(second), 0);
    ASSERT_NE(second.FindByTempID(mark), nullptr);
    EXPECT_EQ(second.FindByTempID(mark), second.FindCellAt(0, 0));
    EXPECT_EQ(second.GetColCount(), 2);
    EXPECT_EQ(second.GetRowCount(), 2);
    ASSERT_EQ(cell.MergeDown(), 0);
    std::string align;
    // The cell had no vertical alignment of its own; merging downwards sets it to top.
    ASSERT_EQ(cell.GetVAlign(align), 0);
    EXPECT_EQ(align, "top");
}

// Uses table u, where the index of a cell and its grid column differ because of the spans.
TEST_F(DomTableTest, RowsCellsAndColumnsOfTheWrappers)
{
    CHtmlElement element;
    CHtmlTable table;
    ASSERT_EQ(document.GetElementByID("u", element), 0);
    ASSERT_EQ(table.Attach(element.GetHTMLElement()), 0);
    int count = -1;
    // There is no column group, so the call answers -1, yet it still sets the count to 0, as the
    // start value of -1 shows.
    EXPECT_EQ(table.GetColCount(count), -1);
    EXPECT_EQ(count, 0);

    CHtmlTableRow row;
    ASSERT_EQ(table.GetRow(0, row), 0);
    CHtmlTableCell cell;
    ASSERT_EQ(row.GetCell(2, cell), 0);
    int column = -1;
    ASSERT_EQ(cell.GetColumnPosition(column), 0);
    // The cell at index 2 follows cells of two and three columns, so it starts in column 2 + 3 =
    // 5.
    EXPECT_EQ(column, 5);
    ASSERT_EQ(row.GetCell(0, cell), 0);
    ASSERT_EQ(cell.GetColumnPosition(column), 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row.GetCell(3, cell), -1);
    std::string id;
    // x2 starts in column 2 and covers columns 2 to 4, so column 3 belongs to it. The row ends
    // with column 5, and 6 is refused.
    ASSERT_EQ(row.GetCellAtColumn(3, cell), 0);
    ASSERT_EQ(cell.GetID(id), 0);
    EXPECT_EQ(id, "x2");
    EXPECT_EQ(row.GetCellAtColumn(6, cell), -1);

    CHtmlElementCollection cells;
    ASSERT_EQ(table.GetCells(cells), 0);
    ASSERT_EQ(cells.GetLength(count), 0);
    EXPECT_EQ(count, 3);

    // An index at or past the row count appends.
    CHtmlTableRow added;
    ASSERT_EQ(table.InsertRowAt(5, added), 0);
    int index = -1;
    ASSERT_EQ(added.GetRowIndex(index), 0);
    EXPECT_EQ(index, 1);
    // A refused insertion leaves the wrapper as it was, not bound to a cell outside the table.
    CHtmlTableCell inserted;
    EXPECT_EQ(added.InsertCell(9, inserted), -1);
    EXPECT_EQ(inserted.GetHTMLElement(), nullptr);
    // An index of -1 appends, and in the new empty row that is position 0. The refused call before
    // it must have left no cell behind, or the index would be different.
    ASSERT_EQ(added.InsertCell(-1, inserted), 0);
    ASSERT_EQ(inserted.GetCellIndex(index), 0);
    EXPECT_EQ(index, 0);

    // A wrapper of another kind keeps the element part only.
    CHtmlTableRow wrong;
    EXPECT_EQ(wrong.Attach(cell.GetHTMLElement()), -1);
    EXPECT_EQ(wrong.GetRowIndex(index), -1);
}

// Tests the script methods of tables and rows with a blank index, an index past the end, a
// returned collection and refused parameters.
TEST_F(DomTableTest, ScriptMethodsOfTablesAndRows)
{
    SetTable(2, "<tr><td id=a></td><td id=b></td></tr>");
    CHtmlElement element;
    ASSERT_EQ(document.GetElementByID("t", element), 0);
    RefPtr<CHtmlTable> table = MakeRef<CHtmlTable>();
    ASSERT_EQ(table->Attach(element.GetHTMLElement()), 0);

    // Without an index the row goes to the end, and a new cell to the front of its row.
    RefPtr<CHtmlTableRow> row = MakeRef<CHtmlTableRow>();
    testsupport::CallRecord insertRow;
    insertRow.Empty().Object(row.Get());
    ASSERT_EQ(table->InvokeMethod(nullptr, "InsertRow", insertRow.Get(), nullptr, nullptr, 0, nullptr), 0);
    RefPtr<CHtmlTableCell> cell = MakeRef<CHtmlTableCell>();
    // Each blank insertion goes to the front, so inserting y and then x leaves "x,y". The one cell
    // wrapper is bound anew each time, and the id is set before the next turn moves it on.
    for (const char *id : {"y", "x"})
    {
        testsupport::CallRecord insertCell;
        insertCell.Empty().Object(cell.Get());
        ASSERT_EQ(row->InvokeMethod(nullptr, "insertcell", insertCell.Get(), nullptr, nullptr, 0, nullptr), 0);
        ASSERT_EQ(cell->SetID(id), 0);
    }
    EXPECT_EQ(Run(kShape), "a,b|x,y");

    // A row or a cell past the end still answers 0 (the flow goes on) and leaves the wrapper unbound.
    RefPtr<CHtmlElement> found = MakeRef<CHtmlElement>();
    // A plain element wrapper is accepted for the row. Index 5 is past the two rows of the table.
    testsupport::CallRecord getRow;
    getRow.Text("5").Object(found.Get());
    EXPECT_EQ(table->InvokeMethod(nullptr, "GetRow", getRow.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(found->GetHTMLElement(), nullptr);
    RefPtr<CHtmlTableCell> missing = MakeRef<CHtmlTableCell>();
    testsupport::CallRecord getMissingCell;
    getMissingCell.Text("9").Object(missing.Get());
    EXPECT_EQ(row->InvokeMethod(nullptr, "GetCell", getMissingCell.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(missing->GetHTMLElement(), nullptr);
    // For reading, a blank index means the first cell, which is x after the insertions above.
    testsupport::CallRecord getCell;
    getCell.Empty().Object(cell.Get());
    ASSERT_EQ(row->InvokeMethod(nullptr, "GetCell", getCell.Get(), nullptr, nullptr, 0, nullptr), 0);
    std::string id;
    ASSERT_EQ(cell->GetID(id), 0);
    EXPECT_EQ(id, "x");

    testsupport::CallRecord rows;
    rows.Output();
    ASSERT_EQ(table->InvokeMethod(nullptr, "GetRows", rows.Get(), nullptr, nullptr, 0, nullptr), 0);
    auto *collection = dynamic_cast<CHtmlElementCollection *>(rows.OutputObject());
    ASSERT_NE(collection, nullptr);
    int count = 0;
    ASSERT_EQ(collection->GetLength(count), 0);
    EXPECT_EQ(count, 2);

    struct Refusal
    {
        CBase *target;
        const char *method;
        CBase *object;
        // Says that the object parameter is left out of the record altogether. Otherwise an object
        // of the wrong class is passed, and the message asks for a correct one.
        bool missing;
        const char *message;
    };
    const Refusal refusals[] = {
        {table.Get(), "GetRow", nullptr, true, "获取表格元素的行必须提供元素指针参数"},
        {table.Get(), "InsertRow", table.Get(), false, "插入表格的行必须提供正确的元素指针参数"},
        {row.Get(), "GetCell", row.Get(), false, "获取表格行的单元格提供正确的的单元格指针参数"},
        {row.Get(), "InsertCell", nullptr, true, "插入表格行的单元格必须提供单元格指针参数"},
    };
    for (const Refusal &r : refusals)
    {
        testsupport::CallRecord call;
        // Index 0 is valid for both the table and the row, so the refusal can only come from the
        // object parameter.
        call.Text("0");
        if (!r.missing)
            call.Object(r.object);
        // Several rows share a target, so the message of the row before is cleared first.
        r.target->SetErrorMessage("");
        EXPECT_EQ(r.target->InvokeMethod(nullptr, r.method, call.Get(), nullptr, nullptr, 0, nullptr), -1) << r.method;
        EXPECT_EQ(r.target->GetErrorMessage(), r.message) << r.method;
    }
}
