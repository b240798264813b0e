// The data grid offscreen over a table of 300 records with 20 columns on the loopback forms server:
// drawing a page of 100 rows by 20 columns into the page from records the grid holds (all rows written
// into the page at once), and moving to the next page (request, reply on a data thread, rows drawn). Run
// from a Release build (the loopback server is built without the tests too):
//   build-release/bench/DataGridBenchmark --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// Figures (Release, offscreen, shared machine of 8 cores under load 7-9; medians of 9, two runs):
//   a page of 100 rows by 20 columns drawn: 29.4 / 24.2 ms
//   the next page (request, records read on a data thread, rows drawn): 23.0 / 18.8 ms

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlTestPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWebView>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The table, the page markup, the grid's format and the server's reply all take their sizes from
// these three. 300 records in pages of 100 make three full pages, and Shown() waits for kPageSize
// rows, so a page shown by these benchmarks must be a full one.
constexpr int kColumns = 20;
constexpr int kRecords = 300;
constexpr int kPageSize = 100;

// Returns a URL that can be set from outside, because the loopback server's address is known only
// once Fixture has it running.
class BenchParser : public CWindowParser
{
public:
    std::string GetSystemURL() override { return systemURL; }
    std::string systemURL;
};

// The ids here must match those in GridFormat(): grid1, the header row's id, and one cell per
// column. Both %1 marks in a cell take the same number, so column 3 becomes a cell with id c3 and
// text F3.
QString GridHtml()
{
    QString cols;
    QString header;
    for (int column = 0; column < kColumns; ++column)
    {
        cols += QStringLiteral("<col width='60'>");
        header += QStringLiteral("<td id='c%1'>F%1</td>").arg(column);
    }
    return QStringLiteral("<html><body><div id='grid1'><table><tr class='DDDetails'><td><div>"
                          "<table id='details'><colgroup>%1</colgroup><tr id='_ctrlPart_grid1_DetailsHeader_1'>%2</tr>"
                          "</table></div></td></tr></table></div></body></html>")
        .arg(cols, header);
}

// Describes the grid as a tree of numbered sections. The pointers that AddSection hands back are
// used only while the format holds the tree; the returned RefPtr is what keeps it alive.
RefPtr<CExtendData> GridFormat()
{
    RefPtr<CExtendData> format = NewExtendDataSection(25015);
    format->SetString(5001, "grid1");
    format->SetInt(5002, CHtmlDataGridCtrl::kCtrlType);
    format->SetChar(50005, 'C');
    format->AddSection(72402)->SetInt(3003, kPageSize);
    CExtendData *dictionary = format->AddSection(25006);
    dictionary->SetInt(5059, 1);
    CExtendData *table = dictionary->AddSection(23010);
    table->SetString(3025, "WIDE");
    CExtendData *header = format->AddSection(25014)->AddSection(25014)->AddSection(70001);
    header->SetString(10, "DetailsHeader");
    header->SetString(5001, "_ctrlPart_grid1_DetailsHeader_1");
    for (int column = 0; column < kColumns; ++column)
    {
        // Column 7 gets the name F7, which is its column in table WIDE, and the id c7, which is
        // its header cell in GridHtml().
        std::string name = std::to_string(column);
        name.insert(0, 1, 'F');
        std::string id = std::to_string(column);
        id.insert(0, 1, 'c');
        // The same name is entered twice, in the table's field list here and in the column's
        // source below, and the two must agree.
        table->AddSection(23009)->SetString(3010, name);
        CExtendData *section = header->AddSection(70001);
        section->SetString(10, "DetailsColumn");
        section->SetString(5001, id);
        section->SetInt(5059, 1);
        CExtendData *source = section->AddSection(25001);
        source->SetInt(5059, 52451);
        source->SetString(3010, name);
    }
    return format;
}

struct Fixture
{
    testsupport::FormsServerFixture server;
    testsupport::HtmlTestPage page;
    RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    RefPtr<BenchParser> parser = MakeRef<BenchParser>();
    RefPtr<CHtmlDataGridCtrl> grid;
    QWebView view;

