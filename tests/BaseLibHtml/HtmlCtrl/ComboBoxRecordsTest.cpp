// The combo box over the loopback forms server: a data-source entry puts the records of its query into the
// drop-down grid (loaded on a data thread), a record is chosen with the keys and shown through the
// relation table, and a parameter change that alters the query's condition loads the records again at the
// next drop-down, once.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

using namespace ctrltest;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

namespace
{
// Sets up a forms server with a dept table and lets a combo box fetch its rows with real queries.
// Three things are watched together: the server's log of queries, the rows of the popup grid, and
// the parser's count of running threads, which tells when loading is over. The parameter "kind" in
// the parser feeds the query's condition, so changing it changes which rows come back. Every test
// makes the combo from DeptFormat, drops it down by button or typing, and waits with Loaded before
// it looks at the rows.
const char *const kRecordsPage = "system/DataSource/GetDataGridCtrlResult.aspx";
const char *const kShowSwitchPage = "system/DataSource/ShowSwitch.aspx";

// The input and the button inside the dept table are what the tests click, by selectors such as
// "#dept button".
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<div>部门：</div>
<table id="dept" cellspacing="0" cellpadding="0"><tr>
<td><input type="text" style="width:160px"></td><td><button style="width:24px">&#9660;</button></td>
</tr></table>
</body></html>)";

// The popup's page starts with an empty MainTable; the grid adds its rows there, and VisibleRows
// reads them back from the same table.
const char *const kGridPage = R"(<html><head><meta charset="gbk"><style>
body { margin: 0; font-size: 14px; }
td { padding: 2px 4px; white-space: nowrap; }
.SelectedItem { background: #3875d7; color: white; }
.NormalItem { background: white; color: black; }
</style></head><body><table id="MainTable" width="100%" cellspacing="0"></table></body></html>)";

class ComboBoxRecordsTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        server.Exec("CREATE TABLE dept (code VARCHAR(4), name VARCHAR(20), kind VARCHAR(1))");
        // Three departments are of kind A and one is of kind B, which gives the record counts 3
        // and 1 the tests wait for.
        server.Exec("INSERT INTO dept VALUES ('10', '财务部', 'A'), ('20', '人事部', 'A'), ('30', '信息部', 'A'), "
                    "('40', '采编部', 'B')");
        // Runs the SQL that the request brings, so the rows in the grid depend on the condition
        // the client really sent.
        server.SetPage(kRecordsPage, [this](const FormsRequest &request) {
            return server.SelectReply(request.block->GetString(DataItem::SQL));
        });
        server.SetPage(kShowSwitchPage, [this](const FormsRequest &request) { return ShowSwitchPage(request); });
        // The dictionary entry for the table dept, which names the data source it belongs to.
        RefPtr<CExtendDataSection> dictionary = NewSection(DataItem::RootSection);
        dictionary->AddStringItem(DataItem::tableName, "dept");
        dictionary->AddStringItem(DataItem::dataSourceID, "DS1");
        server.SetRecordFile("format/release/format2/dept.xml", dictionary.Get());
        server.SetFile("format/system/public/popupdatagrid.htm", kGridPage);
        SetProcessSystemURL(server.SystemURL());
        parser->systemURL = server.SystemURL();
        // Set before a control exists, so the first query already has a value for its condition.
        parser->SetParameterValue("kind", "A");
        LoadPage(kPage);
        // The built-in show switch: its relation entries ask the server for the shown texts.
        SetShowSwitchFactory(nullptr);
        ShowPage(QRect(100, 100, 400, 300));
    }
    void TearDown() override
    {
        // The combo is empty when a test stopped before it was made.
        if (combo)
            combo->DetachAllEvents();
        combo.Reset();
        // Data threads may still be running for this parser; they are given time to end before the
        // base class takes the page down.
        htmlwndtest::WaitFor([&] { return parser->GetRunningThreadCount() == 0; });
        ControlPageTest::TearDown();
    }

    // Maps each asked code to its name in the table the request names.
    FormsServerFixture::Reply ShowSwitchPage(const FormsRequest &request)
    {
        const RefPtr<CExtendData> relation = AdoptRef(request.block->FindChild(DataItem::RelationTableSection));
        FormsServerFixture::Reply reply{FormsServerFixture::NewReply(), std::string()};
        CExtendDataArray texts;
        // The asked codes lie in sections nested in a section of the same id, hence the id twice
        // in the path.
        request.block->CollectByPath(texts, DataItem::ShowSwitchSection, DataItem::ShowSwitchSection);
        for (const RefPtr<CExtendData> &text : texts)
        {
            CExtendDataSection *out = reply.block->AddSection(DataItem::ShowSwitchSection);
            // With the display field name, the table dept and the binding field code, the old
            // value 20 gives SELECT name FROM dept WHERE code='20', which answers 人事部.
            const std::optional<std::string> name = server.Scalar(
                "SELECT " + relation->GetString(DataItem::displayField) + " FROM " +
                relation->GetString(DataItem::relationTable) + " WHERE " + relation->GetString(DataItem::bindingField) +
                "='" + text->GetString(DataItem::oldValue) + "'");
            // The output section is added whether or not a row was found, so the reply has as many
            // sections as the request; an unknown code simply leaves its section empty.
            if (name)
            {
                out->AddStringItem(DataItem::RUID, "found");
                out->AddStringItem(DataItem::newValue, name->c_str());
            }
        }
        return reply;
    }

    // A fixed entry "全部" (0) and a data-source entry over (code, name) of the departments of the page's
    // parameter "kind", showing name with code as the value.
    RefPtr<CExtendDataSection> DeptFormat()
    {
        RefPtr<CExtendDataSection> format = ControlFormat("dept", CHtmlComboBoxCtrl::kCtrlType);
        // Creates the item section that the next line looks up, so it has to come first. It also
        // makes the fixed entry item 0 and the data-source entry item 1, the index that Source()
        // uses.
        htmlitems::AppendStaticItem(format.Get(), "0", "全部");
        const RefPtr<CExtendData> list = AdoptRef(format->FindChild(htmlitems::kItemSection));
        CExtendData *source = list->AddSection(htmlitems::kItemSection);
        source->AddCharItem(htmlitems::kItemType, 'D');
        source->AddStringItem(DataItem::externalName, "部门");
        source->AddCharItem(htmlitem::kInt1Data, 1);
        source->AddInt4Item(htmlitem::kInt4Data, 0);
        CExtendData *records = source->AddSection(DataItem::RecordSetSection);
        records->AddSection(DataItem::MasterTableSection)->AddStringItem(DataItem::tableName, "dept");
        CExtendData *query = records->AddSection(DataItem::ExpressionSection);
        // Carries no condition; the WHERE part is added from the filter section below.
        query->AddStringItem(DataItem::SQL, "SELECT code,name FROM dept");
        CExtendData *fields = query->AddSection(DataItem::FieldProperty);
        // Pairs each column with a caption. The caption is also the name under which a chosen
        // record gives the field, as in GetProperty("部门名称").
        for (const auto &[name, caption] : {std::pair{"code", "部门编号"}, std::pair{"name", "部门名称"}})
        {
            CExtendData *field = fields->AddSection(DataItem::FieldProperty);
            field->AddStringItem(DataItem::fieldName, name);
            field->AddStringItem(DataItem::externalName, caption);
        }
        // Compares the column kind with the page's parameter of the same name. While the parameter
        // is A the query sent is SELECT code,name FROM dept WHERE kind = 'A'.
        CExtendData *condition = records->AddSection(DataItem::FilterSection)->AddSection(DataItem::FilterSection);
        condition->AddStringItem(DataItem::fieldName, "kind");
        condition->AddEmptyItem(3031)->SetInt1Value(0);
        parsertest::AddItem(condition->AddSection(DataItem::FieldValueSection), 'D', "kind");
        // Entered in the format before the control is made, so that Count can tell how often the
        // event fired.
        OnEvent(format.Get(), "onBindingValueChanged", 0);
        return format;
    }

    // Gets the middle of the element from the page's script. The coordinates are relative to the
    // visible page, so they can be used for clicks in the view. The selector is placed between
    // single quotes in the script and must not contain one.
    QPoint CenterOf(const char *selector)
    {
        const QVariantList box =
            page.Run(QStringLiteral("(function(){var r=document.querySelector('%1').getBoundingClientRect();"
                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(QLatin1String(selector)))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }
    void DropDown() { QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#dept button")); }
    // Null until the combo has a grid, and also when item 1 is no data-source entry, so callers
    // test it before use.
    CHtmlGridDataSourceItemCtrl *Source()
    {
        CPopupHtmlDataGrid *grid = combo->GetGrid();
        return grid != nullptr ? dynamic_cast<CHtmlGridDataSourceItemCtrl *>(grid->GetItem(1)) : nullptr;
    }
    // Waits for the records of the data-source entry.
    bool Loaded(int records)
    {
        // An idle parser is not enough, since no thread runs before loading starts either; the
        // entry must exist and hold exactly the expected number of records.
        const bool done = htmlwndtest::WaitFor([&] {
            return parser->GetRunningThreadCount() == 0 && Source() != nullptr && Source()->GetSubRowCount() == records;
        });
        // Reports how far loading got, from the pages requested to the rows visible. The grid and
        // the entry are tested at each use, because either may be the thing that never appeared.
        if (!done)
        {
            std::string pages;
            for (const FormsRequest &request : server.Log())
                pages += request.page + " ";
            ADD_FAILURE() << "requests: " << pages << "; grid " << (combo->GetGrid() != nullptr) << " items "
                          << (combo->GetGrid() ? combo->GetGrid()->GetItemCount() : -1) << " source "
                          << (Source() != nullptr) << " rows " << (Source() ? Source()->GetSubRowCount() : -1)
                          << " error " << (Source() ? Source()->GetErrorMessage() : std::string()) << " visible "
                          << (combo->GetGrid() ? VisibleRows() : std::string());
        }
        return done;
    }
    // The first cells of the grid's visible rows.
    std::string VisibleRows()
    {
        // Joins the first cell of the rows that are not hidden by style, with a space between
        // them. Rows the filter hides stay in the table, so this differs from the count of
        // records. The combo must already have its grid.
        return ToSystem(combo->GetGrid()
                            ->GetPage()
                            ->mainFrame()
                            ->evaluateJavaScript(QStringLiteral(
                                "(function(){var r=document.getElementById('MainTable').rows,o=[];"
                                "for(var i=0;i<r.length;i++)if(r[i].style.display!='none')o.push(r[i].cells[0]?"
                                "r[i].cells[0].innerText:'');return o.join(' ');})()"))
                            .toString());
    }
    // Takes the record queries out of the server's log, in the order logged, and leaves out
    // requests for other pages such as the show switch.
    std::vector<std::string> SentQueries()
    {
        std::vector<std::string> sent;
        for (const FormsRequest &request : server.Log())
            if (EqualsNoCase(request.page, kRecordsPage))
                sent.push_back(request.block->GetString(DataItem::SQL));
        return sent;
    }
    // Changes the value in the parser first and then tells the combo. The notice carries only the
    // parameter's name, so a combo told earlier could still find the old value.
    void ChangeKind(const char *kind)
    {
        parser->SetParameterValue("kind", kind);
        RefPtr<CExtendDataSection> changed = NewSection(callparam::kParameterSection);
        changed->AddStringItem(DataItem::paramName, "kind");
        combo->OnParentParametersChanged(parser.Get(), nullptr, changed.Get(), nullptr, nullptr, nullptr);
    }

    FormsServerFixture server;
    // A member and not a local of the tests, so TearDown can detach its events even when an
    // assertion ends a test early.
    RefPtr<CHtmlComboBoxCtrl> combo;
};
} // namespace

