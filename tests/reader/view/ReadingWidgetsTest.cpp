// The reading view's small widgets: toolbar, catalogue panel, font selector, lists, bubble.

#include "reader/view/Catalog.h"
#include "reader/view/FontSelector.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyLineEdit.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/MyTextEdit.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/SearchLine.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// The widgets are built directly, without a reading view around them. The base class supplies
// prompter(), which records the prompts a widget raises so that a test can read their title and
// text.
class ReadingWidgetsTest : public readertest::ReaderTest
{
};

TEST_F(ReadingWidgetsTest, PageFieldInputTable)
{
    CToolBar bar;
    QSignalSpy pages(&bar, &CToolBar::signal_page);
    // 0 can mark a rejected input because no accepted row expects it: the text "0" is itself
    // refused. "2 3" shows that digits with a space between them are not joined into 23 or cut to
    // 2.
    const struct
    {
        const char *text;
        int page; // 0: rejected
    } cases[] = {{"3", 3}, {"0", 0}, {"-2", 0}, {"abc", 0}, {"2 3", 0}, {"120", 120}};
    for (const auto &c : cases)
    {
        // One toolbar serves all the rows, so prompts and signals left from the row before have to
        // go or the counts would add up.
        prompter().clear();
        pages.clear();
        bar.pageField()->setText(QString::fromUtf8(c.text));
        bar.on_returnPressed_slot();
        if (c.page)
        {
            ASSERT_EQ(pages.count(), 1) << c.text;
            EXPECT_EQ(pages.first().first().toInt(), c.page);
            EXPECT_TRUE(prompter().prompts().isEmpty());
        }
        else
        {
            EXPECT_EQ(pages.count(), 0) << c.text;
            EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("请输入有效的页码")}) << c.text;
            EXPECT_EQ(prompter().prompts().first().title, QStringLiteral("提示"));
            // A refused text stays in the field as typed, for the reader to correct.
            EXPECT_EQ(bar.pageField()->text(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(ReadingWidgetsTest, ToolBarTextsButtonsAndFormats)
{
    CToolBar bar;
    // Page numbers start at 1, so a page text of 0 is raised to 1 in the field.
    bar.setPageText(QStringLiteral("0"));
    EXPECT_EQ(bar.pageField()->text(), QStringLiteral("1"));
    bar.setPageText(QStringLiteral("7"));
    EXPECT_EQ(bar.pageNumber(), 7);
    // A count of zero means no number is known: the label keeps its slash and drops the figure,
    // the same state that reset() returns to further down.
    bar.setPageCount(0);
    EXPECT_EQ(bar.pageCountLabel()->text(), QStringLiteral("/ "));
    bar.setPageCount(120);
    EXPECT_EQ(bar.pageCountLabel()->text(), QStringLiteral("/ 120页"));

    QSignalSpy catalogue(&bar, &CToolBar::signal_cat);
    // setChecked() emits no clicked(), so the note button is down without having opened anything.
    // The click on the catalogue button then has to release it, since one panel button at most
    // stays down here.
    bar.noteButton()->setChecked(true);
    bar.catalogButton()->click();
    EXPECT_FALSE(bar.noteButton()->isChecked());
    EXPECT_TRUE(bar.catalogButton()->isChecked());
    EXPECT_EQ(catalogue.count(), 1);

    QSignalSpy single(&bar, &CToolBar::signal_single);
    // The switcher is no panel button, yet pressing it releases the catalogue button too. Its
    // signal carries the new checked state, and the picture follows: single.png while checked,
    // double.png once the slot unchecks it.
    bar.switcher()->click();
    EXPECT_FALSE(bar.catalogButton()->isChecked());
    ASSERT_EQ(single.count(), 1);
    EXPECT_TRUE(single.first().first().toBool());
    EXPECT_TRUE(bar.switcher()->styleSheet().contains(QStringLiteral("single.png")));
    bar.on_switchStatus_slot(false);
    EXPECT_FALSE(bar.switcher()->isChecked());
    EXPECT_TRUE(bar.switcher()->styleSheet().contains(QStringLiteral("double.png")));

    // isVisible() is false for every child of a window that is not shown, so the bar must be on
    // screen before the formats are compared.
    bar.resize(1280, 57);
    bar.show();
    bar.setBookFormat(QStringLiteral("PDF"));
    EXPECT_FALSE(bar.fontButton()->isVisible());
    EXPECT_FALSE(bar.catalogButton()->isVisible());
    // The format is changed on the same bar, so each call has to undo the one before: the font
    // button hidden for PDF comes back here, with a zoom picture.
    bar.setBookFormat(QStringLiteral("EBK"));
    EXPECT_TRUE(bar.fontButton()->isVisible());
    EXPECT_TRUE(bar.fontButton()->styleSheet().contains(QStringLiteral("zoom")));
    bar.setBookFormat(QStringLiteral("qvbf"));
    bar.setPageText(QStringLiteral("12"));
    bar.setPageCount(245);
    EXPECT_FALSE(readertest::saveScreenshot(bar, "read-toolbar").isEmpty());

    bar.markButton()->setChecked(true);
    bar.reset();
    EXPECT_FALSE(bar.markButton()->isChecked());
    EXPECT_EQ(bar.pageCountLabel()->text(), QStringLiteral("/ "));
    QSignalSpy next(&bar, &CToolBar::signal_next);
    bar.on_next_slot();
    EXPECT_EQ(next.count(), 1);
}

TEST_F(ReadingWidgetsTest, CatalogueClickCountsChildrenAndEmptyCatalogues)
{
    Catalog catalog;
    catalog.load(R"([{"text":"一","paraix":"0","children":[{"text":"一.1","paraix":"2"}]},
                     {"text":"二","paraix":"9"},{"text":"三","paraix":"20"}])");
    QSignalSpy chosen(&catalog, &Catalog::signal_itemSelect);
    // The iterator walks depth first and starts on the first row, so two steps pass over the child
    // and reach the second top-level row. That row is entry 2 of the flat list but row 1 at the
    // top level; counting without the child would report paraix 2 instead of 9.
    QTreeWidgetItemIterator it(catalog.tree());
    ++it;
    ++it;
    ASSERT_TRUE(*it);
    EXPECT_EQ((*it)->text(0), QStringLiteral("二"));
    catalog.on_itemClicked_slot(*it, 0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<Contents::CONTENTS>().paraix, QStringLiteral("9"));
    EXPECT_NE(catalog.layout(), nullptr);

    // The layout is made by load(), not by the constructor, so a null layout tells a catalogue
    // that was never loaded from one that was loaded and is empty.
    Catalog never;
    EXPECT_EQ(never.layout(), nullptr);
    Catalog empty;
    empty.load("[]");
    ASSERT_NE(empty.layout(), nullptr);
    // The panel itself is not shown, so isVisible() would be false either way; isHidden() looks at
    // the label's own state.
    EXPECT_FALSE(empty.emptyLabel()->isHidden());
    EXPECT_EQ(empty.emptyLabel()->text(), QStringLiteral("暂无目录"));
}

TEST_F(ReadingWidgetsTest, FontSelectorClampsAndThemes)
{
    CFontSelector qvbf(true);
    EXPECT_EQ(qvbf.size(), QSize(362, 152));
    // The slider starts in the middle at 2. Pressing big after the larger class ends at 4,
    // pressing small after the smaller class ends at 0, and a class name it does not know puts it
    // back to 2.
    EXPECT_EQ(qvbf.value(), 2);
    qvbf.setFontClass(QStringLiteral("font-larger"));
    qvbf.on_big_click_slot();
    EXPECT_EQ(qvbf.value(), 4);
    qvbf.setFontClass(QStringLiteral("font-smaller"));
    qvbf.on_small_click_slot();
    EXPECT_EQ(qvbf.value(), 0);
    qvbf.setFontClass(QStringLiteral("other"));
    EXPECT_EQ(qvbf.value(), 2);
    QSignalSpy themes(&qvbf, &CFontSelector::signal_theme_change);
    // The buttons are clicked in list order and signal number i must carry i, so a button's place
    // in the list is the theme index that listeners receive.
    for (QToolButton *button : qvbf.themeButtons())
        button->click();
    // Four themes in a row 20 apart.
    ASSERT_EQ(themes.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(themes[i].first().toInt(), i);
    // The value is 2 again at this point, which leaves the big button room to move and so a change
    // to report.
    QSignalSpy sizes(&qvbf, &CFontSelector::signal_size_change);
    qvbf.on_big_click_slot();
    EXPECT_EQ(sizes.count(), 1);
    EXPECT_FALSE(readertest::saveScreenshot(qvbf, "read-font-selector").isEmpty());
    // The selector has no accessor for the row, so it is found as the horizontal layout that holds
    // the first theme button; indexOf() gives -1 for the others.
    const QList<QHBoxLayout *> rows = qvbf.findChildren<QHBoxLayout *>();
    const auto themeRow = std::find_if(
        rows.begin(), rows.end(), [&qvbf](QHBoxLayout *row) { return row->indexOf(qvbf.themeButtons().first()) >= 0; });
    ASSERT_NE(themeRow, rows.end());
    EXPECT_EQ((*themeRow)->count(), 4);
    EXPECT_EQ((*themeRow)->spacing(), 20);

    // Built with false, the selector is smaller and has a longer scale that starts at 4. QSlider
    // keeps setValue() within its range, so reaching 9 shows that 9 is allowed, and the press that
    // leaves it there shows that it is the end.
    CFontSelector pdf(false);
    EXPECT_EQ(pdf.size(), QSize(292, 62));
    EXPECT_EQ(pdf.value(), 4);
    pdf.slider()->setValue(9);
    pdf.on_big_click_slot();
    EXPECT_EQ(pdf.value(), 9);
}

TEST_F(ReadingWidgetsTest, MarkListsRowsNotesAndSignals)
{
    // The title given to the constructor also decides which text stands in for an empty list.
    MarkList bookmarks(QStringLiteral("书签"));
    EXPECT_EQ(bookmarks.list()->emptyText(), QStringLiteral("您还未添加书签哦~~"));
    MarkList notes(QStringLiteral("划线与笔记"));
    EXPECT_EQ(notes.list()->emptyText(), QStringLiteral("您还未添加划线或笔记哦~~"));
    bookmarks.resize(355, 500);
    EXPECT_FALSE(readertest::saveScreenshot(bookmarks, "read-bookmarks-empty").isEmpty());

    // A note text is passed on purpose: the bookmark list must leave it out, which the single text
    // field counted below confirms.
    bookmarks.addItem(QStringLiteral("山路在晨雾里慢慢显出轮廓"), QStringLiteral("2026-12-01 08:00:00"),
                      QStringLiteral("不显示"));
    notes.addItem(QStringLiteral("窗外的雨下了整整一夜"), QStringLiteral("2026-12-02 21:30:00"),
                  QStringLiteral("很安静的一句"));
    notes.addItem(QStringLiteral("读书的人总是相信"), QStringLiteral("2026-12-03 22:10:00"), QString());
    // Widgets waiting for deleteLater() are still found by findChildren() and would spoil the
    // counts below. No event loop runs here to delete them, so it is done by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bookmarks.count(), 1);
    EXPECT_EQ(notes.count(), 2);
    EXPECT_EQ(bookmarks.list()->itemWidget(bookmarks.list()->item(0))->findChildren<CMyTextEdit *>().size(), 1);
    // A row has one text field for the passage and a second one only when there is a note, so the
    // underline with an empty note has just one.
    const QWidget *noted = notes.list()->itemWidget(notes.list()->item(0));
    EXPECT_EQ(noted->findChildren<CMyTextEdit *>().size(), 2);
    EXPECT_EQ(notes.list()->itemWidget(notes.list()->item(1))->findChildren<CMyTextEdit *>().size(), 1);

    QSignalSpy clicked(&notes, &MarkList::signal_itemClicked);
    QSignalSpy deleted(&notes, &MarkList::signal_itemDeleted);
    CMyTextEdit *second = notes.list()->itemWidget(notes.list()->item(1))->findChild<CMyTextEdit *>();
    // Scroll areas take mouse events on their viewport. The text field covers that part of the
    // row, so it has to pass the click on for the list to report row 1.
    QTest::mouseClick(second->viewport(), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().toInt(), 1);
    notes.deleteButtons()[1]->click();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.first().first().toInt(), 1);
    notes.resize(355, 500);
    EXPECT_FALSE(readertest::saveScreenshot(notes, "read-notes").isEmpty());
    notes.clear();
    EXPECT_EQ(notes.count(), 0);
    EXPECT_TRUE(notes.deleteButtons().isEmpty());
}

TEST_F(ReadingWidgetsTest, BubbleModesArrowsAndCancel)
{
    QWidget host;
    host.resize(600, 400);
    OutlineNote bubble(&host);
    // No contents exist until the first setMode(). Its first argument picks them and with them the
    // size: 0 the buttons, 1 the note to read, 2 the note to edit. The second picks the arrow,
    // which changes the background and the top margin: going from (0, 0) to (0, 1) raises the
    // margin from 4 to 10.
    EXPECT_EQ(bubble.layout(), nullptr);
    bubble.setMode(0, 0);
    EXPECT_EQ(bubble.size(), QSize(317, 111));
    EXPECT_EQ(bubble.layout()->contentsMargins().top(), 4);
    EXPECT_EQ(bubble.backgroundPicture(), QStringLiteral(":/read/Resources/read/bubble_opr.png"));
    bubble.setUnderlined(true);
    bubble.setMode(0, 1);
    EXPECT_EQ(bubble.layout()->contentsMargins().top(), 10);
    QStringList texts;
    for (QPushButton *button : bubble.findChildren<QPushButton *>())
        texts << button->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("清除划词")));
    EXPECT_EQ(bubble.backgroundPicture(), QStringLiteral(":/read/Resources/read/bubble_position/bubble_opr_lt.png"));
    QSignalSpy green(&bubble, &OutlineNote::signal_green);
    bubble.on_green_slot();
    EXPECT_EQ(green.count(), 1);

    // The text is handed over before the mode is chosen, and the viewer must show it once
    // setMode() has run.
    bubble.setText(QStringLiteral("一条笔记"));
    bubble.setMode(1, 2);
    EXPECT_EQ(bubble.size(), QSize(437, 140));
    EXPECT_EQ(bubble.layout()->contentsMargins().top(), 25);
    EXPECT_EQ(bubble.viewerText()->toPlainText(), QStringLiteral("一条笔记"));

    bubble.setMode(2, 3);
    EXPECT_EQ(bubble.size(), QSize(446, 194));
    EXPECT_EQ(bubble.layout()->contentsMargins().top(), 20);
    QSignalSpy ok(&bubble, &OutlineNote::signal_ok);
    // The signal has to carry what stands in the editor now, not the text given earlier through
    // setText().
    bubble.editorText()->setPlainText(QStringLiteral("改过"));
    bubble.on_ok_click_slot();
    ASSERT_EQ(ok.count(), 1);
    EXPECT_EQ(ok.first().first().toString(), QStringLiteral("改过"));
    bubble.show();
    // The state is recorded while the signal is being delivered. A check after the call could not
    // tell whether the bubble was hidden before its listeners ran or after them.
    bool hiddenAtCancel = false;
    QObject::connect(&bubble, &OutlineNote::signal_cancel, [&] { hiddenAtCancel = bubble.isHidden(); });
    bubble.on_cancel_click_slot();
    EXPECT_TRUE(hiddenAtCancel);
    bubble.setMode(0, 0);
    EXPECT_FALSE(readertest::saveScreenshot(bubble, "read-bubble").isEmpty());
}

