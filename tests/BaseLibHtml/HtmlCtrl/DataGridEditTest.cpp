// Rows of the data grid edited in place with the mouse and keys, saved (only the changed field goes to
// the server) and deleted by their key; moving past the last row pages on.

#include "tests/BaseLibHtml/HtmlCtrl/DataGridSupport.h"

using namespace gridtest;

namespace
{
// Helpers for driving the grid as a page script would, by method name, and for reading back the
// selection and the requests the server received. They use the grid and server of the base
// fixture, so the selection helpers need a created grid.
class DataGridEditTest : public DataGridTest
{
protected:
    // Reads the selected row from the grid's control data. The number counts the header, so the
    // first data row is 1, and -1 means that no row is selected.
    int Selected()
    {
        int index = -1;
        grid->GetControlData()->GetInt(102, index, -1);
        return index;
    }
    // Has the grid fill a fresh item with the selected row and reads the field from it. Without a
    // selected row, or without such a field, the answer is an empty string.
    std::string SelectedField(const char *name)
    {
        RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
        std::string value;
        if (grid->FillSelectedItem(item.Get()) == 0)
            item->GetFieldValue(name, value);
        return value;
    }
    // Goes through InvokeMethod, so the name lookup is tested along with the method. Arguments
    // travel in the record, which may be null for methods that take none.
    std::int32_t Call(const char *method, CExtendData *record = nullptr)
    {
        return grid->InvokeMethod(grid.Get(), method, record, nullptr, nullptr, 0, nullptr);
    }
    // Filters the server's log by page name without regard to case and returns copies in the order
    // of the log. Its size tells how often a page was asked for.
    std::vector<testsupport::FormsRequest> Requests(const char *page)
    {
        std::vector<testsupport::FormsRequest> found;
        for (const auto &request : server.Log())
            if (EqualsNoCase(request.page, page))
                found.push_back(request);
        return found;
    }
};
} // namespace

