// The data grid bound to designer HTML and loading pages of a 25-row table from the loopback forms
// server: header classes and edit controls, the saved page size, the pager, the waiting row with a server
// error in it, and two loads in flight of which only the newer one shows.

#include "tests/BaseLibHtml/HtmlCtrl/DataGridSupport.h"

using namespace gridtest;

namespace
{
// Readers for what the grid leaves in the page: header classes, the columns' edit controls, and
// the texts and button states of the pager. They query the live document, so they show the state
// at the moment of the call.
class DataGridLoadTest : public DataGridTest
{
protected:
    // An attribute that is not set gives null in the script, which the added empty string turns
    // into "". A missing element is not covered by this.
    std::string Attribute(const char *id, const char *name)
    {
        return Js(QStringLiteral("document.getElementById('%1').getAttribute('%2')||''")
                      .arg(QLatin1String(id), QLatin1String(name)))
            .toStdString();
    }
    std::string Header(const char *id) { return Attribute(id, "class"); }
    // The edit control's id is kept on the col element of the column, not on the cells. A column
    // without one gives an empty string.
    std::string ColEditCtrl(int index)
    {
        return Js(QStringLiteral("document.querySelectorAll('#details col')[%1].getAttribute('editCtrl')||''")
                      .arg(index))
            .toStdString();
    }
    bool Disabled(const char *id) { return page.Run(QStringLiteral("document.getElementById('%1').disabled").arg(QLatin1String(id))).toBool(); }
    std::string Text(const char *id)
    {
        return Js(QStringLiteral("document.getElementById('%1').innerText").arg(QLatin1String(id))).toStdString();
    }
};
} // namespace

TEST_F(DataGridLoadTest, LayoutTakesFrozenClassesEditControlsAndTheSavedPageSize)
{
    // The setting is written before Create, because the grid reads it while it is built. The
    // leading blank is deliberate input: " 12" still has to count as 12.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "PageRecordCount", " 12"), 0);
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // Column and header are both frozen here, so the first header gets the class that combines the
    // two; the others get the one for the header alone.
    EXPECT_EQ(Header("colNo"), "DDFixHeaderCol");
    EXPECT_EQ(Header("colTitle"), "DDFixHeader");
    EXPECT_EQ(Header("colStatus"), "DDFixHeader");
    EXPECT_EQ(ColEditCtrl(0), "");
    EXPECT_EQ(ColEditCtrl(1), "edTitle");
    EXPECT_EQ(ColEditCtrl(2), "edYear");
    ASSERT_NE(grid->GetColumnEditCtrl(1), nullptr);
    EXPECT_EQ(grid->GetColumnEditCtrl(1)->GetCtrlType(), 40);
    EXPECT_EQ(grid->GetPageSize(), 12);
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('_ctrlPart_grid1_PageSize').value")), QStringLiteral("12"));
    const auto requests = GridRequests();
    // A single request shows that the saved size was known before the first load. A size applied
    // later would have needed a second one.
    ASSERT_EQ(requests.size(), 1u);
    const RefPtr<CExtendData> paging = AdoptRef(requests[0].block->FindChild(72402));
    ASSERT_TRUE(paging);
    EXPECT_EQ(paging->GetString(3003), "12");
    EXPECT_EQ(RowCount(), 12);
    // 25 records at twelve a page make two full pages and a third with one record.
    ASSERT_EQ(grid->GetPageCount(), 3);
}

TEST_F(DataGridLoadTest, AFrozenColumnWithoutFrozenHeaderGetsTheFixedColumnClassOnly)
{
    GridOptions options;
    // With the header free to scroll, the frozen column keeps a class for the column alone and the
    // other headers have none.
    options.frozenHeader = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Header("colNo"), "DDFixCol");
    EXPECT_EQ(Header("colTitle"), "");
    // The data cells of the frozen column carry the class too.
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[1].cells[0].className")),
              QStringLiteral("DDFixCol"));
}

