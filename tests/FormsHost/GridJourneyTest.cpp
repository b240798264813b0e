// An office worker's day on the book grid of the forms host: several rows edited and saved at once, rows
// chosen by clicking their cells (the page scrolled too), the page refreshed with and without unsaved
// edits, paging, and a damaged reply that the refresh recovers from.

#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsHost/HostJourney.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

namespace
{
using journey::Damage;
using journey::HostJourney;

// Adds helpers for the refresh question and for waiting on reloads. The tests below and the
// damaged-reply tests derived from it use them.
class GridJourneyTest : public HostJourney
{
protected:
    // Returns the text of the first label found in the status bar, or an empty string when there
    // is none, so a missing label fails a comparison and does not crash.
    QString Status(FormsHostWindow &window)
    {
        const QList<QLabel *> labels = window.statusBar()->findChildren<QLabel *>();
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    // The number of data rows marked as edited.
    int EditedMarks(FormsHostWindow &window)
    {
        // One icon is counted for one changed row, so 0 means that nothing is pending.
        return Js(window, QStringLiteral("document.querySelectorAll('#details img[src*=icon_dd_edit]').length")).toInt();
    }
    // Answers the next question box with the button of that role.
    void AnswerQuestion(QMessageBox::StandardButton button, QString *asked)
    {
        // The box runs its own event loop inside the action that opens it. A zero timer set
        // beforehand fires in that loop and finds the box as the active modal widget. The captures
        // are copies, but asked points to the caller's string, which must still exist then.
        QTimer::singleShot(0, [=] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // The text is copied before the click, because the click ends the box.
            if (asked != nullptr)
                *asked = box->text();
            box->button(button)->click();
        });
    }
    bool WaitForReload(FormsHostWindow &window, QSignalSpy &shown)
    {
        // Counts a signal that has already arrived, so the spy must be created or cleared just
        // before the action. An older signal left in it would end the wait at once.
        return (shown.count() > 0 || shown.wait(30000)) && window.GridPageShown();
    }
};

TEST_F(GridJourneyTest, TitlesTypedIntoThreeRowsAreAllSavedByOneSave)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    // Row numbers start at 0, so these are B01, B03 and B06, with untouched rows between them.
    const std::pair<int, QString> edits[] = {
        {0, QStringLiteral("红楼梦（脂评本）")}, {2, QStringLiteral("水浒传（全本）")}, {5, QStringLiteral("聊斋")}};
    for (const auto &[row, title] : edits)
    {
        // Going to the next row must leave the earlier titles pending, as nothing is saved inside
        // the loop.
        ASSERT_TRUE(ClickCell(*window, row, 1)) << row;
        TypeOver(*window, title);
    }
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    // One signal for the whole save, not one for each row.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦（脂评本）").toStdString());
    EXPECT_EQ(Title("B03"), QStringLiteral("水浒传（全本）").toStdString());
    EXPECT_EQ(Title("B06"), QStringLiteral("聊斋").toStdString());
    // B02 lies between two edited rows and shows that the save wrote no row that was not changed.
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记").toStdString());
    EXPECT_EQ(EditedMarks(*window), 0);
    EXPECT_EQ(Status(*window), QStringLiteral("已保存 3 行"));
    Shoot(*window, "journey-grid-saved");
}

TEST_F(GridJourneyTest, ARefusedRowIsNamedKeepsItsEditAndTheOthersAreSaved)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    ASSERT_TRUE(ClickCell(*window, 1, 1));
    // 101 characters, one over the limit of 100 named in the message expected below.
    TypeOver(*window, QString(101, QChar(0x4E66)));
    ASSERT_TRUE(ClickCell(*window, 3, 1));
    TypeOver(*window, QStringLiteral("三国志演义"));
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    // False although one row was stored: a single refused row makes the save as a whole count as
    // failed.
    EXPECT_FALSE(saved.at(0).at(0).toBool());
    // Row index 1 is named as row 2, the number the user sees, and the rows that did get saved are
    // counted first.
    EXPECT_EQ(saved.at(0).at(1).toString(), QStringLiteral("已保存 1 行，第 2 行没有保存：书名最多 100 个字，现在有 101 个字"));
    EXPECT_TRUE(window->ErrorShown());
    EXPECT_EQ(Title("B04"), QStringLiteral("三国志演义").toStdString());
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记").toStdString());
    // The refused text stays in the grid so that the user can shorten it, while the database keeps
    // the old title.
    EXPECT_EQ(Column(*window, 1).split(',').value(1), QString(101, QChar(0x4E66)));
    // Two rows were edited; the saved one loses its mark and only the refused one keeps it.
    EXPECT_EQ(EditedMarks(*window), 1);
    Shoot(*window, "journey-grid-refused");
}

