/*
 * Sets up a real grid control in a web view and lets it talk to a forms server backed by a small
 * database. SetUp of DataGridTest fills the table, installs the page handlers, loads kGridPage and
 * shows it; after that a test describes its grid with GridFormat and makes it with Create. The
 * grid's requests arrive at GridPage, which runs the posted SELECT and returns one page or all
 * rows, and Loaded() tells when they are shown. Flows started by the grid go through
 * MethodCallFlow, which notes them in g_ranFlows for the tests to count. The markup, the format
 * and the tests are tied together by element ids, so an id changed in one has to change in the
 * others.
 */
#pragma once

// A data grid over a 25-row table of the loopback forms server: the designer HTML of the grid, its control
// format, the grid page that answers a page of records, and a flow executor that runs method-call
// statements on the flow's object (as the grid's follow-up flows need).

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "tests/BaseLib/HttpClient/FakeListControl.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlCallRecord.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gridtest
{
using namespace ctrltest;

// The details table has its header row but no data rows; those are drawn by the grid. The order of
// the col elements matches that of the header cells and of AddDefaultColumns, and the row classes
// are the ones the tests compare with className.
inline const char *const kGridPage = R"(<html><head><style>
body { margin: 10px; font-size: 13px; font-family: "WenQuanYi Micro Hei", sans-serif; }
table { font-size: 13px; }
td { padding: 2px 6px; border: 1px solid #b8c4d6; white-space: nowrap; }
table.frame > tbody > tr > td { border: 0; }
.DDNormalItem_NoHeight { background: #ffffff; }
.DDAlternatingItem_NoHeight { background: #eef3fb; }
.DDSelectedItem_NoHeight { background: #3875d7; color: #ffffff; }
.DDFixHeader { background: #dde4ee; font-weight: bold; }
.DDFixHeaderCol { background: #c8d3e3; font-weight: bold; }
.DDFixCol { background: #f4f6fa; }
.DDSelectedItem_NoHeight td.DDFixCol { background: #2f66c0; }
img { width: 14px; height: 14px; vertical-align: middle; }
</style></head><body>
<div id="grid1">
<table class="frame" cellspacing="0" cellpadding="0">
<tr class="DDDetails"><td><div id="headerBox">
<table id="details" cellspacing="0">
<colgroup><col width="50"><col width="220"><col width="90"><col width="40"></colgroup>
<tr id="_ctrlPart_grid1_DetailsHeader_1"><td id="colNo">序号</td><td id="colTitle">书名</td><td id="colYear">出版年份</td><td id="colStatus">状态</td></tr>
</table></div></td></tr>
<tr id="_ctrlPart_grid1_Operate_1"><td>
<button id="_ctrlPart_grid1_First">首页</button> <button id="_ctrlPart_grid1_Prev">上一页</button>
<button id="_ctrlPart_grid1_Next">下一页</button> <button id="_ctrlPart_grid1_Last">末页</button>
第 <span id="_ctrlPart_grid1_PageNo"></span> 页，共 <span id="_ctrlPart_grid1_PageCount"></span> 页，
每页 <input id="_ctrlPart_grid1_PageSize" size="3"> 条，共 <span id="_ctrlPart_grid1_Total"></span> 条
<input type="checkbox" id="_ctrlPart_grid1_ClientPage_Input" checked>分页
<div id="_ctrlPart_grid1_OperateBtm_Div">翻页</div>
</td></tr></table></div>
</body></html>)";

inline const char *const kGridResultPage = "system/DataSource/GetDataGridCtrlResult.aspx";

// A constant expression in a section of the given id.
inline void AddConstantAt(CExtendData *owner, int id, const std::string &text)
{
    // The text ends up at id / 23009 / 3015. AddConstantAt(entry, 23016, "D"), for example, puts
    // "D" under entry / 23016 / 23009.
    CExtendData *constant = owner->AddSection(id)->AddSection(23009);
    constant->SetChar(3040, '0');
    constant->SetString(3015, text);
}

// A constant expression.
inline void AddConstant(CExtendData *owner, const std::string &text)
{
    AddConstantAt(owner, 23030, text);
}

// A sort field entry: the field's name and its direction ("A" or "D") as constant expressions.
inline void AddSortField(CExtendData *order, const char *field, const char *direction)
{
    // Section id 23009 is used at several levels here: for the entry itself, for the field inside
    // it and for the constant inside that. The direction differs from the field by its 23016
    // section.
    CExtendData *entry = order->AddSection(23009);
    AddConstantAt(entry, 23016, direction);
    AddConstantAt(entry, 23009, field);
}

// The query as a record-set section: the designer's statement, sorted by year (newest first), then title.
inline void RecordSetQuery(CExtendData *dictionary)
{
    CExtendData *recordSet = dictionary->AddSection(23004);
    CExtendData *master = recordSet->AddSection(DataItem::MasterTableSection);
    master->SetString(DataItem::tableName, "BOOKS");
    master->SetString(DataItem::dataDictionaryID, "Books");
    CExtendData *order = master->AddSection(23016);
    // The order of the calls is the order of precedence: title decides between books of the same
    // year. The statement below has no ORDER BY, since the sort is kept apart from it.
    AddSortField(order, "YEAR", "D");
    AddSortField(order, "TITLE", "A");
    recordSet->AddSection(DataItem::ExpressionSection)->SetString(DataItem::SQL, "SELECT RUID,TITLE,YEAR FROM BOOKS");
}

// Returns the new section, still owned by the header, so that callers can add to it. Without a
// field no source section is written, as for the row number and status columns.
inline CExtendData *AddColumn(CExtendData *header, const char *id, int kind, const char *field = nullptr)
{
    CExtendData *column = header->AddSection(70001);
    column->SetString(10, "DetailsColumn");
    column->SetString(5001, id);
    column->SetInt(5059, kind);
    if (field != nullptr)
    {
        CExtendData *source = column->AddSection(25001);
        source->SetInt(5059, 52451);
        source->SetString(3010, field);
    }
    return column;
}

// An edit control written into the grid by the column's expression and made from its own format.
inline void AddEditCtrl(CExtendData *column, const char *id)
{
    // The id appears three times, in the child, in its markup and in the control's own format, and
    // has to be the same in all of them for the control to find its element.
    CExtendData *child = column->AddSection(70001);
    child->SetString(5001, id);
    // Written hidden and absolutely positioned, so the input takes no room in the cell until it is
    // shown.
    AddConstant(child, std::string("<input id=") + id +
                           " style=\"position:absolute;display:none;font:inherit;box-sizing:border-box\">");
    CExtendData *format = child->AddSection(70001);
    format->SetString(5001, id);
    format->SetInt(5002, 40);
}

// The kind tells the grid what the element with this id does; GridFormat pairs the kinds 1 to 8
// with the elements of the page's last row.
inline void AddInner(CExtendData *operate, const char *id, int kind)
{
    CExtendData *control = operate->AddSection(70001);
    control->SetString(5001, id);
    control->SetInt(52404, kind);
}

// The defaults give a grid with a frozen header, edit controls, the plain table query and the
// usual four columns; a test changes just what it is about.
struct GridOptions
{
    bool frozenHeader = true;
    bool editCtrls = true;
    // Used for the plain table section; ignored when a query function is set.
    std::vector<const char *> fields{"RUID", "TITLE", "YEAR"};
    // Written to the format if it is not empty; otherwise the item is left out.
    std::string newValue;
    // The last column holds check boxes instead of the row status.
    bool checkBoxes = false;
    // When set, these make the header's columns instead of the usual ones.
    std::function<void(CExtendData *header)> columns;
    // When set, this makes the query of the data dictionary section instead of the table section.
    std::function<void(CExtendData *dictionary)> query;
};

// The usual columns: row number, title and year (with edit controls), and the row status or check boxes.
inline void AddDefaultColumns(CExtendData *header, const GridOptions &options)
{
    // The order of these calls gives the column indexes the tests use: 0 number, 1 title, 2 year,
    // 3 status or check box.
    AddColumn(header, "colNo", CHtmlDataGridCtrl::kRowNumberColumn)->SetString(3303, "1");
    CExtendData *title = AddColumn(header, "colTitle", CHtmlDataGridCtrl::kDataColumn, "TITLE");
    CExtendData *year = AddColumn(header, "colYear", CHtmlDataGridCtrl::kDataColumn, "YEAR");
    if (options.editCtrls)
    {
        AddEditCtrl(title, "edTitle");
        AddEditCtrl(year, "edYear");
    }
    CExtendData *last = AddColumn(header, "colStatus",
                                  options.checkBoxes ? CHtmlDataGridCtrl::kCheckBoxColumn : CHtmlDataGridCtrl::kStatusColumn);
    if (options.checkBoxes)
    {
        last->SetString(3017, "0");
        // The column's own flow. It carries a label and no method type, so running it adds
        // "checkColumn" to the recorded flows.
        CExtendData *statement = last->AddSection(25200)->AddSection(25210);
        statement->SetString(DataItem::stringData, "checkColumn");
    }
}

// Builds a new tree on each call, so a test may change the result before Create or make a second
// grid from the same options.
inline RefPtr<CExtendDataSection> GridFormat(const GridOptions &options = {})
{
    RefPtr<CExtendDataSection> format = ControlFormat("grid1", CHtmlDataGridCtrl::kCtrlType);
    CExtendData *page = format->AddSection(72402);
    // Ten records a page split the 25 rows into pages of 10, 10 and 5.
    page->SetInt(3003, 10);
    if (options.frozenHeader)
        page->SetString(3303, "1");
    if (!options.newValue.empty())
        format->SetString(151, options.newValue);
    CExtendData *dictionary = format->AddSection(25006);
    dictionary->SetInt(5059, 1);
    // The function gets the empty dictionary section and has to fill it completely, because the
    // table section is then not written.
    if (options.query)
        options.query(dictionary);
    else
    {
        CExtendData *table = dictionary->AddSection(23010);
        table->SetString(3025, "BOOKS");
        table->SetString(3019, "Books");
        for (const char *field : options.fields)
            table->AddSection(23009)->SetString(3010, field);
    }
    CExtendData *area = format->AddSection(25014)->AddSection(25014);
    CExtendData *header = area->AddSection(70001);
    header->SetString(10, "DetailsHeader");
    header->SetString(5001, "_ctrlPart_grid1_DetailsHeader_1");
    // A function given here replaces all four usual columns, and with them the effect of editCtrls
    // and checkBoxes.
    if (options.columns)
        options.columns(header);
    else
        AddDefaultColumns(header, options);
    CExtendData *operate = area->AddSection(70001);
    operate->SetString(10, "Operate");
    operate->SetString(5001, "_ctrlPart_grid1_Operate_1");
    // The kinds 1 to 4 go to the elements that move between pages and 5 to 8 to those that show or
    // take the paging values.
    AddInner(operate, "_ctrlPart_grid1_First", 1);
    AddInner(operate, "_ctrlPart_grid1_Prev", 2);
    AddInner(operate, "_ctrlPart_grid1_Next", 3);
    AddInner(operate, "_ctrlPart_grid1_Last", 4);
    AddInner(operate, "_ctrlPart_grid1_Total", 5);
    AddInner(operate, "_ctrlPart_grid1_PageSize", 6);
    AddInner(operate, "_ctrlPart_grid1_PageNo", 7);
    AddInner(operate, "_ctrlPart_grid1_PageCount", 8);
    return format;
}

// Runs a flow's method-call statements on its object, with a constant first parameter when one is given;
// other flows are the recording flows of the control tests.
class MethodCallFlow : public CProgramFlowExecutor
{
public:
    // The flow is held by a reference, but owner and caller are plain pointers and have to outlive
    // the executor.
    MethodCallFlow(CBase *owner, CBase *caller, CExtendData *flow)
        : m_owner(owner), m_caller(caller), m_flow(KeepRef(flow))
    {
    }
    // Has the signature of the executor factory and is installed by SetUp; the arguments left
    // unnamed are not used.
    static CProgramFlowExecutor *Create(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *, CExtendData *,
                                        CBase *)
    {
        return new MethodCallFlow(owner, caller, flow);
    }
    std::int32_t Execute() override
    {
        // Only the first statement of a flow is looked at, and an empty flow counts as success.
        const RefPtr<CExtendData> statement = AdoptRef(m_flow->GetChildAt(0));
        if (!statement)
            return 0;
        int type = 0;
        statement->GetInt(5350, type, 0);
        // 110 marks a method call. A statement without a type reads as 0 and is recorded by its
        // label instead.
        if (type != 110)
        {
            const std::string label = statement->GetString(DataItem::stringData);
            g_ranFlows.push_back(label);
            int result = 0;
            // The test can choose the result of a recorded flow through this item; when it is
            // absent the flow returns 0.
            statement->GetInt(DataItem::int4Data, result, 0);
            return result;
        }
        const std::string method = statement->GetString(65001);
        // Recorded before the call, so the name is in the list even if the method fails.
        g_ranFlows.push_back(method);
        testsupport::CallRecord record;
        // The path to the constant of the first parameter. If any part of it is absent the method
        // is called with an empty record.
        const RefPtr<CExtendData> value = AdoptRef(statement->FindItemByPath(85010, 85015, 85010, 23030, 23009));
        if (value)
        {
            int number = 0;
            value->GetInt(3015, number, 0);
            // The value is read as a number and passed on as text, so a stored 2 reaches the
            // method as "2".
            record.Text(std::to_string(number));
        }
        // The method's result becomes the flow's result, so a failure reaches whoever ran the
        // flow.
        return m_owner->InvokeMethod(m_caller, method, record.Get(), nullptr, nullptr, 0, nullptr);
    }

private:
    CBase *m_owner;
    CBase *m_caller;
    RefPtr<CExtendData> m_flow;
};

// The window parser of the grid page, with the data dictionary of the table.
class GridParser : public NoticeParser
{
public:
    GridParser()
    {
        dictionary.AddField("RUID", 'C');
        dictionary.AddField("TITLE", 'C');
        dictionary.AddField("YEAR", 'N');
        // The key is what record events name, as in RecordEvent("R03", {}), and what tells one
        // row's record from another's.
        dictionary.keys = {"RUID"};
    }
    // "Books" is the dictionary name that the formats give under 3019, compared without regard to
    // case. The pointer is to a member and is valid as long as the parser; other names go to the
    // base class.
    CDataDict *GetDataDict(const std::string &name, int reload) override
    {
        return EqualsNoCase(name, "Books") ? &dictionary : NoticeParser::GetDataDict(name, reload);
    }
    // The sort dialog of a query: cancelled unless the test gave the user's answer.
    int ShowWebPageDialog(const std::string &url, const std::string &features,
                          std::map<std::string, std::string> &returnValues) override
    {
        // Noted before the answer is looked at, so a cancelled dialog can be checked too.
        dialogs.push_back(url + " " + features);
        if (!sortAnswer)
            return 2;
        // An answer stays set, so later dialogs get the same one until the test changes it. The
        // result is 1 with an answer and 2 for a cancelled dialog.
        returnValues = *sortAnswer;
        return 1;
    }
    listtest::FakeDict dictionary{"Books", "BOOKS", "system"};
    std::vector<std::string> dialogs;
    std::optional<std::map<std::string, std::string>> sortAnswer;
};

// The members at the end are destroyed in reverse order, so the server is still there while grid,
// view, parser and page go.
class DataGridTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The factory is shared by the whole process, so the earlier one is kept and put back by
        // TearDown.
        previousExecutor = GetProgramFlowExecutorFactory();
        SetProgramFlowExecutorFactory(&MethodCallFlow::Create);
        g_ranFlows.clear();
        server.Exec("CREATE TABLE BOOKS (RUID VARCHAR(20), TITLE VARCHAR(80), YEAR INTEGER)");
        // Row 1 becomes R01 with the year 1991 and row 25 becomes R25 with 2015. Two digits keep
        // the keys of equal length, so that sorting them as text gives the numeric order.
        for (int row = 1; row <= 25; ++row)
            server.Exec("INSERT INTO BOOKS VALUES ('R" + Two(row) + "', '图书" + Two(row) + "', " +
                        std::to_string(1990 + row) + ")");
        server.SetPage(kGridResultPage, [this](const testsupport::FormsRequest &request) { return GridPage(request); });
        server.SetPage("system/Form/UpdateForm.aspx", [](const testsupport::FormsRequest &) {
            return testsupport::FormsServerFixture::Reply{testsupport::FormsServerFixture::NewReply(), {}};
        });
        // The status icons the forms server keeps beside its pages.
        for (const auto &[name, color] : {std::pair{"icon_dd_edit", Qt::darkYellow}, std::pair{"icon_dd_cur", Qt::darkGreen},
                                          std::pair{"icon_dd_newrec", Qt::darkCyan}})
        {
            QImage icon(14, 14, QImage::Format_ARGB32);
            // A plain colour for each icon makes the states easy to tell apart in a screenshot.
            icon.fill(color);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            icon.save(&buffer, "PNG");
            server.SetFile(std::string("format/release/format1/") + name + ".gif", bytes.toStdString());
        }
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterBasicCtrlTypes();
        // The address is set both for the process and in the parser, and it is known only now that
        // the server exists.
        SetProcessSystemURL(server.SystemURL());
        parser->systemURL = server.SystemURL();
        RefPtr<CExtendData> pageFormat = NewExtendDataSection(25015);
        // The form's id becomes part of the registry key of the grid's settings; see SettingsKey.
        pageFormat->SetString(DataItem::formatID, formatID);
        parser->SetCtrlFormat(pageFormat.Get());
        ASSERT_TRUE(page.LoadHtml(FromSystem(kGridPage)));
        // The document can be attached once the page is loaded, and the parser gets it after that,
        // since controls look up their elements through it.
        ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
        parser->SetDisplayDocument(document.Get());
        view = std::make_unique<QWebView>();
        view->setPage(page.Page());
        view->setGeometry(QRect(50, 50, 720, 420));
        view->show();
        // The tests send mouse clicks to positions on the view, so it has to be on screen and laid
        // out first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The grid is null if Create failed or the test dropped it. Its handlers come off while
        // page and document still exist.
        if (grid)
            grid->DetachAllEvents();
        grid.Reset();
        view.reset();
        parser->SetDisplayDocument(nullptr);
        // A data thread may still be running when a test ends, so it gets time to finish before
        // the factory and the process address are reset.
        htmlwndtest::WaitFor([&] { return parser->GetRunningThreadCount() == 0; });
        SetProgramFlowExecutorFactory(previousExecutor);
        SetProcessSystemURL("");
    }

    static std::string Two(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

    testsupport::FormsServerFixture::Reply GridPage(const testsupport::FormsRequest &request)
    {
        std::string sql = request.block->GetString(3001);
        // Counted before LIMIT is added, so it is the number of all matching records and not of
        // those on the page.
        const std::string total = server.Scalar("SELECT COUNT(*) FROM (" + sql + ")").value_or("0");
        const RefPtr<CExtendData> paging = AdoptRef(request.block->FindChild(72402));
        int pageNo = 0;
        if (paging)
        {
            int size = 10;
            paging->GetInt(52403, pageNo, 0);
            paging->GetInt(3003, size, 10);
            // Pages count from 0: page 2 of size 10 becomes LIMIT 10 OFFSET 20 and returns the
            // last five books.
            sql += " LIMIT " + std::to_string(size) + " OFFSET " + std::to_string(pageNo * size);
        }
        testsupport::FormsServerFixture::Reply reply = server.SelectReply(sql);
        // The rows stay in the reply; just its block is replaced, so that the total and the page
        // number can be written into a new one.
        reply.block = testsupport::FormsServerFixture::NewReply();
        reply.block->SetInt(3003, std::stoi(total));
        CExtendData *replyPage = reply.block->AddSection(72402);
        replyPage->SetInt(52403, pageNo);
        replyPage->SetInt(3003, std::stoi(total));
        return reply;
    }

    void Create(CExtendData *format)
    {
        try
        {
            RefPtr<CHtmlCtrl> made = AdoptRef(CreateCtrlFromFormat(format, parser.Get()));
            // The cast gives null for any other kind of control, and a thrown error leaves grid
            // unset. Hence the ASSERT_TRUE(grid) that follows Create in the tests.
            grid = KeepRef(dynamic_cast<CHtmlDataGridCtrl *>(made.Get()));
        }
        catch (const CThrow &failure)
        {
            ADD_FAILURE() << failure.GetErrorText();
        }
    }
    // Waits until the grid has shown a page (the waiting row is gone) and no data thread runs.
    bool Loaded()
    {
        // Also true when no load has started yet. After an action that loads later, wait for its
        // request or effect first.
        return htmlwndtest::WaitFor([&] {
            return parser->GetRunningThreadCount() == 0 &&
                   page.Run(QStringLiteral("document.getElementById('_ctrlPart_waitingMsg_')===null")).toBool();
        });
    }
    QString Js(const QString &script) { return page.Run(script).toString(); }
    // One less than the table's rows, for the header. Whatever else is in the table counts, such
    // as an appended row.
    int RowCount() { return page.Run(QStringLiteral("document.getElementById('details').rows.length - 1")).toInt(); }
    // Texts of one column of the data rows, joined by ','.
    std::string Column(int column)
    {
        // The index counts cells from 0 as they are drawn, so it follows a changed column order.
        // Row 0, the header, is skipped.
        return ToSystem(Js(QStringLiteral("(function(){var t=document.getElementById('details'),a=[];"
                                          "for(var i=1;i<t.rows.length;i++)a.push(t.rows[i].cells[%1].innerText);"
                                          "return a.join(',');})()")
                               .arg(column)));
    }
    // Takes a script expression for an element and returns its middle in the coordinates of the
    // visible page, which are those of the view. If the script fails the list is empty and the
    // point is (0, 0).
    QPoint CenterOf(const QString &expression)
    {
        const QVariantList box =
            page.Run(QStringLiteral("(function(){var r=%1.getBoundingClientRect();"
                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(expression))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }
    // Counts data rows from 0, so ClickRow(0) clicks table row 1, below the header.
    void ClickRow(int dataRow)
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          CenterOf(QStringLiteral("document.getElementById('details').rows[%1].cells[0]").arg(dataRow + 1)));
    }
    std::vector<testsupport::FormsRequest> GridRequests()
    {
        std::vector<testsupport::FormsRequest> found;
        // Keeps the order of the log, which lets the tests take back() as the latest request, and
        // leaves out requests for icons and other pages.
        for (const auto &request : server.Log())
            if (EqualsNoCase(request.page, kGridResultPage))
                found.push_back(request);
        return found;
    }
    // The grid's settings are kept for the server it came from ("127.0.0.1_<port>_app").
    std::string SettingsKey()
    {
        std::string system = server.SystemURL();
        // The separators of the address are replaced by underscores, so "host:80/app" turns into
        // "host_80_app" and makes a single key name.
        for (char &c : system)
            if (c == ':' || c == '/')
                c = '_';
        return "SOFTWARE\\TivraSoft\\FormSetup\\" + system + "\\" + formatID + "\\grid1";
    }

    ProgramFlowExecutorFactory previousExecutor = nullptr;
    // Process id and test name make the settings key different for each test and run, so a saved
    // setting cannot change the start of another test.
    std::string formatID = "F_" + std::to_string(::getpid()) + "_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name();
    testsupport::FormsServerFixture server;
    testsupport::HtmlTestPage page;
    RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    RefPtr<GridParser> parser = MakeRef<GridParser>();
    std::unique_ptr<QWebView> view;
    RefPtr<CHtmlDataGridCtrl> grid;
};
} // namespace gridtest