TEST_F(DataGridEditTest, TypingAndDownCommitTheRowSelectTheNextAndSaveSendsOnlyTheChangedField)
{
    RefPtr<CExtendDataSection> format = GridFormat();
    // The event has to be in the format before Create, because the grid is built from that format.
    OnEvent(format.Get(), "onSelectedItemEdited", 0);
    Create(format.Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());

    // ClickRow counts data rows from 0 while Selected counts the header as well, so clicking 2
    // selects 3. That is the record with key R03.
    ClickRow(2);
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[3].className")),
              QStringLiteral("DDSelectedItem_NoHeight"));
    // The edit controls lie over the cells of row 3 and show its values.
    const QVariantList placed =
        page.Run(QStringLiteral("(function(){var e=document.getElementById('edTitle').getBoundingClientRect(),"
                                "c=document.getElementById('details').rows[3].cells[1].getBoundingClientRect();"
                                "return [document.getElementById('edTitle').style.display, Math.round(e.top-c.top),"
                                "Math.round(e.left-c.left), document.getElementById('edTitle').value];})()"))
            .toList();
    EXPECT_EQ(placed.value(0).toString(), QStringLiteral("block"));
    EXPECT_EQ(placed.value(1).toInt(), 0);
    EXPECT_EQ(placed.value(2).toInt(), 0);
    EXPECT_EQ(ToSystem(placed.value(3).toString()), "图书03");
    EXPECT_EQ(Js(QStringLiteral("document.activeElement.id")), QStringLiteral("edTitle"))
        << "the first edit control has the focus";

    // With the old text selected, the first key typed replaces it. Otherwise "New" would be added
    // to "图书03".
    page.Run(QStringLiteral("document.getElementById('edTitle').select()"));
    for (const QChar c : QStringLiteral("New"))
        QTest::keyClick(view.get(), c.toLatin1());
    // The icons load on their own time. The wait, at most three seconds, serves the picture below,
    // and its result is not checked.
    htmlwndtest::WaitFor(
        [&] {
            return page
                .Run(QStringLiteral("Array.prototype.every.call(document.images,function(i){return i.naturalWidth>0})"))
                .toBool();
        },
        3000);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("data-grid-editing.png")));
    // One key does several things: it commits the typed text to row 3, raises the edited event
    // once and moves the selection to row 4.
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(Count("onSelectedItemEdited"), 1);
    EXPECT_EQ(Selected(), 4);
    EXPECT_EQ(ToSystem(Js(QStringLiteral("document.getElementById('details').rows[3].cells[1].innerText"))), "New");
    // The status column tells the rows apart: the edited row that was left shows the edit icon,
    // and the row now selected shows the current-row icon.
    EXPECT_NE(Js(QStringLiteral("document.getElementById('details').rows[3].cells[3].innerHTML"))
                  .indexOf(QStringLiteral("icon_dd_edit")),
              -1);
    EXPECT_NE(Js(QStringLiteral("document.getElementById('details').rows[4].cells[3].innerHTML"))
                  .indexOf(QStringLiteral("icon_dd_cur")),
              -1);

    // Back on row 3, saving sends the one changed field with the row's key.
    testsupport::CallRecord third;
    // The method takes a zero-based index, so "2" leads to the row that Selected calls 3.
    third.Text("2");
    ASSERT_EQ(Call("selectindexitem", third.Get()), 0);
    EXPECT_EQ(Selected(), 3);
    ASSERT_EQ(Call("SaveSelectedItem"), 0) << grid->GetErrorMessage();
    // Nothing was sent while the row was edited or left. The one request comes from the explicit
    // save.
    const auto saves = Requests("system/Form/UpdateForm.aspx");
    ASSERT_EQ(saves.size(), 1u);
    CExtendDataArray fields;
    const RefPtr<CExtendData> values = AdoptRef(saves[0].block->FindChild(23002));
    ASSERT_TRUE(values);
    // The values section holds one section of the same number per changed field, with the name in
    // 3010 and the value in 3015. The unchanged year must be missing, hence a size of one.
    values->CollectChildren(23002, fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->GetString(3010), "TITLE");
    EXPECT_EQ(fields[0]->GetString(3015), "New");
    const RefPtr<CExtendData> filter = AdoptRef(saves[0].block->FindChild(23014));
    ASSERT_TRUE(filter);
    // The record is found by its key and not by its old values.
    EXPECT_EQ(filter->GetString(105), "RUID='R03'");
    EXPECT_EQ(grid->FindSelectedItem()->IsModified(), 0) << "a saved row counts as unedited";
    // Nothing changed since: a second save has nothing to send.
    EXPECT_EQ(Call("SaveSelectedItem"), -1);
    EXPECT_EQ(Requests("system/Form/UpdateForm.aspx").size(), 1u);
}

TEST_F(DataGridEditTest, SelectNextItemOnTheLastRowLoadsTheNextPageAndSelectsItsFirstRow)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // The first page is full, so its last row is 10 with key R10.
    ASSERT_EQ(Call("SelectLastItem"), 0);
    EXPECT_EQ(Selected(), 10);
    EXPECT_EQ(SelectedField("RUID"), "R10");
    // The method returns before the next page has arrived. The test therefore waits for the load
    // first and then for the selection, which can be set only once the new rows exist.
    ASSERT_EQ(Call("SelectNextItem"), 0);
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Selected() == 1; }));
    // Page numbers start at 0, so 1 is the second page, and its first record is R11.
    EXPECT_EQ(grid->GetPageNo(), 1);
    EXPECT_EQ(SelectedField("RUID"), "R11");
    EXPECT_EQ(Count("SelectFirstItem"), 1);
    // And back: the previous page with its last row.
    ASSERT_EQ(Call("SelectPrevItem"), 0);
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Selected() == 10; }));
    EXPECT_EQ(SelectedField("RUID"), "R10");
}