TEST_F(DataGridLoadTest, PagesOfTwentyFiveRowsAreShownTenAtATimeWithThePager)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    const auto requests = GridRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].block->GetString(3001), "SELECT RUID,TITLE,YEAR FROM BOOKS");
    const RefPtr<CExtendData> paging = AdoptRef(requests[0].block->FindChild(72402));
    ASSERT_TRUE(paging);
    // The request counts pages from 0 while the pager shows the same page as 1.
    EXPECT_EQ(paging->GetString(52403), "0");
    EXPECT_EQ(paging->GetString(3003), "10");

    EXPECT_EQ(RowCount(), 10);
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[1].id.indexOf('DETAILS_ITEMROW_')")),
              QStringLiteral("0"));
    EXPECT_EQ(Column(0), "1,2,3,4,5,6,7,8,9,10");
    // Thirteen bytes are two titles and a comma: each title has two characters of two bytes and
    // two digits, which makes six bytes.
    EXPECT_EQ(Column(1).substr(0, 13), "图书01,图书02");
    EXPECT_EQ(Text("_ctrlPart_grid1_PageNo"), "1");
    EXPECT_EQ(Text("_ctrlPart_grid1_PageCount"), "3");
    EXPECT_EQ(Text("_ctrlPart_grid1_Total"), "25");
    // On the first page there is nothing before it, so First and Prev are off while Next and Last
    // stay usable.
    EXPECT_TRUE(Disabled("_ctrlPart_grid1_First"));
    EXPECT_TRUE(Disabled("_ctrlPart_grid1_Prev"));
    EXPECT_FALSE(Disabled("_ctrlPart_grid1_Next"));
    EXPECT_FALSE(Disabled("_ctrlPart_grid1_Last"));
    RefPtr<CExtendData> value;
    // The page count can also be asked for by its item number and agrees with the text of the
    // pager.
    ASSERT_EQ(grid->GetItemData(52402, value, nullptr), 0);
    EXPECT_EQ(value->AsInt(), 3);

    // The user pages on with the button of the paging bar.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      CenterOf(QStringLiteral("document.getElementById('_ctrlPart_grid1_Next')")));
    // Waiting for the second request first makes sure that the check for a finished load is about
    // the new page and not the one already shown.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return GridRequests().size() == 2; }));
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Column(0), "11,12,13,14,15,16,17,18,19,20");
    // The grid counts from 0, so this is the page the pager calls 2.
    EXPECT_EQ(grid->GetPageNo(), 1);
    EXPECT_FALSE(Disabled("_ctrlPart_grid1_First"));
    EXPECT_FALSE(Disabled("_ctrlPart_grid1_Prev"));
    EXPECT_EQ(Text("_ctrlPart_grid1_PageNo"), "2");
    QTest::qWait(50);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("data-grid-page2.png")));

    // The last page is short and has no page after it.
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kLastPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Column(0), "21,22,23,24,25");
    EXPECT_TRUE(Disabled("_ctrlPart_grid1_Next"));
}

TEST_F(DataGridLoadTest, AServerErrorIsShownInTheWaitingRow)
{
    // The failing page is in place before Create, because this format loads its first page at
    // creation.
    server.SetPage(kGridResultPage, [](const testsupport::FormsRequest &) {
        return testsupport::FormsServerFixture::ErrorReply("数据库<b>连接</b>失败");
    });
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    // Two things must come together: no thread is running any more and the message has reached the
    // page. Either alone could be seen too early.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] {
        return parser->GetRunningThreadCount() == 0 &&
               ToSystem(Js(QStringLiteral("document.getElementById('_ctrlPart_waitingMsg_').innerText")))
                       .find("失败") != std::string::npos;
    }));
    // The server's text stays text.
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('_ctrlPart_waitingMsg_').getElementsByTagName('b').length")),
              QStringLiteral("0"));
    // The one row is the waiting row that carries the message, not a record, so the total stays at
    // 0.
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(Text("_ctrlPart_grid1_Total"), "0");
}

TEST_F(DataGridLoadTest, OfTwoLoadsInFlightOnlyTheNewerOneShowsItsRows)
{
    GridOptions options;
    options.editCtrls = false;
    RefPtr<CExtendDataSection> format = GridFormat(options);
    format->SetChar(50005, 'C');
    Create(format.Get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(RowCount(), 0) << "load type C loads nothing at creation";
    // The order matters: replies are held back, the first load starts, and the second begins only
    // when the server has the first request. Both loads are then open at once.
    server.HoldReplies();
    ASSERT_EQ(grid->LoadData(0, nullptr), 0);
    server.WaitForRequests(1);
    // The first request is held at the server while the second one starts: its reply arrives first.
    ASSERT_EQ(grid->LoadData(1, nullptr), 0);
    server.ReleaseReplies();
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return GridRequests().size() == 2; }));
    ASSERT_TRUE(Loaded());
    // Leaves time for a late reply to do harm. If the older load still wrote its rows, the checks
    // below would find page one.
    QTest::qWait(50);
    EXPECT_EQ(RowCount(), 10);
    EXPECT_EQ(Column(0), "11,12,13,14,15,16,17,18,19,20");
    // The records behind the rows must belong to the newer load too. Ten of them, beginning with
    // R11, show that the two pages were neither mixed nor joined.
    EXPECT_EQ(grid->GetRecordSet()->GetRecordCount(), 10);
    std::string first;
    grid->GetRecordSet()->GetRecord(0)->GetFieldValueByName("RUID", first);
    EXPECT_EQ(first, "R11");
}

TEST_F(DataGridLoadTest, ASelectedItemHandedOutKeepsItsRecordWhenTheNextPageComes)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(grid->SelectRowByIndex(3), 0);
    // The item is held across the next load, just as a script might keep it in a variable.
    const RefPtr<CBase> handed = AdoptRef(grid->GetObjectProperty("SelectedItem"));
    auto *item = dynamic_cast<CHtmlDataGridItem *>(handed.Get());
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kNextPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Column(0).substr(0, 3), "11,");
    std::string ruid;
    // The grid now shows rows from 11 on, but the item still answers with R03, so it does not
    // depend on the grid's current records.
    ASSERT_EQ(item->GetProperty("RUID", ruid), 0);
    EXPECT_EQ(ruid, "R03");
}

