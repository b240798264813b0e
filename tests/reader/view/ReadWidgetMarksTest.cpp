// Underlines, notes and bookmarks in the reading view of a real QVBF book, through the real page
// template: a selection opens the bubble, "划词" writes the underline, a click on it and "笔记" store a
// note with its icon, a colour recolours, the viewer's "删除" removes it; the page's bookmark button
// marks and unmarks the page, and the list panels go to their entries and delete them.

#include "reader/data/DomDocument.h"
#include "reader/data/ReadingMarks.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageHtml.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/SearchList.h"
#include "tests/reader/support/FullDisk.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

class ReadWidgetMarksTest : public readertest::ReadingViewTest
{
protected:
    QString readerId() const override { return QStringLiteral("u1"); }

    QWebFrame *frame() const { return m_view->columns().pageView(0)->page()->mainFrame(); }

    // The first body paragraph that the shown page holds from its start.
    int paragraphOnPage() const
    {
        const int page = m_view->currentPage();
        const int first = m_view->pageStarts()[page].first + 1;
        for (int p = first; p < m_book.paragraphs.size(); ++p)
            if (m_book.paragraphs[p].startsWith(QStringLiteral("〔")))
                return p;
        return first;
    }

    // Selects characters [from, to) of the paragraph on the page (its first run) and reports the
    // selection as the page view does; returns the selected text.
    QString select(int paragraph, int from, int to, QPoint at)
    {
        const QString script =
            QStringLiteral("(function(){var s=document.querySelector('span[data-paragraph=\"%1\"]');"
                           "var w=document.createTreeWalker(s,NodeFilter.SHOW_TEXT,null,false);var t=w.nextNode();"
                           "var r=document.createRange();r.setStart(t,%2);r.setEnd(t,%3);"
                           "var sel=window.getSelection();sel.removeAllRanges();sel.addRange(r);"
                           "return sel.toString();})()")
                .arg(paragraph)
                .arg(from)
                .arg(to);
        const QString text = frame()->evaluateJavaScript(script).toString();
        emit m_view->columns().pageView(0)->signal_selection(text, at, false);
        return text;
    }

    // The first drawn underline's rectangle: key, and a point on its first line.
    QPair<QString, QPoint> underlinePoint() const
    {
        const QList<qvbfmarks::NoteRect> rects =
            qvbfmarks::parseNoteRects(frame()->evaluateJavaScript("getNoteRect()").toString());
        if (rects.isEmpty())
            return {};
        const qvbfmarks::NoteRect &rect = rects.first();
        return {rect.key, QPoint(rect.left + 4, rect.top + rect.height / 2)};
    }

    void clickAt(QPoint point)
    {
        QTest::mouseClick(m_view->columns().pageView(0), Qt::LeftButton, Qt::NoModifier, point);
        QCoreApplication::processEvents();
    }

    QList<QDomNamedNodeMap> notes() const { return m_view->marks().readRecords(false); }
    QList<QDomNamedNodeMap> bookmarks() const { return m_view->marks().readRecords(true); }
    int drawnUnderlines() const
    {
        return frame()->evaluateJavaScript("document.querySelectorAll('.note-line').length").toInt();
    }
};

