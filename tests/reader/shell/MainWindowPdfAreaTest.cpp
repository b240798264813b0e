/*
 * Checks the PDF area inside a real main window: which pages are kept drawn, how drawing in the
 * background is delivered or dropped, and what resizing, zooming and reading time do to the page
 * being read. Page data is there as soon as a page is visited, while its picture arrives later
 * through the event loop. Most tests therefore wait until no page image is pending before they
 * measure. Pages are addressed by index from 0, except in goToPageNumber, which counts from 1.
 */
#include "tests/reader/shell/PdfAreaFixture.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/Screenshot.h"
#include "reader/shell/ReadingSide.h"
#include "reader/view/FontSelector.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace
{

using readertest::PdfAreaTest;

// Adds one helper to the shared PDF fixture. A failed ASSERT inside it returns only from the
// helper, and the calling test goes on with its next line.
class MainWindowPdfAreaTest : public PdfAreaTest
{
protected:
    // Scrolls to the start of the page and waits until every page asked for is drawn.
    void scrollToStartOf(int page)
    {
        scrollBar()->setValue(window->readingSide().pdfView()->pageOffset(page));
        ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
        ASSERT_TRUE(renderedPagesShown());
    }
};

// Walks from page to page and checks two opposing aims: few pictures are held at a time, yet the
// page after the current one is always ready.
TEST_F(MainWindowPdfAreaTest, ScrollingThirtyPagesKeepsFewPagesDrawnAndTheNextOneReady)
{
    ASSERT_TRUE(openPdf(writeTextPdf("thirty.pdf", 30)));
    ASSERT_EQ(window->readingSide().pdfView()->pages().size(), 30);
    int most = 0;
    QList<int> shownAtOnce;
    for (int page = 0; page < 29; ++page)
    {
        scrollToStartOf(page);
        // The count is taken after the drawing has settled, so it includes the pages that were
        // drawn ahead of the one in view.
        most = std::max(most, window->readingSide().pdfView()->renderedPages().size());
        // The next page was drawn ahead: it is on screen the moment it is scrolled to.
        scrollBar()->setValue(window->readingSide().pdfView()->pageOffset(page + 1));
        // No events are processed after the scroll, so a picture found here was there beforehand.
        // The loop checks indexes 1 to 29, hence the 29 entries expected below.
        if (window->readingSide().pdfView()->pages()[page + 1]->hasContent())
            shownAtOnce.append(page + 1);
    }
    // The last scroll of the loop was not waited for and may have left pages to draw.
    ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
    // Released pages are drawn again when they come back into view; more than ten are never kept for
    // longer than the next page visited.
    EXPECT_LE(most, pdfarea::kMaxRenderedPages + 1);
    EXPECT_EQ(shownAtOnce.size(), 29);
    EXPECT_GE(window->readingSide().pdfView()->currentPage(), 28);
    int holdingContent = 0;
    for (const class Page *page : window->readingSide().pdfView()->pages())
        holdingContent += page->hasContent() ? 1 : 0;
    // The list of drawn pages and the pages that really hold a picture must match, or a picture
    // would stay in memory without being counted.
    EXPECT_EQ(holdingContent, window->readingSide().pdfView()->renderedPages().size());
    // The first page was left long ago, so both its picture and its page data must have been
    // released.
    EXPECT_FALSE(window->readingSide().pdfView()->pages()[0]->hasContent());
    EXPECT_EQ(window->readingSide().pdfView()->pages()[0]->pageInfo(), nullptr);
}

// Jumping to page 25 skips everything between, so nothing can have been drawn ahead for it.
TEST_F(MainWindowPdfAreaTest, AFarPageIsDrawnOffTheWindowThread)
{
    ASSERT_TRUE(openPdf(writeTextPdf("far.pdf", 30)));
    window->readingSide().pdfView()->goToPageNumber(25);
    class Page *target = window->readingSide().pdfView()->pages()[24];
    // The page has its text and marks at once; its picture follows from the renderer's thread.
    EXPECT_NE(target->pageInfo(), nullptr);
    // The event loop has not run since the jump, so a finished picture could not have been
    // delivered yet even if the renderer was quick.
    EXPECT_FALSE(target->hasContent());
    EXPECT_GT(window->readingSide().pdfView()->pendingPageImages(), 0);
    ASSERT_TRUE(waitFor([target] { return target->hasContent(); }));
    // The picture is drawn at the size of the page itself, so it is shown without scaling.
    EXPECT_EQ(target->pixmap(Qt::ReturnByValue).size(), target->size());
}

// Two jumps in a row leave drawing under way for pages that are about to go. Closing must forget
// those requests, as a late picture would have no page to go to.
TEST_F(MainWindowPdfAreaTest, ClosingTheBookWhilePagesAreDrawnDeliversNothing)
{
    ASSERT_TRUE(openPdf(writeTextPdf("close.pdf", 30)));
    window->readingSide().pdfView()->goToPageNumber(20);
    window->readingSide().pdfView()->goToPageNumber(10);
    EXPECT_GT(window->readingSide().pdfView()->pendingPageImages(), 0);
    window->readingSide().backToShelf();
    EXPECT_EQ(window->readingSide().pdfView()->pendingPageImages(), 0);
    EXPECT_TRUE(window->readingSide().pdfView()->pages().isEmpty());
    // Gives anything still queued by the renderer the chance to arrive after the pages are gone;
    // the test must come through this unharmed.
    QApplication::processEvents();
    EXPECT_TRUE(window->bookInHand().isOnShelf());
}

// The page size does not follow the window: making it smaller and then larger again must leave the
// scroll value and the current page, index 5, where they were.
TEST_F(MainWindowPdfAreaTest, AResizedAreaKeepsThePageSizesAndThePageRead)
{
    ASSERT_TRUE(openPdf(writeTextPdf("resize.pdf", 12)));
    const QSize pageSize = window->readingSide().pdfView()->pages()[0]->size();
    window->readingSide().pdfView()->goToPageNumber(6);
    ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
    // The value is taken after drawing has settled, so that it can only differ later because of
    // the resize.
    const int before = scrollBar()->value();
    window->resize(1100, 700);
    ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
    EXPECT_EQ(window->readingSide().pdfView()->pages()[0]->size(), pageSize);
    EXPECT_EQ(scrollBar()->value(), before);
    EXPECT_EQ(window->readingSide().pdfView()->currentPage(), 5);
    EXPECT_TRUE(window->readingSide().pdfView()->pages()[5]->hasContent());
    window->resize(1280, 1000);
    ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
    EXPECT_EQ(scrollBar()->value(), before);
    EXPECT_TRUE(renderedPagesShown());
}

// The exact reading time cannot be known, so it is held between two clocks: one started before the
// area's own timer as the upper bound, one started after it as the lower bound. A single interval
// is capped at half an hour, so 3600000 ms count as 1800000.
TEST_F(MainWindowPdfAreaTest, ReadingTimeCountsPageTurnsOnlyOnceTheProgressIsSynced)
{
    // Started before the area's reading timer: the time counted never exceeds it.
    QElapsedTimer sinceOpening;
    sinceOpening.start();
    ASSERT_TRUE(openPdf(writeTextPdf("time.pdf", 6)));
    scrollBar()->setValue(window->readingSide().pdfView()->pageOffset(2));
    // This page turn came before the progress was synced, so it adds nothing at all.
    EXPECT_EQ(window->readingSide().pdfView()->readingMilliseconds(), 0u);
    window->readingSide().pdfView()->setProgressSynced(true);
    // Started after the area's reading timer, so it never runs ahead of it.
    QElapsedTimer later;
    later.start();
    // Read before the page turn, so the interval counted by the turn cannot be shorter than this.
    const qint64 atLeast = later.elapsed();
    scrollBar()->setValue(window->readingSide().pdfView()->pageOffset(4));
    EXPECT_GE(window->readingSide().pdfView()->readingMilliseconds(), static_cast<quint64>(atLeast));
    scrollBar()->setValue(window->readingSide().pdfView()->pageOffset(1));
    EXPECT_LE(window->readingSide().pdfView()->readingMilliseconds(), static_cast<quint64>(sinceOpening.elapsed()));
    // One turn never counts more than half an hour.
    EXPECT_EQ(ReadWidget::readingInterval(3600000), 1800000);
}

// Each level changes the width of all pages by a fixed factor of the width at opening, and the
// page read before has to be at the top of the view again afterwards.
TEST_F(MainWindowPdfAreaTest, AZoomLevelResizesEveryPageAndKeepsThePageRead)
{
    ASSERT_TRUE(openPdf(writeTextPdf("zoom.pdf", 8)));
    CFontSelector *selector = window->readingSide().readWidget()->fontSelector();
    ASSERT_NE(selector, nullptr);
    const QSize fitted = window->readingSide().pdfView()->pages()[0]->size();
    window->readingSide().pdfView()->goToPageNumber(4);
    ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
    struct Case
    {
        int level;
        double factor;
        bool pageFillsTheView;
    };
    // Level 5 comes before level 4, so that the step to 4 is a real change back from enlarged
    // pages to the size at opening.
    for (const Case &zoom : {Case{5, 1.311811, true}, Case{4, 1.0, true}, Case{0, 0.25, false}})
    {
        SCOPED_TRACE(zoom.level);
        selector->slider()->setValue(zoom.level);
        ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pendingPageImages() == 0; }));
        // Page widths are whole pixels, so the scaled width may be off by up to one.
        for (const class Page *page : window->readingSide().pdfView()->pages())
            EXPECT_NEAR(page->width(), fitted.width() * zoom.factor, 1.0);
        // The pages in view are drawn again at the new size.
        EXPECT_TRUE(renderedPagesShown());
        // At a quarter of the size one page no longer fills the view, so the page at the top is
        // not fixed and the position checks are left out.
        if (!zoom.pageFillsTheView)
            continue;
        EXPECT_EQ(window->readingSide().pdfView()->currentPage(), 3);
        // Page 4 is index 3, and its start has to line up exactly with the scroll value although
        // every offset above it has changed.
        EXPECT_EQ(scrollBar()->value(), window->readingSide().pdfView()->pageOffset(3));
        const class Page *current = window->readingSide().pdfView()->pages()[3];
        ASSERT_TRUE(current->hasContent());
        EXPECT_EQ(current->pixmap(Qt::ReturnByValue).size(), current->size());
    }
}

