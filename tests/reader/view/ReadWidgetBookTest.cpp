// The reading view over a real book, the real library and the real page template: measures, pages,
// page turns in single and double mode, text size and theme changes, and screenshots to look at.

#include "reader/engine/EbookLibrary.h"
#include "reader/view/Catalog.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageHtml.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingFontsAndThemes.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/SearchList.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// The tests start with the book already open at its first page in single mode: m_view is the view
// and m_book holds what the book was made from, so shown text can be compared with its source.
// Page changes finish later than the call that asks for them. The tests therefore call a slot,
// wait for the number of pages it shows, and then read the view or the page's DOM.
class ReadWidgetBookTest : public readertest::ReadingViewTest
{
protected:
    // Line breaks are removed because the text is laid out in separate lines, and a phrase that
    // runs over a line end would not be found otherwise. A column without a page view gives an
    // empty string.
    QString pageText(int column) const
    {
        MyWebView *view = m_view->columns().pageView(column);
        return view ? view->page()->mainFrame()->toPlainText().remove('\n') : QString();
    }

    // The opening characters of the page's text as the library laid it out.
    QString openingOf(int page) const
    {
        // A page start is a pair of paragraph and character, so a page that begins inside a
        // paragraph is recognised by the text from that character on. With the start (7, 40) this
        // is characters 40 to 43 of paragraph 7, or fewer if the paragraph ends before that.
        const QPair<int, int> start = m_view->pageStarts().value(page);
        return m_book.paragraphs.value(start.first).mid(start.second, 4);
    }

    QString bodyClass(int column) const
    {
        // Reads the class from the live document, so it shows what the page was really given.
        // Unlike pageText it does not test for a missing view: the column must have one.
        return m_view->columns().pageView(column)->page()->mainFrame()->documentElement().findFirst("body").attribute(
            "class");
    }
};

// Ties three things together: the sizes measured in the template, the layout made from them and
// the page drawn from that layout. If the measures differed from what the page really uses, lines
// would run out of the text area, which the last check looks for.
TEST_F(ReadWidgetBookTest, TheTemplateMeasuresAndTheBookIsLaidOutWithThoseMeasures)
{
    // Entry 5 is the body text and entry 0 the chapter title. The body numbers are those of the
    // initial text size; the font test sees the same entry grow from 18 to 23.
    const QvbfStyleEntry &body = m_view->document()->metrics(5);
    EXPECT_EQ(body.fullWidth, 18);
    EXPECT_EQ(body.lineHeight, 33);
    // The half width comes from the font in use, so it is held between limits and not to one
    // value. At 18 or more, Latin letters would take as much room as Chinese characters.
    EXPECT_GT(body.halfWidth, 5);
    EXPECT_LT(body.halfWidth, 18);
    const QvbfStyleEntry &title = m_view->document()->metrics(0);
    EXPECT_GT(title.fullWidth, body.fullWidth);
    EXPECT_GT(title.lineHeight, body.lineHeight);
    EXPECT_EQ(m_view->paragraphCount(), m_book.paragraphs.size());
    EXPECT_GE(m_view->pageCount(), 6);
    EXPECT_EQ(m_view->pageStarts().size(), m_view->pageCount());
    EXPECT_EQ(m_view->pageStarts().first(), qMakePair(0, 0));
    EXPECT_EQ(m_view->position(), QStringLiteral("0_0"));
    EXPECT_EQ(m_view->columns().chapterLabel(0)->text(), QStringLiteral("第一章 山中"));
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("第一章 山中")));
    // The page's lines fit the page: no line of text is wider than the text area.
    QWebFrame *frame = m_view->columns().pageView(0)->page()->mainFrame();
    // Gives the distance from the text area's right edge to the rightmost span: negative while all
    // spans end inside, positive for the part that sticks out. The check below allows one pixel
    // for rounding.
    const QVariant widest = frame->evaluateJavaScript(
        "(function(){var w=0;var l=document.querySelectorAll('.rowp span');for(var i=0;i<l.length;++i)"
        "w=Math.max(w,l[i].getBoundingClientRect().right);return w-document.querySelector('.text-area')"
        ".getBoundingClientRect().right;})()");
    EXPECT_LE(widest.toDouble(), 1.0);
}