TEST_F(ReadWidgetMarksTest, ASelectionOpensTheBubbleAndCopies)
{
    const int paragraph = paragraphOnPage();
    const QString text = select(paragraph, 3, 12, QPoint(200, 300));
    EXPECT_EQ(text, m_book.paragraphs[paragraph].mid(3, 9));
    OutlineNote *bubble = m_view->bubble();
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->mode(), 0);
    EXPECT_EQ(bubble->arrow(), 0);
    EXPECT_FALSE(bubble->isUnderlined());
    EXPECT_EQ(m_view->selectedText(), text);
    // Above the point, its arrow at the left: page view to page area, side bar and toggle, plus 24.
    const QPoint inArea = m_view->columns().pageView(0)->mapToParent(QPoint(200, 300));
    const int offset = 27 + (m_view->sideBar()->isVisible() ? m_view->sideBar()->width() : 0);
    EXPECT_EQ(bubble->pos(), QPoint(inArea.x() - 28 + offset + 24, inArea.y() - 111 - 15));

    bubble->on_copy_click_slot();
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(m_view->toast()->text(), QStringLiteral("文本已复制"));

    // Near the top and the right edge the bubble opens below, its arrow at the right.
    const int right = m_view->columns().pageView(0)->width() - 100;
    select(paragraph, 1, 4, QPoint(right, 40));
    EXPECT_EQ(bubble->arrow(), 2);
    // The same text again is a click, not a new selection.
    emit m_view->columns().pageView(0)->signal_selection(m_book.paragraphs[paragraph].mid(1, 3), QPoint(right, 40),
                                                         false);
    EXPECT_FALSE(bubble->isVisible());
}

TEST_F(ReadWidgetMarksTest, UnderlineNoteRecolourAndDelete)
{
    QSignalSpy deleted(m_view.get(), &ReadWidget::signal_deleteMark);
    const int paragraph = paragraphOnPage();
    const QString text = select(paragraph, 2, 14, QPoint(300, 300));
    m_view->bubble()->on_underline_click_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(notes().size(), 1);
    const QDomNamedNodeMap written = notes().first();
    EXPECT_EQ(attributeValue(written, "START"), QStringLiteral("%1_2").arg(paragraph));
    EXPECT_EQ(attributeValue(written, "END"), QStringLiteral("%1_14").arg(paragraph));
    EXPECT_EQ(attributeValue(written, "CONTENT"), text);
    EXPECT_EQ(attributeValue(written, "COLOR"), QStringLiteral("#6BC468"));
    EXPECT_EQ(attributeValue(written, "NOTE"), QString());
    EXPECT_TRUE(m_view->selectedText().isEmpty());
    // The page was drawn again from the records.
    EXPECT_EQ(frame()->evaluateJavaScript("document.querySelector('.note-line').textContent").toString(), text);

    // A click on the underline opens the bubble for it; "笔记" opens the editor, "确定" stores the note.
    const auto [key, point] = underlinePoint();
    EXPECT_EQ(key, QStringLiteral("%1_2").arg(paragraph));
    clickAt(point);
    OutlineNote *bubble = m_view->bubble();
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->mode(), 0);
    EXPECT_TRUE(bubble->isUnderlined());
    EXPECT_EQ(bubble->noteId(), key);
    bubble->on_note_click_slot();
    EXPECT_EQ(bubble->mode(), 2);
    ASSERT_NE(bubble->editorText(), nullptr);
    bubble->editorText()->setPlainText(QStringLiteral("晨雾里的松林"));
    bubble->on_ok_click_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(attributeValue(notes().first(), "NOTE"), QStringLiteral("晨雾里的松林"));
    EXPECT_EQ(attributeValue(notes().first(), "CONTENT"), text);
    ASSERT_EQ(m_view->noteIcons().size(), 1);
    EXPECT_EQ(m_view->noteIcons().first().key, key);
    ASSERT_EQ(m_view->noteIconLabels().size(), 1);
    QLabel *icon = m_view->noteIconLabels().first();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->styleSheet().contains("note_6BC468.png"));
    EXPECT_EQ(icon->parentWidget(), m_view->columns().pageView(0));

    // Clicking the underline now shows the note; "修改" edits it.
    clickAt(point);
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->mode(), 1);
    EXPECT_EQ(bubble->text(), QStringLiteral("晨雾里的松林"));
    EXPECT_EQ(bubble->viewerText()->toPlainText(), QStringLiteral("晨雾里的松林"));
    bubble->on_modify_click_slot();
    EXPECT_EQ(bubble->mode(), 2);
    EXPECT_EQ(bubble->editorText()->toPlainText(), QStringLiteral("晨雾里的松林"));
    bubble->editorText()->setPlainText(QStringLiteral("松林与晨雾"));
    bubble->on_ok_click_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(attributeValue(notes().first(), "NOTE"), QStringLiteral("松林与晨雾"));

    // A colour with nothing selected recolours the underline clicked last.
    clickAt(point);
    bubble->setMode(0, 0);
    bubble->on_yellow_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(attributeValue(notes().first(), "COLOR"), QStringLiteral("#F3A200"));
    EXPECT_EQ(m_view->currentNoteColor(), QStringLiteral("#F3A200"));
    ASSERT_EQ(m_view->noteIconLabels().size(), 1);
    EXPECT_TRUE(m_view->noteIconLabels().first()->styleSheet().contains("note_F3A200.png"));

    // The viewer's "删除" asks first; "取消" keeps the note, "确定" removes it. It was never sent to
    // the service, so nothing is to be deleted there.
    clickAt(point);
    ASSERT_EQ(bubble->mode(), 1);
    prompter().answer(1);
    bubble->on_delete_click_slot();
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("确定要删除这个笔记吗？"));
    EXPECT_EQ(notes().size(), 1);
    prompter().answer(0);
    bubble->on_delete_click_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_EQ(drawnUnderlines(), 0);
    EXPECT_TRUE(m_view->noteIcons().isEmpty());
    EXPECT_TRUE(deleted.isEmpty());
}

