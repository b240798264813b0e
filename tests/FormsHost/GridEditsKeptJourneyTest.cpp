// Edits on the book grid are never lost without the user's word: paging (by the pager or the arrow keys)
// and closing the window ask (保存 / 不保存 / 取消), Escape gives the field back its value, a click on the
// author's cell edits the author, the red error bar leaves the rows where they were, Ctrl+S saves, and the
// pager's size applies on Enter and can be switched off to show every row.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsHost/HostJourney.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

#include <algorithm>

namespace
{
using journey::HostJourney;

// A question and its buttons ("text|button|button") whatever order the platform puts the buttons in.
QStringList Sorted(const QString &asked)
{
    // The question text stays at index 0 and only the captions after it are sorted, so "Q|c|a|b"
    // becomes Q, a, b, c. Both sides of a comparison have to go through here.
    QStringList parts = asked.split('|');
    std::sort(parts.begin() + (parts.isEmpty() ? 0 : 1), parts.end());
    return parts;
}

// Adds readers of the pager and the first row to the shared journey. The tests act through mouse
// and keys, then compare three places: what the grid shows, what the pager says and what the
// database holds.
class GridEditsKeptJourneyTest : public HostJourney
{
protected:
    // Takes the part's name as it ends the element id, such as "PageNo". The result is text, so
    // page numbers are compared as strings. The page size is an input, read through its value
    // instead.
    QString Pager(FormsHostWindow &window, const char *part)
    {
        return Js(window, QStringLiteral("document.getElementById('_ctrlPart_grid1_%1').innerText").arg(part));
    }
    // Column joins the cells with ASCII commas, so this holds only while the first title has none
    // itself. The full-width brackets in the test titles do not split.
    QString FirstTitle(FormsHostWindow &window) { return Column(window, 1).split(',').value(0); }
    int EditedMarks(FormsHostWindow &window)
    {
        // Counts edit icons in the grid's table. One icon stands for one changed row however many
        // of its fields changed, so EditTwoRows leaves 2.
        return Js(window, QStringLiteral("document.querySelectorAll('#details img[src*=icon_dd_edit]').length")).toInt();
    }
    // A new title for the first row and a new author for the third, not saved yet.
    void EditTwoRows(FormsHostWindow &window)
    {
        // Rows count from 0 without the header: row 0 is B01 and row 2 is B03. Column 1 is the
        // title and column 2 the author.
        ASSERT_TRUE(ClickCell(window, 0, 1));
        TypeOver(window, QStringLiteral("红楼梦（甲戌本）"));
        // Moving to another row must keep the first edit pending, because the tests expect both
        // changes to be there when the question comes.
        ASSERT_TRUE(ClickCell(window, 2, 2));
        TypeOver(window, QStringLiteral("施耐庵（明）"));
    }
    bool WaitForFirstTitle(FormsHostWindow &window, const QString &title)
    {
        // A pager click can return before the new rows are in the document. Waiting for the title
        // as well as the shown flag makes sure the expected page is there; after 30 seconds the
        // result is false.
        return QTest::qWaitFor([&] { return window.GridPageShown() && FirstTitle(window) == title; }, 30000);
    }
};

TEST_F(GridEditsKeptJourneyTest, PagingWithUnsavedEditsAsksFirstAndSavesThemWhenTold)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    EditTwoRows(*window);

    // 取消: the page stays with both edits, nothing is written.
    QString asked;
    // The answer is armed before the click because the question box blocks inside the click. Armed
    // afterwards, it would come too late and the test would hang on the open box.
    AnswerNextQuestion(QMessageBox::Cancel, &asked);
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Next')"));
    EXPECT_EQ(Sorted(asked), Sorted(QStringLiteral("有未保存的修改。翻页前要保存它们吗？|保存|不保存|取消")));
    // Leaves time for a page load that should not have started to show itself; without the pause
    // the checks below could pass too early.
    QTest::qWait(100);
    EXPECT_EQ(Pager(*window, "PageNo"), "1");
    EXPECT_EQ(FirstTitle(*window), QStringLiteral("红楼梦（甲戌本）"));
    EXPECT_EQ(Column(*window, 2).split(',').value(2), QStringLiteral("施耐庵（明）"));
    EXPECT_EQ(EditedMarks(*window), 2);
    // Read straight from the database, so the title still on screen cannot hide a write that
    // happened in spite of the cancel.
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦").toStdString());

