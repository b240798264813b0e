// Columns of every kind drawn from the records of the loopback forms server, clicks on links and on the
// controls of a group cell running their flows for the clicked row's record, and a grid whose query is a
// record-set section, ordered by its sort fields.

#include "BaseLib/Core/DataItemIds.h"
#include "tests/BaseLibHtml/HtmlCtrl/DataGridSupport.h"

using namespace gridtest;

namespace
{
// Records each flow's label with the title of the row whose item ran it.
class RowFlow : public CProgramFlowExecutor
{
public:
    // The owner is a bare pointer and must outlive the flow, while the flow section is kept by
    // reference.
    RowFlow(CBase *owner, CExtendData *flow) : m_owner(owner), m_flow(KeepRef(flow)) {}
    // Has the signature the executor factory asks for. Of the six arguments, the owner and the
    // flow are used.
    static CProgramFlowExecutor *Create(CBase *owner, CBase *, CExtendData *flow, CExtendData *, CExtendData *, CBase *)
    {
        return new RowFlow(owner, flow);
    }
    std::int32_t Execute() override
    {
        // The label sits in the flow's first child, which is how AddFlow builds it. A flow without
        // children yields an empty label instead of a failure.
        const RefPtr<CExtendData> statement = AdoptRef(m_flow->GetChildAt(0));
        std::string title = "?";
        // An owner that is no grid item leaves the title at "?", so a flow run for the wrong kind
        // of object shows up in the recorded text. For the third record's link the entry reads
        // "open:图书03".
        if (auto *item = dynamic_cast<CHtmlDataGridItem *>(m_owner))
            item->GetFieldValue("TITLE", title);
        g_ranFlows.push_back((statement ? statement->GetString(DataItem::stringData) : std::string()) + ":" + title);
        return 0;
    }

private:
    CBase *m_owner;
    RefPtr<CExtendData> m_flow;
};

void AddFlow(CExtendData *owner, const char *label)
{
    // Two levels are needed: the outer section is the flow and the inner one its statement, whose
    // string RowFlow::Execute reads back as the label.
    owner->AddSection(25200)->AddSection(25210)->SetString(DataItem::stringData, label);
}

// Row number, a link to the title, a group of two controls and an image.
void LinkGroupAndImageColumns(CExtendData *header)
{
    // The order of these calls fixes the cell indexes the tests use: 0 for the row number, 1 for
    // the link, 2 for the group and 3 for the image.
    AddColumn(header, "colNo", CHtmlDataGridCtrl::kRowNumberColumn);
    AddFlow(AddColumn(header, "colTitle", CHtmlDataGridCtrl::kLinkColumn, "TITLE"), "open");
    CExtendData *group = AddColumn(header, "colYear", CHtmlDataGridCtrl::kGroupColumn);
    // The group's two controls give their markup in different ways, this one as a plain string and
    // the second as a constant section. Only this one gets a flow, so a click on the second must
    // record nothing.
    CExtendData *borrow = group->AddSection(70001);
    borrow->SetString(50027, "<button type=button>借阅</button>");
    AddFlow(borrow, "borrow");
    CExtendData *label = group->AddSection(70001);
    label->SetChar(DataItem::boolData, 1);
    AddConstantAt(label, 23030, "<b>热门</b>");
    CExtendData *image = AddColumn(header, "colStatus", CHtmlDataGridCtrl::kImageColumn);
    // Just the file name is given here. The drawn cell is expected to carry the full address below
    // the server's format folder.
    AddConstantAt(image->AddSection(71004)->AddSection(71004), 23030, "icon_dd_cur.gif");
}

class DataGridColumnsTest : public DataGridTest
{
protected:
    // Reads one property of a table cell as text. The last argument is pasted into the script
    // after "c.", so it can be a whole chain such as children[0].id, and numbers come back as
    // strings like "2". Row 0 is the header, so row 3 shows the third record.
    std::string Cell(int row, int column, const char *what)
    {
        return ToSystem(Js(QStringLiteral("(function(){var c=document.getElementById('details').rows[%1].cells[%2];"
                                          "return c.%3;})()")
                               .arg(row)
                               .arg(column)
                               .arg(QLatin1String(what))));
    }
    // Takes the statement from the newest grid request. The request list must not be empty, so a
    // test calls this after a load has gone through.
    std::string LastSQL() { return GridRequests().back().block->GetString(3001); }
};
} // namespace