TEST_F(ReadWidgetMarksTest, ANoteOnANewSelectionAndRemovingAnUnderlineThatWasSynchronised)
{
    QSignalSpy deleted(m_view.get(), &ReadWidget::signal_deleteMark);
    const int paragraph = paragraphOnPage();
    const QString text = select(paragraph + 1, 0, 8, QPoint(300, 400));
    m_view->bubble()->on_note_click_slot();
    m_view->bubble()->editorText()->setPlainText(QStringLiteral("一条新笔记"));
    m_view->bubble()->on_ok_click_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(attributeValue(notes().first(), "NOTE"), QStringLiteral("一条新笔记"));
    EXPECT_EQ(attributeValue(notes().first(), "CONTENT"), text);
    EXPECT_EQ(m_view->noteIconLabels().size(), 1);

    // The service's id arrives; "清除划词" removes the record and asks the service to delete it too.
    const QString key = QStringLiteral("%1_0").arg(paragraph + 1);
    m_view->marks().noteDocument().updateRecordAt(m_view->bookId(), "u1", key, "ruid-77", "RUID", true);
    m_view->marks().noteDocument().save();
    clickAt(underlinePoint().second);
    m_view->bubble()->setMode(0, 0);
    ASSERT_TRUE(m_view->bubble()->isUnderlined());
    m_view->bubble()->on_underline_click_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_TRUE(notes().isEmpty());
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().first().toByteArray(), QByteArray("ruid-77"));
    EXPECT_EQ(drawnUnderlines(), 0);
}

TEST_F(ReadWidgetMarksTest, AnUnderlineGoingOnToTheNextPageIsDrawnOnBoth)
{
    const int next = m_view->pageStarts()[1].first;
    // From a paragraph on the first page to the one the second page begins with.
    const int from = paragraphOnPage();
    m_view->marks().addNote(from, 1, next + 1, 2, QString(), "#41A1D0", QStringLiteral("跨页的划线"));
    m_view->columns().loadPageView();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_GT(drawnUnderlines(), 0);
    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_GT(drawnUnderlines(), 0);
    EXPECT_TRUE(frame()
                    ->evaluateJavaScript("document.querySelector('.note-line').style.borderBottomColor")
                    .toString()
                    .contains("65, 161, 208"));
}

