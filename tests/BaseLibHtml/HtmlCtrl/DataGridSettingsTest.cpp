// The data grid's user settings (column order and visibility, client paging), its header menu and the rows
// following records deleted, changed and added elsewhere.

#include "BaseLib/Core/DataItemIds.h"
#include "tests/BaseLibHtml/HtmlCtrl/DataGridSupport.h"

using namespace gridtest;

namespace
{
// Adds readers for the selection and the column layout, and a builder for the record events that
// the tests hand straight to the grid's handlers.
class DataGridSettingsTest : public DataGridTest
{
protected:
    // Read from the grid's control data, with -1 when nothing is selected. The number is the row's
    // index in the details table, where row 0 is the header, so the first data row is 1.
    int Selected()
    {
        int index = -1;
        grid->GetControlData()->GetInt(102, index, -1);
        return index;
    }
    // A record event section for the table with the record's key and values.
    RefPtr<CExtendData> RecordEvent(const std::string &ruid, const std::vector<std::pair<std::string, std::string>> &values)
    {
        RefPtr<CExtendData> event = NewExtendDataSection(20015);
        CExtendData *table = event->AddSection(23007)->AddSection(23010);
        table->SetString(3025, "books");
        table->SetString(3019, "Books");
        CExtendData *record = event->AddSection(23008);
        // The key field lies one level deeper, under 23003, which keeps it apart from the changed
        // values: those are 23002 sections directly in the record.
        CExtendData *key = record->AddSection(23003)->AddSection(23002);
        key->SetString(3010, "RUID");
        key->SetString(3015, ruid);
        for (const auto &[name, value] : values)
        {
            CExtendData *field = record->AddSection(23002);
            field->SetString(3010, name);
            field->SetString(3015, value);
        }
        return event;
    }
    // Joins the cell ids in document order, so it shows whether cells really moved and not just
    // how they are styled.
    std::string HeaderOrder()
    {
        return Js(QStringLiteral("(function(){var c=document.getElementById('_ctrlPart_grid1_DetailsHeader_1').cells,a=[];"
                                 "for(var i=0;i<c.length;i++)a.push(c[i].id);return a.join(',');})()"))
            .toStdString();
    }
    // The col elements have no ids, but their widths in kGridPage (50, 220, 90, 40) all differ and
    // so tell them apart.
    std::string ColWidths()
    {
        return Js(QStringLiteral("(function(){var c=document.querySelectorAll('#details col'),a=[];"
                                 "for(var i=0;i<c.length;i++)a.push(c[i].getAttribute('width'));return a.join(',');})()"))
            .toStdString();
    }
};
} // namespace