    Fixture()
    {
        // Becomes "F0 VARCHAR(20),F1 VARCHAR(20)" and so on. The longest value stored later is
        // "299-19", six characters, well within the width.
        std::string columns;
        for (int column = 0; column < kColumns; ++column)
        {
            if (column > 0)
                columns += ',';
            columns += 'F';
            columns += std::to_string(column);
            columns += " VARCHAR(20)";
        }
        server.Exec("CREATE TABLE WIDE (" + columns + ")");
        // One transaction around all 300 inserts spares a commit for each row.
        server.Exec("BEGIN");
        for (int row = 0; row < kRecords; ++row)
        {
            std::string values;
            for (int column = 0; column < kColumns; ++column)
            {
                // The first value opens with a quote alone, later ones with a comma before it, so
                // row 7 starts '7-0','7-1'.
                values += column == 0 ? "'" : ",'";
                values += std::to_string(row);
                values += '-';
                values += std::to_string(column);
                values += '\'';
            }
            server.Exec("INSERT INTO WIDE VALUES (" + values + ")");
        }
        server.Exec("COMMIT");
        // The handler captures this, which stays valid because Grid() never deletes the fixture.
        // It runs the SQL that the grid sent, cut down to the requested page.
        server.SetPage("system/DataSource/GetDataGridCtrlResult.aspx", [this](const testsupport::FormsRequest &request) {
            std::string sql = request.block->GetString(3001);
            // FindChild's result is adopted, so this RefPtr releases it. Without a paging section
            // the query runs unlimited and is answered as page 0.
            const RefPtr<CExtendData> paging = AdoptRef(request.block->FindChild(72402));
            int pageNo = 0;
            if (paging)
            {
                paging->GetInt(52403, pageNo, 0);
                // Page 1 adds LIMIT 100 OFFSET 100. The page size comes from the constant that
                // GridFormat() also uses, not from the request.
                sql += " LIMIT " + std::to_string(kPageSize) + " OFFSET " + std::to_string(pageNo * kPageSize);
            }
            testsupport::FormsServerFixture::Reply reply = server.SelectReply(sql);
            reply.block = testsupport::FormsServerFixture::NewReply();
            // Both totals give the whole table's 300 records, not the 100 rows in this reply.
            reply.block->SetInt(3003, kRecords);
            CExtendData *replyPage = reply.block->AddSection(72402);
            replyPage->SetInt(52403, pageNo);
            replyPage->SetInt(3003, kRecords);
            return reply;
        });
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterBasicCtrlTypes();
        SetProcessSystemURL(server.SystemURL());
        parser->systemURL = server.SystemURL();
        // The frame is attached only after the markup has loaded, since || stops at the first
        // failure. A failed set-up ends the process, as there is no benchmark state here to report
        // it to.
        if (!page.LoadHtml(GridHtml()) || document->AttachFrame(page.Frame()) != 0)
            std::abort();
        parser->SetDisplayDocument(document.Get());
        view.setPage(page.Page());
        // Twenty columns of 60 pixels take 1200, so the full width of the grid fits in the view.
        view.resize(1400, 900);
        view.show();
        RefPtr<CExtendData> format = GridFormat();
        try
        {
            // The cast yields null when the format produced another kind of control, and the check
            // on grid below catches that.
            grid = AdoptRef(dynamic_cast<CHtmlDataGridCtrl *>(CreateCtrlFromFormat(format.Get(), parser.Get())));
        }
        catch (const CThrow &failure)
        {
            std::fprintf(stderr, "%s\n", failure.GetErrorText().c_str());
            std::abort();
        }
        // The order matters: the control must exist before LoadData asks for the first page, and
        // Shown() then waits for its rows.
        if (!grid || grid->LoadData(0, nullptr) != 0 || !Shown())
            std::abort();
    }

    // Pumps events until the page on show has arrived.
    bool Shown()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000)
        {
            // The loop pumps events without sleeping, so no fixed pause is added to the measured
            // time.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // The row count alone cannot tell a new page from the old one, as both have 100 rows.
            // The running threads and the waiting message must be gone as well.
            if (parser->GetRunningThreadCount() == 0 && grid->GetItemCount() >= kPageSize &&
                page.Run(QStringLiteral("document.getElementById('_ctrlPart_waitingMsg_')===null")).toBool())
                return true;
        }
        return false;
    }
};

Fixture &Grid()
{
    // Built on first use, when main() has already created the QApplication, and never deleted, so
    // no Qt object in it outlives the application only to be destroyed afterwards.
    static Fixture *fixture = new Fixture;
    return *fixture;
}

// A page of 100 rows by 20 columns drawn into the page from the records the grid holds.
void BM_DrawPage(benchmark::State &state)
{
    Fixture &fixture = Grid();
    for (auto _ : state)
    {
        // Clearing the old rows is part of the timed work; without it each iteration would add
        // another 100 rows.
        fixture.grid->RemoveAllItems();
        fixture.grid->AppendRecordItems(0);
        // Work that the drawing left in the event queue is counted in the same iteration.
        QCoreApplication::processEvents();
    }
    // Exactly one page must remain: fewer rows mean a failed draw, more mean that clearing did not
    // work.
    if (fixture.grid->GetItemCount() != kPageSize)
        state.SkipWithError("rows missing");
}
// Wall time is reported, so waiting counts as well as the main thread's processor time.
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The next page: request, records read on a data thread, rows drawn (pages 0 and 1 in turn).
void BM_NextPage(benchmark::State &state)
{
    Fixture &fixture = Grid();
    for (auto _ : state)
    {
        // Starting from page 0, the iterations ask for offsets 100, 0, 100 and so on, so the third
        // page is never requested.
        const int page = fixture.grid->GetPageNo() == 0 ? CHtmlDataGridCtrl::kNextPage : CHtmlDataGridCtrl::kFirstPage;
        if (fixture.grid->CallMethodByID(fixture.grid.Get(), page, nullptr, nullptr, nullptr) != 0 || !fixture.Shown())
        {
            state.SkipWithError("page not shown");
            break;
        }
    }
}
BENCHMARK(BM_NextPage)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Comes before any benchmark runs, and so before the first section is built in GridFormat().
    InitExtendDataDictionary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Leaves without running destructors or exit handlers, because the fixture with its server and
    // page still exists.
    std::_Exit(0);
}