TEST_F(ReadWidgetBookTest, ThePageOpenedAtCountsInTheProgressAsAPageTurnedToDoes)
{
    // The expected value is worked out by a PageNavigation for the same page and count, so the
    // test follows the formula instead of repeating it. No page has been turned yet: opening the
    // book alone must have counted page 0.
    EXPECT_EQ(m_view->readProgress(), PageNavigation(0, m_view->pageCount(), false).progress());
    EXPECT_GT(m_view->readProgress(), 0);
    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->readProgress(), PageNavigation(1, m_view->pageCount(), false).progress());
    // A new layout (after a resize, say) keeps the count on the page then shown.
    m_view->setReadProgress(0);
    // The progress was set to 0 just before, so the check below can pass only if the new layout
    // itself counts the page again.
    m_view->on_reload_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->readProgress(), PageNavigation(m_view->currentPage(), m_view->pageCount(), false).progress());
}

TEST_F(ReadWidgetBookTest, PageNumberShowsTheParagraphThatBeginsThere)
{
    const int count = m_view->pageCount();
    // Takes an early page, a middle one and the last. Indices here start at 0 while on_page_slot
    // counts from 1, hence page + 1: in a book of 10 pages the indices 2, 5 and 9 are asked for as
    // 3, 6 and 10.
    for (int page : {2, count / 2, count - 1})
    {
        m_view->on_page_slot(page + 1);
        ASSERT_TRUE(waitForPages(1)) << page;
        EXPECT_EQ(m_view->currentPage(), page);
        const QString opening = openingOf(page);
        // A page may begin where its paragraph has no text to compare, and an empty string is
        // found in any text, so the check would say nothing there.
        if (!opening.isEmpty())
        {
            EXPECT_TRUE(pageText(0).contains(opening)) << page << " " << opening.toStdString();
        }
        // The position is written as paragraph, underscore, character, and is that of the page's
        // start. For the start (12, 30) it reads 12_30.
        const QPair<int, int> start = m_view->pageStarts()[page];
        EXPECT_EQ(m_view->position(), QStringLiteral("%1_%2").arg(start.first).arg(start.second));
        EXPECT_EQ(m_view->currentParagraph(), start.first);
    }
    prompter().clear();
    // One past the last page is refused with a message and no page is shown, so there is nothing
    // to wait for. The prompter was emptied first so that the whole list of messages can be
    // compared.
    m_view->on_page_slot(count + 1);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("您输入的页码已超出书籍最大页码")});
}