// The user's layout is put into the format before the grid is made, applied by hand, and then
// changed through the grid's own client section to hide and show a column.
TEST_F(DataGridSettingsTest, TheUsersReversedColumnOrderReordersHeaderCellsAndCols)
{
    GridOptions options;
    options.editCtrls = false;
    RefPtr<CExtendDataSection> format = GridFormat(options);
    CExtendData *columns = format->AddSection(20105)->AddSection(72401);
    // The position in this list is the position wanted on the page; an entry names its column by
    // the header cell's id.
    for (const char *id : {"colStatus", "colYear", "colTitle", "colNo"})
        columns->AddSection(72401)->SetString(5001, id);
    Create(format.Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(HeaderOrder(), "colNo,colTitle,colYear,colStatus") << "nothing moves without the user's file";
    ASSERT_EQ(grid->ApplyClientSection(), 0);
    EXPECT_EQ(HeaderOrder(), "colStatus,colYear,colTitle,colNo");
    // The page's 50,220,90,40 read backwards: the col elements have to move together with the
    // header cells, or the widths would belong to the wrong columns.
    EXPECT_EQ(ColWidths(), "40,90,220,50");
    // Reloaded rows are drawn in the new column order.
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "RefreshCurrentPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(Loaded());
    // The row numbers were in column 0 and are now in the last one, 3.
    EXPECT_EQ(Column(3), "1,2,3,4,5,6,7,8,9,10");
    // Nine characters cover two years and the comma between them: 4 + 1 + 4.
    EXPECT_EQ(Column(1).substr(0, 9), "1991,1992");

    // A hidden column leaves the table: its col element, its header cell and, once drawn, its cells.
    RefPtr<CExtendData> client = AdoptRef(grid->GetClientSection());
    RefPtr<CExtendData> list = AdoptRef(client->FindChild(72401));
    // Index 1 in the reversed list is colYear, the same column as col element 1 and cell 1 below.
    // The section is the grid's own, not a copy: changing it here and again further down is enough
    // for ApplyClientSection to see the new value.
    RefPtr<CExtendData> second = AdoptRef(list->GetChildAt(1));
    second->SetChar(5077, '0');
    ASSERT_EQ(grid->ApplyClientSection(), 0);
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('#details col')[1].style.display")), QStringLiteral("none"));
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('colYear').style.display")), QStringLiteral("none"));
    // The neighbouring column is checked as well, so that hiding too much would also fail.
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('#details col')[0].style.display")), QString());
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "RefreshCurrentPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(Loaded());
    // Row 1 is the first data row; its cells take the hidden state when the refresh draws them.
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[1].cells[1].style.display")),
              QStringLiteral("none"));
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[1].cells[2].style.display")), QString());
    // Shown again, it comes back.
    second->SetChar(5077, '1');
    ASSERT_EQ(grid->ApplyClientSection(), 0);
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('#details col')[1].style.display")), QString());
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('colYear').style.display")), QString());
}

// Clears the paging box with a real click, then follows the choice to the registry, to the request
// and to a second grid.
TEST_F(DataGridSettingsTest, ClientPagingOffIsSavedAndTheNextRequestAsksForEveryRecord)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('_ctrlPart_grid1_OperateBtm_Div').style.display")),
              QStringLiteral("inline"));
    // The box is checked in the page's markup, so a single click turns paging off.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      CenterOf(QStringLiteral("document.getElementById('_ctrlPart_grid1_ClientPage_Input')")));
    // Waiting for the second request comes first, because Loaded() also holds while no load has
    // begun and could pass on the state before the click.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return GridRequests().size() == 2; }));
    ASSERT_TRUE(Loaded());
    std::string saved;
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "ClientPage", saved), 0);
    EXPECT_EQ(saved, "0");
    const auto requests = GridRequests();
    EXPECT_EQ(AdoptRef(requests.back().block->FindChild(72402)).Get(), nullptr)
        << "no page section: every record is asked for";
    // GridPage adds its LIMIT when the request has a page section; without one the reply carries
    // the whole table of 25 rows.
    EXPECT_EQ(RowCount(), 25);
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('_ctrlPart_grid1_OperateBtm_Div').style.display")),
              QStringLiteral("none"));

    // A grid made again finds the box as the user left it.
    grid->DetachAllEvents();
    grid.Reset();
    Create(GridFormat(options).Get());
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(page.Run(QStringLiteral("document.getElementById('_ctrlPart_grid1_ClientPage_Input').checked")).toBool());
    // The choice also holds for the new grid's first request, which asks for no page either.
    EXPECT_EQ(AdoptRef(GridRequests().back().block->FindChild(72402)).Get(), nullptr);
}

