/*
 * Drives the page label with real Qt events over small PDFs built in memory and checks its text,
 * selection, marks, picture menu, bookmark button and release. The fixture opens a three-line
 * document, sets both scales and only then hands over the page, so its tests start from a drawn
 * label. Character boxes come back in unscaled page units, so they are multiplied by the zoom
 * before the mouse is aimed. Spies catch the label's signals, and some tests also save a picture
 * of it for a person to look at.
 */
#include "reader/view/Page.h"
#include "reader/engine/PdfPage.h"
#include "tests/reader/engine/PdfFixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pdffixtures;

namespace
{

// Three lines at the left margin, 20 points high, and a red picture below them.
std::string threeLinePdf()
{
    // 20 by 20 pixels at three bytes each make the 1200 bytes that the image dictionary below
    // promises. The initializer list appends zero bytes too, where a C string would end at the
    // first one.
    std::string red;
    for (int i = 0; i < 400; ++i)
        red += {char(255), char(0), char(0)};
    // The matrix puts the picture 50 to 250 points across and 300 to 500 points up. The resources
    // name it as object 5, so the stream handed over last has to get that number.
    return onePage("BT /F1 20 Tf 50 700 Td (First line of text) Tj 0 -30 Td (Second line here) Tj 0 -30 Td "
                   "(Third and last) Tj ET q 200 0 0 200 50 300 cm /Im1 Do Q",
                   "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Im1 5 0 R "
                   ">> >>",
                   {PdfStream("/Type /XObject /Subtype /Image /Width 20 /Height 20 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8",
                              red)});
}

QString screenshotPath(const QString &name)
{
    // The folder sits beside the test program, so the pictures land in the same place whatever the
    // working directory is.
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screenshots"));
    return folder.filePath(QStringLiteral("screenshots/") + name);
}

void moveMouse(QWidget *widget, const QPoint &point)
{
    // A move changes no button, hence NoButton, but the held buttons still name the left one.
    // Without that the event would look like hovering instead of a drag.
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class PageLabel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document = open(pdf);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // document without checking it again.
        ASSERT_NE(document, nullptr);
        label.setScale(zoom);
        label.setFitScale(zoom);
        label.setPageInfo(document->page(0));
        label.show();
        ASSERT_NE(label.pageInfo(), nullptr);
    }

    // The centre of character i of the label's text, in label pixels.
    QPoint charCentre(int i) const
    {
        // The index must belong to an existing character: a failed indexOf gives -1, which at()
        // does not accept.
        const QRectF box = label.charBoxes().at(i);
        return (box.center() * zoom).toPoint();
    }

    void drag(int fromChar, int toChar)
    {
        const QPoint from = charCentre(fromChar), to = charCentre(toChar);
        QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, from);
        moveMouse(&label, (from + to) / 2);
        moveMouse(&label, to);
        QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, to);
    }

    const float zoom = 1.25f;
    const std::string pdf = threeLinePdf();
    // Members are destroyed in reverse order, so the label goes before the document its page came
    // from, and the bytes in pdf go after both.
    std::unique_ptr<PdfDocument> document;
    Page label;
};

TEST_F(PageLabel, TextIsCleanedAndTheLinesJoined)
{
    EXPECT_EQ(label.pageText().toStdString(), "First line of text Second line here Third and last\n");
    // One box per character, the final line feed included, lets an index into the text serve for
    // the boxes too.
    EXPECT_EQ(label.charBoxes().size(), label.pageText().size());
    // A page of 600 by 800 points at zoom 1.25 gives 750 by 1000 pixels.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(750, 1000));
}

TEST_F(PageLabel, DragOverThreeLinesSelectsFromALineStart)
{
    QSignalSpy spy(&label, &Page::signal_selectText);
    const QString &text = label.pageText();
    // Adding 3 aims at the "t" of "last", the final visible character. Only the line feed lies
    // beyond it, which is why the expected text is chopped by one.
    drag(0, text.indexOf("last") + 3);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), text.chopped(1));
    EXPECT_TRUE(spy.at(0).at(2).toBool());
    // The joined text has spaces between its lines, yet the selection still gives one box for each
    // of the three printed lines.
    EXPECT_EQ(label.selectionBoxes().size(), 3);
    label.grab().save(screenshotPath("page-label-selection.png"));
}