TEST_F(ReadingWidgetsTest, SmallWidgets)
{
    CMyListWidget list;
    QSignalSpy wheel(&list, &CMyListWidget::signal_wheelPage);
    // A negative vertical delta is a turn towards the reader, and the list reports it as true. The
    // scroll area further down has the opposite sense: its wheelUp() is true for a positive delta.
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &down);
    ASSERT_EQ(wheel.count(), 1);
    EXPECT_TRUE(wheel.first().first().toBool());

    CMyLineEdit edit;
    edit.setText(QStringLiteral("reader"));
    edit.show();
    QTest::mouseClick(&edit, Qt::LeftButton);
    // A plain line edit would only place the cursor on a click; this one selects its whole text,
    // so typing replaces it.
    EXPECT_EQ(edit.selectedText(), QStringLiteral("reader"));

    CMyTextEdit text;
    QSignalSpy clicks(&text, &CMyTextEdit::signal_clicked);
    QTest::mouseClick(text.viewport(), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);

    MyScrollArea area;
    // Qt holds back the resize event of a hidden widget until it is shown, and showing may add
    // further ones, hence at least one signal and no exact number.
    QSignalSpy sized(&area, &MyScrollArea::signal_resize);
    area.resize(300, 200);
    area.show();
    QCoreApplication::processEvents();
    EXPECT_GE(sized.count(), 1);
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area.viewport(), &up);
    EXPECT_TRUE(area.wheelUp());
}

} // namespace