TEST_F(ReadWidgetBookTest, NextPreviousAndEndInSingleAndDoubleMode)
{
    const int count = m_view->pageCount();
    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->currentPage(), 1);
    EXPECT_TRUE(pageText(0).contains(openingOf(1)));
    m_view->on_previous_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->currentPage(), 0);
    // On the first page this shows a message instead of a page. Waiting for a page signal here
    // would run into the time limit.
    m_view->on_previous_slot();
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("已经到第一页！"));
    m_view->on_end_slot();
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->currentPage(), count - 1);
    EXPECT_EQ(m_view->readProgress(), 100);
    // At the last page a further turn leaves the page where it is, and again no wait follows.
    m_view->on_next_slot();
    EXPECT_EQ(m_view->currentPage(), count - 1);

    QSignalSpy modes(m_view.get(), &ReadWidget::signal_switchDoubleRead);
    // Going back to the start first makes the spread begin at page 0, so the two columns can be
    // compared with pages 0 and 1.
    m_view->on_home_slot();
    ASSERT_TRUE(waitForPages(1));
    m_view->on_switchDouble_slot(true);
    ASSERT_TRUE(waitForPages(2));
    EXPECT_EQ(modes.count(), 1);
    EXPECT_FALSE(m_view->sideBar()->isVisible());
    EXPECT_TRUE(pageText(0).contains(openingOf(0)));
    EXPECT_TRUE(pageText(1).contains(openingOf(1)));
    // A turn in double mode moves on by two pages: from 0 to 2 on the left, with page 3 on the
    // right. currentPage names the left one.
    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(2));
    EXPECT_EQ(m_view->currentPage(), 2);
    EXPECT_TRUE(pageText(1).contains(openingOf(3)));
    // The narrower double-page columns hold less text: the book has more pages now.
    const int doubleCount = m_view->pageCount();
    EXPECT_GT(doubleCount, count);
    m_view->on_end_slot();
    // Waits for one page only, because with an odd page count the last spread has no right-hand
    // page and a second signal cannot be relied on.
    ASSERT_TRUE(waitForPages(1));
    // The left page of a spread has an even index. With 12 pages the last spread is 10 and 11, so
    // 12 - 2 = 10; with 11 pages it is page 10 alone, so 11 - 1 = 10.
    const int lastSpread = doubleCount % 2 == 0 ? doubleCount - 2 : doubleCount - 1;
    EXPECT_EQ(m_view->currentPage(), lastSpread);
    if (doubleCount % 2 == 1)
    {
        // The right column has no text but still carries a theme class, so the empty half keeps
        // the reading background.
        EXPECT_TRUE(pageText(1).isEmpty());
        EXPECT_TRUE(bodyClass(1).contains(QStringLiteral("theme-bg1")));
    }
    m_view->on_previous_slot();
    ASSERT_TRUE(waitForPages(2));
    EXPECT_EQ(m_view->currentPage(), lastSpread - 2);
}

TEST_F(ReadWidgetBookTest, FontAndThemeChangesKeepTheParagraph)
{
    m_view->on_page_slot(m_view->pageCount() / 2);
    ASSERT_TRUE(waitForPages(1));
    // The paragraph is the anchor for the rest of the test. Page numbers change their meaning with
    // every text size, while the paragraph number stays the same.
    const int paragraph = m_view->currentParagraph();
    const int pagesBefore = m_view->pageCount();
    const QString position = m_view->position();

    m_view->fontsAndThemes()->changeSize(4);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->fontClass(), QStringLiteral("font-larger"));
    EXPECT_EQ(m_view->document()->metrics(5).fullWidth, 23);
    // Larger letters hold less text per page, so the count must grow. A layout still made with the
    // old measures would give the same count.
    EXPECT_GT(m_view->pageCount(), pagesBefore);
    const int page = m_view->currentPage();
    const auto &starts = m_view->pageStarts();
    // The kept place is bracketed: the shown page begins at or before the paragraph, and the next
    // page begins at or after it. Equality is allowed on both sides because a paragraph may run
    // over a page end. With paragraph 12, starts of 11 and 12 or of 12 and 14 both pass.
    EXPECT_LE(starts[page].first, paragraph);
    if (page + 1 < starts.size())
    {
        EXPECT_GE(starts[page + 1].first, paragraph);
    }
    // If the page does not begin in an earlier paragraph, it begins in the kept one, and then that
    // paragraph's first character is looked for in the text.
    EXPECT_TRUE(pageText(0).contains(m_book.paragraphs[paragraph].left(1)) || starts[page].first < paragraph);
    EXPECT_TRUE(bodyClass(0).contains(QStringLiteral("font-larger")));

    // The reference is taken after the size change, because a theme alters colours and not
    // measures: here the exact position must survive, not merely the paragraph. The page is drawn
    // again all the same, so the wait is needed.
    const QString positionAfterFont = m_view->position();
    m_view->fontsAndThemes()->changeTheme(3);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->theme(), QStringLiteral("theme-lightgreen"));
    EXPECT_EQ(m_view->position(), positionAfterFont);
    EXPECT_TRUE(bodyClass(0).contains(QStringLiteral("theme-lightgreen")));
    EXPECT_NE(position, QString());

    // Size 2 is the one the book was opened with, so the old page count has to come back. The
    // place is checked by paragraph again, since the start of the page may have moved on the way.
    m_view->fontsAndThemes()->changeSize(2);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(m_view->pageCount(), pagesBefore);
    EXPECT_LE(m_view->pageStarts()[m_view->currentPage()].first, paragraph);
}