TEST_F(ReadWidgetMarksTest, ANoteAtThePagesLastCharactersIsDrawnAndStaysAfterTheViewGrows)
{
    // A page whose last paragraph takes several lines on it; the note sits on the last characters the
    // page shows of it, past the length of the page's last line alone.
    const auto runsOfLast = [&] {
        return m_view->columns().currentPageHtml().count(
            QStringLiteral("<span data-paragraph=\"%1\"").arg(m_view->columns().pageEndParagraph()));
    };
    for (int turn = 0; turn < 30 && runsOfLast() < 2; ++turn)
    {
        m_view->on_next_slot();
        ASSERT_TRUE(waitForPages(1));
    }
    ASSERT_GE(runsOfLast(), 2);
    const int last = m_view->columns().pageEndParagraph();
    const QPair<int, int> start = m_view->pageStarts()[m_view->currentPage()];
    const int end =
        pagehtml::paragraphEndOnPage(m_view->columns().currentPageHtml(), last, start.first == last ? start.second : 0);
    ASSERT_GT(end, 3);
    m_view->marks().addNote(last, end - 3, last, end - 1, QStringLiteral("页末的笔记"), "#6BC468",
                            QStringLiteral("页末"));
    // A second note where the page starts: a new layout keeps that place on the page shown.
    m_view->marks().addNote(start.first, start.second, start.first, start.second + 2, QStringLiteral("页首的笔记"),
                            "#6BC468", QStringLiteral("页首"));
    const QString atEnd = QStringLiteral("%1_%2").arg(last).arg(end - 3);
    const QString atStart = QStringLiteral("%1_%2").arg(start.first).arg(start.second);
    const auto iconKeys = [&] {
        QStringList keys;
        for (const ReadingNotes::NoteIcon &icon : m_view->noteIcons())
            keys << icon.key;
        return keys;
    };
    m_view->columns().loadPageView();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_TRUE(iconKeys().contains(atEnd)) << iconKeys().join(' ').toStdString();
    EXPECT_TRUE(iconKeys().contains(atStart));
    EXPECT_EQ(m_view->noteIconLabels().size(), 2);

    // A taller view (the window maximised) lays the book out again; the page shown gets its marks, once.
    m_view->resize(m_view->width(), m_view->height() + 120);
    QCoreApplication::processEvents();
    m_view->on_reload_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_TRUE(iconKeys().contains(atStart)) << iconKeys().join(' ').toStdString();
    EXPECT_EQ(iconKeys().removeDuplicates(), 0);
    EXPECT_EQ(m_view->noteIconLabels().size(), m_view->noteIcons().size());
    EXPECT_EQ(qvbfmarks::parseNoteRects(frame()->evaluateJavaScript("getNoteRect()").toString()).size(),
              m_view->noteIcons().size());
}

