// The reading view picks the surface that shows a book's pages from how the book is read: QVBF books are
// laid out by the view, PDF files and containers are shown paged by the main window's PDF area.

#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingFontsAndThemes.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

struct SurfaceCase
{
    const char *name;
    const char *path;
    bool reflows;
};

class ReadingSurfaceTest : public readertest::ReaderTest, public ::testing::WithParamInterface<SurfaceCase>
{
};

TEST_P(ReadingSurfaceTest, TheBookDecidesHowPagesTurnZoomAndShareTheSideBar)
{
    const SurfaceCase &book = GetParam();
    ReadWidget view(QString(), QStringLiteral("b"));
    view.resize(1200, 800);
    view.show();
    view.setPaging(BookDocumentFactory::pagingOf(QString::fromLatin1(book.path)));
    EXPECT_EQ(view.reflows(), book.reflows);

    // The paged surface gives the side bar up to two pages side by side; the reflowing one keeps it
    // until the reader asks for it.
    view.setDoublePage(true, false);
    view.setSideBarVisible(true);
    EXPECT_EQ(view.sideBar()->isVisible(), book.reflows);
    view.setDoublePage(false, true);
    view.setSideBarVisible(true);
    EXPECT_TRUE(view.sideBar()->isVisible());

    // Paged books turn in the PDF area, which only hears where the book stands; a reflowing book on
    // its first page says so.
    QSignalSpy pages(&view, &ReadWidget::signal_page);
    view.on_home_slot();
    if (book.reflows)
    {
        EXPECT_EQ(pages.count(), 0);
        ASSERT_EQ(prompter().prompts().size(), 1);
        EXPECT_EQ(prompter().prompts().first().title, QStringLiteral("首页"));
    }
    else
    {
        ASSERT_EQ(pages.count(), 1);
        EXPECT_EQ(pages.first().first().toInt(), 1);
        EXPECT_TRUE(prompter().prompts().isEmpty());
    }
    pages.clear();
    view.on_next_slot();
    EXPECT_EQ(pages.count(), 0);

    if (!book.reflows)
    {
        QSignalSpy zoom(&view, &ReadWidget::signal_pageZoom);
        view.fontsAndThemes()->changeSize(5);
        ASSERT_EQ(zoom.count(), 1);
        EXPECT_EQ(zoom.first().first().toUInt(), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadingSurfaceTest,
                         ::testing::Values(SurfaceCase{"Qvbf", "/books/a", true},
                                           SurfaceCase{"Pdf", "/books/a.pdf", false},
                                           SurfaceCase{"Container", "/books/a.EBK", false}),
                         [](const ::testing::TestParamInfo<SurfaceCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