TEST_F(PageLabel, DragWithinALineSelectsThePieceBetween)
{
    QSignalSpy spy(&label, &Page::signal_selectText);
    const QString &text = label.pageText();
    const int start = text.indexOf("Second"), end = start + 5;
    // The drag runs backwards, from the "d" of "Second" to its "S"; the selected text must still
    // come out in reading order with both end letters included.
    drag(end, start);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "Second");
    EXPECT_FALSE(spy.at(0).at(2).toBool());
    EXPECT_EQ(label.selectionBoxes().size(), 1);
}

TEST_F(PageLabel, DragFromWhiteSpaceSelectsNothing)
{
    QSignalSpy spy(&label, &Page::signal_selectText);
    // This point lies in the empty margin, so the press finds no character to start from, and
    // ending on a character must not make up for that.
    QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveMouse(&label, charCentre(10));
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, charCentre(10));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(label.selectionBoxes().isEmpty());
}

TEST_F(PageLabel, ClickOnAnUnderlineReportsThePoint)
{
    // Both points are left null, so the mark has to be found by its text alone.
    const QRectF bounds = label.addMark("#ff0000", QPointF(), QPointF(), QString(), "line here");
    EXPECT_FALSE(bounds.isEmpty());
    ASSERT_EQ(label.marks().size(), 1);
    QSignalSpy spy(&label, &Page::signal_selectText);
    const QPoint onMark = charCentre(label.pageText().indexOf("here"));
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, onMark);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString());
    EXPECT_EQ(spy.at(0).at(1).toPoint(), onMark);
    // A click off any mark still sends the signal, with (-1, -1) in place of a position.
    EXPECT_EQ(spy.at(1).at(1).toPoint(), QPoint(-1, -1));
    // The previous click missed the mark, so it is clicked again to be the current one when
    // removeCurrentNote is called.
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, onMark);
    EXPECT_EQ(label.removeCurrentNote(), "line here");
    EXPECT_TRUE(label.marks().isEmpty());
}

TEST_F(PageLabel, SelectionBecomesAMarkWithANote)
{
    const QString &text = label.pageText();
    drag(text.indexOf("First"), text.indexOf("First") + 4);
    // Starts as true so that the check for false proves applyMark wrote its answer.
    bool changedExisting = true;
    const QRectF bounds = label.applyMark("#00aa00", "First", "a note", changedExisting);
    EXPECT_FALSE(changedExisting);
    EXPECT_FALSE(bounds.isEmpty());
    ASSERT_EQ(label.marks().size(), 1);
    EXPECT_NE(label.marks()[0].icon, nullptr);
    QString note;
    EXPECT_TRUE(label.noteTextAt(note));
    EXPECT_EQ(note, "a note");
    label.clearNotes();
    EXPECT_TRUE(label.marks().isEmpty());
}

TEST_F(PageLabel, SearchHitsAndMarksArePainted)
{
    const QString &text = label.pageText();
    const int at = text.indexOf("Second");
    // The boxes share the text's indices, so six boxes from the start of "Second" cover exactly
    // that word.
    label.setSearchHighlights(label.charBoxes().mid(at, 6));
    label.setHighlightVisible(true);
    label.addMark("#fea117", QPointF(), QPointF(), QString(), "Third");
    const QImage image = label.grab().toImage();
    image.save(screenshotPath("page-label-search-hit.png"));
    const QPoint hit = charCentre(at + 1);
    EXPECT_NE(image.pixelColor(hit), QColor(Qt::white));
    // White has a red part of 255, so a value under 200 shows a clear tint and not a faint trace.
    // Reading the image at a label position needs a device pixel ratio of 1.
    EXPECT_LT(image.pixelColor(hit).red(), 200);
}