    // 保存: both rows are stored, then the next page comes; back on the first page they show as saved.
    AnswerNextQuestion(QMessageBox::Save);
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Next')"));
    // With ten rows a page this is the eleventh book, the first of page two.
    ASSERT_TRUE(WaitForFirstTitle(*window, QStringLiteral("骆驼祥子")));
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦（甲戌本）").toStdString());
    EXPECT_EQ(Stored("B03", "AUTHOR"), QStringLiteral("施耐庵（明）").toStdString());
    // Only the author of B03 was edited, so saving the row must leave its title as it was.
    EXPECT_EQ(Stored("B03", "TITLE"), QStringLiteral("水浒传").toStdString());
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Prev')"));
    ASSERT_TRUE(WaitForFirstTitle(*window, QStringLiteral("红楼梦（甲戌本）")));
    EXPECT_EQ(Column(*window, 2).split(',').value(2), QStringLiteral("施耐庵（明）"));
    // The rows were loaded anew on the way back, and a stored change must no longer count as an
    // edit.
    EXPECT_EQ(EditedMarks(*window), 0);
}

TEST_F(GridEditsKeptJourneyTest, PagingDropsEditsOnlyWhenTheUserSaysSo)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    EditTwoRows(*window);
    AnswerNextQuestion(QMessageBox::Discard);
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Last')"));
    // The last page starts at row 21: 24 demo rows in pages of ten leave four for page three.
    ASSERT_TRUE(WaitForFirstTitle(*window, QStringLiteral("平凡的世界")));
    // Going back loads the first page again, which shows that the dropped texts are not brought
    // back from anything the window still holds.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_First')"));
    ASSERT_TRUE(WaitForFirstTitle(*window, QStringLiteral("红楼梦")));
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦").toStdString());
    EXPECT_EQ(Stored("B03", "AUTHOR"), QStringLiteral("施耐庵").toStdString());
}

// The arrow key past the page's last row goes to the next page: it asks as the pager does.
TEST_F(GridEditsKeptJourneyTest, TheDownKeyPastThePagesLastRowAsksAsThePagerDoes)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    EditTwoRows(*window);
    // Ten titles give index 9, the page's last row counted from 0.
    const int last = static_cast<int>(Column(*window, 1).split(',').size()) - 1;
    // Rows 0 and 2 carry the edits, so the last row has to be a different one for the key to start
    // from an unedited row.
    ASSERT_GT(last, 2);
    // ClickCell returns once the title editor has the focus, so the Down key that follows starts
    // from the last row.
    ASSERT_TRUE(ClickCell(*window, last, 1));
    QString asked;
    AnswerNextQuestion(QMessageBox::Cancel, &asked);
    QTest::keyClick(View(*window), Qt::Key_Down);
    // Runs the event loop long enough for a wrongly started page change to reach the grid before
    // the pager and the rows are checked.
    QTest::qWait(300);
    EXPECT_EQ(Sorted(asked), Sorted(QStringLiteral("有未保存的修改。翻页前要保存它们吗？|保存|不保存|取消")));
    EXPECT_EQ(Pager(*window, "PageNo"), "1");
    EXPECT_EQ(FirstTitle(*window), QStringLiteral("红楼梦（甲戌本）"));
    EXPECT_EQ(Column(*window, 2).split(',').value(2), QStringLiteral("施耐庵（明）"));
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦").toStdString());
}