TEST_F(DataGridLoadTest, AValueSetOnTheGridOrARedisplayLeavesHeaderRowsAndPager)
{
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // Three ways to write to a control or draw it again. For a plain control they would replace
    // its content, which here is the whole table. The checks run after each one, so a failure is
    // not hidden by the next change.
    const std::function<void()> changes[] = {
        [&] { grid->SetBindingText("a"); },
        [&] { grid->SetBindingValue("b", nullptr); },
        [&] { grid->ExecOperation(nullptr, CHtmlCtrl::kRedisplay); },
    };
    for (const auto &change : changes)
    {
        change();
        EXPECT_EQ(RowCount(), 10);
        EXPECT_EQ(Js(QStringLiteral("String(document.getElementById('colTitle')!==null)")), QStringLiteral("true"));
        EXPECT_EQ(Text("_ctrlPart_grid1_Total"), "25");
    }
}

TEST_F(DataGridLoadTest, TheLastPageEndsWithARowForANewRecord)
{
    GridOptions options;
    options.newValue = "1";
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(RowCount(), 10) << "page 0 of 3 is not the last";
    // The last page has five records, and the row for a new one makes six.
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kLastPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(RowCount(), 6);
    // Row 6 counts the header, so it is the one after the five records. The flag and the status
    // icon mark it as not yet stored.
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[6].getAttribute('newFlag')")),
              QStringLiteral("1"));
    EXPECT_NE(Js(QStringLiteral("document.getElementById('details').rows[6].cells[3].innerHTML"))
                  .indexOf(QStringLiteral("icon_dd_newrec")),
              -1);
}

namespace
{
// A page format id that would step out of the grid's own settings key reads and writes no settings.
class DataGridUnsafeFormatIDTest : public DataGridTest, public testing::WithParamInterface<const char *>
{
protected:
    // The id is set in the constructor, which runs before the fixture's SetUp, so the setup
    // already works with the test's parameter.
    DataGridUnsafeFormatIDTest() { formatID = GetParam(); }
};
} // namespace

TEST_P(DataGridUnsafeFormatIDTest, NoSettingsAreReadOrWritten)
{
    // Plants a value that must not be picked up: if the grid read it, the page size below would be
    // 12.
    WriteRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "PageRecordCount", "12");
    Create(GridFormat().Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // An empty key is how the grid refuses the id, and reading and writing then both answer -1.
    EXPECT_EQ(grid->GetFormSetupKey(), "");
    std::string text;
    EXPECT_EQ(grid->ReadPageSizeSetting(text), -1);
    EXPECT_NE(grid->GetPageSize(), 12);
    EXPECT_EQ(grid->WriteSetting("ClientPage", "0"), -1);
    // Looks into the registry itself, so that a write which took place in spite of the -1 would be
    // noticed.
    EXPECT_NE(ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "ClientPage", text), 0);
}

// The values cover an empty id, both kinds of slash, steps to the parent, and two dots inside a
// name. The last one is refused although it has no separator.
INSTANTIATE_TEST_SUITE_P(RefusedIds, DataGridUnsafeFormatIDTest,
                         testing::Values("", "../up", "a/b", "a\\b", "x\\..\\..\\y", "..", "a..b"));

TEST_F(DataGridLoadTest, GoToPageLoadsThePageTypedIntoThePagersBox)
{
    RefPtr<CExtendDataSection> format = GridFormat();
    const RefPtr<CExtendData> area = AdoptRef(format->FindItemByPath(25014, 25014));
    ASSERT_TRUE(area);
    // The paging bar's section is found by its name, so the test does not depend on its position
    // in the format.
    const RefPtr<CExtendData> operate =
        KeepRef(area->FindChildWhere([](CExtendData *child) { return child->GetString(10) == "Operate"; }));
    ASSERT_TRUE(operate);
    // The number box has to exist twice under one id, as a section in the format and as an input
    // in the page. Both are added before Create, which ties them together.
    AddInner(operate.Get(), "_ctrlPart_grid1_GoPage", CHtmlDataGridCtrl::kPageNumberInput);
    page.Run(QStringLiteral("document.getElementById('_ctrlPart_grid1_Total').insertAdjacentHTML('afterEnd',"
                            "' 转到 <input id=_ctrlPart_grid1_GoPage size=2>')"));
    Create(format.Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    // The box is filled by the grid after the load and counts from 1, like the pager's text.
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('_ctrlPart_grid1_GoPage').value")), QStringLiteral("1"));
    page.Run(QStringLiteral("document.getElementById('_ctrlPart_grid1_GoPage').value='3'"));
    // The method reads the box at the moment of the call: the typed 3 becomes page 2 counted from
    // 0, which is the last page with records 21 to 25.
    ASSERT_EQ(grid->CallMethodByID(grid.Get(), CHtmlDataGridCtrl::kGoToPage, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(grid->GetPageNo(), 2);
    EXPECT_EQ(Column(0), "21,22,23,24,25");
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('_ctrlPart_grid1_GoPage').value")), QStringLiteral("3"));
}