TEST_F(PageLabel, ReleasedPageKeepsItsText)
{
    // A copy and not a reference, as otherwise the later comparison would hold the label's text
    // against itself.
    const QString text = label.pageText();
    label.releasePage();
    EXPECT_EQ(label.pageInfo(), nullptr);
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.pageText(), text);
    label.setPageInfo(document->page(0));
    EXPECT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(PageLabel, PictureMenuCopiesThePicture)
{
    QSignalSpy copies(&label, &Page::signal_grapPic);
    // Queued before the event is sent, because an open menu runs its own event loop and sendEvent
    // would not return until it closes. The timer fires inside that loop, triggers the first
    // action and closes the menu.
    QTimer::singleShot(0, [] {
        if (QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        {
            menu->actions().at(0)->trigger();
            menu->close();
        }
    });
    // The picture's centre is 150 points across and 400 down, which becomes (188, 500) in label
    // pixels after rounding.
    const QPoint onPicture((QPointF(150, 400) * zoom).toPoint());
    QContextMenuEvent event(QContextMenuEvent::Mouse, onPicture, label.mapToGlobal(onPicture));
    QApplication::sendEvent(&label, &event);
    ASSERT_EQ(copies.count(), 1);
    // The copy has the picture's own 20 by 20 pixels, not the 250 by 250 it covers on the label.
    EXPECT_EQ(copies.at(0).at(0).value<QPixmap>().size(), QSize(20, 20));
}

TEST_F(PageLabel, BookmarkButtonShowsOnlyAtFitWidth)
{
    QWidget area;
    area.resize(800, 1200);
    label.setParent(&area);
    label.move(0, 0);
    area.show();
    QSignalSpy marked(&label, &Page::signal_marked);
    QSignalSpy others(&label, &Page::signal_destoryButton);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    ASSERT_NE(label.markButton(), nullptr);
    EXPECT_EQ(others.count(), 1);
    EXPECT_EQ(label.markButton()->pos(), QPoint(label.width() - 90, 40));
    label.markButton()->click();
    ASSERT_EQ(marked.count(), 1);
    EXPECT_TRUE(marked.at(0).at(0).toBool());
    EXPECT_EQ(marked.at(0).at(1).toString(), label.pageText().left(100));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.markButton(), nullptr);
    // The fit scale stays 1.25, so at 2.0 the page is no longer at fit width and entering it must
    // not bring the button back.
    label.setScale(2.0f);
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.markButton(), nullptr);
    // A parent widget deletes its children. The label is a member of the fixture, so it has to
    // leave area before area is destroyed.
    label.setParent(nullptr);
}

TEST(PageLabelText, TheBookmarkButtonLiesBesideTheTextNotOverIt)
{
    // Lines of capitals from 40 to 560 points down the whole page: only the right margin is free.
    std::string content = "BT /F1 12 Tf 40 780 Td";
    // 54 lines of 52 letters give 2808 characters, well over the 1000 demanded below, so a page
    // whose text was not read cannot pass unnoticed.
    for (int line = 0; line < 54; ++line)
        content += " (" + std::string(52, 'M') + ") Tj 0 -14 Td";
    content += " ET";
    const std::string pdf = onePage(content, standardFonts());
    std::unique_ptr<PdfDocument> document = open(pdf);
    ASSERT_NE(document, nullptr);
    QWidget area;
    area.resize(800, 1200);
    Page label(&area);
    label.setScale(1.25f);
    label.setFitScale(1.25f);
    label.setPageInfo(document->page(0));
    area.show();
    ASSERT_GT(label.charBoxes().size(), 1000);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    ASSERT_NE(label.markButton(), nullptr);
    const QRect button = label.markButton()->geometry();
    EXPECT_LE(button.right(), label.width());
    // The boxes are in page units and the button in label pixels, so each box is scaled by 1.25
    // before the two are compared.
    for (const QRectF &box : label.charBoxes())
        ASSERT_FALSE(QRectF(box.topLeft() * 1.25, box.size() * 1.25).intersects(button))
            << "the button covers the text at " << box.x() << "," << box.y();
}

TEST(PageLabelDamaged, PageTooLargeToDrawLeavesTheLabelEmpty)
{
    // The entries become objects 2 and 3: the page tree lists 3 as its child and the page names 2
    // as its parent.
    const std::string pdf = pdfOf(
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] >>"});
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    Page label;
    label.setPageInfo(document->page(0));
    EXPECT_EQ(label.pageInfo(), nullptr);
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    // At 0.05 the 14400 point sides shrink to 720 pixels, so the same page can be drawn. The
    // refusal above therefore depends on the drawn size and leaves the label usable.
    label.setScale(0.05f);
    label.setPageInfo(document->page(0));
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(720, 720));
}

TEST(PageLabelDamaged, MissingContentShowsTheDamagedPageText)
{
    Page label;
    label.resize(600, 400);
    // A null page is a valid argument here: the label shows a message instead of a picture.
    label.setPageInfo(nullptr);
    EXPECT_EQ(label.text(), QStringLiteral("当前页已损坏，无法正常显示！"));
    label.show();
    label.grab().save(screenshotPath("page-label-damaged.png"));
}

} // namespace
