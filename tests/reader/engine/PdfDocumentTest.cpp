/*
 * Opens PDFs through PdfDocument and checks page counts, page sizes, text, drawing and the ways an
 * open or a page can fail. Sample files are compared with what MuPDF reports when asked directly;
 * other input is built in memory, much of it as page trees spelled out object by object. In those,
 * pdfOf() makes the catalogue object 1, so the first string given is object 2, the root of the
 * tree, and the next ones are 3, 4 and so on.
 */
#include "reader/engine/PdfPage.h"
#include "tests/reader/engine/PdfFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mupdf/pdf.h>

using namespace pdffixtures;

namespace
{

// Page count and page sizes as MuPDF itself reports them, the page's own rotation taken back out.
struct EngineView
{
    // Stays -1, or goes back to it, when MuPDF cannot read the file to its end.
    int pageCount = -1;
    std::vector<QSizeF> sizes;
};

EngineView engineView(const QString &path)
{
    EngineView view;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_set_warning_callback(
        ctx, [](void *, const char *) {}, nullptr);
    fz_document *document = nullptr;
    fz_try(ctx)
    {
        document = fz_open_document(ctx, path.toUtf8().constData());
        view.pageCount = fz_count_pages(ctx, document);
        for (int i = 0; i < view.pageCount; ++i)
        {
            pdf_page *page = pdf_load_page(ctx, pdf_specifics(ctx, document), i);
            const fz_rect bounds = fz_bound_page(ctx, &page->super);
            QSizeF size(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
            // fz_bound_page() gives the box as turned by /Rotate, which a page may inherit from
            // its tree. A quarter turn swaps the sides: 595 x 842 with /Rotate 90 comes as 842 x
            // 595, and since 90 % 180 is not 0 it is swapped back. A half turn leaves the sides as
            // they are.
            if (pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate))) % 180 != 0)
                size.transpose();
            fz_drop_page(ctx, &page->super);
            view.sizes.push_back(size);
        }
    }
    fz_always(ctx)
    {
        // Runs after success and failure alike; if the open itself threw, document is still null,
        // which fz_drop_document() accepts.
        fz_drop_document(ctx, document);
    }
    fz_catch(ctx)
    {
        // Sizes gathered before the error may remain in the view, so the count is what tells the
        // caller that reading failed.
        view.pageCount = -1;
    }
    fz_drop_context(ctx);
    return view;
}

TEST(PdfDocumentSamples, PageCountsAndSizesAreThoseMuPdfReports)
{
    SKIP_WITHOUT_PDF_SAMPLE("");
    const QStringList files =
        QDir(QString::fromStdString(testsupport::PdfSamplesFolder())).entryList({"*.pdf"}, QDir::Files);
    int opened = 0;
    for (const QString &name : files)
    {
        SCOPED_TRACE(name.toStdString());
        const QString path = sample(name.toUtf8().constData());
        QString error;
        auto document = PdfDocument::openFile(path, &error);
        // Files with "password" in their name must be refused, and are not counted as opened.
        if (name.contains("password"))
        {
            EXPECT_EQ(document, nullptr);
            continue;
        }
        const EngineView expected = engineView(path);
        ASSERT_NE(document, nullptr) << error.toStdString();
        ++opened;
        EXPECT_EQ(document->pageCount(), expected.pageCount);
        for (int i = 0; i < expected.pageCount; ++i)
        {
            const QRectF size = document->pageSize(i);
            EXPECT_EQ(size.topLeft(), QPointF(0, 0));
            EXPECT_NEAR(size.width(), expected.sizes[i].width(), 0.01) << "page " << i;
            EXPECT_NEAR(size.height(), expected.sizes[i].height(), 0.01) << "page " << i;
        }
        // One past the last index gives an empty rectangle, not the size of another page.
        EXPECT_EQ(document->pageSize(expected.pageCount), QRectF());
    }
    // Without this floor the test would pass on a folder with few or no files in it.
    EXPECT_GT(opened, 25);
}

TEST(PdfDocumentPages, RotatedPagesKeepTheirUnrotatedSize)
{
    // The tree node turns its pages by 90 degrees: the first page inherits that, the second
    // overrides it with 270. Either quarter turn would show the page as 842 x 595, while
    // pageSize() has to stay at 595 x 842.
    std::vector<std::string> objects{"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 90 >>"};
    for (const char *rotate : {"", " /Rotate 270"})
        objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]") + rotate +
                          " /Resources " + standardFonts() + " /Contents 5 0 R >>");
    objects.push_back(PdfStream("", "BT /F1 24 Tf 72 700 Td (Turned) Tj ET"));
    const std::string pdf = pdfOf(objects);
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->pageCount(), 2);
    for (int i = 0; i < document->pageCount(); ++i)
    {
        EXPECT_NEAR(document->pageSize(i).width(), 595, 0.01);
        EXPECT_NEAR(document->pageSize(i).height(), 842, 0.01);
    }
    auto page = document->page(1);
    ASSERT_NE(page, nullptr);
    QImage image;
    page->renderPage(image, 0.5f, 0.5f, 0);
    ASSERT_FALSE(image.isNull());
}