TEST_F(GridJourneyTest, EveryRefusedRowIsNamedByItsNumberInChinese)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Last')"));
    ASSERT_TRUE(WaitForReload(*window, shown));
    // Column 0 holds the row number, which runs on over the pages: two pages of ten come before,
    // so the first row here is 21.
    ASSERT_EQ(Column(*window, 0).split(',').value(0), "21");
    // OFFSET 20 skips twenty records and gives the RUID behind row 21; the next query gives the
    // one behind row 22.
    const std::string gone = database->Scalar("SELECT RUID FROM BOOKS ORDER BY RUID LIMIT 1 OFFSET 20").value_or("");
    const std::string kept = database->Scalar("SELECT RUID FROM BOOKS ORDER BY RUID LIMIT 1 OFFSET 21").value_or("");
    // Three outcomes in one save: row 21 will be deleted by then, row 22 is valid, and row 23 is
    // too long.
    for (const auto &[row, title] : {std::pair{0, QStringLiteral("第二十一")}, std::pair{1, QStringLiteral("第二十二")},
                                     std::pair{2, QString(101, QChar(0x4E66))}})
    {
        ASSERT_TRUE(ClickCell(*window, row, 1)) << row;
        TypeOver(*window, title);
    }
    // Someone else deletes the first of them meanwhile.
    ASSERT_EQ(database->Execute("DELETE FROM BOOKS WHERE RUID=?", {gone}), 1);
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_FALSE(saved.at(0).at(0).toBool());
    // Both refused rows are named in grid order with their own reasons and by their numbers in the
    // whole list, 21 and 23, not 1 and 3.
    EXPECT_EQ(saved.at(0).at(1).toString(),
              QStringLiteral("已保存 1 行，第 21 行没有保存：这条记录已经不在了，可能已被别人删除；"
                             "第 23 行没有保存：书名最多 100 个字，现在有 101 个字"));
    EXPECT_EQ(Title(kept), QStringLiteral("第二十二").toStdString());
    EXPECT_EQ(Title(gone), "<none>");
    // The deleted row and the too long one both keep their edit; only row 22 is done.
    EXPECT_EQ(EditedMarks(*window), 2);
    Shoot(*window, "journey-grid-two-refused");
}

TEST_F(GridJourneyTest, AClickOnACellOfTheScrolledPageEditsThatRow)
{
    // A window only 300 high, so that the ten rows do not fit and the page can scroll.
    auto window = OpenGrid(820, 300);
    ASSERT_TRUE(window);
    ASSERT_TRUE(ClickCell(*window, 1, 1));
    TypeOver(*window, QStringLiteral("西游记一"));
    // Scrolls while the edit of the second row is still pending, so that edit has to survive the
    // scrolling too.
    window->HtmlWindow()->GetPage()->mainFrame()->setScrollPosition(QPoint(0, 120));
    QTest::qWait(50);
    // Rows clicked where the user sees them: the edit control lies over the clicked row's title.
    const auto top = [&](const QString &element) {
        // The top edge is measured from the visible part of the page, so the scroll offset is
        // already in it. Rounding keeps fractions of a pixel from spoiling the comparison.
        return Js(*window, QStringLiteral("String(Math.round(%1.getBoundingClientRect().top))").arg(element)).toInt();
    };
    // First a row further down, then one above it, so the editor has to move in both directions.
    for (const int row : {7, 3})
    {
        ASSERT_TRUE(ClickCell(*window, row, 1)) << row;
        // The editor's top must equal the top of the clicked title cell. An offset that ignored
        // the scrolling would put it 120 pixels away.
        EXPECT_EQ(top(QStringLiteral("document.getElementById('edTitle')")),
                  top(QStringLiteral("document.getElementById('details').rows[%1].cells[1]").arg(row + 1)))
            << row;
        TypeOver(*window, QStringLiteral("第%1行").arg(row + 1));
    }
    Shoot(*window, "journey-grid-scrolled");
    PressTool(*window, QStringLiteral("保存"));
    // The edit made before scrolling and the two made after it must each reach their own record.
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记一").toStdString());
    EXPECT_EQ(Title("B08"), QStringLiteral("第8行").toStdString());
    EXPECT_EQ(Title("B04"), QStringLiteral("第4行").toStdString());
    EXPECT_EQ(Column(*window, 1).split(',').value(7), QStringLiteral("第8行"));
}

