/*
 * Checks how PDF pages become text, extracted pictures and rendered images, using small PDFs
 * assembled in memory, spans made by hand and one sample file. Text comes in a document form and a
 * page form, and both fill a list of boxes parallel to the characters, so one index serves for
 * both. Page coordinates run down from the top left, while the operators in the content strings
 * count up from the bottom of a page 600 wide and 800 high. A picture at PDF height y is therefore
 * looked up at 800 - y.
 */
#include "reader/engine/PdfPage.h"
#include "tests/reader/engine/PdfFixtures.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace pdffixtures;

namespace
{

// The pixel string has to hold width * height * 3 bytes, row by row from the top, because
// DeviceRGB at 8 bits takes three bytes a pixel.
std::string rgbImage(int width, int height, const std::string &pixels)
{
    return PdfStream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                         std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                     pixels);
}

// Takes one byte a pixel, so a 16 x 16 picture needs 256 bytes.
std::string greyImage(int width, int height, const std::string &pixels)
{
    return PdfStream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                         std::to_string(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                     pixels);
}

// The count is in pixels, not bytes: 400 pixels give a string of 1200 bytes, enough for a 20 x 20
// RGB picture.
std::string filled(int pixels, unsigned char r, unsigned char g, unsigned char b)
{
    std::string data;
    for (int i = 0; i < pixels; ++i)
        data += {char(r), char(g), char(b)};
    return data;
}

// Images: Im1 red at 50..150, Im2 half red, half green at 100..200 (drawn last), Im3 only 15 pixels wide,
// Im4 200 grey levels in 16 x 16 pixels, Im5 400 colours.
std::string picturePdf()
{
    // The 256 grey pixels take the values 0 to 199 and then 0 to 55 again, which leaves 200
    // different levels. In the colour data, pixels 0 and 256 agree in red and blue but differ in
    // green (0 and 100), so all 400 pixels stay distinct and exceed the 256 entries an 8-bit
    // palette can hold.
    std::string grey, colours;
    for (int i = 0; i < 256; ++i)
        grey += char(i % 200);
    for (int i = 0; i < 400; ++i)
        colours += {char(i % 256), char(i / 256 * 100), char(255 - i % 256)};
    // Each cm scales the unit square of an image to 100 x 100 and puts its lower left corner at
    // the last two numbers. The order of the Do operators decides what lies on top.
    const std::string content = "q 100 0 0 100 50 50 cm /Im1 Do Q q 100 0 0 100 100 100 cm /Im2 Do Q "
                                "q 100 0 0 100 300 300 cm /Im3 Do Q q 100 0 0 100 400 400 cm /Im4 Do Q "
                                "q 100 0 0 100 400 600 cm /Im5 Do Q";
    // The objects in the list are numbered from 5 in the order given, so adding or moving one
    // means changing the references in the resources too.
    return onePage(content, "<< /XObject << /Im1 5 0 R /Im2 6 0 R /Im3 7 0 R /Im4 8 0 R /Im5 9 0 R >> >>",
                   {rgbImage(20, 20, filled(400, 255, 0, 0)),
                    rgbImage(20, 20, filled(200, 255, 0, 0) + filled(200, 0, 255, 0)),
                    rgbImage(15, 20, filled(300, 0, 0, 255)), greyImage(16, 16, grey), rgbImage(20, 20, colours)});
}

TEST(PdfPageText, ThreeOneLetterSpansAreSeparatedByHalfWidthSpaces)
{
    // The size stays at 20 and only the font changes, so the font alone has to split the letters
    // into spans.
    const std::string pdf =
        onePage("BT /F1 20 Tf 100 700 Td (A) Tj /F2 20 Tf (B) Tj /F3 20 Tf (C) Tj ET", standardFonts());
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    QList<QRectF> boxes;
    EXPECT_EQ(document->pageText(0, boxes), QStringLiteral("A B C"));
    // Three letters and two inserted spaces: an inserted space gets a box as well, starting at the
    // right edge of the letter before it and half as wide.
    ASSERT_EQ(boxes.size(), 5);
    const QRectF a = boxes[0], space = boxes[1];
    EXPECT_DOUBLE_EQ(space.x(), a.x() + a.width());
    EXPECT_DOUBLE_EQ(space.y(), a.y());
    EXPECT_DOUBLE_EQ(space.width(), a.width() * 0.5);
    EXPECT_DOUBLE_EQ(space.height(), a.height());

    auto page = document->page(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->spans().size(), 3);
    QList<QRectF> pageBoxes;
    EXPECT_EQ(page->extractText(pageBoxes), QStringLiteral("A B C\n"));
    // The closing line feed of the page text has no place on the page, so its box is empty.
    EXPECT_EQ(pageBoxes.last(), QRectF());
}

TEST(PdfPageText, SizeChangeStartsANewSpan)
{
    const std::string pdf = onePage("BT /F1 20 Tf 100 700 Td (ab) Tj /F1 30 Tf (cd) Tj ET", standardFonts());
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    QList<QRectF> boxes;
    EXPECT_EQ(document->pageText(0, boxes), QStringLiteral("ab cd"));
}