TEST(PdfDocumentSamples, ProtectedFileFailsWithAMessage)
{
    SKIP_WITHOUT_PDF_SAMPLE("005-libreoffice-writer-password_libreoffice-writer-password.pdf");
    QString error;
    auto document =
        PdfDocument::openFile(sample("005-libreoffice-writer-password_libreoffice-writer-password.pdf"), &error);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(error, QStringLiteral("该PDF文档受密码保护，无法打开。"));
}

TEST(PdfDocumentPages, MissingFileAndGarbageFailCleanly)
{
    QString error;
    EXPECT_EQ(PdfDocument::openFile(QStringLiteral("/nonexistent/书.pdf"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // No error string is passed here, so failing must also work with a null pointer in its place.
    EXPECT_EQ(open(std::string(1000, 'x')), nullptr);
    EXPECT_EQ(open(std::string()), nullptr);
}

TEST(PdfDocumentPages, PageTextHoldsKnownWordsWithOneBoxPerCharacter)
{
    const std::string pdf = exampleBook(4);
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageCount(), 4);
    QList<QRectF> boxes;
    // Page indexes start at 0, so index 1 is the page that calls itself "Page 2".
    const QString text = document->pageText(1, boxes);
    EXPECT_TRUE(text.contains("Page 2")) << text.toStdString();
    // The page number between the Chinese words is set in another font, a span of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("页，中文文字。"))) << text.toStdString();
    // A character and its box share one index, so the two sizes have to agree.
    EXPECT_EQ(boxes.size(), text.size());
    const int at = text.indexOf("lighthouse");
    ASSERT_GE(at, 0);
    // The word has ten letters: from the second to the tenth, each box must start to the right of
    // the one before, which shows that the boxes follow the order of the text.
    for (int i = at + 1; i < at + 10; ++i)
        EXPECT_GT(boxes[i].left(), boxes[i - 1].left()) << i - at;
    const int chinese = text.indexOf(QStringLiteral("中文"));
    EXPECT_GT(boxes[chinese + 1].left(), boxes[chinese].left());
    // Index 4 is one past the last of four pages. The list handed in keeps its one entry, so a
    // call for a page that does not exist must not clear it.
    QList<QRectF> untouched{QRectF(1, 2, 3, 4)};
    EXPECT_TRUE(document->pageText(4, untouched).isEmpty());
    EXPECT_EQ(untouched.size(), 1);
}

TEST(PdfDocumentPages, FileAndMemoryOpenTheSameDocument)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("book.pdf"));
    const QByteArray bytes = QByteArray::fromStdString(exampleBook(4));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing flushes the bytes to disk before the file is opened again by its name.
    file.close();
    auto fromFile = PdfDocument::openFile(file.fileName());
    auto fromMemory =
        PdfDocument::openMemory(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromMemory, nullptr);
    // A second document is made from the first while that one stays open, and it must read the
    // same text.
    auto again = fromMemory->openAgain();
    ASSERT_NE(again, nullptr);
    QList<QRectF> a, b, c;
    EXPECT_EQ(fromFile->pageCount(), 4);
    EXPECT_EQ(fromMemory->pageCount(), 4);
    EXPECT_EQ(fromFile->pageText(2, a), fromMemory->pageText(2, b));
    EXPECT_EQ(again->pageText(2, c), fromFile->pageText(2, a));
}

// Page trees written by hand.
std::string page(const std::string &extra = "/MediaBox [0 0 100 200]")
{
    // extra replaces the default box instead of adding to it, so an empty string gives a page with
    // no /MediaBox. The parent is fixed as object 2; leaves under another node are written out in
    // their tests.
    return "<< /Type /Page /Parent 2 0 R " + extra + " >>";
}

