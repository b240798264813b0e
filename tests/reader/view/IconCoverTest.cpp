/*
 * Checks what a book tile shows and reports in its list, cover and history views. tile() sets the
 * book's values first and then builds the view; the tests read the button and status texts and
 * follow the signals for presses, deletion and moves. State, format and the download flag together
 * decide the texts. The slots are called directly, and the delete dialog is answered in advance
 * through the scripted prompter.
 */
#include "reader/view/IconCover.h"
#include "tests/reader/support/ReaderTest.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class IconCoverTest : public readertest::ReaderTest
{
protected:
    static std::unique_ptr<IconCover> tile(int state, int format, bool list, bool downloading = false)
    {
        auto made = std::make_unique<IconCover>();
        made->setBookName(QStringLiteral("三体"));
        made->setFilePath("/books/u1/9/9.ebk");
        made->setBookId("9");
        made->setFormat(format);
        made->setState(state);
        made->setReadProgress(40);
        if (downloading)
            made->setDownloading(true);
        if (list)
            made->initListView();
        else
            made->initCoverView();
        return made;
    }
};

TEST_F(IconCoverTest, ButtonTextsFollowStateAndFormat)
{
    // State 0 offers the download, but with format 4 it offers reading at once. State 1 offers
    // reading, and -1 offers to resume or, while downloading, to pause.
    EXPECT_EQ(tile(0, 1, true)->actionText(), QStringLiteral("开始下载"));
    EXPECT_EQ(tile(0, 4, true)->actionText(), QStringLiteral("开始阅读"));
    EXPECT_EQ(tile(0, 4, true)->statusText(), QStringLiteral("在线阅读"));
    EXPECT_EQ(tile(1, 1, true)->actionText(), QStringLiteral("开始阅读"));
    EXPECT_EQ(tile(-1, 1, true)->actionText(), QStringLiteral("继续下载"));
    EXPECT_EQ(tile(-1, 1, true, true)->actionText(), QStringLiteral("暂停下载"));
    EXPECT_EQ(tile(-2, 1, false)->statusText(), QStringLiteral("已下架"));
    EXPECT_EQ(tile(-1, 1, false)->statusText(), QStringLiteral("已暂停"));
    // The cover view of state 1 has no button text, where the list row of the same book offers to
    // read.
    EXPECT_EQ(tile(1, 1, false)->actionText(), QString());
}

TEST_F(IconCoverTest, ButtonClickReportsFirstThenTogglesPauseAndResume)
{
    auto row = tile(-1, 1, true);
    QSignalSpy pressed(row.get(), &IconCover::signal_mousePress);
    // The receiver starts the download while the signal runs.
    // The receiver starts the download while the signal runs.
    auto start = QObject::connect(row.get(), &IconCover::signal_mousePress, row.get(), [&row] { row->setDownloading(true); });
    // The lambda above runs inside this call, as sender and receiver live in one thread. The row
    // is therefore already downloading when the slot goes on after its signal, and the button has
    // to offer the pause.
    row->on_clicked_slot();
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][1].toInt(), -1);
    EXPECT_TRUE(pressed[0][2].toBool());
    EXPECT_EQ(row->actionText(), QStringLiteral("暂停下载"));
    EXPECT_TRUE(row->isDownloading());
    // Then it pauses it: the button offers to resume.
    QObject::disconnect(start);
    QObject::connect(row.get(), &IconCover::signal_mousePress, row.get(), [&row] { row->setDownloading(false); });
    row->on_clicked_slot();
    EXPECT_EQ(row->actionText(), QStringLiteral("继续下载"));
    // Still true although the receiver set it to false during the signal: the button text, not
    // this flag, tells a paused download from a running one.
    EXPECT_TRUE(row->isDownloading());
}