TEST_F(ReadWidgetMarksTest, TheBookmarkButtonMarksThePageAndThePanelsLeadToTheMarks)
{
    QSignalSpy deleted(m_view.get(), &ReadWidget::signal_deleteMark);
    m_view->on_page_slot(3);
    ASSERT_TRUE(waitForPages(1));
    QToolButton *button = m_view->columns().markButton(0);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isChecked());
    button->click();
    ASSERT_EQ(bookmarks().size(), 1);
    const QPair<int, int> start = m_view->pageStarts()[2];
    EXPECT_EQ(attributeValue(bookmarks().first(), "POSITION"),
              QStringLiteral("%1_%2").arg(start.first).arg(start.second));
    EXPECT_FALSE(attributeValue(bookmarks().first(), "CONTENT").isEmpty());
    EXPECT_EQ(button->width(), 17);
    EXPECT_EQ(m_view->bookmarkRecords().size(), 1);

    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_FALSE(m_view->columns().markButton(0)->isChecked());
    EXPECT_EQ(m_view->columns().markButton(0)->width(), 22);
    m_view->on_previous_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_TRUE(m_view->columns().markButton(0)->isChecked());

    // The bookmark panel lists it; its row goes to the page from another page.
    m_view->on_home_slot();
    ASSERT_TRUE(waitForPages(1));
    m_view->on_mark_slot();
    ASSERT_TRUE(m_view->bookmarkList()->isVisible());
    EXPECT_EQ(m_view->bookmarkList()->count(), 1);
    m_view->on_mark_slot();
    EXPECT_FALSE(m_view->bookmarkList()->isVisible());
    emit m_view->bookmarkList()->signal_itemClicked(0);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->currentPage(), 2);
    EXPECT_TRUE(m_view->columns().markButton(0)->isChecked());

    // Pressing the button again removes the bookmark.
    m_view->columns().markButton(0)->click();
    EXPECT_TRUE(bookmarks().isEmpty());
    EXPECT_FALSE(m_view->columns().markButton(0)->isChecked());

    // A synchronised bookmark deleted from its panel row: the service is told, the panel hides when empty.
    m_view->columns().markButton(0)->click();
    m_view->marks().bookmarkDocument().updateRecordAt(
        m_view->bookId(), "u1", attributeValue(bookmarks().first(), "POSITION"), "ruid-5", "RUID", false);
    m_view->marks().bookmarkDocument().save();
    m_view->on_mark_slot();
    ASSERT_EQ(m_view->bookmarkList()->count(), 1);
    m_view->bookmarkList()->deleteButtons().first()->click();
    EXPECT_TRUE(bookmarks().isEmpty());
    EXPECT_FALSE(m_view->bookmarkList()->isVisible());
    EXPECT_FALSE(m_view->columns().markButton(0)->isChecked());
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().first().toByteArray(), QByteArray("ruid-5"));

    // The note panel: a plain underline is deleted without a question.
    const int paragraph = paragraphOnPage();
    m_view->marks().addNote(paragraph, 0, paragraph, 6, QString(), "#7B589E", QStringLiteral("一段划线"));
    m_view->on_note_slot();
    ASSERT_TRUE(m_view->noteList()->isVisible());
    ASSERT_EQ(m_view->noteList()->count(), 1);
    prompter().clear();
    m_view->noteList()->deleteButtons().first()->click();
    EXPECT_TRUE(prompter().texts().isEmpty());
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_FALSE(m_view->noteList()->isVisible());
}

TEST_F(ReadWidgetMarksTest, ScreenshotOfAnUnderlineWithItsNote)
{
    m_view->on_page_slot(2);
    ASSERT_TRUE(waitForPages(1));
    const int paragraph = paragraphOnPage();
    select(paragraph, 4, 26, QPoint(300, 300));
    m_view->bubble()->on_underline_click_slot();
    ASSERT_TRUE(waitForPages(1));
    const auto [key, point] = underlinePoint();
    clickAt(point);
    m_view->bubble()->on_note_click_slot();
    m_view->bubble()->editorText()->setPlainText(QStringLiteral("雨夜读书，檐下的水声像翻书的声音。"));
    m_view->bubble()->on_ok_click_slot();
    ASSERT_TRUE(waitForPages(1));
    m_view->on_note_slot();
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-note-panel").isEmpty());
    m_view->hidePanels();
    clickAt(underlinePoint().second);
    ASSERT_TRUE(m_view->bubble()->isVisible());
    ASSERT_EQ(m_view->bubble()->mode(), 1);
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-underline-note").isEmpty());
}

