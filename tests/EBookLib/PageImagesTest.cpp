/*
 * Tests the path from PDF pages to JPEG images at several levels: size computation, file naming,
 * the JPEG writer, the calls that write a folder of images, and the renderer that spreads pages
 * over worker threads. The fixture builds PDFs with known page sizes in a work folder and reads
 * the results back, partly through a small JPEG header parser of its own, so that the sizes are
 * not judged by the library alone. The renderer tests run each scenario twice, once with threads
 * sharing a document and once with separate documents, and expect the same outcome from both.
 */
#include "EBookLib/EBook.h"
#include "EBookLib/JpegWriter.h"
#include "EBookLib/PageImageRenderer.h"
#include "EBookLib/PdfDocument.h"
#include "Quor/LogFile.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PdfSamples.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Result of ParseJpegHeader. The sizes mean something only when valid is set, so tests check that
// flag before comparing them.
struct JpegHeader
{
    bool valid = false;
    int width = 0;
    int height = 0;
};

// Width and height from the frame header, found by walking the markers.
JpegHeader ParseJpegHeader(const std::string &bytes)
{
    JpegHeader header;
    // Needs the start-of-image marker FF D8 and at least one more marker's worth of bytes. Empty
    // or very short input therefore gives an invalid header instead of an out-of-range read. The
    // casts matter because char may be signed, and 0xFF would then compare as -1.
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return header;
    size_t i = 2;
    while (i + 4 <= bytes.size())
    {
        // Segments follow each other without gaps, so a byte other than FF here means the walk has
        // lost its place or the data is no JPEG. The header is returned still invalid.
        if (static_cast<unsigned char>(bytes[i]) != 0xFF)
            return header;
        const unsigned char marker = static_cast<unsigned char>(bytes[i + 1]);
        // Big-endian length that counts its own two bytes but not the two marker bytes. For
        // example, 00 10 gives 16.
        const size_t length =
            (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        // Frame headers use C0 to CF, except three codes inside that range: C4 holds Huffman
        // tables, C8 is reserved and CC holds arithmetic coding settings. Reading a size from one
        // of those would give nonsense.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && i + 9 <= bytes.size())
        {
            // The sample precision at i + 4 is skipped. Height comes before width, both
            // big-endian: 05 AE is 5 * 256 + 174 = 1454.
            header.height = (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
            header.width = (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
            header.valid = true;
            return header;
        }
        // Skips the marker and its segment. A segment at offset 2 with length 16 puts the next
        // marker at 2 + 2 + 16 = 20.
        i += 2 + length;
    }
    return header;
}

class PageImagesTest : public testsupport::IsolatedTest
{
protected:
    // Writes a PDF with one page for each width and height pair and returns its path. EXPECT is
    // used because the fatal ASSERT macros only work in functions returning void.
    std::string MakePdfFile(const std::string &name, const std::vector<std::pair<int, int>> &sizes)
    {
        const std::string path = WorkPath(name);
        EXPECT_TRUE(testsupport::WriteFileBytes(path, testsupport::MakeSizedPdf(sizes)));
        return path;
    }
    // Can be called repeatedly within one test, since create_directories accepts a folder that
    // already exists. Several tests rely on this to make subfolders.
    std::string ImagesFolder()
    {
        const std::filesystem::path folder = WorkFolder() / "images";
        std::filesystem::create_directories(folder);
        return folder.string();
    }
    // The file name must match the pattern "tpage%d.jpg" that the tests pass to SavePagesAsJPG.
    // Page numbers in it start at 0.
    JpegHeader ImageHeader(const std::string &folder, int page)
    {
        return ParseJpegHeader(testsupport::ReadFileBytes(folder + "/tpage" + std::to_string(page) + ".jpg"));
    }
    bool ImageExists(const std::string &folder, int page)
    {
        return std::filesystem::exists(folder + "/tpage" + std::to_string(page) + ".jpg");
    }
};

} // namespace

TEST(PageImageGeometryTest, ScaleCapAndMinimumWidth)
{
    struct Case
    {
        int pageWidth, pageHeight;
        int width, height, zoomPercent;
    };
    // A 1000x800 page is held to 1500 on its long side, a factor of 1.5, hence 1500x1200 and 150
    // percent. A 200x300 page would come out narrower than 800, so it is enlarged by 800 / 200 = 4
    // to 800x1200 and 400 percent.
    const std::vector<Case> cases = {
        {612, 792, 1123, 1454, 183},
        {1000, 800, 1500, 1200, 150},
        {200, 300, 800, 1200, 400},
        // Narrow after the 1500 cap: enlarged to width 800 although the height then exceeds 1500.
        {100, 1000, 800, 8000, 800},
        {816, 816, 1498, 1498, 183},
    };
    for (const Case &c : cases)
    {
        const PageImageGeometry geometry = ComputePageImageGeometry(c.pageWidth, c.pageHeight, 1.2);
        EXPECT_EQ(geometry.width, c.width) << c.pageWidth << "x" << c.pageHeight;
        EXPECT_EQ(geometry.height, c.height) << c.pageWidth << "x" << c.pageHeight;
        EXPECT_EQ(geometry.zoomPercent, c.zoomPercent) << c.pageWidth << "x" << c.pageHeight;
    }
}

TEST(PageImageNameTest, PatternTakesThePageNumberOnce)
{
    EXPECT_EQ(CEBook::FormatPageImageName("R123page%d.jpg", 7), "R123page7.jpg");
    // Only the first %d is replaced. The second stays as text, %% shrinks to a single percent sign
    // and %s is left alone, so "%%%s" ends up as "%%s". The pattern is thus not handed to a
    // printf-style formatter, which would look for further arguments.
    EXPECT_EQ(CEBook::FormatPageImageName("%d-%d%%%s.jpg", 3), "3-%d%%s.jpg");
    EXPECT_EQ(CEBook::JoinFolderPath("/a/b", "c.jpg"), "/a/b/c.jpg");
    // A folder that already ends in a slash must not get a second one.
    EXPECT_EQ(CEBook::JoinFolderPath("/a/b/", "c.jpg"), "/a/b/c.jpg");
}

TEST_F(PageImagesTest, PagesBecomeJpegFilesOfTheComputedSize)
{
    const std::string pdf = MakePdfFile("sizes.pdf", {{612, 792}, {1000, 800}, {200, 300}});
    const std::string folder = ImagesFolder();
    // Starts above zero to show that the call adds the number of pages to the counter instead of
    // setting it: 5 + 3 = 8.
    uint64_t counter = 5;
    // A last page of -1 means up to the end of the document, and a return value of 1 means
    // success.
    ASSERT_EQ(CEBook::SavePagesAsJPG(nullptr, pdf, folder, "tpage%d.jpg", 0, -1, 1.2, &counter), 1);
    EXPECT_EQ(counter, 8u);
    const std::vector<std::pair<int, int>> expected = {{1123, 1454}, {1500, 1200}, {800, 1200}};
    for (int page = 0; page < 3; ++page)
    {
        const JpegHeader header = ImageHeader(folder, page);
        ASSERT_TRUE(header.valid) << page;
        EXPECT_EQ(header.width, expected[page].first) << page;
        EXPECT_EQ(header.height, expected[page].second) << page;
        int width = 0, height = 0;
        std::string error;
        // Reads the same file with the library's own size reader, which must agree with the parser
        // above.
        ASSERT_TRUE(ReadJpegSize(folder + "/tpage" + std::to_string(page) + ".jpg", width, height, error)) << error;
        EXPECT_EQ(width, expected[page].first);
    }
}

TEST_F(PageImagesTest, PageRanges)
{
    const std::string pdf = MakePdfFile("three.pdf", {{200, 300}, {200, 300}, {200, 300}});
    {
        const std::string folder = ImagesFolder() + "/only0";
        std::filesystem::create_directories(folder);
        // Both ends of the range are included, so 0 to 0 writes exactly one page. The counter is
        // optional and may be null.
        EXPECT_EQ(CEBook::SavePagesAsJPG(nullptr, pdf, folder, "tpage%d.jpg", 0, 0, 1.2, nullptr), 1);
        EXPECT_TRUE(ImageExists(folder, 0));
        EXPECT_FALSE(ImageExists(folder, 1));
    }
    {
        const std::string folder = ImagesFolder() + "/none";
        std::filesystem::create_directories(folder);
        uint64_t counter = 0;
        // A range whose end lies before its start is a success with nothing to do: no file is
        // written and the counter stays at 0.
        EXPECT_EQ(CEBook::SavePagesAsJPG(nullptr, pdf, folder, "tpage%d.jpg", 2, 1, 1.2, &counter), 1);
        EXPECT_EQ(counter, 0u);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    {
        // A last page beyond the document fails there; the pages before keep their files.
        const std::string folder = ImagesFolder() + "/beyond";
        std::filesystem::create_directories(folder);
        const std::string logPath = WorkPath("render.log");
        CLogFile log;
        log.SetPath(logPath);
        // Pages 1 and 2 exist in the three-page document and are written; page 3 does not, so the
        // call returns 0 without removing the earlier files.
        EXPECT_EQ(CEBook::SavePagesAsJPG(&log, pdf, folder, "tpage%d.jpg", 1, 4, 1.2, nullptr), 0);
        EXPECT_FALSE(ImageExists(folder, 0));
        EXPECT_TRUE(ImageExists(folder, 1));
        EXPECT_TRUE(ImageExists(folder, 2));
        EXPECT_FALSE(ImageExists(folder, 3));
        // The log object is still alive here, so the entries have to reach the file without
        // waiting for its destruction. The texts looked for say that an Acrobat instance is
        // created, that page 2 is finished and that an exception occurred.
        const std::string text = testsupport::ReadFileBytes(logPath);
        EXPECT_NE(text.find("创建Acrobat实例"), std::string::npos);
        EXPECT_NE(text.find("第2页处理完毕"), std::string::npos);
        EXPECT_NE(text.find("出现异常"), std::string::npos);
    }
}

TEST_F(PageImagesTest, FailuresAreReported)
{
    const std::string folder = ImagesFolder();
    // A PDF that is missing or cannot be parsed is reported through the return value 0, also when
    // no log is given.
    EXPECT_EQ(CEBook::SavePagesAsJPG(nullptr, WorkPath("missing.pdf"), folder, "tpage%d.jpg", 0, -1, 1.2, nullptr), 0);

    EXPECT_TRUE(testsupport::WriteFileBytes(WorkPath("broken.pdf"), "this is not a PDF file at all"));
    EXPECT_EQ(CEBook::SavePagesAsJPG(nullptr, WorkPath("broken.pdf"), folder, "tpage%d.jpg", 0, -1, 1.2, nullptr), 0);

    // An image that cannot be written fails the operation.
    const std::string pdf = MakePdfFile("one.pdf", {{612, 792}});
    EXPECT_EQ(CEBook::SavePagesAsJPG(nullptr, pdf, folder + "/no/such/folder", "tpage%d.jpg", 0, -1, 1.2, nullptr), 0);
}

TEST_F(PageImagesTest, ExportJpgNamesImagesByStamp)
{
    const std::string pdf = testsupport::MakeSizedPdf({{612, 792}, {200, 300}});
    auto document = CPdfDocument::CreateFromBuffer(pdf.data(), pdf.size());
    const std::string folder = ImagesFolder();
    CEBook book;
    ASSERT_EQ(book.ExportJPG(*document, folder), 1);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. Both names share the same stamp, so sorting puts
    // page 0 before page 1.
    std::sort(names.begin(), names.end());
    // "R", 17 digits of time, 5 of sequence, then "page<n>.jpg"; the PDF copy is gone.
    ASSERT_EQ(names.size(), 2u);
    // The prefix is 1 + 17 + 5 = 23 characters and "page0.jpg" adds 9. An equal prefix on both
    // names shows that one stamp serves the whole export.
    EXPECT_EQ(names[0].size(), 23u + 9u);
    EXPECT_EQ(names[0].substr(23), "page0.jpg");
    EXPECT_EQ(names[1].substr(23), "page1.jpg");
    EXPECT_EQ(names[0].substr(0, 23), names[1].substr(0, 23));
    // The second page is 200x300, which is enlarged to the minimum width of 800.
    EXPECT_EQ(ParseJpegHeader(testsupport::ReadFileBytes(folder + "/" + names[1])).width, 800);
}

TEST_F(PageImagesTest, JpegWriterRefusesBadInput)
{
    std::string error;
    // Room for 4x4 pixels of 3 bytes, so a full row takes 12 bytes. The refused calls below have a
    // width of 0 and a row length of 11, one byte short of a row.
    const std::vector<unsigned char> pixels(3 * 4 * 4, 200);
    EXPECT_FALSE(WriteJpegFile(WorkPath("a.jpg"), pixels.data(), 0, 4, 12, 100, error));
    EXPECT_FALSE(WriteJpegFile(WorkPath("a.jpg"), pixels.data(), 4, 4, 11, 100, error));
    EXPECT_FALSE(std::filesystem::exists(WorkPath("a.jpg")));
    ASSERT_TRUE(WriteJpegFile(WorkPath("b.jpg"), pixels.data(), 4, 4, 12, 100, error)) << error;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(WorkPath("b.jpg"), width, height, error));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);

    // The escape \xD8 ends before the "g", which is no hex digit, so the file holds a correct JPEG
    // start followed by text where a marker should be.
    EXPECT_TRUE(testsupport::WriteFileBytes(WorkPath("c.jpg"), "\xFF\xD8garbage"));
    EXPECT_FALSE(ReadJpegSize(WorkPath("c.jpg"), width, height, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PageImagesTest, RealWorldPdfFiles)
{
    SKIP_WITHOUT_PDF_SAMPLE("");
    const std::filesystem::path samples = testsupport::PdfSamplesFolder();
    const std::filesystem::path fourPages = samples / "004-pdflatex-4-pages_pdflatex-4-pages.pdf";
    if (std::filesystem::exists(fourPages))
    {
        const std::string folder = ImagesFolder() + "/four";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(CEBook::SavePagesAsJPG(nullptr, fourPages.string(), folder, "tpage%d.jpg", 0, -1, 1.2, nullptr), 1);
        for (int page = 0; page < 4; ++page)
        {
            const JpegHeader header = ImageHeader(folder, page);
            ASSERT_TRUE(header.valid) << page;
            EXPECT_LE(std::max(header.width, header.height), 1500);
            EXPECT_GE(header.width, 600);
        }
    }
    // Every sample either renders or fails cleanly; none brings the process down.
    for (const auto &entry : std::filesystem::directory_iterator(samples))
    {
        const std::string folder = ImagesFolder() + "/" + entry.path().stem().string();
        std::filesystem::create_directories(folder);
        // Asks for pages 0 and 1 of each sample. A document with a single page fails at page 1 and
        // returns 0, which is why both results are accepted.
        const int result =
            CEBook::SavePagesAsJPG(nullptr, entry.path().string(), folder, "tpage%d.jpg", 0, 1, 1.2, nullptr);
        EXPECT_TRUE(result == 0 || result == 1) << entry.path();
    }
}

namespace
{

// The two ways of rendering many pages: threads sharing one open document, or threads with documents of
// their own read from the PDF bytes.
enum class Crew
{
    SharedDocument,
    SeparateDocuments
};

// Keeps everything one scenario needs alive together. Members are destroyed in reverse order, so
// the renderer goes before the document it was opened on, and the document before the bytes it was
// created from. Keep this order when adding fields.
struct RendererRun
{
    Crew crew;
    std::string pdf;
    std::unique_ptr<CPdfDocument> document;
    CPageImageRenderer renderer;

    RendererRun(Crew kind, const std::string &bytes) : crew(kind), pdf(bytes)
    {
        document = CPdfDocument::CreateFromBuffer(pdf.data(), pdf.size());
        std::string error;
        EXPECT_TRUE(renderer.Open(*document, error)) << error;
    }

    // Runs the same job in either mode with the same 1.2 and 100, so the results are comparable.
    // The separate mode goes through a static function and does not touch the opened renderer; it
    // gets a shared copy of the bytes.
    bool Render(const std::vector<int32_t> &pages, int threads, const CPageImageRenderer::TakeImage &take,
                std::string &error)
    {
        if (crew == Crew::SharedDocument)
            return renderer.RenderPagesAsJpeg(pages, 1.2, 100, threads, take, error);
        const auto bytes = std::make_shared<const std::vector<unsigned char>>(pdf.begin(), pdf.end());
        return CPageImageRenderer::RenderBytesAsJpeg(bytes, pages, 1.2, 100, threads, take, error);
    }
};

const Crew kCrews[] = {Crew::SharedDocument, Crew::SeparateDocuments};

} // namespace

TEST(PageImageRendererTest, PagesRenderedOnWorkerThreadsComeInTheOrderAskedAndMatchSinglePages)
{
    for (const Crew crew : kCrews)
    {
        SCOPED_TRACE(crew == Crew::SharedDocument ? "shared document" : "separate documents");
        RendererRun run(crew, testsupport::MakeSizedPdf({{200, 300}, {300, 200}, {250, 250}, {400, 300}, {210, 297}}));
        ASSERT_EQ(run.renderer.GetPageCount(), 5);
        std::string error;

        // A shuffled order shows that images are handed over in the order of the request, neither
        // by page number nor by which thread finishes first.
        const std::vector<int32_t> order = {3, 0, 4, 1, 2};
        std::vector<int> seen;
        std::vector<std::string> images(5);
        ASSERT_TRUE(run.Render(
            order, 3,
            [&](int page, EncodedPageImage &image) {
                // Appends without a lock, so the test counts on the taker not being called from
                // two threads at once.
                seen.push_back(page);
                images[static_cast<size_t>(page)] = image.jpeg;
                return true;
            },
            error))
            << error;
        EXPECT_EQ(seen, std::vector<int>(order.begin(), order.end()));
        for (int page = 0; page < 5; ++page)
        {
            PageImage single;
            ASSERT_TRUE(run.renderer.RenderPage(page, 1.2, single, error)) << error;
            std::string encoded;
            // Must use the same scale, 100 and tightly packed rows of width * 3 bytes as Render,
            // because the two JPEGs are compared byte for byte.
            ASSERT_TRUE(
                EncodeJpeg(single.rgb.data(), single.width, single.height, single.width * 3, 100, encoded, error));
            EXPECT_EQ(images[static_cast<size_t>(page)], encoded) << page;
        }

        // The taker stops the run at once.
        seen.clear();
        // The comma expression records the page and then returns false. Stopping this way counts
        // as success, and only page 3, the first one asked for, has been delivered.
        EXPECT_TRUE(run.Render(order, 2, [&](int page, EncodedPageImage &) { return seen.push_back(page), false; },
                               error));
        EXPECT_EQ(seen, std::vector<int>{3});
    }
}

TEST(PageImageRendererTest, ManyMorePagesThanThreadsAllArriveOnceInOrder)
{
    // More pages than the workers may take ahead of the taker.
    const std::vector<std::pair<int, int>> sizes(30, {120, 160});
    for (const Crew crew : kCrews)
    {
        RendererRun run(crew, testsupport::MakeSizedPdf(sizes));
        std::vector<int32_t> pages(30);
        for (int32_t k = 0; k < 30; ++k)
            pages[static_cast<size_t>(k)] = 29 - k;
        std::vector<int> seen;
        std::string error;
        ASSERT_TRUE(run.Render(pages, 4, [&](int page, EncodedPageImage &image) {
            EXPECT_FALSE(image.jpeg.empty());
            return seen.push_back(page), true;
        }, error)) << error;
        EXPECT_EQ(seen, std::vector<int>(pages.begin(), pages.end()));
    }
}

TEST(PageImageRendererTest, APageThatCannotBeRenderedEndsTheRunWithItsReason)
{
    for (const Crew crew : kCrews)
    {
        SCOPED_TRACE(crew == Crew::SharedDocument ? "shared document" : "separate documents");
        // The middle page is 1 wide and 100000 high. Enlarging it to the minimum width of 800
        // would make it 80 million pixels high.
        RendererRun run(crew, testsupport::MakeSizedPdf({{200, 300}, {1, 100000}, {300, 200}}));
        std::string error;
        std::vector<int> seen;
        EXPECT_FALSE(run.Render({0, 1, 2}, 4, [&](int page, EncodedPageImage &) { return seen.push_back(page), true; },
                                error));
        // Page 0 still arrives, but page 2 does not, although nothing is wrong with it: delivery
        // ends at the first failed page in request order.
        EXPECT_EQ(seen, std::vector<int>{0});
        EXPECT_NE(error.find("页面图片太大"), std::string::npos) << error;
        // Cleared so that the next check cannot pass on text left by the first failure. Page 7
        // lies outside the three-page document.
        error.clear();
        EXPECT_FALSE(run.Render({7}, 1, [](int, EncodedPageImage &) { return true; }, error));
        EXPECT_NE(error.find("页码超出范围"), std::string::npos) << error;
    }
}

TEST(PageImageRendererTest, BytesThatAreNoPdfGiveTheOpeningError)
{
    const auto bytes = std::make_shared<const std::vector<unsigned char>>(64, static_cast<unsigned char>('x'));
    std::string error;
    bool took = false;
    // The callback sets the flag and returns true in one expression. The flag staying false shows
    // that opening failed before an image was handed over.
    EXPECT_FALSE(CPageImageRenderer::RenderBytesAsJpeg(
        bytes, {0, 1}, 1.2, 100, 2, [&](int, EncodedPageImage &) { return took = true; }, error));
    EXPECT_FALSE(took);
    EXPECT_NE(error.find("打开pdf文件错误"), std::string::npos) << error;
}