TEST(PdfPageTree, KidsCycleFailsTheOpen)
{
    // Objects 2 and 3 share the array in object 4 as their /Kids, and that array holds object 3,
    // which thus becomes its own child. The walk has to notice this instead of going round for
    // ever.
    const std::string pdf = pdfOf({"<< /Type /Pages /Kids 4 0 R /Count 1 >>",
                                   "<< /Type /Pages /Parent 2 0 R /Kids 4 0 R /Count 1 >>", "[3 0 R]"});
    QString error;
    EXPECT_EQ(open(pdf, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("page tree 内循环"));
}

TEST(PdfPageTree, MoreLeavesThanCountFailsTheOpen)
{
    // Two pages hang below a root that announces one. The open is refused as a whole; the surplus
    // page is not just cut off.
    const std::string pdf = pdfOf({"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>", page(), page()});
    QString error;
    EXPECT_EQ(open(pdf, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("发现比预期要多的 /Page 对象"));
}

TEST(PdfPageTree, NodeWithCountZeroOrMissingIsSkipped)
{
    // Node 3 holds a 10 x 10 page but announces none, either by a zero or by having no /Count. Its
    // leaf is passed over, so page 0 is object 5 with 300 x 400.
    for (const std::string count : {"/Count 0", ""})
    {
        const std::string pdf =
            pdfOf({"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1 >>",
                   "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] " + count + " >>",
                   "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>", page("/MediaBox [0 0 300 400]")});
        auto document = open(pdf);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->pageSize(0), QRectF(0, 0, 300, 400));
    }
}

TEST(PdfPageTree, NodeAnnouncingMorePagesLetsLaterLeavesIn)
{
    // The root announces 3 pages and node 3 announces 2 while holding one. The missing leaf is no
    // error: both pages present are taken in tree order, and the count is the 2 found, not the 3
    // announced.
    const std::string pdf = pdfOf(
        {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>", "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>", page("/MediaBox [0 0 300 400]")});
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(document->pageSize(0), QRectF(0, 0, 10, 10));
    EXPECT_EQ(document->pageSize(1), QRectF(0, 0, 300, 400));
}

TEST(PdfPageTree, AbsurdCountIsBoundedByThePagesFound)
{
    const std::string pdf = pdfOf({"<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>", page()});
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageCount(), 1);
}

TEST(PdfPageTree, DeepTreeNeedsNoRecursion)
{
    const int depth = 3000;
    std::vector<std::string> objects;
    // Node i is object i + 2 and points at object i + 3, which makes a chain of 3000 nodes. The
    // last one points at object 3002, the page pushed after the loop. A walk with one nested call
    // per level would go as deep as the chain.
    for (int i = 0; i < depth; ++i)
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1 >>");
    objects.push_back(page());
    auto document = open(pdfOf(objects));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageSize(0), QRectF(0, 0, 100, 200));
}

// pagesExtra is written into the tree node and pageExtra into the page itself, so a case can set
// an entry as inherited or as the page's own.
struct SizeCase
{
    const char *name;
    std::string pagesExtra;
    std::string pageExtra;
    QRectF size;
};

class PdfPageSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(PdfPageSize, FollowsInheritanceCropAndUserUnit)
{
    const SizeCase &c = GetParam();
    const std::string pdf =
        pdfOf({"<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.pagesExtra + " >>", page(c.pageExtra)});
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    const QRectF size = document->pageSize(0);
    EXPECT_NEAR(size.width(), c.size.width(), 1e-3);
    EXPECT_NEAR(size.height(), c.size.height(), 1e-3);
}

// With no box at all the size falls back to 612 x 792. A /UserUnit counts when written as a real
// number, so 1.5 turns 100 x 200 into 150 x 300, but the integer 2 changes nothing. The inherited
// crop box gives 60 - 10 = 50 by 110 - 10 = 100; one that does not meet the media box gives an
// empty size. Corners in reverse order are put right. Each case's name ends the name of its test,
// so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PdfPageSize,
    ::testing::Values(SizeCase{"own", "", "/MediaBox [0 0 100 200]", QRectF(0, 0, 100, 200)},
                      SizeCase{"inherited", "/MediaBox [0 0 300 400]", "", QRectF(0, 0, 300, 400)},
                      SizeCase{"none", "", "", QRectF(0, 0, 612, 792)},
                      SizeCase{"noneRealUnit", "", "/UserUnit 2.0", QRectF(0, 0, 1224, 1584)},
                      SizeCase{"integerUnit", "", "/MediaBox [0 0 100 200] /UserUnit 2", QRectF(0, 0, 100, 200)},
                      SizeCase{"realUnit", "", "/MediaBox [0 0 100 200] /UserUnit 1.5", QRectF(0, 0, 150, 300)},
                      SizeCase{"cropInside", "/CropBox [10 10 60 110]", "/MediaBox [0 0 100 200]",
                               QRectF(0, 0, 50, 100)},
                      SizeCase{"cropOutside", "", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]", QRectF()},
                      SizeCase{"flipped", "", "/MediaBox [100 200 0 0]", QRectF(0, 0, 100, 200)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PdfDocumentPages, HugePageIsNotDrawnBeyondThePixelCap)
{
    // At scale 1 this page would take 14400 x 14400, about 207 million pixels, and the image stays
    // null. The cap is on the pixels and not on the page: the same loaded page at 0.01 gives 144 x
    // 144.
    const std::string pdf = pdfOf({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page("/MediaBox [0 0 14400 14400]")});
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    auto loaded = document->page(0);
    ASSERT_NE(loaded, nullptr);
    QImage image;
    loaded->renderPage(image, 1, 1, 0);
    EXPECT_TRUE(image.isNull());
    loaded->renderPage(image, 0.01f, 0.01f, 0);
    EXPECT_EQ(image.size(), QSize(144, 144));
}

TEST(PdfDocumentPages, PageOutlivingItsDocumentFreesNothingTwice)
{
    const std::string pdf = exampleBook(1);
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    // Both kinds of page, asked for with true and with false, are still held when the document
    // closes. They must then answer with a null image and empty text instead of reaching into the
    // closed document.
    auto kept = document->page(0, true);
    auto untracked = document->page(0, false);
    ASSERT_NE(kept, nullptr);
    document->close();
    EXPECT_EQ(document->pageCount(), -1);
    QImage image;
    kept->renderPage(image, 1, 1, 0);
    EXPECT_TRUE(image.isNull());
    QList<QRectF> boxes;
    EXPECT_TRUE(untracked->extractText(boxes).isEmpty());
    EXPECT_EQ(document->page(0), nullptr);
}

TEST(PdfDocumentPages, BrokenContentGivesNoPageOrAnEmptyOne)
{
    const std::string pdf = pdfOf({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 9 0 R >>"});
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    auto loaded = document->page(0);
    // /Contents names object 9, which the file does not have. Either outcome is accepted: no page,
    // or a page that still draws at its full 100 x 100 size.
    if (loaded)
    {
        QImage image;
        loaded->renderPage(image, 1, 1, 0);
        EXPECT_EQ(image.size(), QSize(100, 100));
    }
    EXPECT_EQ(document->page(5), nullptr);
    EXPECT_EQ(document->page(-1), nullptr);
}

} // namespace

TEST(PdfDocumentPages, APageThatWouldHoldTheEngineGivesUpAtItsDeadline)
{
    // Forms drawing each other 2^26 times: the page is not read, its text is empty, and once out of time
    // it is not read again.
    const std::string forms = testsupport::MakeNestedFormsPdf(26);
    // 2^26 is about 67 million drawings, so without a deadline the test would be held up here.
    auto nested = open(forms);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->page(0), nullptr);
    EXPECT_EQ(nested->page(0), nullptr);
    QList<QRectF> boxes;
    EXPECT_TRUE(nested->pageText(0, boxes).isEmpty());

    // A pattern of cells a hundredth of a point wide is read, but not drawn; one of two-point cells is.
    for (const auto &[step, drawn] : {std::pair{"0.01", false}, std::pair{"2", true}})
    {
        // Unlike the nested forms, this page loads in both cases, as its pattern costs time only
        // when drawn; the limit therefore shows in renderPage() and not in page().
        const std::string tiled = testsupport::MakeTiledPdf(step);
        auto document = open(tiled);
        ASSERT_NE(document, nullptr) << step;
        auto page = document->page(0);
        ASSERT_NE(page, nullptr) << step;
        QImage image;
        page->renderPage(image, 3, 3, 0);
        EXPECT_EQ(image.isNull(), !drawn) << step;
    }
}

TEST(PdfDocumentPages, APageBeyondTheDrawLimitsOrTheMemoryCeilingIsNotDrawnAndNotReadAgain)
{
    // A shading of 600 triangles each half the page is read but refused when drawn at once, as soon as
    // its triangles are counted; one of two triangles is drawn.
    for (const auto &[count, drawn] : {std::pair{600, false}, std::pair{2, true}})
    {
        // 600 triangles of half a page each add up to 300 times the page's area, two of them to
        // one page.
        const std::string shaded = testsupport::MakeMeshShadingPdf(4, count);
        auto document = open(shaded);
        ASSERT_NE(document, nullptr) << count;
        auto page = document->page(0);
        ASSERT_NE(page, nullptr) << count;
        QImage image;
        page->renderPage(image, 4, 4, 0);
        EXPECT_EQ(image.isNull(), !drawn) << count;
    }
    // A picture of 16000 x 16000 grey pixels needs more than the document's ceiling: its page is not read,
    // and is not tried again; one of 64 x 64 pixels is read and drawn.
    const std::string huge = testsupport::MakeJpxPdf(16000, 16000);
    // 16000 x 16000 makes 256 million pixels. The document itself opens, since the ceiling is met
    // only when the page with the picture is read.
    auto large = open(huge);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->page(0), nullptr);
    EXPECT_EQ(large->page(0), nullptr);
    const std::string small = testsupport::MakeJpxPdf(64, 64);
    auto fitting = open(small);
    ASSERT_NE(fitting, nullptr);
    auto page = fitting->page(0);
    ASSERT_NE(page, nullptr);
    QImage image;
    page->renderPage(image, 1, 1, 0);
    EXPECT_FALSE(image.isNull());
}