TEST_F(ComboBoxRecordsTest, TheRecordsOfADataSourceEntryAreChoicesChosenWithTheKeys)
{
    combo = CreateAs<CHtmlComboBoxCtrl>(DeptFormat().Get());
    ASSERT_TRUE(combo);
    DropDown();
    ASSERT_TRUE(Loaded(3));
    EXPECT_EQ(SentQueries(), (std::vector<std::string>{"SELECT code,name FROM dept WHERE kind = 'A'"}));
    // The fixed entry comes first, then the records in the order of the query. The first cell
    // shows the name, although the query selects the code first.
    EXPECT_EQ(VisibleRows(), "全部 财务部 人事部 信息部");
    EXPECT_TRUE(combo->IsPopupVisible());

    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Down);
    // Nothing is selected when the list opens: the first Down reaches 全部, the second code 10 and
    // the third code 20, which is sub-row 1 counted from zero.
    ASSERT_EQ(combo->GetGrid()->GetSelectedItem(), Source()->GetSubRow(1));
    // Gives the grid time to paint the selection before the picture is taken.
    QTest::qWait(50);
    ASSERT_TRUE(combo->GetGrid()->grab().save(htmlwndtest::ScreenshotPath("combo-records.png")));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(combo->IsPopupVisible());
    std::string binding;
    std::string display;
    combo->GetBindingValue(binding);
    combo->GetDisplayValue(display);
    // The value is the code and the text is the name, as the entry in the format sets them.
    EXPECT_EQ(binding, "20");
    EXPECT_EQ(display, "人事部");
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.querySelector('#dept input').value")).toString()), "人事部");
    // Moving through the rows with the keys does not count as a change; only the choice made with
    // Return fired the event.
    EXPECT_EQ(Count("onBindingValueChanged"), 1);
    // The chosen record answers its fields by caption.
    const RefPtr<CBase> chosen = AdoptRef(combo->GetObjectProperty("选中节点"));
    // The property returns the row object itself and not a copy, so the same pointer is expected.
    ASSERT_EQ(chosen.Get(), Source()->GetSubRow(1));
    std::string name;
    EXPECT_EQ(chosen->GetProperty("部门名称", name), 0);
    EXPECT_EQ(name, "人事部");
    // A value written by script chooses its record.
    EXPECT_EQ(combo->SetProperty("bindingValue", "30", 0), 0);
    // The loaded codes are 10, 20 and 30, so the value 30 belongs to sub-row 2.
    EXPECT_EQ(combo->GetSelectedItem(), Source()->GetSubRow(2));
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("combo-records-chosen.png")));
}

