// A reader's hour on the reading page of a QVBF book in the real main window: the window is dragged by
// its edge and resized to several sizes in one page column and in two, and after each size every line
// of every page shown is whole and inside its page (the page's content box against each line's box, as
// the page view's document has them); the search hits stand beside the page text, not over it; the
// progress counts the page shown.

#include "reader/shell/ReadingSide.h"
#include "reader/view/FontSelector.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/SearchLine.h"
#include "reader/view/SearchList.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QInputMethodEvent>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebFrame>
#include <QWindow>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("q9");

// Every line of the page against the page's content box, in the view's pixels: the lines that are cut
// (by the page's bottom or right edge, or by the view), with the numbers that show it.
const char *const kCutLines = R"((function(){
  var area = document.querySelector('.text-area');
  if (!area) return ['no page'];
  var box = area.getBoundingClientRect();
  var cut = [];
  if (box.bottom > window.innerHeight + 0.5 || box.right > window.innerWidth + 0.5)
    cut.push('page ' + box.right + 'x' + box.bottom + ' beyond the view ' + window.innerWidth + 'x' + window.innerHeight);
  var rows = area.querySelectorAll('.rowp');
  if (rows.length === 0) cut.push('no lines');
  for (var i = 0; i < rows.length; ++i) {
    var r = rows[i].getBoundingClientRect();
    if (r.height === 0) continue;
    if (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5 || r.right > box.right + 0.5)
      cut.push('line ' + i + ' of ' + rows.length + ' at ' + r.top + '-' + r.bottom + ' in ' + box.top + '-' + box.bottom);
    else {
      var text = document.createRange();
      text.selectNodeContents(rows[i]);
      var t = text.getBoundingClientRect();
      // Spacing added after the last letter is no ink; a glyph's advance may pass the edge by its side
      // bearing (a pixel or so) with all its ink inside.
      var spacing = Math.max(0, parseFloat(window.getComputedStyle(rows[i]).letterSpacing) || 0);
      if (t.width > 0 && (t.right - spacing > r.right + 2 || t.bottom > box.bottom + 1))
        cut.push('line ' + i + ' text to ' + t.right + 'x' + t.bottom + ' beyond ' + r.right + 'x' + box.bottom +
                 ': ' + rows[i].textContent.substr(0, 12));
    }
  }
  return cut;
})())";

class ReadingPageJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startServiceWithQvbfBook(kBookId);
    }

    static bool columnShown(ReadWidget *view, int column)
    {
        QWebFrame *frame = frameOf(view, column);
        return frame && frame->evaluateJavaScript("document.querySelectorAll('.text-area .rowp').length").toInt() > 0;
    }

    // Once the book was laid out again for the view's new size and the pages are in.
    static bool laidOutAgain(ReadWidget *view, QSignalSpy &layouts)
    {
        return waitUntil([&] {
            MyWebView *page = view->columns().pageView(0);
            return layouts.count() > 0 && page && view->columns().laidOutPageBox() == view->columns().pageBox(page) &&
                   columnShown(view, 0) &&
                   (!view->isDoublePage() || view->currentPage() + 1 >= view->pageCount() || columnShown(view, 1));
        });
    }

    // What is cut on the page of the column, one text per line ("" when everything is whole).
    static std::string cutLines(ReadWidget *view, int column)
    {
        QWebFrame *frame = frameOf(view, column);
        return (frame ? frame->evaluateJavaScript(QString::fromLatin1(kCutLines)).toStringList()
                      : QStringList{QStringLiteral("no page view")})
            .join('\n')
            .toStdString();
    }

    // The page text's box in the reading view's coordinates.
    static QRect textBox(ReadWidget *view, int column)
    {
        const QVariantList box =
            frameOf(view, column)
                ->evaluateJavaScript("(function(){var b=document.querySelector('.text-area')"
                                     ".getBoundingClientRect();return [b.left,b.top,b.width,b.height];})()")
                .toList();
        if (box.size() != 4)
            return {};
        const QRect inView(qRound(box[0].toDouble()), qRound(box[1].toDouble()), qRound(box[2].toDouble()),
                           qRound(box[3].toDouble()));
        return QRect(view->columns().pageView(column)->mapTo(view, inView.topLeft()), inView.size());
    }
};

