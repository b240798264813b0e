// The user's set-up of a grid: the column settings page reordering and hiding the grid's columns, the sort
// dialog of a record-set query, both kept in the grid's settings file and applied when the grid is made
// again; and the window reloading a grid whose query condition changed.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/ClientProgram/ColumnListSupport.h"
#include "tests/BaseLibHtml/HtmlCtrl/DataGridSupport.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

using namespace gridtest;

namespace
{
const char *const kSetupPageFile = "format/release/format1/SYSTEM_DDCOLUMNSETUP_WND.htm";
const char *const kSetupPage = R"(<html><head><meta charset="gbk"><style>
body { font: 13px "WenQuanYi Micro Hei", sans-serif; } td, th { border: 1px solid #b8c4d6; padding: 2px 8px; }
</style></head><body><p>列设置</p>
<table id="drop2006110809474528100089" cellspacing="0"><tr><th>列</th><th>显示</th></tr></table>
</body></html>)";

// The table query filtered by RUID = the page's parameter "ruid".
void FilteredQuery(CExtendData *dictionary)
{
    CExtendData *table = dictionary->AddSection(23010);
    table->SetString(3025, "BOOKS");
    for (const char *field : {"RUID", "TITLE", "YEAR"})
        table->AddSection(23009)->SetString(3010, field);
    CExtendData *entry = table->AddSection(23014)->AddSection(23014);
    entry->SetString(DataItem::fieldName, "RUID");
    entry->AddEmptyItem(3031)->SetInt1Value(0);
    parsertest::AddItem(entry->AddSection(DataItem::FieldValueSection), 'D', "ruid");
    entry->AddCharItem(DataItem::fieldType, 'C');
}

class DataGridUserSetupTest : public DataGridTest
{
protected:
    void SetUp() override
    {
        DataGridTest::SetUp();
        server.SetFile(kSetupPageFile, kSetupPage);
    }
    std::string HeaderOrder()
    {
        return ToSystem(Js(QStringLiteral("(function(){var c=document.getElementById('_ctrlPart_grid1_DetailsHeader_1')"
                                          ".cells,a=[];for(var i=0;i<c.length;i++)a.push(c[i].id);return a.join(',');})()")));
    }
    std::string ColDisplay(int index)
    {
        return ToSystem(Js(QStringLiteral("document.querySelectorAll('#details col')[%1].style.display").arg(index)));
    }
    // The text of a column's cells as the page has them, shown or not.
    std::string ColumnText(int column)
    {
        return ToSystem(Js(QStringLiteral("(function(){var t=document.getElementById('details'),a=[];"
                                          "for(var i=1;i<t.rows.length;i++)a.push(t.rows[i].cells[%1].textContent);"
                                          "return a.join(',');})()")
                               .arg(column)));
    }
    std::string LastSQL() { return GridRequests().back().block->GetString(3001); }

    // Plays the user of the column set-up page once it has opened: the page's parser fills its list from
    // the grid, then `choose` acts on the page and answers how the page ends.
    void AnswerSetupPage(std::function<int(CColumnSetupParser &, QWebFrame &)> choose)
    {
        answered = false;
        page.Run(QStringLiteral("document.body.insertAdjacentHTML('beforeEnd','%1')").arg(FromSystem(columnlist::kMarkup)));
        watcher = std::make_unique<QTimer>();
        watcher->setInterval(20);
        QObject::connect(watcher.get(), &QTimer::timeout, [this, choose] {
            for (QWidget *widget : QApplication::topLevelWidgets())
            {
                auto *window = qobject_cast<CHtmlWnd *>(widget);
                if (window == nullptr || !window->IsModal())
                    continue;
                QWebFrame *frame = window->GetPage()->mainFrame();
                seen = frame->url().toString().toStdString();
                if (!frame->toHtml().contains(QLatin1String(CColumnSetupParser::kColumnListID)))
                    continue;
                watcher->stop();
                // The set-up page's parser works on the copy of its list in the test's page, where the
                // test can reach the page's objects.
                RefPtr<CColumnSetupParser> setup = MakeRef<CColumnSetupParser>();
                setup->SetDisplayDocument(document.Get());
                setup->SetCtrlFormat(columnlist::SetupFormat().Get());
                setup->SetParameterObject("_ctrl_", grid.Get());
                setup->InitParameters();
                const int result = choose(*setup, *page.Frame());
                setupShot = view->grab().toImage();
                if (CHtmlCtrl *list = setup->FindHtmlCtrl(CColumnSetupParser::kColumnListID, 1))
                    list->DetachAllEvents();
                setup->SetDisplayDocument(nullptr);
                // The list read its settings by the address of the test's page, which is not the server's.
                SetProcessSystemURL(server.SystemURL());
                answered = true;
                window->EndModalLoop(result);
                return;
            }
        });
        watcher->start();
        // A page that never opens ends the test's wait instead of hanging it.
        guard = std::make_unique<QTimer>();
        guard->setSingleShot(true);
        QObject::connect(guard.get(), &QTimer::timeout, [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window->IsModal())
                    window->EndModalLoop(-99);
        });
        guard->start(10000);
    }
    static std::string Listed(QWebFrame &frame)
    {
        return ToSystem(frame.evaluateJavaScript(columnlist::ListedScript(false)).toString());
    }
    std::int32_t Call(const char *method)
    {
        return grid->InvokeMethod(grid.Get(), method, nullptr, nullptr, nullptr, 0, nullptr);
    }