TEST_F(ReadWidgetMarksTest, ANoteIconKeepsOffTheLineAbove)
{
    m_view->on_page_slot(2);
    ASSERT_TRUE(waitForPages(1));
    const int paragraph = paragraphOnPage();
    select(paragraph, 4, 12, QPoint(300, 300));
    m_view->bubble()->on_underline_click_slot();
    ASSERT_TRUE(waitForPages(1));
    clickAt(underlinePoint().second);
    m_view->bubble()->on_note_click_slot();
    m_view->bubble()->editorText()->setPlainText(QStringLiteral("檐下"));
    m_view->bubble()->on_ok_click_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(m_view->noteIconLabels().size(), 1);
    const QLabel *icon = m_view->noteIconLabels().first();
    ASSERT_NE(icon, nullptr);
    // The letters of the line above the underline's last line, and that last line itself.
    const QVariantList lines =
        frame()
            ->evaluateJavaScript(
                "(function(){var parts=document.querySelectorAll('.note-line');var row=parts[parts.length-1];"
                "while(row&&!/\\browp\\b/.test(row.className))row=row.parentNode;var above=row.previousElementSibling;"
                "var r=document.createRange();r.selectNodeContents(above);var a=r.getBoundingClientRect();"
                "var b=row.getBoundingClientRect();return [a.bottom,b.top,b.bottom];})()")
            .toList();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_GE(icon->geometry().top(), lines[0].toDouble()) << "the icon lies over the letters of the line above";
    EXPECT_GE(icon->geometry().center().y(), lines[1].toDouble());
    EXPECT_LE(icon->geometry().center().y(), lines[2].toDouble());
}

TEST_F(ReadWidgetMarksTest, ABookmarkInsideThePageMarksItAndTheButtonRemovesIt)
{
    m_view->on_page_slot(2);
    ASSERT_TRUE(waitForPages(1));
    // A bookmark from elsewhere (another machine) inside the page's range, not at its start.
    const int inside = m_view->pageStarts()[1].first + 1;
    ASSERT_LT(inside, m_view->pageStarts()[2].first);
    ReadingMarks::BookmarkPage page;
    page.pageIndex = 1;
    m_view->marks().addBookmark(inside, 0, page);
    m_view->columns().loadPageView();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_TRUE(m_view->columns().markButton(0)->isChecked());
    m_view->columns().markButton(0)->click();
    EXPECT_TRUE(bookmarks().isEmpty());
    EXPECT_FALSE(m_view->columns().markButton(0)->isChecked());
}

TEST_F(ReadWidgetMarksTest, TheRightHandButtonMarksTheRightHandPage)
{
    m_view->on_switchDouble_slot(true);
    ASSERT_TRUE(waitForPages(2));
    m_view->columns().markButton(1)->click();
    ASSERT_EQ(bookmarks().size(), 1);
    const QPair<int, int> right = m_view->pageStarts()[m_view->currentPage() + 1];
    EXPECT_EQ(attributeValue(bookmarks().first(), "POSITION"),
              QStringLiteral("%1_%2").arg(right.first).arg(right.second));
    EXPECT_FALSE(m_view->columns().markButton(0)->isChecked());
    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(2));
    m_view->on_previous_slot();
    ASSERT_TRUE(waitForPages(2));
    EXPECT_FALSE(m_view->columns().markButton(0)->isChecked());
    EXPECT_TRUE(m_view->columns().markButton(1)->isChecked());
    m_view->columns().markButton(1)->click();
    EXPECT_TRUE(bookmarks().isEmpty());
}

TEST_F(ReadWidgetMarksTest, ASelectionInSearchModeOnlyLeavesSearchMode)
{
    QSignalSpy searching(m_view.get(), &ReadWidget::signal_searching);
    m_view->on_search_slot(QStringLiteral("茶已经凉了"));
    for (int round = 0; round < 100 && searching.isEmpty(); ++round)
        searching.wait(100);
    emit m_view->searchList()->signal_itemClicked(0);
    ASSERT_TRUE(waitForPages(1));
    ASSERT_TRUE(m_view->isSearchMode());
    prompter().clear();
    select(paragraphOnPage(), 1, 5, QPoint(200, 300));
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("当前在搜索状态下，点击确定，取消搜索状态。")});
    EXPECT_FALSE(m_view->bubble()->isVisible());
    EXPECT_FALSE(m_view->isSearchMode());
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(frame()->evaluateJavaScript("document.querySelectorAll('.search-hit').length").toInt(), 0);
}