TEST_F(ReadWidgetBookTest, OneColumnTwoAndBackAgainKeepThePlace)
{
    m_view->on_page_slot(m_view->pageCount() / 2 + 1);
    ASSERT_TRUE(waitForPages(1));
    const int page = m_view->currentPage();
    const QString position = m_view->position();
    // Done twice because a place taken from the start of the shown page on each switch would slip
    // back a little every time. The second round would reveal such a drift.
    for (int round = 0; round < 2; ++round)
    {
        m_view->on_switchDouble_slot(true);
        ASSERT_TRUE(waitForPages(2));
        // The spread shows the place read.
        const int spread = m_view->currentPage();
        // The two modes have different page starts, so a page number from one means nothing in the
        // other. The old position is looked up in the starts of the layout now in use.
        EXPECT_EQ(spread, pagehtml::pageOfPosition(m_view->pageStarts(), position));
        m_view->on_switchDouble_slot(false);
        ASSERT_TRUE(waitForPages(1));
        // Back in single mode, both the page and the exact position must match, not just the
        // paragraph: the reader returns to the very page left.
        EXPECT_EQ(m_view->currentPage(), page) << "round " << round;
        EXPECT_EQ(m_view->position(), position) << "round " << round;
    }
}

TEST_F(ReadWidgetBookTest, OpenPanelsFollowTheViewsSize)
{
    m_view->on_catalog_slot();
    ASSERT_TRUE(m_view->catalog()->isVisible());
    // The panel is already open when the size changes, so its height has to come from the view's
    // resize and not from the moment it is opened. It is made smaller and then larger to see both
    // directions.
    m_view->resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(m_view->catalog()->height(), m_view->height());
    m_view->resize(1400, 860);
    QApplication::processEvents();
    EXPECT_EQ(m_view->catalog()->height(), 860);
}

TEST_F(ReadWidgetBookTest, TheContentsPanelMarksTheChapterShownInRowsOfItsOwnHeight)
{
    const QList<Contents::CONTENTS> entries = m_view->catalog()->entries();
    ASSERT_EQ(entries.size(), 4);
    // Emitting the panel's own signal takes the same path as choosing the entry, without depending
    // on where its row is drawn.
    emit m_view->catalog()->signal_itemSelect(entries[2]);
    ASSERT_TRUE(waitForPages(1));
    // Turning one page further moves past the heading. The mark must then come from the chapter
    // the page belongs to, not from an entry that starts on this very page.
    m_view->on_next_slot();
    ASSERT_TRUE(waitForPages(1));
    m_view->on_catalog_slot();
    QTreeWidget *tree = m_view->catalog()->tree();
    ASSERT_TRUE(tree->isVisible());
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), entries[2].text);
    // Row rectangles are empty for items that are not laid out, which is why the tree was asserted
    // visible before measuring.
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        EXPECT_GE(tree->visualItemRect(tree->topLevelItem(row)).height(), 40) << row;
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "reading-view-contents-marked").isEmpty());
    m_view->on_catalog_slot();
    m_view->on_home_slot();
    ASSERT_TRUE(waitForPages(1));
    // The panel is asked for again after the page has changed, so the mark has to be renewed and
    // must not stay on the chapter of the first opening.
    m_view->on_catalog_slot();
    EXPECT_EQ(tree->currentItem()->text(0), entries[0].text);
}

