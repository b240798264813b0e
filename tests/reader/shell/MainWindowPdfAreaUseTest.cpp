// What a reader does in the PDF area beyond turning pages: the pictures' menu (copy, save as), the
// wheel at either end of the book, a search hit and a contents entry chosen in the reading view.

#include "reader/shell/ReadingSide.h"
#include "reader/shell/ScriptedPrompter.h"
#include "reader/view/SearchList.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/shell/PdfAreaFixture.h"
#include "tests/reader/support/JourneyPdf.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Every test starts with the same generated PDF already open. The page numbers of its picture and
// search words come as constants from the generator's header and count from 1.
class MainWindowPdfAreaUseTest : public readertest::PdfAreaTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because openPdf below works on the window that the fixture
        // provides.
        PdfAreaTest::SetUp();
        const QString path = QString::fromStdString(WorkPath("journey.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = readertest::MakeJourneyPdf();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Closing writes out what is still buffered, so the reader finds the whole file when it
        // opens it.
        file.close();
        ASSERT_TRUE(openPdf(path));
    }

    // Opens the picture menu on the picture of page 2, as a right click does, and chooses the action.
    void choosePictureAction(const QString &action)
    {
        const int index = readertest::kJourneyPicturePage - 1;
        window->readingSide().pdfView()->goToPageNumber(readertest::kJourneyPicturePage);
        class Page *page = window->readingSide().pdfView()->pages()[index];
        // Both the page data and the picture have to be there before the click, and both arrive
        // only some time after the jump.
        ASSERT_TRUE(waitFor([page] { return page->pageInfo() != nullptr && page->hasContent(); }));
        // The picture's place is given in page units; multiplied by the page's scale it becomes
        // the pixel position within the page widget.
        const QPoint at = (readertest::kJourneyPicture.center() * page->scale()).toPoint();
        bool chosen = false;
        // The menu is open only while sendEvent below is running, so the choice is queued
        // beforehand and carried out by the menu's own event loop. Capturing local variables by
        // reference works because the timer fires before this method returns.
        QTimer::singleShot(0, page, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *item : menu->actions())
                if (item->text() == action)
                {
                    chosen = true;
                    item->trigger();
                }
            // Closes the menu even if no entry matched; left open, it would keep sendEvent from
            // returning. In that case chosen stays false and the check at the end names the
            // missing action.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, page->mapToGlobal(at));
        QApplication::sendEvent(page, &event);
        ASSERT_TRUE(chosen) << "no menu with " << action.toStdString();
    }

    // Sends one wheel event to the middle of the viewport. One notch is 120: positive turns
    // towards the start of the book, negative towards its end.
    void wheel(int delta)
    {
        QWidget *viewport = window->readingSide().pdfView()->scrollArea()->viewport();
        const QPoint at(viewport->width() / 2, viewport->height() / 2);
        QWheelEvent event(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
        QApplication::processEvents();
    }
};

TEST_F(MainWindowPdfAreaUseTest, CopyImagePutsThePictureOnTheClipboard)
{
    // Emptied first, so that the image found afterwards can only come from the chosen action.
    QApplication::clipboard()->clear();
    choosePictureAction(QStringLiteral("复制图片"));
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_GT(copied.width(), 0);
    EXPECT_EQ(window->readingSide().readWidget()->toast()->text(), QStringLiteral("图片已复制"));
}

TEST_F(MainWindowPdfAreaUseTest, SaveImageAsWritesAJpegWhereTheReaderChoseAndNothingWhenCancelled)
{
    // The chosen name has no extension; the saved file is expected under the same name with ".jpg"
    // added.
    const QString chosen = QString::fromStdString(WorkPath("picture"));
    prompter().answerFile(chosen);
    choosePictureAction(QStringLiteral("图片另存为"));
    ASSERT_FALSE(prompter().filePrompts().isEmpty());
    EXPECT_EQ(prompter().filePrompts().last().caption, QStringLiteral("保存图片"));
    QImage saved;
    ASSERT_TRUE(saved.load(chosen + ".jpg", "JPG"));
    EXPECT_GT(saved.width(), 0);

    // A cancelled dialog saves nothing.
    const QStringList before = QDir(QString::fromStdString(WorkPath(""))).entryList(QDir::Files);
    // The one scripted file name has been used, so this dialog ends without a file. The folder's
    // listing from before must then be unchanged.
    choosePictureAction(QStringLiteral("图片另存为"));
    EXPECT_EQ(QDir(QString::fromStdString(WorkPath(""))).entryList(QDir::Files), before);
}

// The message belongs to a turn that can go no further, so the scroll bar has to stand at its very
// end before the wheel moves.
TEST_F(MainWindowPdfAreaUseTest, TheWheelAtEitherEndOfTheBookSaysSo)
{
    ASSERT_EQ(scrollBar()->value(), 0);
    wheel(120);
    ASSERT_FALSE(prompter().texts().isEmpty());
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("已经到第一页！"));

    prompter().clear();
    window->readingSide().pdfView()->goToPageNumber(readertest::kJourneyPages);
    // Jumping to the last page only goes to where it starts, so the bar is moved on to its maximum
    // to reach the real end.
    scrollBar()->setValue(scrollBar()->maximum());
    QApplication::processEvents();
    wheel(-120);
    ASSERT_FALSE(prompter().texts().isEmpty());
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("已经到最后一页！"));

    // In the middle of the book the wheel only scrolls.
    prompter().clear();
    window->readingSide().pdfView()->goToPageNumber(3);
    QApplication::processEvents();
    // One notch forward and one back leave the view in the middle, so neither end can be touched
    // by the way.
    wheel(-120);
    wheel(120);
    EXPECT_TRUE(prompter().texts().isEmpty()) << prompter().texts().join('|').toStdString();
}