// The record is deleted in the database first and the event is sent afterwards, since the grid
// answers the event by asking the server for the page again.
TEST_F(DataGridSettingsTest, ADeleteEventForTheSelectedRecordReselectsTheSamePosition)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    testsupport::CallRecord third;
    // The method counts data rows from 0 while Selected() counts from the header, so "2" selects
    // R03 and reads back as 3.
    third.Text("2");
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "SelectIndexItem", third.Get(), nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(Selected(), 3);
    server.Exec("DELETE FROM BOOKS WHERE RUID='R03'");
    const RefPtr<CExtendData> event = RecordEvent("R03", {});
    grid->OnRecordDeleted(0, nullptr, nullptr, event.Get());
    ASSERT_TRUE(Loaded());
    // The selection is set again once the new rows are there, so it is waited for and not read at
    // once.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Selected() == 3; }));
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    ASSERT_EQ(grid->FillSelectedItem(item.Get()), 0);
    std::string ruid;
    item->GetFieldValue("RUID", ruid);
    // Without R03 the page runs R01, R02, R04, so position 3 now holds R04.
    EXPECT_EQ(ruid, "R04");
    // One request from creating the grid and one from the event.
    EXPECT_EQ(GridRequests().size(), 2u);

    // A delete event for a record that is not selected reloads without selecting.
    server.Exec("DELETE FROM BOOKS WHERE RUID='R07'");
    grid->OnRecordDeleted(0, nullptr, nullptr, RecordEvent("R07", {}).Get());
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(GridRequests().size(), 3u);
    // R04 was selected before this event. The reload drops that selection, and because the deleted
    // record was another one nothing takes its place.
    EXPECT_EQ(Selected(), -1);
}

// The events carry values that the database does not have, so what appears in the rows can come
// from the events alone.
TEST_F(DataGridSettingsTest, UpdateAndInsertEventsPatchAndAppendRows)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    grid->OnRecordUpdated(0, nullptr, nullptr, RecordEvent("R02", {{"TITLE", "改过的书名"}}).Get());
    // The 17 bytes are the first title (4 + 2), a comma and five characters of two bytes each in
    // the system encoding.
    EXPECT_EQ(Column(1).substr(0, 17), "图书01,改过的书名");
    // A record that is not on the page changes nothing.
    grid->OnRecordUpdated(0, nullptr, nullptr, RecordEvent("R22", {{"TITLE", "x"}}).Get());
    EXPECT_EQ(Column(1).find(",x"), std::string::npos);

    grid->OnRecordInserted(0, nullptr, nullptr,
                           RecordEvent("R99", {{"RUID", "R99"}, {"TITLE", "新书"}, {"YEAR", "2030"}}).Get());
    // The new row is added to the ten already there and not held back by the page size; it also
    // becomes the selected row, at index 11.
    EXPECT_EQ(RowCount(), 11);
    EXPECT_EQ(Selected(), 11);
    EXPECT_EQ(ToSystem(Js(QStringLiteral("document.getElementById('details').rows[11].cells[1].innerText"))), "新书");
    // Lets pending events run before the view is captured.
    QTest::qWait(20);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("data-grid-events.png")));
}

// The event is about BORROWS, a table the grid does not show. The relation leads from its record
// W1 to the book R05, which is the one to be appended.
TEST_F(DataGridSettingsTest, AnInsertIntoARelatedTableAppendsTheRecordsItRelatesTo)
{
    server.Exec("CREATE TABLE BORROWS (RUID VARCHAR(20), BOOKRUID VARCHAR(20))");
    server.Exec("INSERT INTO BORROWS VALUES ('W1', 'R05')");
    parser->dictionary.AddRelation("BORROWS", "BR", "Borrows", "LEFT JOIN BORROWS BR ON BR.BOOKRUID=BOOKS.RUID");
    GridOptions options;
    options.editCtrls = false;
    // Starts from the usual record set and then replaces its statement. Column names are qualified
    // because BORROWS has a RUID too, and a bare RUID would be ambiguous once the join is added.
    options.query = [](CExtendData *dictionary) {
        RecordSetQuery(dictionary);
        const RefPtr<CExtendData> recordSet = AdoptRef(dictionary->FindChild(23004));
        const RefPtr<CExtendData> statement = AdoptRef(recordSet->FindChild(DataItem::ExpressionSection));
        statement->SetString(DataItem::SQL, "SELECT BOOKS.RUID,BOOKS.TITLE,BOOKS.YEAR FROM BOOKS");
        // True for every book, as the years run from 1991 to 2015, so the query has a condition
        // but the first page still has ten rows.
        AddConstantAt(recordSet->AddSection(23014), 23030, "BOOKS.YEAR>0");
    };
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(RowCount(), 10);

    RefPtr<CExtendData> event = NewExtendDataSection(20015);
    CExtendData *table = event->AddSection(23007)->AddSection(23010);
    table->SetString(3025, "BORROWS");
    table->SetString(3019, "Borrows");
    // Here the record lies inside the table section and has just a key. The title checked below is
    // not in the event and has to be read through the relation.
    CExtendData *key = table->AddSection(23008)->AddSection(23003)->AddSection(23002);
    key->SetString(3010, "RUID");
    key->SetString(3015, "W1");
    grid->OnRecordInserted(0, nullptr, nullptr, event.Get());
    // Checked without waiting: the row is already there when the handler returns.
    ASSERT_EQ(RowCount(), 11);
    EXPECT_EQ(Selected(), 11);
    EXPECT_EQ(ToSystem(Js(QStringLiteral("document.getElementById('details').rows[11].cells[1].innerText"))), "图书05");
}