TEST_F(GridJourneyTest, RefreshReloadsThePageAndAsksBeforeDroppingEdits)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    // Changed behind the host's back: a refresh shows it.
    database->Execute("UPDATE BOOKS SET TITLE='红楼梦（新）' WHERE RUID='B01'");
    // Created after the first page came, so only the reload is counted.
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(WaitForReload(*window, shown)) << Status(*window).toStdString();
    EXPECT_EQ(Column(*window, 1).split(',').size(), 10);
    EXPECT_EQ(Column(*window, 1).split(',').value(0), QStringLiteral("红楼梦（新）"));
    // The message shown while loading begins with 正在; it must be gone once the page is there.
    EXPECT_FALSE(Status(*window).startsWith(QStringLiteral("正在")));

    // With an unsaved edit the user is asked first; "No" keeps the edit.
    ASSERT_TRUE(ClickCell(*window, 3, 1));
    TypeOver(*window, QStringLiteral("三国志"));
    QString asked;
    AnswerQuestion(QMessageBox::No, &asked);
    // Emptied so that the check below sees only a reload caused by the refused refresh.
    shown.clear();
    PressTool(*window, QStringLiteral("刷新"));
    EXPECT_FALSE(asked.isEmpty());
    // Gives a reload that should not happen the time to arrive before the count is compared with
    // 0.
    QTest::qWait(100);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(Column(*window, 1).split(',').value(3), QStringLiteral("三国志"));
    EXPECT_EQ(EditedMarks(*window), 1);

    // "Yes" drops it and reloads.
    AnswerQuestion(QMessageBox::Yes, nullptr);
    PressTool(*window, QStringLiteral("刷新"));
    // The spy is still empty here, as the check after "No" showed, so this waits for the new
    // reload.
    ASSERT_TRUE(WaitForReload(*window, shown));
    // The title comes from the service again, and the typed 三国志 is gone.
    EXPECT_EQ(Column(*window, 1).split(',').value(3), QStringLiteral("三国演义"));
    EXPECT_EQ(EditedMarks(*window), 0);
    EXPECT_EQ(Title("B04"), QStringLiteral("三国演义").toStdString());
}

TEST_F(GridJourneyTest, PagesAndRowsPerPageFollowThePager)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Next')"));
    // Waits for the row itself and not for a signal, so the page number is read when page two is
    // really showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column(*window, 1).split(',').value(0) == QStringLiteral("骆驼祥子"); }, 30000));
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_PageNo').innerText")), "2");
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Last')"));
    // 24 rows in pages of ten leave four for the third page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column(*window, 1).split(',').size() == 4; }, 30000));
    EXPECT_EQ(Column(*window, 1).split(',').value(3), QStringLiteral("长恨歌"));

    // Twenty rows a page, typed into the pager's box; the refresh keeps the size.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_PageSize')"));
    TypeOver(*window, "20");
    // No Enter here: going to another page applies the size that was typed into the box.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_First')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Column(*window, 1).split(',').size() == 20; }, 30000));
    // 24 rows in pages of 20 make two pages.
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_PageCount').innerText")), "2");
    // The page changes above have filled the spy; without this the wait would end before the
    // refresh had brought anything.
    shown.clear();
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(WaitForReload(*window, shown));
    EXPECT_EQ(Column(*window, 1).split(',').size(), 20);

    // The size is the user's setting: it is put back for the journeys after this one.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_PageSize')"));
    TypeOver(*window, "10");
    shown.clear();
    // A refresh applies a typed size as well, so ten rows come back without a pager button.
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(WaitForReload(*window, shown));
    EXPECT_EQ(Column(*window, 1).split(',').size(), 10);
}

