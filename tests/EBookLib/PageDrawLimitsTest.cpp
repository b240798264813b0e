// The exports' drawing of pages that would hold the engine or its memory for long: a shading of pieces each
// as large as the page, a JPEG 2000 picture of 16000 x 16000 pixels, and a book whose pages each stay
// within their deadline but not all of them together.
#include "EBookLib/EBook.h"
#include "EBookLib/PageImageRenderer.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/PdfDrawLimits.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The two ways an export draws many pages: threads sharing one open document, or threads with documents
// of their own read from the PDF bytes.
enum class Crew
{
    SharedDocument,
    SeparateDocuments
};

const Crew kCrews[] = {Crew::SharedDocument, Crew::SeparateDocuments};

// Draws the pages as the online export does, on two threads; false with the reason in error.
bool DrawPages(Crew crew, const std::string &pdf, const std::vector<int32_t> &pages, std::string &error)
{
    const auto take = [](int, EncodedPageImage &) { return true; };
    if (crew == Crew::SeparateDocuments)
    {
        const auto bytes = std::make_shared<const std::vector<unsigned char>>(pdf.begin(), pdf.end());
        return CPageImageRenderer::RenderBytesAsJpeg(bytes, pages, 1.2, 80, 2, take, error);
    }
    const auto document = CPdfDocument::CreateFromBuffer(pdf.data(), pdf.size());
    CPageImageRenderer renderer;
    if (!document || !renderer.Open(*document, error))
        return false;
    return renderer.RenderPagesAsJpeg(pages, 1.2, 80, 2, take, error);
}

const char *Name(Crew crew)
{
    return crew == Crew::SharedDocument ? "shared document" : "separate documents";
}

// The budget of a whole export lowered for one test.
class LoweredBookBudget
{
public:
    explicit LoweredBookBudget(std::chrono::milliseconds base) : m_kept(pdfdraw::CurrentBudgets())
    {
        pdfdraw::CurrentBudgets().bookBase = base;
        pdfdraw::CurrentBudgets().bookPerPage = std::chrono::milliseconds{0};
    }
    ~LoweredBookBudget() { pdfdraw::CurrentBudgets() = m_kept; }
    LoweredBookBudget(const LoweredBookBudget &) = delete;
    LoweredBookBudget &operator=(const LoweredBookBudget &) = delete;

private:
    pdfdraw::Budgets m_kept;
};

class PageDrawLimitsTest : public testsupport::IsolatedTest
{
};

} // namespace

TEST_F(PageDrawLimitsTest, AShadingOfPiecesEachAsLargeAsThePageIsRefusedAndAPlainOneDrawn)
{
    // Each page image is 800 x 800 pixels: 600 triangles of half of it, or 200 patches of all of it, are
    // several times the work of any real shading; two triangles or four patches are drawn.
    struct Case
    {
        const char *what;
        std::string pdf;
        bool drawn;
    };
    const Case cases[] = {
        {"600 triangles", testsupport::MakeMeshShadingPdf(4, 600), false},
        {"200 Coons patches", testsupport::MakeMeshShadingPdf(6, 200), false},
        {"2 triangles", testsupport::MakeMeshShadingPdf(4, 2), true},
        {"4 Coons patches", testsupport::MakeMeshShadingPdf(6, 4), true},
    };
    for (const Crew crew : kCrews)
    {
        for (const Case &c : cases)
        {
            std::string error;
            EXPECT_EQ(DrawPages(crew, c.pdf, {0}, error), c.drawn) << c.what << ", " << Name(crew) << ": " << error;
            if (!c.drawn)
            {
                EXPECT_NE(error.find("页面太复杂，不能在限定时间内绘制"), std::string::npos) << c.what << ": " << error;
            }
        }
    }
}

TEST_F(PageDrawLimitsTest, APictureThatNeedsMoreMemoryThanTheDocumentsCeilingFailsItsPage)
{
    // 16000 x 16000 grey pixels, decoded, are more than a gigabyte: the page fails at once, saying why,
    // before anything is decoded. A picture of 64 x 64 pixels is drawn.
    for (const Crew crew : kCrews)
    {
        std::string error;
        EXPECT_FALSE(DrawPages(crew, testsupport::MakeJpxPdf(16000, 16000), {0}, error)) << Name(crew);
        EXPECT_NE(error.find("页面需要的内存超出限度"), std::string::npos) << Name(crew) << ": " << error;
        error.clear();
        EXPECT_TRUE(DrawPages(crew, testsupport::MakeJpxPdf(64, 64), {0}, error)) << Name(crew) << ": " << error;
    }
}

TEST_F(PageDrawLimitsTest, ThreadsDrawingOneDocumentShareItsCeiling)
{
    // A picture of 2000 x 2000 grey pixels takes about 20 MB to decode: under a ceiling of 16 MB its page
    // fails as one that needs more memory, under the usual one it is drawn.
    const std::string pdf = testsupport::MakeJpxPdf(2000, 2000);
    for (const size_t ceiling : {size_t{16} << 20, pdfdraw::kMemoryCeiling})
    {
        const auto memory = std::make_shared<pdfdraw::MemoryCeiling>(ceiling);
        CPageImageRenderer renderer(CPageImageRenderer::kDefaultStore, memory);
        std::string error;
        ASSERT_TRUE(renderer.Open(std::make_shared<const std::vector<unsigned char>>(pdf.begin(), pdf.end()), error))
            << error;
        const bool drawn = renderer.RenderPagesAsJpeg({0, 0, 0}, 1.2, 80, 3, [](int, EncodedPageImage &) { return true; },
                                                      error);
        EXPECT_EQ(drawn, ceiling == pdfdraw::kMemoryCeiling) << ceiling << ": " << error;
        if (!drawn)
        {
            EXPECT_NE(error.find("页面需要的内存超出限度"), std::string::npos) << error;
        }
        EXPECT_LE(memory->Used(), ceiling);
    }
}

TEST_F(PageDrawLimitsTest, AnExportOfPagesThatTogetherTakeLongerThanTheBooksBudgetAnswersItsError)
{
    // Forty pages that each draw 2^14 fills of the same form stay within their own deadlines, but not
    // within a budget of a quarter of a second for the book; three plain pages are.
    const LoweredBookBudget budget(std::chrono::milliseconds{250});
    CEBook book;
    const std::string heavy = testsupport::MakeSharedFormBookPdf(40, 14);
    const auto heavyDocument = CPdfDocument::CreateFromBuffer(heavy.data(), heavy.size());
    ASSERT_NE(heavyDocument, nullptr);
    EXPECT_EQ(book.ExportOnline(*heavyDocument, WorkPath("heavy.ebk")), -1);
    for (const Crew crew : kCrews)
    {
        std::string error;
        std::vector<int32_t> pages(40);
        for (int32_t page = 0; page < 40; ++page)
            pages[static_cast<size_t>(page)] = page;
        EXPECT_FALSE(DrawPages(crew, heavy, pages, error)) << Name(crew);
        EXPECT_NE(error.find("图书太复杂，不能在限定时间内绘制全部页面"), std::string::npos) << Name(crew) << ": " << error;
    }
    const std::string plain = testsupport::MakeSizedPdf({{200, 300}, {300, 200}, {200, 200}});
    const auto plainDocument = CPdfDocument::CreateFromBuffer(plain.data(), plain.size());
    ASSERT_NE(plainDocument, nullptr);
    EXPECT_EQ(book.ExportOnline(*plainDocument, WorkPath("plain.ebk")), 1);
}