TEST(PdfPageText, TwoLinesAreTwoWordsInTheDocumentTextAndSplitInThePageText)
{
    const std::string pdf = onePage("BT /F1 20 Tf 100 700 Td (Hello) Tj 0 -40 Td (World) Tj ET", standardFonts());
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    QList<QRectF> boxes;
    EXPECT_EQ(document->pageText(0, boxes), QStringLiteral("Hello\nWorld"));
    auto page = document->page(0);
    ASSERT_NE(page, nullptr);
    QList<QRectF> pageBoxes;
    EXPECT_EQ(page->extractText(pageBoxes), QStringLiteral("Hello\nWorld\n"));
    // Five letters, a line feed, five letters and the closing line feed make 12 boxes. Index 5 is
    // the first line feed and index 6 the W of the second line.
    ASSERT_EQ(pageBoxes.size(), 12);
    EXPECT_EQ(pageBoxes[5], QRectF());
    QRectF hit;
    EXPECT_TRUE(page->charAt(pageBoxes[6].center(), hit));
    EXPECT_EQ(hit, pageBoxes[6]);
    EXPECT_FALSE(page->charAt(QPointF(5, 5), hit));
}

// Text builders over spans made by hand.
PdfTextSpan spanOf(const QString &text, double x, double y = 10, double width = 10, double height = 12)
{
    // Lays the characters side by side: with the default width of 10, the second one of a span at
    // x = 50 starts at 60.
    QList<PdfTextChar> chars;
    for (int i = 0; i < text.size(); ++i)
        chars.append(PdfTextChar{text[i].unicode(), QRectF(x + i * width, y, width, height)});
    return PdfTextSpan(chars);
}

TEST(PdfPageText, SpanOfNoCharactersAddsNoSeparator)
{
    QList<QRectF> boxes;
    // The outer list holds lines and the inner one the spans of a line. The empty span between the
    // two others must not bring a second space, hence four boxes for "ab c".
    EXPECT_EQ(documentPageText({{spanOf("ab", 0), PdfTextSpan(), spanOf("c", 50)}}, boxes), "ab c");
    EXPECT_EQ(boxes.size(), 4);
}

TEST(PdfPageText, LineEndingInASpaceEndsWithALineFeed)
{
    QList<QRectF> boxes;
    const QString text = documentPageText({{spanOf("ab ", 0)}, {spanOf("cd", 0, 30)}}, boxes);
    // The line feed takes the place of the trailing space instead of following it, and the box at
    // that index becomes empty.
    EXPECT_EQ(text, "ab\ncd");
    EXPECT_EQ(boxes[2], QRectF());
    QList<QRectF> pageBoxes;
    EXPECT_EQ(pageContentText({{spanOf("ab ", 0)}, {spanOf("cd", 0, 30)}}, pageBoxes), "ab\ncd\n");
    EXPECT_EQ(pageBoxes.size(), 6);
}

TEST(PdfPageText, LinesWithoutATrailingSpaceStayApart)
{
    QList<QRectF> boxes;
    EXPECT_EQ(documentPageText({{spanOf("this", 0)}, {spanOf("text", 0, 30)}, {spanOf("end ", 0, 50)}}, boxes),
              "this\ntext\nend\n");
    // 4 + 1 + 4 + 1 + 3 + 1 characters. The last line feed is there only because "end " closes
    // with a space; a last line without one adds nothing to the document text.
    ASSERT_EQ(boxes.size(), 14);
    EXPECT_EQ(boxes[4], QRectF());
    EXPECT_EQ(boxes[5], QRectF(0, 30, 10, 12));
    // A Chinese sentence broken over two lines stays one run of text.
    boxes.clear();
    EXPECT_EQ(documentPageText({{spanOf(QStringLiteral("星云"), 0)}, {spanOf(QStringLiteral("升起"), 0, 30)}}, boxes),
              QStringLiteral("星云升起"));
}

TEST(PdfPageText, UnprintableCharactersBecomeQuestionMarksAndWhiteSpaceASpace)
{
    QList<QRectF> boxes;
    // The control character 0x01 turns into a question mark, the ideographic space 0x3000 into a
    // plain space, and the Chinese character passes unchanged.
    EXPECT_EQ(documentPageText({{spanOf(QString("a") + QChar(0x01) + QChar(0x3000) + QChar(0x4E2D), 0)}}, boxes),
              QString("a? ") + QChar(0x4E2D));
}

TEST(PdfPageText, LigatureLettersShareTheGlyphBox)
{
    SKIP_WITHOUT_PDF_SAMPLE("009-pdflatex-geotopo_GeoTopo-komprimiert.pdf");
    auto document = PdfDocument::openFile(sample("009-pdflatex-geotopo_GeoTopo-komprimiert.pdf"));
    ASSERT_NE(document, nullptr);
    auto page = document->page(5);
    ASSERT_NE(page, nullptr);
    QList<QRectF> boxes;
    const QString text = page->extractText(boxes);
    const int at = text.indexOf("Grundbegriffe");
    // indexOf gives -1 when the word is missing, and the loop below would then read boxes at a
    // negative index.
    ASSERT_GE(at, 0);
    // The word has 13 letters, with the double f at offsets 10 and 11. None of them may be left
    // without a width, even where one glyph stands for several letters.
    for (int i = at; i < at + 13; ++i)
        EXPECT_GT(boxes[i].width(), 0) << i - at;
    EXPECT_LT(boxes[at + 8].right(), boxes[at + 9].right());
}