TEST_F(ComboBoxRecordsTest, AChangedConditionReloadsTheRecordsAtTheNextDropDownOnce)
{
    combo = CreateAs<CHtmlComboBoxCtrl>(DeptFormat().Get());
    ASSERT_TRUE(combo);
    DropDown();
    ASSERT_TRUE(Loaded(3));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(combo->IsPopupVisible());

    // A change the query does not depend on loads nothing.
    DropDown();
    EXPECT_TRUE(combo->IsPopupVisible());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // The parameter is announced as changed but keeps its value, so the condition reads as before
    // and the loaded records remain good.
    ChangeKind("A");
    DropDown();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // Three drop-downs so far have needed a single query.
    EXPECT_EQ(SentQueries().size(), 1u);

    ChangeKind("B");
    EXPECT_EQ(SentQueries().size(), 1u) << "the records load when the list drops down";
    DropDown();
    // Waiting for one record also tells the new rows from the three old ones, since only code 40
    // is of kind B.
    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(SentQueries().back(), "SELECT code,name FROM dept WHERE kind = 'B'");
    EXPECT_EQ(VisibleRows(), "全部 采编部");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // One load for one change.
    DropDown();
    // A needless second load would run on a data thread, so the threads have to be idle before the
    // queries are counted.
    EXPECT_TRUE(htmlwndtest::WaitFor([&] { return parser->GetRunningThreadCount() == 0; }));
    // One query for kind A and one for kind B; the last drop-down added none.
    EXPECT_EQ(SentQueries().size(), 2u);
    EXPECT_EQ(VisibleRows(), "全部 采编部");
}

TEST_F(ComboBoxRecordsTest, TypingNarrowsTheRecordsAndRecordsLoadedLaterMeetTheFilter)
{
    // Added before the combo loads. Together with codes 10, 20 and 30 this makes six records of
    // kind A, three of them with Latin names to type against.
    server.Exec("INSERT INTO dept VALUES ('50', 'Archive', 'A'), ('60', 'Accounts', 'A'), ('70', 'Binding', 'A')");
    combo = CreateAs<CHtmlComboBoxCtrl>(DeptFormat().Get());
    ASSERT_TRUE(combo);
    // Puts the focus in the input, so the following keys are typed as text.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#dept input"));
    // The first letter drops the list down while its records are still on the way.
    server.HoldReplies();
    QTest::keyClick(view.get(), 'a');
    ASSERT_TRUE(combo->IsPopupVisible());
    server.ReleaseReplies();
    // All six records count as loaded, including those the filter hides.
    ASSERT_TRUE(Loaded(6));
    // The small letter finds names with a capital A. The fixed entry is hidden too, as it does not
    // match.
    EXPECT_EQ(VisibleRows(), "Archive Accounts");
    QTest::keyClick(view.get(), 'c');
    // The text is now "ac", which Archive no longer meets.
    EXPECT_EQ(VisibleRows(), "Accounts");
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // The second Backspace empties the text, and with no filter the fixed entry and all six
    // records are visible again.
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_EQ(VisibleRows(), "全部 财务部 人事部 信息部 Archive Accounts Binding");
}