TEST_F(GridEditsKeptJourneyTest, ClosingTheWindowWithUnsavedEditsAsksWhatToDo)
{
    // One way of answering: the button pressed, whether the window may then close, and the title
    // B01 must have in the database afterwards.
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool closes;
        const char *stored;
    };
    // The order matters. All cases share one database, and only Save writes to it, so it comes
    // last; run earlier, it would break the cases that expect the old title.
    const Case cases[] = {
        {QMessageBox::Cancel, false, "红楼梦"},
        {QMessageBox::Discard, true, "红楼梦"},
        {QMessageBox::Save, true, "红楼梦（甲戌本）"},
    };
    for (const Case &each : cases)
    {
        // Each case gets its own window, destroyed at the end of the round even when the cancelled
        // close left it open.
        auto window = OpenGrid();
        ASSERT_TRUE(window);
        ASSERT_TRUE(ClickCell(*window, 0, 1));
        TypeOver(*window, QStringLiteral("红楼梦（甲戌本）"));
        QString asked;
        AnswerNextQuestion(each.answer, &asked);
        // QWidget::close returns false when the window refuses to close, so its result tells
        // directly whether the answer was obeyed.
        EXPECT_EQ(window->close(), each.closes) << each.answer;
        EXPECT_TRUE(asked.startsWith(QStringLiteral("有未保存的修改。关闭前要保存它们吗？"))) << asked.toStdString();
        EXPECT_EQ(window->isVisible(), !each.closes);
        EXPECT_EQ(Title("B01"), QString::fromUtf8(each.stored).toStdString()) << each.answer;
        if (!each.closes)
        {
            // A cancelled close must also leave the typed text in the grid, not just the window on
            // the screen.
            EXPECT_EQ(FirstTitle(*window), QStringLiteral("红楼梦（甲戌本）"));
            Shoot(*window, "journey-grid-close-cancelled");
        }
    }
    // Without edits the window closes without a question.
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    QString asked;
    // No box is expected. The answer is armed all the same, so that an unexpected one would leave
    // its text in asked and make close return false instead of blocking the test.
    AnswerNextQuestion(QMessageBox::Cancel, &asked);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(GridEditsKeptJourneyTest, EscapeGivesTheFieldBackItsValue)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    // Runs the same steps for the title and the author of the fifth row, B05, since each column
    // has its own editor.
    for (const int column : {1, 2})
    {
        ASSERT_TRUE(ClickCell(*window, 4, column));
        const QString editor = column == 1 ? "edTitle" : "edAuthor";
        // First Escape with the text only selected: nothing was typed, so the value must stay as
        // it is.
        QTest::keyClick(View(*window), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(View(*window), Qt::Key_Escape);
        EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('%1').value").arg(editor)),
                  column == 1 ? QStringLiteral("儒林外史") : QStringLiteral("吴敬梓"));
        // Now the text really is replaced, and the second Escape has to bring back the stored
        // value.
        TypeOver(*window, QStringLiteral("打错了"));
        QTest::keyClick(View(*window), Qt::Key_Escape);
        EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('%1').value").arg(editor)),
                  column == 1 ? QStringLiteral("儒林外史") : QStringLiteral("吴敬梓"));
    }
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    // This status shows that a text typed and then taken back no longer counts as an edit, so
    // there is nothing to write.
    EXPECT_EQ(Status(*window), QStringLiteral("没有要保存的修改"));
    EXPECT_EQ(Title("B05"), QStringLiteral("儒林外史").toStdString());
    EXPECT_EQ(Stored("B05", "AUTHOR"), QStringLiteral("吴敬梓").toStdString());
}

TEST_F(GridEditsKeptJourneyTest, AClickOnTheAuthorCellOfAnotherRowEditsThatAuthor)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    ASSERT_TRUE(ClickCell(*window, 0, 1));
    // The focus goes from a title straight to the author of another row. ClickCell is true only
    // when edAuthor has the focus, so landing in the title editor fails here.
    ASSERT_TRUE(ClickCell(*window, 9, 2));
    // Sent without selecting the text first, so the letter is added at the caret and 茅盾 becomes
    // 茅盾X. TypeOver would replace the whole name.
    QTest::sendKeyEvent(QTest::Click, View(*window), Qt::Key_unknown, QStringLiteral("X"), Qt::NoModifier);
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('edAuthor').value")), QStringLiteral("茅盾X"));
    // The title editor has to follow to the tenth row as well; a title left from the first row
    // could be saved into B10.
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('edTitle').value")), QStringLiteral("子夜"));
    PressTool(*window, QStringLiteral("保存"));
    EXPECT_EQ(Stored("B10", "AUTHOR"), QStringLiteral("茅盾X").toStdString());
    EXPECT_EQ(Title("B10"), QStringLiteral("子夜").toStdString());
}