TEST_F(DataGridEditTest, DeletingARowDeletesItsRecordByKeyAndAFailedDeleteKeepsTheRow)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    testsupport::CallRecord third;
    third.Text("2");
    ASSERT_EQ(Call("SelectIndexItem", third.Get()), 0);
    // The delete page is replaced by one that answers with an error. The first attempt must
    // therefore fail without touching the row or the table.
    server.SetPage("system/DataSource/ExecuteNonQuery.aspx", [](const testsupport::FormsRequest &) {
        return testsupport::FormsServerFixture::ErrorReply("没有删除权限");
    });
    EXPECT_EQ(Call("DeleteSelectedItemAndData"), -1);
    EXPECT_NE(grid->GetErrorMessage().find("没有删除权限"), std::string::npos);
    EXPECT_EQ(RowCount(), 10) << "the row stays while its record could not be deleted";
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS"), "25");

    // Passing null brings the server's own page back, so the same call can now succeed on the row
    // that is still selected.
    server.SetPage("system/DataSource/ExecuteNonQuery.aspx", nullptr);
    ASSERT_EQ(Call("DeleteSelectedItemAndData"), 0) << grid->GetErrorMessage();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS"), "24");
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS WHERE RUID='R03'"), "0");
    // The grid has loaded again after the delete, so the page is filled up to ten rows and
    // numbered afresh, although R03 is gone.
    EXPECT_EQ(Column(0), "1,2,3,4,5,6,7,8,9,10");
}

TEST_F(DataGridEditTest, DeletingTheSelectedRowRestylesTheRowsBelowIt)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // Collects the class of each data row; the loop starts at 1 to skip the header.
    const QString classes = QStringLiteral("(function(){var t=document.getElementById('details'),a=[];"
                                           "for(var i=1;i<t.rows.length;i++)a.push(t.rows[i].className);"
                                           "return a.join(',');})()");
    const QStringList unselected = Js(classes).split(QLatin1Char(','));
    ASSERT_EQ(unselected.size(), 10);
    // If the first two classes were equal, the alternation checked below would hold even without
    // any restyling.
    ASSERT_NE(unselected[0], unselected[1]);
    testsupport::CallRecord third;
    third.Text("2");
    ASSERT_EQ(Call("SelectIndexItem", third.Get()), 0);
    // Removes the row from the grid alone, unlike DeleteSelectedItemAndData: nine rows remain and
    // no page is loaded to fill the gap.
    ASSERT_EQ(Call("DeleteSelectedItem"), 0) << grid->GetErrorMessage();
    ASSERT_EQ(RowCount(), 9);
    // Styles go by position and not by record. Record 4 moves from the second to the first of the
    // two alternating classes, because it now stands at position 2.
    QStringList expected;
    for (int position = 0; position < 9; ++position)
        expected << unselected[position % 2];
    EXPECT_EQ(Js(classes), expected.join(QLatin1Char(',')));
    EXPECT_EQ(Selected(), -1);
    // The remaining rows keep the numbers they were drawn with, so 3 is simply missing.
    EXPECT_EQ(Column(0), "1,2,4,5,6,7,8,9,10");
    // The row that moved into the deleted row's place brings its own record.
    ASSERT_EQ(Call("SelectIndexItem", third.Get()), 0);
    EXPECT_EQ(SelectedField("TITLE"), "图书04");
}

TEST_F(DataGridEditTest, ARecordWithoutKeyFieldIsNotDeleted)
{
    GridOptions options;
    // The query leaves out RUID, so a row has no key by which its record could be found.
    options.fields = {"TITLE", "YEAR"};
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(Call("SelectFirstItem"), 0);
    // The delete is refused with a message naming the missing field, and both the table and the
    // shown rows stay as they were.
    EXPECT_EQ(Call("DeleteSelectedItemAndData"), -1);
    EXPECT_NE(grid->GetErrorMessage().find("RUID"), std::string::npos);
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS"), "25");
    EXPECT_EQ(RowCount(), 10);
}

TEST_F(DataGridEditTest, RowItemsOfAnEarlierPageAreNotFoundAfterALoad)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // The id of the first row on page one is remembered and must find its item now but not after
    // the next load. Row ids are thus not used again from page to page.
    const std::string firstID = ToSystem(Js(QStringLiteral("document.getElementById('details').rows[1].id")));
    ASSERT_NE(grid->FindItem(firstID), nullptr);
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kNextPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(grid->FindItem(firstID), nullptr);
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    // GetRowItem counts data rows from 0, unlike the selected index: 1 is the second row of the
    // second page, which is R12.
    ASSERT_EQ(grid->GetRowItem(1, item.Get()), 0);
    int index = -1;
    EXPECT_EQ(item->GetItemIndex(index), 0);
    EXPECT_EQ(index, 1);
    std::string value;
    // The field is found although the name is written in lower case.
    EXPECT_EQ(item->GetProperty("ruid", value), 0);
    EXPECT_EQ(value, "R12");
}