TEST_F(IconCoverTest, ProgressRoundsDownClampsAndFinishesAtHundred)
{
    auto row = tile(-1, 1, true, true);
    row->on_downProgress_slot(99.9, "1KB/s");
    // Cut, not rounded, so 99.9 does not yet read as the full 100.
    EXPECT_EQ(row->downloadProgressValue(), 99);
    row->on_downProgress_slot(-3, "");
    EXPECT_EQ(row->downloadProgressValue(), 0);
    row->setDownloadProgress("250");
    EXPECT_EQ(row->downloadProgressValue(), 100);
    row->on_downProgress_slot(100.0, "");
    EXPECT_EQ(row->actionText(), QStringLiteral("开始阅读"));
    EXPECT_EQ(row->statusText(), QStringLiteral("阅读进度:"));
    // 40 is the reading progress set by tile(): once the download reports 100, the same value
    // shows how far the book is read.
    EXPECT_EQ(row->downloadProgressValue(), 40);

    auto cover = tile(0, 1, false);
    cover->setDownloading(true);
    EXPECT_EQ(cover->statusText(), QStringLiteral("下载中"));
    cover->on_downProgress_slot(50, "");
    EXPECT_EQ(cover->statusText(), QStringLiteral("下载中"));
}

TEST_F(IconCoverTest, DeleteOffersTheSourceFileChoiceOnlyForPdf)
{
    auto pdf = tile(1, 3, false);
    QSignalSpy deleted(pdf.get(), &IconCover::signal_bookDeleted);
    // The answer has to be queued before the slot runs, which asks at once. Button 0 confirms and
    // button 1, further down, cancels; the flag is the state of the check box.
    prompter().answer(0, false);
    pdf->on_deleteBook_slot();
    ASSERT_EQ(prompter().prompts().size(), 1);
    EXPECT_EQ(prompter().prompts()[0].text, QStringLiteral("确定要删除该书籍？"));
    EXPECT_FALSE(prompter().prompts()[0].checkBoxChecked);
    EXPECT_TRUE(prompter().prompts()[0].checkBoxEnabled);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_FALSE(deleted[0][2].toBool());

    auto ebk = tile(1, 1, false);
    QSignalSpy ebkDeleted(ebk.get(), &IconCover::signal_bookDeleted);
    prompter().answer(0, false);
    ebk->on_deleteBook_slot();
    // The box is ticked and locked for this format, so the signal says true although the scripted
    // answer was false. The index is 1 because the pdf's prompt is still recorded.
    EXPECT_TRUE(prompter().prompts()[1].checkBoxChecked);
    EXPECT_FALSE(prompter().prompts()[1].checkBoxEnabled);
    ASSERT_EQ(ebkDeleted.count(), 1);
    EXPECT_TRUE(ebkDeleted[0][2].toBool());
    prompter().answer(1);
    ebk->on_deleteBook_slot();
    EXPECT_EQ(ebkDeleted.count(), 1);
}

TEST_F(IconCoverTest, MoveMenuMapsActionsToCategoryIndexes)
{
    auto made = tile(1, 1, false);
    made->setClassifyNames({"A", QStringLiteral("很长很长很长很长很长很长的分类名称")});
    QSignalSpy moved(made.get(), &IconCover::signal_bookMove);
    QMenu *menu = made->buildContextMenu();
    QMenu *move = menu->actions().last()->menu();
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(move->actions().size(), 2);
    EXPECT_TRUE(move->actions()[1]->text().endsWith(QStringLiteral("…")));
    move->actions()[1]->trigger();
    ASSERT_EQ(moved.count(), 1);
    // The label of this entry was shortened, so the move is reported by the category's index and
    // not by its text.
    EXPECT_EQ(moved[0][0].toInt(), 1);
    made->on_moveClassify_slot(); // no sending action: index 0
    EXPECT_EQ(moved[1][0].toInt(), 0);
}

TEST_F(IconCoverTest, HistoryRowsReportOnlyTheirButton)
{
    IconCover row;
    row.setState(0);
    row.initHistoryView();
    EXPECT_EQ(row.actionText(), QStringLiteral("加入书架"));
    QSignalSpy pressed(&row, &IconCover::signal_mousePress);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the count below is final. The same press on a
    // cover does report, as the end of the test shows.
    QCoreApplication::sendEvent(&row, &press);
    EXPECT_EQ(pressed.count(), 0);
    auto cover = tile(1, 1, false);
    QSignalSpy coverPressed(cover.get(), &IconCover::signal_mousePress);
    QCoreApplication::sendEvent(cover.get(), &press);
    EXPECT_EQ(coverPressed.count(), 1);
    IconCover gone;
    gone.setState(-1);
    gone.initHistoryView();
    EXPECT_EQ(gone.actionText(), QString());
}

} // namespace