    bool answered = false;
    QImage setupShot;
    // The address of the last modal page seen, for the message of a test that never saw the list.
    std::string seen;
    std::unique_ptr<QTimer> watcher;
    std::unique_ptr<QTimer> guard;
};
} // namespace

TEST_F(DataGridUserSetupTest, TheColumnSetupPageReordersAndHidesColumnsAndTheChoiceIsKeptForTheNextCreation)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    std::string listed;
    AnswerSetupPage([&listed](CColumnSetupParser &setup, QWebFrame &frame) {
        listed = Listed(frame);
        // The user moves the year to the top and hides the row number.
        frame.evaluateJavaScript(columnlist::ClickRow(3));
        frame.evaluateJavaScript(QStringLiteral("var r=document.getElementById('drop2006110809474528100089').rows;"
                                                "r[1].cells[1].setAttribute('itemValue','0');r[1].cells[1].innerHTML='';"));
        setup.MoveUpColumn();
        setup.MoveUpColumn();
        return setup.SaveDDSetup() == 0 ? 1 : 2;
    });
    EXPECT_EQ(Call("SetupColumn"), 0);
    ASSERT_TRUE(answered) << seen;
    EXPECT_EQ(listed, "colNo:1,colTitle:1,colYear:1,colStatus:1") << "every header cell, shown, in header order";
    const auto pages = server.Log();
    const auto opened = std::find_if(pages.begin(), pages.end(), [](const testsupport::FormsRequest &request) {
        return EqualsNoCase(request.page, kSetupPageFile);
    });
    ASSERT_NE(opened, pages.end());
    EXPECT_NE(opened->query.find("ctrlID=grid1&wndType=D"), std::string::npos) << opened->query;
    EXPECT_TRUE(setupShot.save(htmlwndtest::ScreenshotPath("data-grid-column-setup.png")));

    // Applied at once: header cells and col elements move, the hidden column's col collapses, and the
    // reloaded rows follow the new order.
    EXPECT_EQ(HeaderOrder(), "colYear,colNo,colTitle,colStatus");
    EXPECT_EQ(ColDisplay(1), "none");
    EXPECT_EQ(ColDisplay(0), "");
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Column(0).substr(0, 9), "1991,1992");
    EXPECT_EQ(ColumnText(1).substr(0, 4), "1,2,");
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('details').rows[1].cells[1].style.display")),
              QStringLiteral("none"));
    EXPECT_EQ(GridRequests().size(), 2u);
    QTest::qWait(50);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("data-grid-columns-set-up.png")));

    // The grid made again on a fresh page takes the user's file.
    grid->DetachAllEvents();
    grid.Reset();
    ASSERT_TRUE(page.LoadHtml(FromSystem(kGridPage)));
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(HeaderOrder(), "colYear,colNo,colTitle,colStatus");
    EXPECT_EQ(ColDisplay(1), "none");
    EXPECT_EQ(Column(0).substr(0, 9), "1991,1992");
}

TEST_F(DataGridUserSetupTest, ACancelledColumnSetupChangesNothing)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    AnswerSetupPage([](CColumnSetupParser &, QWebFrame &) { return 2; });
    EXPECT_EQ(Call("setupcolumn"), 2);
    ASSERT_TRUE(answered) << seen;
    EXPECT_EQ(HeaderOrder(), "colNo,colTitle,colYear,colStatus");
    EXPECT_EQ(AdoptRef(grid->GetClientSection()).Get(), nullptr);
    EXPECT_EQ(GridRequests().size(), 1u);
}