TEST_F(GridEditsKeptJourneyTest, CtrlSSavesTheEditedRows)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    ASSERT_TRUE(ClickCell(*window, 6, 1));
    TypeOver(*window, QStringLiteral("呐喊（初版）"));
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    QTest::keyClick(View(*window), Qt::Key_S, Qt::ControlModifier);
    // The count is read right after the key without waiting, so the save has to be finished by the
    // time the key press returns.
    ASSERT_EQ(saved.count(), 1);
    // The signal's first argument tells whether every row was stored, the second is the message
    // for the user.
    EXPECT_TRUE(saved.at(0).at(0).toBool());
    EXPECT_EQ(Title("B07"), QStringLiteral("呐喊（初版）").toStdString());
    EXPECT_EQ(Status(*window), QStringLiteral("已保存 1 行"));
}

TEST_F(GridEditsKeptJourneyTest, TheErrorBarLeavesTheRowsWhereTheyWere)
{
    auto window = OpenGrid(820, 560);
    ASSERT_TRUE(window);
    // The header is rows[0], so index 9 is the ninth data row.
    const QString ninthRow = QStringLiteral("document.getElementById('details').rows[9].cells[1]");
    // The position is taken in window coordinates because a bar above the page could move the
    // whole view, which view coordinates would not show. The false keeps the measuring from
    // scrolling the page.
    const int before = View(*window)->mapTo(window.get(), CenterOf(*window, ninthRow, false)).y();
    // A refused row puts the bar up.
    ASSERT_TRUE(ClickCell(*window, 1, 1));
    // 101 characters, one more than a title may have, so the row is refused.
    TypeOver(*window, QString(101, QChar(0x4E66)));
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_TRUE(window->ErrorShown());
    EXPECT_EQ(View(*window)->mapTo(window.get(), CenterOf(*window, ninthRow, false)).y(), before);
    // The click meant for the ninth row lands there.
    ASSERT_TRUE(ClickCell(*window, 8, 1));
    TypeOver(*window, QStringLiteral("第九行"));
    Shoot(*window, "journey-grid-error-bar");
    PressTool(*window, QStringLiteral("保存"));
    EXPECT_EQ(Title("B09"), QStringLiteral("第九行").toStdString());
    // B10 is the row a shifted click would hit, and B02 still holds the refused text in the grid
    // only, so both must be unchanged in the database.
    EXPECT_EQ(Title("B10"), QStringLiteral("子夜").toStdString());
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记").toStdString());
}

TEST_F(GridEditsKeptJourneyTest, ThePageSizeAppliesOnEnterAndUnpagedShowsEveryRow)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_PageSize')"));
    TypeOver(*window, "15");
    QTest::keyClick(View(*window), Qt::Key_Return);
    // The row count is the sign that the new size is in effect; 15 is reached only after the
    // reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->GridPageShown() && Column(*window, 1).split(',').size() == 15; }, 30000));
    // 24 rows in pages of 15 make two pages, 15 and 9.
    EXPECT_EQ(Pager(*window, "PageCount"), "2");

    // 分页 off: every row on one page.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_ClientPage_Input')"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->GridPageShown() && Column(*window, 1).split(',').size() == formsservice::kDemoRowCount; },
        30000));
    EXPECT_EQ(Pager(*window, "PageCount"), "1");
    EXPECT_EQ(Pager(*window, "PageNo"), "1");
    // The last demo book at the last index shows that the list is complete and still in order.
    EXPECT_EQ(Column(*window, 1).split(',').value(formsservice::kDemoRowCount - 1), QStringLiteral("长恨歌"));
    EXPECT_EQ(Status(*window), QStringLiteral("图书目录：第 1 页，共 1 页"));
    Shoot(*window, "journey-grid-unpaged");

    // Back to pages of ten, the user's setting the journeys after this one start from.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_ClientPage_Input')"));
    // Paging is switched on again first, then the size is typed and confirmed with Enter.
    Click(*window, QStringLiteral("document.getElementById('_ctrlPart_grid1_PageSize')"));
    TypeOver(*window, "10");
    QTest::keyClick(View(*window), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->GridPageShown() && Column(*window, 1).split(',').size() == 10; }, 30000));
    // 24 rows in pages of ten make three pages again: 10, 10 and 4.
    EXPECT_EQ(Pager(*window, "PageCount"), "3");
}