TEST_F(ReadWidgetBookTest, CatalogueEntriesLeadToTheirChapters)
{
    ASSERT_NE(m_view->catalog(), nullptr);
    const QList<Contents::CONTENTS> entries = m_view->catalog()->entries();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[1].text, QStringLiteral("一、晨光"));
    emit m_view->catalog()->signal_itemSelect(entries[2]);
    ASSERT_TRUE(waitForPages(1));
    // The page holds the heading; its title line names the chapter in which the page begins.
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("第二章 图画")));
    EXPECT_EQ(m_view->columns().chapterLabel(0)->text(),
              pagehtml::chapterTitle(entries, m_view->pageStarts()[m_view->currentPage()].first));
    Contents::CONTENTS beyond = entries[2];
    // The entry's paragraph is a string and is set five past the paragraph count, as a damaged
    // table of contents might have it. Choosing it must leave the page as it is, so no wait
    // follows.
    beyond.paraix = QString::number(m_book.paragraphs.size() + 5);
    const int page = m_view->currentPage();
    emit m_view->catalog()->signal_itemSelect(beyond);
    EXPECT_EQ(m_view->currentPage(), page);
}

TEST_F(ReadWidgetBookTest, ScreenshotsOfTextPicturesCatalogueAndSepia)
{
    m_view->on_page_slot(3);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-text-page").isEmpty());

    int picturePage = 0;
    // Finds the last page that begins at or before the picture's paragraph. With the picture in
    // paragraph 20 and starts at 0, 9, 18 and 25, the loop stops at index 2, because the next page
    // begins after the picture. The slot counts from 1, hence the + 1 below.
    while (picturePage + 1 < m_view->pageCount() && m_view->pageStarts()[picturePage + 1].first <= m_book.largePicture)
        ++picturePage;
    m_view->on_page_slot(picturePage + 1);
    ASSERT_TRUE(waitForPages(1));
    QWebFrame *frame = m_view->columns().pageView(0)->page()->mainFrame();
    const QWebElement picture = frame->findFirstElement("img");
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.attribute("src").startsWith(QStringLiteral("data:image/jpg;imgix=0;base64,")));
    // The picture decodes from its data address: no request leaves the page.
    int naturalWidth = 0;
    // The element is in the page before its picture is decoded, and naturalWidth stays 0 until
    // then. It is asked for again every 40 ms, for up to two seconds.
    for (int round = 0; round < 50 && naturalWidth == 0; ++round)
    {
        QTest::qWait(40);
        naturalWidth = frame->evaluateJavaScript("document.querySelector('img').naturalWidth").toInt();
    }
    EXPECT_GT(naturalWidth, 0);
    EXPECT_FALSE(m_view->columns().currentPageHtml().contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-picture-page").isEmpty());

    m_view->on_catalog_slot();
    EXPECT_TRUE(m_view->catalog()->isVisible());
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-catalogue").isEmpty());
    // The panel is hidden so that it does not cover the page in the screenshots that follow.
    m_view->hidePanels();

    m_view->on_page_slot(2);
    ASSERT_TRUE(waitForPages(1));
    m_view->fontsAndThemes()->changeTheme(2);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-sepia").isEmpty());

    m_view->on_switchDouble_slot(true);
    ASSERT_TRUE(waitForPages(2));
    EXPECT_FALSE(readertest::saveScreenshot(*m_view, "read-sepia-double").isEmpty());
}