TEST_F(DataGridEditTest, RightAtTheEndOfTheTextMovesToTheNextEditControlAndLeftAtTheStartBack)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ClickRow(2);
    ASSERT_EQ(Js(QStringLiteral("document.activeElement.id")), QStringLiteral("edTitle"));
    // In the middle of the text the key only moves the caret.
    page.Run(QStringLiteral("document.getElementById('edTitle').setSelectionRange(1,1)"));
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(Js(QStringLiteral("document.activeElement.id")), QStringLiteral("edTitle"));
    // Now the caret is behind the last character. The key has nowhere to go within the text, so it
    // moves on to the year.
    page.Run(
        QStringLiteral("var e=document.getElementById('edTitle'); e.setSelectionRange(e.value.length,e.value.length)"));
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(Js(QStringLiteral("document.activeElement.id")), QStringLiteral("edYear"));
    // The same rule in the other direction: with the caret at 0, Left goes back to the title.
    page.Run(QStringLiteral("document.getElementById('edYear').setSelectionRange(0,0)"));
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(Js(QStringLiteral("document.activeElement.id")), QStringLiteral("edTitle"));
    EXPECT_EQ(grid->GetSelectedIndex(), 3) << "moves inside the row keep the selection";
}

TEST_F(DataGridEditTest, EditControlsFollowTheirCellsWhenACommittedValueWidensTheColumn)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ClickRow(2);
    // Returns three rounded numbers: how far the control's left edge is from the cell's, how much
    // their widths differ, and the width of the cell. The first two are 0 when the control lies
    // exactly over its cell.
    const QString fit =
        QStringLiteral("(function(){var e=document.getElementById('edTitle').getBoundingClientRect(),"
                       "c=document.getElementById('details').rows[3].cells[1].getBoundingClientRect();"
                       "return [Math.round(e.left-c.left), Math.round(e.width-c.width), Math.round(c.width)];})()");
    // Only the cell's width is taken from the result, to compare with the width after the commit.
    const int before = page.Run(fit).toList().value(2).toInt();

    // A value too long for the column's width widens it once the row takes the value.
    page.Run(QStringLiteral("document.getElementById('edTitle').select()"));
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view.get(), 'W');
    // Puts the edit controls' values into the row without moving the selection, so the controls
    // stay open and have to follow the wider cell.
    ASSERT_EQ(Call("GetColCtrlsValue"), 0) << grid->GetErrorMessage();
    const QVariantList after = page.Run(fit).toList();
    EXPECT_GT(after.value(2).toInt(), before) << "the column widened";
    // Measured again after the change, position and width must both match. A control that kept its
    // old place or size would give another number.
    EXPECT_EQ(after.value(0).toInt(), 0);
    EXPECT_EQ(after.value(1).toInt(), 0);
}