TEST_F(DataGridSettingsTest, PageValuesAreReadInAnyCase)
{
    GridOptions options;
    options.editCtrls = false;
    RefPtr<CExtendDataSection> format = GridFormat(options);
    // With this value the grid makes no request when it is created, which leaves it in the state
    // before any load that the checks below need.
    format->SetChar(50005, 'C');
    Create(format.Get());
    ASSERT_TRUE(grid);
    RefPtr<CExtendData> value;
    ASSERT_EQ(grid->GetItemData(52403, value, nullptr), 0) << "a grid that never loaded is on page 0";
    EXPECT_EQ(value->AsInt(), 0);
    std::string size;
    // The name is given in capitals on purpose; the 10 is the page size written by GridFormat.
    EXPECT_EQ(grid->GetProperty("PAGESIZE", size), 0);
    EXPECT_EQ(size, "10");
    EXPECT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kPreviousPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    const RefPtr<CExtendData> paging = AdoptRef(GridRequests().back().block->FindChild(72402));
    ASSERT_TRUE(paging);
    // From page 0 the previous page is 0 - 1, and the request carries that -1 unchanged.
    EXPECT_EQ(paging->GetString(52403), "-1") << "no range check before a load";
}

TEST_F(DataGridSettingsTest, AParameterChangeThatLeavesTheConditionAsItWasDoesNotReload)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(grid->IsDataConditionChanged(), 0);
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    // The grid gets the transaction and could add a load to it; committing it afterwards would run
    // that load.
    EXPECT_EQ(grid->OnParentParametersChanged(nullptr, nullptr, nullptr, nullptr, nullptr, transaction.Get()), 0);
    transaction->Commit();
    // Gives a load that should not happen the time to reach the server's log, so that the count
    // below means something.
    QTest::qWait(20);
    EXPECT_EQ(GridRequests().size(), 1u);
    // The transaction's commit operation of the grid loads the first page.
    ASSERT_EQ(grid->ExecOperation(nullptr, CHtmlDataGridCtrl::kLoadFirstPage), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(GridRequests().size(), 2u);
}