TEST_F(ReadWidgetBookTest, SearchResultsLeadToThePageWithTheHitsMarked)
{
    // The spy is set up before the search starts, so a signal sent during the call is not missed.
    QSignalSpy searching(m_view.get(), &ReadWidget::signal_searching);
    m_view->on_search_slot(QStringLiteral("茶已经凉了"));
    for (int round = 0; round < 100 && searching.isEmpty(); ++round)
        searching.wait(100);
    ASSERT_FALSE(searching.isEmpty());
    // The last signal must carry false. The result list and the page with its hits are looked at
    // only after that.
    EXPECT_FALSE(searching.last().first().toBool());
    ASSERT_NE(m_view->searchList(), nullptr);
    EXPECT_TRUE(m_view->searchList()->isVisible());
    emit m_view->searchList()->signal_itemClicked(1);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_TRUE(m_view->isSearchMode());
    QWebFrame *frame = m_view->columns().pageView(0)->page()->mainFrame();
    // Hits are counted in the page's DOM. One is enough, since how many fall on this page depends
    // on the layout.
    EXPECT_GE(frame->evaluateJavaScript("document.querySelectorAll('.search-hit').length").toInt(), 1);

    prompter().clear();
    m_view->on_search_slot(QString());
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("请输入检索词！")});
}

TEST_F(ReadWidgetBookTest, SideBarToggleLeavesDoublePagesAndSavedPicturesAreTheBookBytes)
{
    m_view->on_switchDouble_slot(true);
    ASSERT_TRUE(waitForPages(2));
    QSignalSpy toggled(m_view.get(), &ReadWidget::signal_sidebyclick);
    // From double mode, the side bar button first has to return to one page, as the side bar is
    // hidden beside two. Hence the wait for a single page and the false in the signal.
    m_view->on_showClicked_slot();
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.first().first().toBool());
    EXPECT_FALSE(m_view->isDoublePage());
    EXPECT_TRUE(m_view->sideBar()->isVisible());

    const QString file = QString::fromStdString(WorkPath("saved"));
    // The picture to save is named by the clipboard text: imgix=1 stands for picture 1 of the
    // book. The data after the comma is a dummy, so the comparison below shows that the saved
    // bytes come from the document and not from the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("data:image/jpg;imgix=1;base64,AAAA"));
    // The answer has to be in place before the slot runs, because the file name is asked for
    // inside the call. It has no extension; the .jpg is added when the picture is saved.
    prompter().answerFile(file);
    m_view->on_savePic_slot();
    QFile saved(file + ".jpg");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), m_view->document()->imageData(1));
    // Without this, the comparison above would also pass for an empty file and a picture without
    // data.
    EXPECT_FALSE(m_view->document()->imageData(1).isEmpty());
}

TEST_F(ReadWidgetBookTest, PositionReadElsewhereIsOfferedUnlessItIsOnTheShownPage)
{
    m_view->on_page_slot(2);
    ASSERT_TRUE(waitForPages(1));
    const QPair<int, int> start = m_view->pageStarts()[1];
    // One character past the page's start: a place on the shown page but not equal to the page's
    // own position. It must be recognised as already in view, which a plain comparison of the two
    // strings would miss.
    m_view->setServerPosition(QStringLiteral("%1_%2").arg(start.first).arg(start.second + 1), QStringLiteral("手机"));
    prompter().clear();
    m_view->offerLastPosition();
    EXPECT_TRUE(prompter().prompts().isEmpty());
    // A position that was not offered is kept; it is dropped once the reader has answered,
    // whichever the answer was.
    EXPECT_TRUE(m_view->hasServerPosition());

    const int far = m_view->pageStarts()[m_view->pageCount() - 2].first;
    m_view->setServerPosition(QStringLiteral("%1_0").arg(far), QStringLiteral("手机"));
    // Answer 1 declines and answer 0, used further down, accepts. Both are set before
    // offerLastPosition, which asks during the call.
    prompter().answer(1);
    m_view->offerLastPosition();
    // A page is shown after declining too. It is waited for here so that its signal is not taken
    // for the jump tested next.
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("您的帐号在手机进行过阅读，是否跳转到上次阅读位置？")});
    EXPECT_FALSE(m_view->hasServerPosition());
    EXPECT_EQ(m_view->currentPage(), 1);

    m_view->setServerPosition(QStringLiteral("%1_0").arg(far), QStringLiteral("电脑"));
    prompter().answer(0);
    m_view->offerLastPosition();
    ASSERT_TRUE(waitForPages(1));
    // The offered position names the paragraph's first character, and that may lie on a page
    // before the one whose start gave the number. The target is therefore looked up by paragraph,
    // not assumed to be the last page but one.
    EXPECT_EQ(m_view->currentPage(), m_view->pageOfParagraph(far));
    EXPECT_FALSE(m_view->hasServerPosition());
}