TEST_F(DataGridEditTest, MethodNamesAreFoundWithoutCaseAndUnknownNamesFallToTheControl)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(Call("selectlastitem"), 0);
    EXPECT_EQ(Selected(), 10);
    ASSERT_EQ(Call("SELECTFIRSTITEM"), 0);
    EXPECT_EQ(Selected(), 1);
    // The added letter shows that the beginning of a name is not enough for a match. The expected
    // value comes from the base class, called by its qualified name so that the grid's own
    // override is passed over.
    EXPECT_EQ(Call("SelectFirstItemX"),
              grid->CHtmlCtrl::InvokeMethod(grid.Get(), "SelectFirstItemX", nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(Selected(), 1);
}

TEST_F(DataGridEditTest, ASavedNewRowShowsTheKeyAndValuesTheServerMade)
{
    // Plays the server's part for a new record: it takes the title from the request, adds the key
    // and the year itself and returns those two fields. The grid could not know either value
    // beforehand, so seeing them in the row proves that the reply was read.
    server.SetPage("system/Form/AddForm.aspx", [this](const testsupport::FormsRequest &request) {
        CExtendDataArray fields;
        const RefPtr<CExtendData> values = AdoptRef(request.block->FindChild(23002));
        if (values)
            values->CollectChildren(23002, fields);
        std::string title;
        for (const RefPtr<CExtendData> &field : fields)
            if (field->GetString(3010) == "TITLE")
                title = field->GetString(3015);
        server.Exec("INSERT INTO BOOKS VALUES ('R99', '" + title + "', 2026)");
        testsupport::FormsServerFixture::Reply reply{testsupport::FormsServerFixture::NewReply(), {}};
        // The returned fields lie directly in the reply block, one section each, whereas the
        // request wraps its fields in an outer section.
        for (const auto &[name, value] : {std::pair{"RUID", "R99"}, std::pair{"YEAR", "2026"}})
        {
            CExtendData *returned = reply.block->AddSection(23002);
            returned->SetString(3010, name);
            returned->SetString(3015, value);
        }
        return reply;
    });
    GridOptions options;
    options.newValue = "1";
    options.columns = [](CExtendData *header) {
        // The first column shows the key instead of a row number, so Column(0) can be used to
        // check it.
        AddColumn(header, "colNo", CHtmlDataGridCtrl::kDataColumn, "RUID");
        AddEditCtrl(AddColumn(header, "colTitle", CHtmlDataGridCtrl::kDataColumn, "TITLE"), "edTitle");
        AddColumn(header, "colYear", CHtmlDataGridCtrl::kDataColumn, "YEAR");
        AddColumn(header, "colStatus", CHtmlDataGridCtrl::kStatusColumn);
    };
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // The row for a new record stands at the end of the last page, so that page has to be loaded
    // first.
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kLastPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(RowCount(), 6) << "five records and the row for a new one";

    // The sixth row, index 5 counted from 0, is the empty one behind the five records.
    ClickRow(5);
    ASSERT_EQ(Selected(), 6);
    page.Run(QStringLiteral("document.getElementById('edTitle').select()"));
    for (const QChar c : QStringLiteral("New"))
        QTest::keyClick(view.get(), c.toLatin1());
    // The typed text has to be committed to the row before the save, which sends what the row
    // holds.
    ASSERT_EQ(grid->CommitSelectedItem(), 0);
    ASSERT_EQ(Call("SaveSelectedItem"), 0) << grid->GetErrorMessage();
    ASSERT_EQ(Requests("system/Form/AddForm.aspx").size(), 1u);

    // The row now shows the key and the year the server made, without a reload (the last row waits for
    // the next new record).
    EXPECT_EQ(Column(0), "R21,R22,R23,R24,R25,R99,");
    EXPECT_EQ(Column(2), "2011,2012,2013,2014,2015,2026,");
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE RUID='R99'").value_or(""), "New");
    EXPECT_EQ(grid->FindSelectedItem()->IsModified(), 0);
    // Edited again, the row is updated by the key it was given, not inserted a second time.
    page.Run(QStringLiteral("document.getElementById('edTitle').select()"));
    for (const QChar c : QStringLiteral("Two"))
        QTest::keyClick(view.get(), c.toLatin1());
    // The second round repeats typing, commit and save on the same row. The count of add requests
    // stays at 1 and the new request goes to the update page.
    ASSERT_EQ(grid->CommitSelectedItem(), 0);
    ASSERT_EQ(Call("SaveSelectedItem"), 0) << grid->GetErrorMessage();
    EXPECT_EQ(Requests("system/Form/AddForm.aspx").size(), 1u);
    const auto updates = Requests("system/Form/UpdateForm.aspx");
    ASSERT_EQ(updates.size(), 1u);
    const RefPtr<CExtendData> filter = AdoptRef(updates[0].block->FindChild(23014));
    ASSERT_TRUE(filter);
    // The filter uses the key from the server's reply, so the row must have stored it and not just
    // displayed it.
    EXPECT_EQ(filter->GetString(105), "RUID='R99'");
}