// A page size typed and then cancelled (the user kept the unsaved edits) is not the size of the next page or
// of the next start; one confirmed with Enter is.
TEST_F(GridEditsKeptJourneyTest, OnlyAPageSizeTheUserConfirmedIsKept)
{
    // A script expression, used as the target of a click and, with ".value" added, to read the
    // box.
    const QString sizeBox = QStringLiteral("document.getElementById('_ctrlPart_grid1_PageSize')");
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    EditTwoRows(*window);
    Click(*window, sizeBox);
    TypeOver(*window, "5");
    QString asked;
    AnswerNextQuestion(QMessageBox::Cancel, &asked);
    // Enter asks for a new page, and with two rows edited that brings up the paging question.
    QTest::keyClick(View(*window), Qt::Key_Return);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("有未保存的修改。翻页前"))) << asked.toStdString();
    // After the cancel the box must go back to the size in effect, and not keep the 5 that was
    // typed.
    EXPECT_EQ(Js(*window, sizeBox + QStringLiteral(".value")), "10");
    EXPECT_EQ(EditedMarks(*window), 2);

    // The edits are let go with 刷新: the page that comes is of the size in effect.
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    // The refresh asks a yes-or-no question, unlike the three buttons of paging and closing; Yes
    // drops the edits.
    AnswerNextQuestion(QMessageBox::Yes);
    PressTool(*window, QStringLiteral("刷新"));
    // The signal may have come while the tool was being pressed, and wait only sees later ones, so
    // the count is looked at first.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
    EXPECT_EQ(Column(*window, 1).split(',').size(), 10);
    // The first window is destroyed before the next is made. Assigning alone would build the
    // second while the first still lived, which is not a restart.
    window.reset();
    window = OpenGrid();
    ASSERT_TRUE(window);
    EXPECT_EQ(Column(*window, 1).split(',').size(), 10);
    EXPECT_EQ(Js(*window, sizeBox + QStringLiteral(".value")), "10");

    // The other half of the rule: 15 confirmed with Enter must outlive the window and be the size
    // the next one opens with.
    Click(*window, sizeBox);
    TypeOver(*window, "15");
    QTest::keyClick(View(*window), Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->GridPageShown() && Column(*window, 1).split(',').size() == 15; }, 30000));
    window.reset();
    window = OpenGrid();
    ASSERT_TRUE(window);
    EXPECT_EQ(Column(*window, 1).split(',').size(), 15);
}

TEST_F(GridEditsKeptJourneyTest, TheStatusLineNamesThePageAndAFailedLoadNoPage)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    EXPECT_EQ(Status(*window), QStringLiteral("图书目录：第 1 页，共 3 页"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("图书目录"));
    // From here the grid's replies come back spoiled, so the refresh below fails although the
    // service itself is working.
    DamageGridReplies(journey::Damage::FlippedBytes);
    QSignalSpy failed(window.get(), &FormsHostWindow::signal_gridLoadFailed);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(failed.count() > 0 || failed.wait(30000));
    // A failed load must not leave the old page numbers standing: the pager reads 0 of 0.
    EXPECT_EQ(Pager(*window, "PageNo"), "0");
    EXPECT_EQ(Pager(*window, "PageCount"), "0");
    // The user is not to be shown a request address in the status line.
    EXPECT_FALSE(Status(*window).contains("http")) << Status(*window).toStdString();
    Shoot(*window, "journey-grid-failed-load");
}
} // namespace