TEST_F(ReadWidgetBookTest, TemplateDrawsFindsAndRemovesUnderlinesAndReportsSelections)
{
    m_view->on_page_slot(3);
    ASSERT_TRUE(waitForPages(1));
    QWebFrame *frame = m_view->columns().pageView(0)->page()->mainFrame();
    const QPair<int, int> start = m_view->pageStarts()[2];
    // The paragraph after the one that opens the page is used because it begins on this page, so
    // its character 3 is there to be underlined.
    const int paragraph = start.first + 1;
    const QString record = QStringLiteral("{\"RUID\":\"%1_3\",\"StartParam\":\"%1\",\"StartCharIndex\":\"3\","
                                          "\"EndParam\":\"%1\",\"EndCharIndex\":\"9\",\"Color\":\"#F3A200\","
                                          "\"Note\":\"记一笔\",\"Text\":\"\",\"FontType\":\"font-default\"}")
                               .arg(paragraph);
    frame->evaluateJavaScript(QStringLiteral("highlight(%1)").arg(record));
    // The end index is not part of the underline: characters 3 to 9 cover 9 - 3 = 6 characters,
    // hence mid(3, 6).
    EXPECT_EQ(frame->evaluateJavaScript("document.querySelector('.note-line').textContent").toString(),
              m_book.paragraphs[paragraph].mid(3, 6));
    // The answer is a JSON array of strings, each of which is a JSON object in itself, so it is
    // parsed twice: the array here and its single entry below.
    const QVariantList rects =
        QJsonDocument::fromJson(frame->evaluateJavaScript("getNoteRect()").toString().toUtf8()).array().toVariantList();
    ASSERT_EQ(rects.size(), 1);
    const QJsonObject rect = QJsonDocument::fromJson(rects[0].toString().toUtf8()).object();
    EXPECT_EQ(rect.value("RUID").toString(), QStringLiteral("%1_3").arg(paragraph));
    EXPECT_LT(rect.value("Top").toInt(), rect.value("Bottom").toInt());
    EXPECT_LT(rect.value("Left").toInt(), rect.value("Right").toInt());
    // The height is that of one line and equals the body's line height of 33, while top and bottom
    // span the whole underline.
    EXPECT_EQ(rect.value("Height").toInt(), 33);

    // The note is the hover tip over its underline; nothing is over plain text.
    frame->evaluateJavaScript("var e = document.createEvent('MouseEvents');"
                              "e.initMouseEvent('mousemove', true, true, window, 0, 0, 0, 0, 0, false, false, false,"
                              "false, 0, null); document.querySelector('.note-line').dispatchEvent(e);");
    // The event is dispatched synchronously, so the tip can be read right after it. The mouse is
    // moved by script because a real pointer would depend on the window's place on the screen.
    EXPECT_EQ(frame->evaluateJavaScript("mouseoverTip()").toString(), QStringLiteral("记一笔"));
    frame->evaluateJavaScript("var e = document.createEvent('MouseEvents');"
                              "e.initMouseEvent('mousemove', true, true, window, 0, 0, 0, 0, 0, false, false, false,"
                              "false, 0, null); document.querySelector('.text-area').dispatchEvent(e);");
    // Over plain text the function returns no value at all, which arrives as an invalid QVariant
    // and not as an empty string.
    EXPECT_FALSE(frame->evaluateJavaScript("mouseoverTip()").isValid());

    // An underline is removed by its RUID, made of the start paragraph and start character, the
    // same key getNoteRect reported.
    frame->evaluateJavaScript(QStringLiteral("deleteLineObject('%1_3')").arg(paragraph));
    EXPECT_EQ(frame->evaluateJavaScript("getNoteRect()").toString(), QStringLiteral("[]"));
    // With nothing selected, addLine answers with an empty string instead of a record.
    EXPECT_EQ(frame->evaluateJavaScript("book.addLine('','o')").toString(), QString());

    // A selection inside the page's first paragraph counts from where the paragraph begins.
    frame->evaluateJavaScript("var s = document.querySelector('span[data-length]'); var r = document.createRange();"
                              "r.setStart(s.firstChild, 1); r.setEnd(s.firstChild, 4);"
                              "window.getSelection().removeAllRanges(); window.getSelection().addRange(r);");
    const QJsonObject line =
        QJsonDocument::fromJson(frame->evaluateJavaScript("book.addLine('','o')").toString().toUtf8()).object();
    EXPECT_EQ(line.value("StartParam").toInt(), start.first);
    // The page may begin in the middle of a paragraph, so the offset inside the first span has to
    // be added to the page's start character. For a page starting at (7, 40), the selection from 1
    // to 4 is reported as 41 to 44 in paragraph 7.
    EXPECT_EQ(line.value("StartCharIndex").toInt(), start.second + 1);
    EXPECT_EQ(line.value("EndParam").toInt(), start.first);
    EXPECT_EQ(line.value("EndCharIndex").toInt(), start.second + 4);
}