TEST_F(DataGridColumnsTest, LinkGroupAndImageCellsAreDrawnAndTheirClicksRunFlowsForTheClickedRow)
{
    // From here on flows are made by RowFlow, so a click leaves an entry in g_ranFlows instead of
    // running a real flow.
    SetProgramFlowExecutorFactory(&RowFlow::Create);
    GridOptions options;
    options.editCtrls = false;
    options.columns = &LinkGroupAndImageColumns;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // The table has 25 records and a page holds ten of them.
    ASSERT_EQ(RowCount(), 10);

    // The link: an anchor with the column's id prefix around the record's text; the default row class lets
    // it wrap, so there is no nobr.
    EXPECT_EQ(Cell(3, 1, "firstChild.tagName"), "A");
    // A result of 0 from rfind with start position 0 means the text begins with the prefix. The
    // rest of the id is left open.
    EXPECT_EQ(Cell(3, 1, "firstChild.id").rfind("DETAILS_LINK_1_", 0), 0u);
    EXPECT_EQ(Cell(3, 1, "innerText"), "图书03");
    EXPECT_EQ(Cell(3, 1, "getElementsByTagName('nobr').length"), "0");
    // The group: both controls in order, each wrapped under its own id.
    EXPECT_EQ(Cell(2, 2, "children.length"), "2");
    EXPECT_EQ(Cell(2, 2, "children[0].id").rfind("DETAILS_MODEL_2_", 0), 0u);
    // The last two characters of the id give the control's position within its group, "_0" for the
    // button and "_1" for the label.
    EXPECT_EQ(Cell(2, 2, "children[0].id").substr(Cell(2, 2, "children[0].id").size() - 2), "_0");
    EXPECT_EQ(Cell(2, 2, "children[1].id").substr(Cell(2, 2, "children[1].id").size() - 2), "_1");
    EXPECT_EQ(Cell(2, 2, "innerText"), "借阅热门");
    // The image: its address below the server's format folder.
    EXPECT_EQ(Cell(4, 3, "firstChild.id").rfind("DETAILS_IMAGE_3_", 0), 0u);
    EXPECT_EQ(Cell(4, 3, "firstChild.getAttribute('src')"), server.URL("format/release/format1/icon_dd_cur.gif"));
    EXPECT_EQ(Cell(10, 0, "innerText"), "10");

    // Emptied right before the clicks, so the list compared below holds nothing but their flows.
    g_ranFlows.clear();
    // Row 3 of the table is the third record, because the header takes row 0. The entry expected
    // for this click is "open:图书03".
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      CenterOf(QStringLiteral("document.getElementById('details').rows[3].cells[1].firstChild")));
    // The control inside a group cell answers for its wrapper.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      CenterOf(QStringLiteral("document.getElementById('details').rows[5].cells[2]"
                                              ".getElementsByTagName('button')[0]")));
    // The second control of the group has no flow.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      CenterOf(QStringLiteral("document.getElementById('details').rows[6].cells[2]"
                                              ".getElementsByTagName('b')[0]")));
    // Three clicks give two entries. Their order and titles show that each flow ran once, for the
    // row that was clicked and not for a selected or first row.
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"open:图书03", "borrow:图书05"}));
    // Gives the view a moment to repaint before the picture is taken.
    QTest::qWait(50);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("data-grid-columns.png")));
}

TEST_F(DataGridColumnsTest, ALinkKeepsToOneLineWhenTheRowClassDoesNotLetItGrow)
{
    GridOptions options;
    options.editCtrls = false;
    options.columns = &LinkGroupAndImageColumns;
    RefPtr<CExtendDataSection> format = GridFormat(options);
    // Sets the class of normal rows. With DDNormalItem the link text is wrapped in one nobr
    // element, whereas the default class used in the test above gives none.
    format->AddSection(71003)->AddSection(71002)->SetString(CHtmlItemStyle::kCssClassItem, "DDNormalItem");
    Create(format.Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Cell(1, 1, "getElementsByTagName('nobr').length"), "1");
    EXPECT_EQ(Cell(1, 1, "innerText"), "图书01");
}

