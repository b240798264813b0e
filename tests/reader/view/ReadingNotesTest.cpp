// The underlines and notes of the book in the reading view, through their own class: a note drawn on its
// page with its icon, the panel listing it, and a note row deleted only when the reader agrees.

#include "reader/view/ReadingNotes.h"
#include "reader/view/MarkList.h"
#include "reader/view/ReflowPageColumns.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class ReadingNotesTest : public readertest::ReadingViewTest
{
protected:
    QString readerId() const override { return QStringLiteral("u1"); }
};

TEST_F(ReadingNotesTest, ANoteIsDrawnListedAndDeletedOnlyWhenTheReaderAgrees)
{
    ReadingNotes *notes = m_view->notes();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->list(), m_view->noteList());
    const int paragraph = m_view->pageStarts()[m_view->currentPage()].first + 1;
    m_view->marks().addNote(paragraph, 0, paragraph, 6, QStringLiteral("读到这里"), "#F3A200",
                            QStringLiteral("一段 划线\n"));
    m_view->columns().loadPageView();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(notes->records().size(), 1);
    ASSERT_EQ(notes->icons().size(), 1);
    EXPECT_EQ(notes->icons().first().note, QStringLiteral("读到这里"));
    ASSERT_EQ(notes->iconLabels().size(), 1);
    EXPECT_TRUE(notes->iconLabels().first()->styleSheet().contains(QStringLiteral("note_F3A200.png")));

    notes->togglePanel();
    ASSERT_TRUE(notes->list()->isVisible());
    ASSERT_EQ(notes->list()->count(), 1);

    prompter().answer(1);
    notes->remove(0);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("确定要删除这个笔记吗？")});
    EXPECT_EQ(m_view->marks().readRecords(false).size(), 1);
    EXPECT_TRUE(notes->list()->isVisible());

    QSignalSpy unchecked(m_view.get(), &ReadWidget::signal_uncheckToolBar);
    notes->remove(0);
    EXPECT_TRUE(m_view->marks().readRecords(false).isEmpty());
    EXPECT_EQ(notes->list()->count(), 0);
    EXPECT_FALSE(notes->list()->isVisible());
    EXPECT_EQ(unchecked.count(), 1);
}

} // namespace