TEST_F(ReadWidgetBookTest, ClosingTheBookLetsItsPagesAndDocumentGo)
{
    // A QPointer turns null when its object is destroyed, so it can show later that the page view
    // is really gone. A plain pointer would just dangle.
    QPointer<MyWebView> view = m_view->columns().pageView(0);
    ASSERT_FALSE(view.isNull());
    m_view->closeBook();
    EXPECT_EQ(m_view->document(), nullptr);
    EXPECT_EQ(m_view->columns().pageView(0), nullptr);
    // The column gives up its view at once, but the object is deleted later through a posted
    // event. No event loop runs in the test body, so the pending deletions are carried out here by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

TEST_F(ReadWidgetBookTest, PageModeAndSideBarCanBeSetAfterTheBookClosed)
{
    m_view->closeBook();
    // Pending deletions are run first, so the setters below meet a view whose pages no longer
    // exist and not ones that are merely waiting to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // These calls normally lay out the book or resize its columns. Without a document they must do
    // no more than keep the setting; a use of the closed book would end the test program here.
    m_view->setDoublePage(true, true);
    m_view->setDoublePage(false, true);
    m_view->setSideBarVisible(false);
    m_view->setSideBarShown(true);
    EXPECT_EQ(m_view->document(), nullptr);
}

} // namespace

TEST_F(ReadWidgetBookTest, ABookCutShortWhileItIsReadEndsItsPagesWithAMessage)
{
    // Another program cuts the file down to its header while the book is open: turning on through the
    // book, the pages not yet shown cannot be made, and each says so instead of ending the reader.
    ASSERT_EQ(::truncate(QFile::encodeName(m_book.path).constData(), 400), 0);
    prompter().clear();
    // Pages already made can still be shown, so several turns may pass before one fails. The loop
    // ends after 30 turns or at the last page, whichever comes first.
    for (int turn = 0; turn < 30 && m_view->currentPage() + 1 < m_view->pageCount(); ++turn)
    {
        m_view->on_next_slot();
        // Events are processed without waiting for a shown page, because a page that cannot be
        // made might never report one.
        QCoreApplication::processEvents();
    }
    // Asserted because first() below must not be called on an empty list.
    ASSERT_FALSE(prompter().texts().isEmpty());
    EXPECT_EQ(prompter().texts().first(), QStringLiteral("无法获得页面，请检查书籍是否完整！"));
}