TEST_F(MainWindowPdfAreaUseTest, ASearchHitTurnsToItsPageWithTheHitShown)
{
    ReadWidget &view = *window->readingSide().readWidget();
    view.on_search_slot("Nebula");
    // The search delivers its results later, and the list may not exist until then, so the pointer
    // is tested before the count.
    ASSERT_TRUE(waitFor([&] { return view.searchList() && view.searchList()->list()->count() == 1; }));
    emit view.searchList()->signal_itemClicked(0);
    const int index = readertest::kJourneySearchPage - 1;
    ASSERT_TRUE(waitFor([&] { return window->readingSide().pdfView()->pages()[index]->hasContent(); }));
    QApplication::processEvents();
    // The view's position is the index from 0, while the toolbar's field shows the page number
    // from 1.
    EXPECT_EQ(view.position(), QString::number(index));
    EXPECT_EQ(window->readingSide().toolBar()->pageField()->text(), QString::number(readertest::kJourneySearchPage));
    // The scroll value may differ from the page's top by up to 6 pixels for each page of the book;
    // a book of 10 pages would allow 60.
    EXPECT_LE(std::abs(scrollBar()->value() - window->readingSide().pdfView()->pages()[index]->y()), readertest::kJourneyPages * 6);
}

// Turning to the top of the page is not enough for a hit far down on it. The area must scroll on
// until the hit itself is visible.
TEST_F(MainWindowPdfAreaUseTest, ASearchHitLowOnItsPageIsScrolledIntoView)
{
    ReadWidget &view = *window->readingSide().readWidget();
    view.on_search_slot("Quasar");
    ASSERT_TRUE(waitFor([&] { return view.searchList() && view.searchList()->list()->count() == 1; }));
    emit view.searchList()->signal_itemClicked(0);
    const int index = readertest::kJourneyLowHitPage - 1;
    class Page *page = window->readingSide().pdfView()->pages()[index];
    // The highlight boxes are needed as well as the picture, since first() below requires at least
    // one box.
    ASSERT_TRUE(waitFor([&] { return page->hasContent() && !page->searchBoxes().isEmpty(); }));
    QApplication::processEvents();
    EXPECT_EQ(view.position(), QString::number(index));
    const QRectF hit = page->searchBoxes().first();
    // Converts the hit from page units to a height within the viewport. A page at 3000, a hit at
    // 700 with scale 1.5 and a scroll value of 3500 give 3000 + 1050 - 3500 = 550.
    const int top = page->y() + qRound(hit.top() * page->scale()) - scrollBar()->value();
    const int bottom = page->y() + qRound(hit.bottom() * page->scale()) - scrollBar()->value();
    const int viewport = window->readingSide().pdfView()->scrollArea()->viewport()->height();
    // Top and bottom are checked separately, so a hit cut off at either edge fails too.
    EXPECT_GE(top, 0) << "the hit lies above the area shown";
    EXPECT_LE(bottom, viewport) << "the hit lies below the area shown (" << top << " of " << viewport << ")";
}

} // namespace