// An underline across Latin words keeps the gaps between them as the book has them, although the page
// lays a gap out as an empty cell that a selection's text leaves out.
TEST_F(ReadWidgetMarksTest, AnUnderlineOfLatinWordsKeepsTheirSpaces)
{
    int latin = -1;
    for (int p = 0; p < m_book.paragraphs.size() && latin < 0; ++p)
        if (m_book.paragraphs[p].startsWith(QStringLiteral("Reading is")))
            latin = p;
    ASSERT_GE(latin, 0);
    int page = 0;
    for (int i = 0; i < m_view->pageStarts().size(); ++i)
        if (m_view->pageStarts()[i].first <= latin)
            page = i;
    m_view->setCurrentPage(page);
    m_view->columns().loadPageView();
    ASSERT_TRUE(waitForPages(1));
    // From the first text of the paragraph on the page to the end of its third.
    const QString selected =
        frame()
            ->evaluateJavaScript(
                QStringLiteral(
                    "(function(){var s=document.querySelector('span[data-paragraph=\"%1\"]');if(!s)return '';"
                    "var w=document.createTreeWalker(s,NodeFilter.SHOW_TEXT,null,false);var n=[],t;"
                    "while((t=w.nextNode()))if(t.nodeValue.trim().length)n.push(t);if(n.length<3)return '';"
                    "var r=document.createRange();r.setStart(n[0],0);r.setEnd(n[2],n[2].nodeValue.length);"
                    "var sel=window.getSelection();sel.removeAllRanges();sel.addRange(r);return sel.toString();})()")
                    .arg(latin))
            .toString();
    ASSERT_FALSE(selected.isEmpty());
    emit m_view->columns().pageView(0)->signal_selection(selected, QPoint(200, 300), false);
    m_view->bubble()->on_underline_click_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(notes().size(), 1);
    const QDomNamedNodeMap written = notes().first();
    int startParagraph = 0, startCharacter = 0, endParagraph = 0, endCharacter = 0;
    ReadingMarks::parsePosition(written, &startParagraph, &startCharacter, "START");
    ReadingMarks::parsePosition(written, &endParagraph, &endCharacter, "END");
    ASSERT_EQ(startParagraph, latin);
    ASSERT_EQ(endParagraph, latin);
    const QString content = attributeValue(written, "CONTENT");
    EXPECT_EQ(content, m_book.paragraphs[latin].mid(startCharacter, endCharacter - startCharacter));
    EXPECT_EQ(content.count(QLatin1Char(' ')), 2) << content.toStdString();
}

using readertest::FullDisk;

// A new note that cannot be written is not lost without a word: the reader is told, the note stays in
// the editor, and "确定" once there is room again writes it.
TEST_F(ReadWidgetMarksTest, ANoteThatCannotBeSavedStaysInTheEditorUntilItIs)
{
    const int paragraph = paragraphOnPage();
    select(paragraph + 1, 0, 8, QPoint(300, 400));
    OutlineNote *bubble = m_view->bubble();
    bubble->on_note_click_slot();
    const QString text = QStringLiteral("磁盘满时写下的笔记");
    bubble->editorText()->setPlainText(text);
    prompter().clear();
    {
        FullDisk full;
        bubble->on_ok_click_slot();
    }
    waitForPages(1);
    EXPECT_TRUE(prompter().texts().join('|').contains(QStringLiteral("笔记未能保存")))
        << prompter().texts().join('|').toStdString();
    EXPECT_TRUE(notes().isEmpty());
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->mode(), 2);
    ASSERT_NE(bubble->editorText(), nullptr);
    EXPECT_EQ(bubble->editorText()->toPlainText(), text);

    // Still full: told again, still kept.
    {
        FullDisk full;
        bubble->on_ok_click_slot();
    }
    EXPECT_TRUE(notes().isEmpty());
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->editorText()->toPlainText(), text);

    // Room again.
    bubble->on_ok_click_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(attributeValue(notes().first(), "NOTE"), text);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(m_view->noteIconLabels().size(), 1);
}

} // namespace