TEST(PdfPageImages, TopmostPictureWinsAndSmallOnesAreLeftOut)
{
    const std::string pdf = picturePdf();
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    auto page = document->page(0);
    ASSERT_NE(page, nullptr);
    // Five pictures are drawn, but the one 15 pixels wide is not counted. The indexes run from the
    // last drawn to the first: Im5 is 0, Im4 is 1, Im2 is 2 and Im1 is 3.
    EXPECT_EQ(page->imageCount(), 4);
    // The point lies at 125, 125 from the bottom left, inside both Im1 and Im2. Im2 is drawn later
    // and wins; its top edge is at 800 - 200 = 600.
    const QPointF overlap = page->toPagePoint(QPointF(125, 800 - 125), 1, 1, 0);
    const int top = page->imageAt(overlap);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(page->imageBox(top), QRectF(100, 600, 100, 100));
    EXPECT_EQ(page->imageAt(QPointF(75, 725)), 3);
    // This point falls on Im3, which is drawn on the page but left out of the list.
    EXPECT_EQ(page->imageAt(QPointF(350, 450)), -1);
    EXPECT_EQ(page->imageAt(QPointF(5, 5)), -1);
}

TEST(PdfPageImages, PicturesOfFewColoursBecomePaletteImages)
{
    const std::string pdf = picturePdf();
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    auto page = document->page(0);
    ASSERT_NE(page, nullptr);
    QImage grey, photo, twoColours;
    // 450, 350 from the top is PDF height 450, where Im4 lies. Its 200 levels fit a palette, while
    // the 400 colours of Im5 do not and stay RGB32.
    ASSERT_TRUE(page->renderImage(page->imageAt(QPointF(450, 350)), grey));
    EXPECT_EQ(grey.format(), QImage::Format_Indexed8);
    EXPECT_EQ(grey.colorCount(), 200);
    EXPECT_EQ(grey.size(), QSize(16, 16));
    ASSERT_TRUE(page->renderImage(page->imageAt(QPointF(450, 150)), photo));
    EXPECT_EQ(photo.format(), QImage::Format_RGB32);
    ASSERT_TRUE(page->renderImage(page->imageAt(QPointF(150, 650)), twoColours));
    EXPECT_EQ(twoColours.format(), QImage::Format_Indexed8);
    EXPECT_EQ(twoColours.colorCount(), 2);
    // The first 200 of the 400 pixels are red, so rows 0 to 9 are red and rows 10 to 19 green.
    EXPECT_EQ(twoColours.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(twoColours.pixel(0, 19), qRgb(0, 255, 0));
    QPixmap pixmap;
    EXPECT_TRUE(page->renderImage(0, pixmap));
    EXPECT_EQ(pixmap.size(), QSize(20, 20));
    // With four pictures, index 7 is out of range and has to be refused with false.
    EXPECT_FALSE(page->renderImage(7, pixmap));
}

TEST(PdfPageRendering, PageIsDrawnOnWhiteAtTheScale)
{
    // The blue rectangle fills the lower left quarter of the page. At half scale it covers x 0 to
    // 150 and the rows from 200 down, so row 10 shows the white ground and row 390 the blue.
    const std::string pdf = onePage("0 0 1 rg 0 0 300 400 re f", "<< >>");
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    auto page = document->page(0);
    ASSERT_NE(page, nullptr);
    QImage image;
    page->renderPage(image, 0.5f, 0.5f, 0);
    ASSERT_EQ(image.size(), QSize(300, 400));
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(10, 390), qRgb(0, 0, 255));
    QImage again;
    // A quarter turn swaps the sides, so 600 x 800 becomes 800 x 600.
    page->renderPage(again, 1, 1, 90);
    EXPECT_EQ(again.size(), QSize(800, 600));
}

TEST(PdfPageRendering, ViewAndPageSpaceConvertBothWays)
{
    const std::string pdf = onePage("", "<< >>");
    auto document = open(pdf);
    auto page = document->page(0);
    ASSERT_NE(page, nullptr);
    // Different factors for x and y show up a swap of the two: 10 * 2 = 20 and 20 * 3 = 60.
    EXPECT_EQ(page->toViewPoint(QPointF(10, 20), 2, 3, 0), QPointF(20, 60));
    EXPECT_EQ(page->toPagePoint(QPointF(20, 60), 2, 3, 0), QPointF(10, 20));
    EXPECT_EQ(page->toViewRect(QRectF(10, 20, 30, 40), 2, 2, 0), QRectF(20, 40, 60, 80));
}

} // namespace
