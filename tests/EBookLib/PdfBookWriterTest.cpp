// The illustrated books of the tests' own PDF writer, as the engine reads and draws them: the tests and
// the demonstration library rely on their text (Latin and Chinese), pictures and outline.

#include "tests/support/PdfBookWriter.h"
#include "EBookLib/PageImageRenderer.h"
#include "tests/EBookLib/TestPdf.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Text literals of this program are in the system code page; the writer takes UTF-8.
std::string Utf8(const char8_t *text)
{
    return reinterpret_cast<const char *>(text);
}

class PdfBookWriterTest : public testsupport::IsolatedTest
{
protected:
    // Pixels of the image of a 612-point wide page inside the rectangle given in points from the top left.
    struct Ink
    {
        int dark = 0;     // darker than light grey
        int coloured = 0; // far from any grey
    };
    static Ink InkIn(const PageImage &image, double left, double top, double width, double height)
    {
        const double scale = image.width / 612.0;
        Ink ink;
        for (int y = int(top * scale); y < int((top + height) * scale) && y < image.height; ++y)
            for (int x = int(left * scale); x < int((left + width) * scale) && x < image.width; ++x)
            {
                const unsigned char *pixel = &image.rgb[static_cast<size_t>((y * image.width + x) * 3)];
                const int low = std::min({pixel[0], pixel[1], pixel[2]});
                const int high = std::max({pixel[0], pixel[1], pixel[2]});
                ink.dark += high < 160 ? 1 : 0;
                ink.coloured += high - low > 40 ? 1 : 0;
            }
        return ink;
    }
};

TEST_F(PdfBookWriterTest, TheEngineReadsTheTextAndOutlineOfEveryPage)
{
    const pdfbook::Book book = pdfbook::ExampleBook(4, "Leaf");
    std::string error;
    ASSERT_TRUE(pdfbook::WriteBook(book, WorkPath("book.pdf"), error)) << error;
    const testpdf::PdfInfo info = testpdf::ReadPdfFile(WorkPath("book.pdf"));
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_EQ(info.pageCount, 4);
    for (int k = 1; k <= 4; ++k)
    {
        const std::string &text = info.pageTexts[static_cast<size_t>(k - 1)];
        EXPECT_EQ(text.rfind("Leaf " + std::to_string(k), 0), 0u) << text;
        EXPECT_NE(text.find(Utf8(u8"这是第") + std::to_string(k) + Utf8(u8"页，中文文字。")), std::string::npos)
            << text;
        EXPECT_NE(text.find("Search word: lighthouse"), std::string::npos) << text;
    }
    EXPECT_EQ(info.outline, book.outline);
}

TEST_F(PdfBookWriterTest, ChineseTextAndPicturesAreDrawn)
{
    pdfbook::Book book;
    book.pages.push_back({"Heading", {Utf8(u8"中文"), "Latin"}, 1});
    std::string error;
    const std::string bytes = pdfbook::BookBytes(book, error);
    ASSERT_FALSE(bytes.empty()) << error;
    CPageImageRenderer renderer;
    ASSERT_TRUE(renderer.Open(std::make_shared<const std::vector<unsigned char>>(bytes.begin(), bytes.end()), error))
        << error;
    PageImage image;
    ASSERT_TRUE(renderer.RenderPage(0, 1.0, image, error)) << error;
    ASSERT_GT(image.width, 0);
    // Baselines at 140 and 162 points from the top, 14-point text from the left margin of 72 points.
    EXPECT_GT(InkIn(image, 72, 128, 28, 16).dark, 20);
    EXPECT_GT(InkIn(image, 72, 150, 36, 16).dark, 20);
    EXPECT_EQ(InkIn(image, 200, 128, 300, 40).dark, 0);
    // The picture: 216 x 144 points, a line and 20 points below the last line.
    const double pixelsPerPoint = image.width / 612.0;
    EXPECT_GT(InkIn(image, 72, 204, 216, 144).coloured, 216 * 144 / 2 * pixelsPerPoint * pixelsPerPoint);
    EXPECT_EQ(InkIn(image, 300, 204, 200, 144).coloured, 0);
}

TEST_F(PdfBookWriterTest, AnOutlineEntryLeadingToNoPageIsRefused)
{
    pdfbook::Book book = pdfbook::ExampleBook(2);
    book.outline.push_back({"Nowhere", 2, 0});
    std::string error;
    EXPECT_TRUE(pdfbook::BookBytes(book, error).empty());
    EXPECT_NE(error.find("Nowhere"), std::string::npos);
    EXPECT_FALSE(pdfbook::WriteBook(book, WorkPath("none.pdf"), error));
}

} // namespace
