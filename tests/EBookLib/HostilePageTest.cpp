// Pages whose few bytes would crash the exports' drawing or hold it past every deadline: a calculator
// function nested a hundred thousand deep, Type 3 fonts whose glyphs each show the next font's glyph
// three times, a JBIG2 picture declaring a page of 60000 x 60000 pixels (which the decoder would fill
// for tens of seconds, looking at no deadline).
#include "EBookLib/PageImageRenderer.h"
#include "EBookLib/PdfDocument.h"
#include "tests/support/HostilePdf.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Draws the first page as the online export does, on two threads, once with one open document shared by
// them and once with a document of their own each; false with the reason in error.
bool DrawFirstPage(bool shared, const std::string &pdf, std::string &error)
{
    const auto take = [](int, EncodedPageImage &) { return true; };
    if (!shared)
    {
        const auto bytes = std::make_shared<const std::vector<unsigned char>>(pdf.begin(), pdf.end());
        return CPageImageRenderer::RenderBytesAsJpeg(bytes, {0, 0}, 1.2, 80, 2, take, error);
    }
    const auto document = CPdfDocument::CreateFromBuffer(pdf.data(), pdf.size());
    CPageImageRenderer renderer;
    if (!document || !renderer.Open(*document, error))
        return false;
    return renderer.RenderPagesAsJpeg({0, 0}, 1.2, 80, 2, take, error);
}

class HostilePageTest : public testsupport::IsolatedTest
{
};

} // namespace

TEST_F(HostilePageTest, NestedFunctionsGlyphsAndHugeJbig2PicturesAreRefusedAndTheirPlainFormsDrawn)
{
    struct Case
    {
        const char *what;
        std::string pdf;
        bool drawn;
    };
    const Case cases[] = {
        // The function is refused as damaged and the page drawn without it.
        {"calculator nested 100000 deep", testsupport::MakeNestedCalculatorPdf(100000), true},
        {"calculator nested 10 deep", testsupport::MakeNestedCalculatorPdf(10), true},
        {"30 Type 3 fonts, 3 glyphs each", testsupport::MakeNestedType3Pdf(30, 3), false},
        {"10 Type 3 fonts, 2 glyphs each", testsupport::MakeNestedType3Pdf(10, 2), false},
        {"3 Type 3 fonts, 3 glyphs each", testsupport::MakeNestedType3Pdf(3, 3), true},
        {"JBIG2 of 64 x 64", testsupport::MakeJbig2Pdf(64, 64), true},
    };
    for (const bool shared : {true, false})
    {
        for (const Case &c : cases)
        {
            std::string error;
            EXPECT_EQ(DrawFirstPage(shared, c.pdf, error), c.drawn) << c.what << (shared ? ", shared" : "") << ": "
                                                                    << error;
            if (!c.drawn)
            {
                EXPECT_NE(error.find("页面太复杂，不能在限定时间内绘制"), std::string::npos) << c.what << ": " << error;
            }
        }
    }
}

TEST_F(HostilePageTest, AJbig2PictureLargerThanItsDecoderDrawsInTimeIsRefusedBeforeItIsDecoded)
{
    // The decoder would take 450 MB for the page and as much for its region, and seconds to fill them; the
    // page is refused as too complex without either.
    for (const bool shared : {true, false})
    {
        testsupport::PeakResidentKiB(true);
        const std::int64_t before = testsupport::PeakResidentKiB();
        std::string error;
        EXPECT_FALSE(DrawFirstPage(shared, testsupport::MakeJbig2Pdf(60000, 60000), error));
        EXPECT_NE(error.find("页面太复杂，不能在限定时间内绘制"), std::string::npos) << error;
        EXPECT_LT(testsupport::PeakResidentKiB() - before, 200 * 1024) << (shared ? "shared" : "separate");
    }
}