// Puts both kinds of overlay on the same page, a stored note and a search highlight, and renders
// the window with them.
TEST_F(MainWindowPdfAreaTest, APageWithANoteAndASearchHitIsDrawn)
{
    ASSERT_TRUE(openPdf(readertest::writeExamplePdf(QString::fromStdString(WorkPath("four.pdf")), 4)));
    ReadingMarks &marks = window->readingSide().readWidget()->marks();
    // The note's page counts from 1, so it turns up on index 0. A result of 0 means that it was
    // added.
    ASSERT_EQ(marks.addPdfNote(1, QVariantMap{}, QStringLiteral("这一句值得再读"), "#F3A200",
                               "It has lines of text"),
              0);
    // The note was added to the marks directly, so the pages have to be refreshed before they
    // carry it.
    window->readingSide().pdfView()->refreshPages();
    class Page *first = window->readingSide().pdfView()->pages()[0];
    ASSERT_EQ(first->marks().size(), 1);
    const QString &text = first->pageText();
    const int hit = text.indexOf("lighthouse");
    ASSERT_GE(hit, 0);
    // The character boxes run parallel to the page text, so the 10 boxes from the position of
    // "lighthouse" are those of its 10 letters.
    window->readingSide().pdfView()->setPageSearchHighlights(window->readingSide().pdfView()->pages().indexOf(first), first->charBoxes().mid(hit, 10));
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(*window, "pdf-area-note-and-search-hit").isEmpty());
}

} // namespace