TEST_F(ReadingPageJourneyTest, PagesStayWholeAtEverySizeAndPanelsAndThemeKeepOffTheText)
{
    MainWindow &window = enterMachine("reader");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(download(window, kBookId));
    ReadWidget *view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);
    CToolBar *toolBar = window.readingSide().toolBar();
    ASSERT_TRUE(waitUntil([&] { return columnShown(view, 0); }));

    // ---- The page opened at counts in the progress, as any page turned to.
    EXPECT_EQ(view->readProgress(), PageNavigation(view->currentPage(), view->pageCount(), false).progress());
    EXPECT_GT(view->readProgress(), 0);

    // ---- The window's right edge dragged to the left: the book is laid out for the narrower page.
    {
        QSignalSpy layouts(view, &ReadWidget::signal_totalPage);
        QWindow *handle = window.windowHandle();
        ASSERT_NE(handle, nullptr);
        const int before = window.width();
        const QPoint edge(window.width() - 2, window.height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, edge);
        QTest::mouseMove(handle, edge - QPoint(160, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, edge - QPoint(160, 0));
        EXPECT_EQ(window.width(), before - 160);
        ASSERT_TRUE(laidOutAgain(view, layouts)) << "a narrower window kept the wider layout";
        EXPECT_EQ(cutLines(view, 0), "");
    }

    // ---- Sizes in one column and in two.
    const QSize sizes[] = {{1024, 600}, {1366, 768}, {1920, 1040}};
    for (const bool doublePage : {false, true})
    {
        if (view->isDoublePage() != doublePage)
        {
            QSignalSpy layouts(view, &ReadWidget::signal_totalPage);
            QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
            ASSERT_TRUE(laidOutAgain(view, layouts));
            ASSERT_EQ(view->isDoublePage(), doublePage);
        }
        for (const QSize &size : sizes)
        {
            const QString name = QStringLiteral("%1-%2x%3")
                                     .arg(doublePage ? QStringLiteral("double") : QStringLiteral("single"))
                                     .arg(size.width())
                                     .arg(size.height());
            QSignalSpy layouts(view, &ReadWidget::signal_totalPage);
            window.resize(size);
            ASSERT_TRUE(laidOutAgain(view, layouts)) << name.toStdString();
            // A few pages on, so that pages of headings and pictures are measured too.
            for (int turn = 0; turn < 3; ++turn)
            {
                const int columns = doublePage && view->currentPage() + 1 < view->pageCount() ? 2 : 1;
                for (int column = 0; column < columns; ++column)
                {
                    EXPECT_EQ(cutLines(view, column), "")
                        << name.toStdString() << " page " << view->currentPage() + column + 1;
                    EXPECT_TRUE(view->columns().chapterLabel(column)->isVisible())
                        << name.toStdString() << " page " << view->currentPage() + column + 1 << " has no header";
                }
                if (turn == 0)
                {
                    EXPECT_FALSE(readertest::saveScreenshot(window, "reading-page-" + name).isEmpty());
                }
                const int page = view->currentPage();
                QTest::mouseClick(toolBar->nextButton(), Qt::LeftButton);
                if (!waitUntil([&] { return view->currentPage() != page && columnShown(view, 0); }))
                    break;
            }
        }
    }

    // ---- The search hits beside the page text (two columns, then one).
    for (const bool doublePage : {true, false})
    {
        if (view->isDoublePage() != doublePage)
        {
            QSignalSpy layouts(view, &ReadWidget::signal_totalPage);
            QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
            ASSERT_TRUE(laidOutAgain(view, layouts));
        }
        window.resize(1280, 800);
        QApplication::processEvents();
        QSignalSpy layouts(view, &ReadWidget::signal_totalPage);
        SearchLine *search = toolBar->searchLine();
        search->clear();
        QTest::mouseClick(search, Qt::LeftButton);
        QInputMethodEvent typed;
        typed.setCommitString(doublePage ? QStringLiteral("松林") : QStringLiteral("石阶"));
        QApplication::sendEvent(search, &typed);
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            return view->searchList() && view->searchList()->isVisible() && view->searchList()->list()->count() > 0;
        }));
        ASSERT_TRUE(laidOutAgain(view, layouts));
        const QRect panel = view->searchList()->geometry();
        const int columns = doublePage && view->currentPage() + 1 < view->pageCount() ? 2 : 1;
        for (int column = 0; column < columns; ++column)
        {
            EXPECT_FALSE(panel.intersects(textBox(view, column)))
                << "the hits cover the page text of column " << column;
            EXPECT_EQ(cutLines(view, column), "") << "beside the hits, column " << column;
            EXPECT_TRUE(view->columns().chapterLabel(column)->isVisible()) << "beside the hits, column " << column;
        }
        EXPECT_FALSE(readertest::saveScreenshot(window, doublePage ? QStringLiteral("reading-page-search-double")
                                                                   : QStringLiteral("reading-page-search-single"))
                         .isEmpty());
        // A hit chosen: the panel goes, the page with the hit shows.
        QListWidget *hits = view->searchList()->list();
        QTest::mouseClick(hits->viewport(), Qt::LeftButton, Qt::NoModifier,
                          hits->visualItemRect(hits->item(0)).center());
        ASSERT_TRUE(waitUntil([&] { return !view->searchList()->isVisible() && columnShown(view, 0); }));
    }

    // ---- Another theme lays the pages out again, every line whole.
    ASSERT_NE(view->fontSelector(), nullptr);
    emit view->fontSelector()->signal_theme_change(2);
    ASSERT_TRUE(waitUntil([&] {
        return columnShown(view, 0) &&
               view->columns().laidOutPageBox() == view->columns().pageBox(view->columns().pageView(0));
    }));
    EXPECT_EQ(cutLines(view, 0), "");
    EXPECT_EQ(view->theme(), QStringLiteral("theme-yellow"));
    emit view->fontSelector()->signal_theme_change(0);
    ASSERT_TRUE(waitUntil([&] { return columnShown(view, 0); }));

    // ---- Left in two columns, the book opens again in two columns, every line whole from the start.
    if (!view->isDoublePage())
    {
        QSignalSpy layouts(view, &ReadWidget::signal_totalPage);
        QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
        ASSERT_TRUE(laidOutAgain(view, layouts));
    }
    window.resize(1600, 900);
    QApplication::processEvents();
    ASSERT_TRUE(leaveBook(window));
    view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isDoublePage());
    ASSERT_TRUE(waitUntil([&] {
        return columnShown(view, 0) && (view->currentPage() + 1 >= view->pageCount() || columnShown(view, 1)) &&
               view->columns().laidOutPageBox() == view->columns().pageBox(view->columns().pageView(0));
    }));
    const int columns = view->currentPage() + 1 < view->pageCount() ? 2 : 1;
    for (int column = 0; column < columns; ++column)
        EXPECT_EQ(cutLines(view, column), "") << "reopened in two columns, column " << column;
    EXPECT_FALSE(readertest::saveScreenshot(window, "reading-page-reopened-double").isEmpty());
}

} // namespace