TEST_F(DataGridColumnsTest, ARecordSetQueryIsSortedByItsSortFieldsAndPaged)
{
    GridOptions options;
    options.editCtrls = false;
    options.query = &RecordSetQuery;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ASSERT_NE(grid->GetQueryBuilder(), nullptr);
    // Both sort fields appear in the order they were defined, each with its own direction.
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS ORDER BY YEAR DESC,TITLE ASC");
    // The years rise with the titles, so descending order starts at record 25. Only the beginning
    // is compared, and the whole column is printed on failure.
    EXPECT_EQ(Column(1).rfind("图书25,图书24,", 0), 0u) << Column(1);
    // 25 records at ten a page make two full pages and one of five.
    EXPECT_EQ(grid->GetPageCount(), 3);
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kNextPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    // The first page took records 25 down to 16, so the second starts with 15. This shows that the
    // order applies to the whole result and not to each page alone.
    EXPECT_EQ(Column(1).rfind("图书15,", 0), 0u) << Column(1);
    // Row numbers run on across pages: the first row of the second page is 11, whatever record it
    // shows.
    EXPECT_EQ(Column(0).substr(0, 3), "11,");

    // The query hands out its texts.
    testsupport::CallRecord call;
    // The call needs an output parameter before the method runs, since GetSQL writes its answer
    // there.
    call.Output();
    const RefPtr<CExtendData> outputs = AdoptRef(call.Get()->FindChild(callparam::kOutputSection));
    ASSERT_TRUE(outputs);
    // The parameter's name selects which text is wanted, here the complete statement including its
    // ORDER BY part.
    AdoptRef(outputs->GetChildAt(0))->SetString(callparam::kParamName, "完整的SQL");
    EXPECT_EQ(grid->InvokeMethod(grid.Get(), "GetSQL", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(call.OutputText(), "SELECT RUID,TITLE,YEAR FROM BOOKS ORDER BY YEAR DESC,TITLE ASC");
}

TEST_F(DataGridColumnsTest, ATableQueryWithAnOrderSectionIsSortedByIt)
{
    GridOptions options;
    options.editCtrls = false;
    // Builds the query from a table section: the table name, one section per field in the order of
    // the SELECT list, and an order section inside the table. The lambda captures nothing and
    // works on the dictionary it is given.
    options.query = [](CExtendData *dictionary) {
        CExtendData *table = dictionary->AddSection(23010);
        table->SetString(3025, "BOOKS");
        for (const char *field : {"RUID", "TITLE", "YEAR"})
            table->AddSection(23009)->SetString(3010, field);
        // The direction "D" becomes DESC in the statement.
        AddSortField(table->AddSection(23016), "YEAR", "D");
    };
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS ORDER BY YEAR DESC");
    // Nine characters cover two years and the comma between them, which is enough to show that the
    // order is descending.
    EXPECT_EQ(Column(2).substr(0, 9), "2015,2014");
}

TEST_F(DataGridColumnsTest, RowsTakeTheirStylesFromExpressionsAndCellsTheirColumnsStyles)
{
    GridOptions options;
    options.editCtrls = false;
    options.columns = [](CExtendData *header) {
        AddColumn(header, "colNo", CHtmlDataGridCtrl::kRowNumberColumn);
        CExtendData *title = AddColumn(header, "colTitle", CHtmlDataGridCtrl::kDataColumn, "TITLE");
        // The column's styles are split by row kind: the first section applies to normal rows and
        // the second to alternating ones. The checks below find bold in row 1 and italic in row 2.
        CExtendData *styles = title->AddSection(71003);
        AddConstant(styles->AddSection(71002), "font-weight: bold");
        AddConstant(styles->AddSection(72403), "font-style: italic");
        AddColumn(header, "colYear", CHtmlDataGridCtrl::kDataColumn, "YEAR");
        AddColumn(header, "colStatus", CHtmlDataGridCtrl::kStatusColumn);
    };
    RefPtr<CExtendDataSection> format = GridFormat(options);
    CExtendData *rows = format->AddSection(71003);
    CExtendData *normal = rows->AddSection(71002);
    // Class and style are separate entries. The normal row gives its style as a constant
    // expression and the alternating row as a plain string, and both forms must reach the page.
    normal->SetString(50001, "N");
    AddConstant(normal, "color: rgb(1, 2, 3)");
    CExtendData *alternating = rows->AddSection(72403);
    alternating->SetString(50001, "A");
    alternating->SetString(50002, "color: rgb(4, 5, 6)");
    // The class for the selected row. It has to replace N on row 3 once that row is selected.
    rows->AddSection(71001)->SetString(50001, "S");
    Create(format.Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // The index counts the header, so 1 is the first data row (normal) and 2 the second
    // (alternating).
    const auto row = [&](int index, const char *what) {
        return Js(QStringLiteral("document.getElementById('details').rows[%1].%2").arg(index).arg(QLatin1String(what)))
            .toStdString();
    };
    EXPECT_EQ(row(1, "className"), "N");
    EXPECT_EQ(row(1, "style.color"), "rgb(1, 2, 3)");
    EXPECT_EQ(row(2, "className"), "A");
    EXPECT_EQ(row(2, "style.color"), "rgb(4, 5, 6)");
    EXPECT_EQ(row(1, "cells[1].style.fontWeight"), "bold");
    EXPECT_EQ(row(2, "cells[1].style.fontStyle"), "italic");
    // The year column defines no styles, so nothing may spill over from the title column beside
    // it.
    EXPECT_EQ(row(1, "cells[2].style.fontWeight"), "");
    // The index counts the header here too: 3 is the third data row, which would otherwise have
    // class N. Row 2 must keep its own class.
    ASSERT_EQ(grid->SelectRowByIndex(3), 0);
    EXPECT_EQ(row(3, "className"), "S");
    EXPECT_EQ(row(2, "className"), "A");
}