TEST_F(DataGridSettingsTest, TheHeaderCheckBoxChecksTheWholeColumnAndRowsAreVisitedByTheirBoxes)
{
    GridOptions options;
    options.editCtrls = false;
    options.checkBoxes = true;
    // The header box has to be in the page before Create, so that the grid finds it when it
    // attaches to the header.
    page.Run(QStringLiteral("document.getElementById('colStatus').innerHTML='<input type=checkbox id=allBox>'"));
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(grid->FindCheckBoxColumn(), 3);
    // The 3 in the id prefix is the column index that FindCheckBoxColumn returns, so header box
    // and boxes of other columns are not counted.
    const QString checkedCount = QStringLiteral(
        "document.querySelectorAll('#details input[id^=DETAILS_CHECKBOX_3_]:checked').length");
    EXPECT_EQ(page.Run(checkedCount).toInt(), 0);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf(QStringLiteral("document.getElementById('allBox')")));
    EXPECT_EQ(page.Run(checkedCount).toInt(), 10);
    EXPECT_EQ(Count("checkColumn"), 1) << "the column's flow ran once for the header box";
    // One row unchecked by the user; the flows visit the rows by their boxes.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      CenterOf(QStringLiteral("document.getElementById('details').rows[2].cells[3].firstChild")));
    EXPECT_EQ(page.Run(checkedCount).toInt(), 9);
    testsupport::CallRecord visit;
    const RefPtr<CExtendData> inputs = AdoptRef(visit.Get()->FindChild(85015));
    // The statement has no method type, so MethodCallFlow just records its label "visit", once for
    // each row it is run on.
    CExtendData *statement = inputs->AddSection(85010)->AddSection(25200)->AddSection(25210);
    statement->SetString(DataItem::stringData, "visit");
    // Earlier clicks may have recorded flows of their own; they are dropped so that the counts
    // belong to this call.
    g_ranFlows.clear();
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "ForeachCheckedItem", visit.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Count("visit"), 9);
    g_ranFlows.clear();
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "ForeachNoCheckedItem", visit.Get(), nullptr, nullptr, 0, nullptr), 0);
    // Ten rows less the nine checked ones leave the row unchecked above.
    EXPECT_EQ(Count("visit"), 1);
}

TEST_F(DataGridSettingsTest, MethodsSelectByConditionDeleteWithTheRecordVisitAndAppendRows)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());

    // The first row whose record meets the condition is selected.
    RefPtr<CExtendData> matching = NewExtendDataSection(85010);
    // The inner section is one comparison: the field under 3010 against the value under 3015.
    CExtendData *condition = matching->AddSection(23014)->AddSection(23014);
    condition->SetString(3010, "RUID");
    condition->SetString(3015, "R04");
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kSelectMatching, matching.Get(), nullptr, nullptr), 0);
    EXPECT_EQ(Selected(), 4);
    condition->SetString(3015, "R99");
    EXPECT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kSelectMatching, matching.Get(), nullptr, nullptr), -1);
    // A search without a match returns -1 and leaves the earlier selection alone.
    EXPECT_EQ(Selected(), 4);

    // The selected row goes, and its record with it.
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kDeleteSelectedWithData, nullptr, nullptr, nullptr), 0)
        << grid->GetErrorMessage();
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS WHERE RUID='R04'").value_or("?"), "0");
    // A row number 10 means a full page: the place freed by R04 has been filled from the rest of
    // the table.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return parser->GetRunningThreadCount() == 0 && Column(0).find("10") != std::string::npos; }));
    ASSERT_TRUE(Loaded());
    // Row 4 showed R04 before; with that record gone, R05 has moved up into it.
    EXPECT_EQ(ToSystem(Js(QStringLiteral("document.getElementById('details').rows[4].cells[1].innerText"))), "图书05");

    // A flow runs once for every row, on the row's item.
    testsupport::CallRecord visit;
    const RefPtr<CExtendData> inputs = AdoptRef(visit.Get()->FindChild(85015));
    inputs->AddSection(85010)->AddSection(25200)->AddSection(25210)->SetString(DataItem::stringData, "visit");
    g_ranFlows.clear();
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "ForeachItem", visit.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Count("visit"), RowCount());

    // An appended row is empty and styled as the next row of the page.
    const int before = RowCount();
    ASSERT_EQ(grid->InvokeMethod(grid.Get(), "AppendItem", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(RowCount(), before + 1);
    EXPECT_EQ(ToSystem(Js(QStringLiteral("document.getElementById('details').rows[%1].cells[1].innerText").arg(before + 1))), "");
    // Odd rows are normal and even ones alternating. With 10 rows before, the new one is the 11th
    // and has to be normal.
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[%1].className").arg(before + 1)).toStdString(),
              before % 2 == 1 ? "DDAlternatingItem_NoHeight" : "DDNormalItem_NoHeight");
}