// Runs the same test once for each kind of damage listed in the instantiation, with the helpers of
// the grid journey.
class DamagedReplyJourneyTest : public GridJourneyTest, public testing::WithParamInterface<Damage>
{
};

TEST_P(DamagedReplyJourneyTest, ADamagedReplyIsShownAsAnErrorAndRefreshRecovers)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    // Set only after the first page has loaded undamaged, so it is the refresh that fails.
    DamageGridReplies(GetParam());
    QSignalSpy failed(window.get(), &FormsHostWindow::signal_gridLoadFailed);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(failed.count() > 0 || failed.wait(30000)) << Status(*window).toStdString();
    // The user reads what failed; the reader's detail is for the log.
    EXPECT_EQ(Status(*window), QStringLiteral("打开失败：服务器返回的数据已损坏，无法显示，请刷新重试"));
    EXPECT_TRUE(window->ErrorShown());
    // The total goes back to 0, so the pager does not describe rows that could not be read.
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Total').innerText")), "0");
    Shoot(*window, "journey-grid-damaged");

    // Replies pass unchanged from here on; the same window must recover by a refresh, without
    // being opened again.
    DamageGridReplies(Damage::None);
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(WaitForReload(*window, shown)) << Status(*window).toStdString();
    EXPECT_EQ(Column(*window, 1).split(',').size(), 10);
    EXPECT_FALSE(window->ErrorShown());
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Total').innerText")),
              QString::number(formsservice::kDemoRowCount));
}

// The server's own error page is told as it is, even when its words are those of a reply reader.
TEST_F(GridJourneyTest, AServerErrorQuotingAReadersWordsIsNotCalledDamaged)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    // Holds phrases a reader of replies might use, so a check that looked for such words would
    // mistake this server message for damaged data.
    const std::string page = QStringLiteral("数据库忙：解析扩展数据时出错，未包含版本信息").toStdString();
    // The rule replaces only the answers to grid requests; the host's other requests keep the
    // service's own answers.
    SetRelayRule([&](const testsupport::HttpRequest &request, testsupport::HttpAnswer &answer) {
        if (request.target.find("GetDataGridCtrlResult") != std::string::npos)
            answer = testsupport::LoopbackHttpServer::Answer(500, "Content-Type: text/plain; charset=UTF-8\r\n", page);
    });
    QSignalSpy failed(window.get(), &FormsHostWindow::signal_gridLoadFailed);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(failed.count() > 0 || failed.wait(30000)) << Status(*window).toStdString();
    // The status must name the error 500, and the check after it wants the server's own words as
    // well.
    EXPECT_TRUE(Status(*window).startsWith(QStringLiteral("打开失败：服务器错误（500）")))
        << Status(*window).toStdString();
    EXPECT_TRUE(Status(*window).contains(QString::fromStdString(page))) << Status(*window).toStdString();
}

// Damage::None is left out because the test expects the first refresh to fail.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedReplyJourneyTest,
                         testing::Values(Damage::FlippedBytes, Damage::CutShort, Damage::HugeLength),
                         [](const testing::TestParamInfo<Damage> &info) {
                             // Gives each case a readable name in the test list in place of its
                             // index; the default covers HugeLength, the only value left.
                             switch (info.param)
                             {
                             case Damage::FlippedBytes: return "FlippedBytes";
                             case Damage::CutShort: return "CutShort";
                             default: return "HugeLength";
                             }
                         });
} // namespace