TEST_F(DataGridUserSetupTest, TheSortDialogReordersTheQueryAndTheChoiceComesFirstNextTime)
{
    GridOptions options;
    options.editCtrls = false;
    options.query = &RecordSetQuery;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS ORDER BY YEAR DESC,TITLE ASC");

    // Cancelled: the dialog's answer, nothing reloaded.
    EXPECT_EQ(Call("SetupOrderFields"), 2);
    ASSERT_EQ(parser->dialogs.size(), 1u);
    EXPECT_NE(parser->dialogs[0].find("/format/release/format1/system_order_wnd.htm?"), std::string::npos);
    EXPECT_EQ(GridRequests().size(), 1u);

    parser->sortAnswer = std::map<std::string, std::string>{{"primaryField", "TITLE"}, {"primaryOrderType", "1"}};
    EXPECT_EQ(Call("SetupOrderFields"), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS ORDER BY TITLE DESC");
    EXPECT_EQ(Column(1).rfind("图书25,图书24,", 0), 0u) << Column(1);

    // A new grid from the designer's format: the user's sort field first, then the format's others.
    grid->DetachAllEvents();
    grid.Reset();
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS ORDER BY TITLE DESC,YEAR DESC");

    // The dialog shows the levels as they were confirmed: the second and third stay (无), though the query
    // also sorts by the format's other field after the chosen one.
    parser->sortAnswer.reset();
    parser->dialogs.clear();
    EXPECT_EQ(Call("SetupOrderFields"), 2);
    ASSERT_EQ(parser->dialogs.size(), 1u);
    EXPECT_NE(parser->dialogs[0].find("&primaryField=TITLE&primaryOrderType=1&secondaryField=&secondaryOrderType=0"
                                      "&thirdField=&thirdOrderType=0&"),
              std::string::npos)
        << parser->dialogs[0];
    EXPECT_NE(parser->dialogs[0].find("YEAR|"), std::string::npos) << "every field is offered";
}

// 刷新, 排序 and 列设置 of the header menu drop the shown page: each asks the page-leave guard first, once,
// and a "no" leaves the page and opens no dialog.
TEST_F(DataGridUserSetupTest, TheHeaderMenusReloadsAskBeforeTheShownPageGoes)
{
    GridOptions options;
    options.editCtrls = false;
    options.query = &RecordSetQuery;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    std::vector<std::string> asked;
    bool leave = false;
    grid->SetPageLeaveGuard([&](const std::string &action) {
        asked.push_back(action);
        return leave;
    });
    EXPECT_EQ(Call("RefreshCurrentPage"), 0);
    EXPECT_EQ(Call("SetupOrderFields"), 2);
    EXPECT_EQ(Call("setupcolumn"), 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"刷新", "排序", "列设置"}));
    EXPECT_TRUE(parser->dialogs.empty());
    EXPECT_EQ(GridRequests().size(), 1u);

    leave = true;
    asked.clear();
    EXPECT_EQ(Call("RefreshCurrentPage"), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(GridRequests().size(), 2u);
    parser->sortAnswer = std::map<std::string, std::string>{{"primaryField", "TITLE"}, {"primaryOrderType", "1"}};
    EXPECT_EQ(Call("SetupOrderFields"), 0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(GridRequests().size(), 3u);
    AnswerSetupPage([](CColumnSetupParser &, QWebFrame &) { return 2; });
    EXPECT_EQ(Call("setupcolumn"), 2);
    EXPECT_TRUE(answered) << seen;
    EXPECT_EQ(asked, (std::vector<std::string>{"刷新", "排序", "列设置"}));
    grid->SetPageLeaveGuard(nullptr);
}

TEST_F(DataGridUserSetupTest, SortSettingsNeedARecordSetQuery)
{
    GridOptions options;
    options.editCtrls = false;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Call("SetupOrderFields"), -1);
    EXPECT_EQ(grid->GetErrorMessage(), "没有设置记录集，不能设置排序字段！");
    EXPECT_TRUE(parser->dialogs.empty());
}

TEST_F(DataGridUserSetupTest, UpdatingTheWindowsControlsReloadsAGridWhoseConditionChanged)
{
    ASSERT_NE(parser->SetParameterValue("ruid", "R05"), -1);
    GridOptions options;
    options.editCtrls = false;
    options.query = &FilteredQuery;
    Create(GridFormat(options).Get());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Loaded());
    parser->AddControl(grid.Get());
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS WHERE RUID = 'R05'");
    EXPECT_EQ(Column(1), "图书05");

    // Nothing changed: no request.
    parser->UpdateControls(0);
    QTest::qWait(20);
    EXPECT_EQ(GridRequests().size(), 1u);

    ASSERT_NE(parser->SetParameterValue("ruid", "R07"), -1);
    EXPECT_EQ(GridRequests().size(), 1u) << "a parameter alone reloads nothing";
    parser->UpdateControls(0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(GridRequests().size(), 2u);
    EXPECT_EQ(LastSQL(), "SELECT RUID,TITLE,YEAR FROM BOOKS WHERE RUID = 'R07'");
    EXPECT_EQ(Column(1), "图书07");
    parser->RemoveControl("grid1");
}

TEST_F(DataGridUserSetupTest, AGridThatLoadsOnDemandStaysEmptyWhenTheWindowUpdatesItsControls)
{
    ASSERT_NE(parser->SetParameterValue("ruid", "R05"), -1);
    GridOptions options;
    options.editCtrls = false;
    options.query = &FilteredQuery;
    RefPtr<CExtendDataSection> format = GridFormat(options);
    format->SetChar(50005, 'C');
    Create(format.Get());
    ASSERT_TRUE(grid);
    parser->AddControl(grid.Get());
    parser->UpdateControls(0);
    QTest::qWait(20);
    EXPECT_TRUE(GridRequests().empty());
    // Once loaded, it follows its condition like any other grid.
    ASSERT_EQ(grid->ExecOperation(nullptr, CHtmlDataGridCtrl::kLoadFirstPage), 0);
    ASSERT_TRUE(Loaded());
    ASSERT_NE(parser->SetParameterValue("ruid", "R09"), -1);
    parser->UpdateControls(0);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Column(1), "图书09");
    parser->RemoveControl("grid1");
}
