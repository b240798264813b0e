/*
 * Exercises CPdfDocument by running PDFs through it and reading the result back independently of
 * the object under test. Most source files are generated with known page texts and bookmarks, and
 * a few come from a sample folder. A typical test opens a source, copies pages into a fresh
 * document, saves that to memory or to a file, and compares the page texts and outline that
 * testpdf reads from the output. Page arguments of CPdfDocument count from 1, while the page in an
 * OutlineEntry counts from 0, so expected values have to keep the two apart. Failures are expected
 * as CPdfError exceptions.
 */
#include "EBookLib/PdfDocument.h"
#include "Platform/PdfMemoryCeiling.h"
#include "tests/EBookLib/TestPdf.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PdfSamples.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <mupdf/fitz.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// Defined only in an AddressSanitizer build whose toolchain also ships the leak checker's header.
// Elsewhere the leak assertion is left out, and the rest of that test still runs.
#define PDF_TEST_LEAK_CHECK 1
#endif

using testpdf::OutlineEntry;

namespace
{

// The fixture supplies WorkPath through its base class, so files written by a test go to paths
// obtained there. The helpers below cover the two ends of most tests: opening generated bytes and
// reading back a document's content.
class PdfDocumentTest : public testsupport::IsolatedTest
{
protected:
    // Goes through a full plain save and a fresh parse, so it checks what the document would write
    // out, not just its state in memory. It therefore also runs the save code, which matters to
    // tests that call it before or after a linearized save.
    static testpdf::PdfInfo Read(CPdfDocument &document)
    {
        return testpdf::ReadPdf(document.SaveMemoryBuffer(CPdfDocument::kSavePlain));
    }

    // Passes the vector's storage straight to the document. A temporary vector is fine here,
    // because the document keeps its own copy of the bytes.
    std::unique_ptr<CPdfDocument> Open(const std::vector<unsigned char> &bytes)
    {
        return CPdfDocument::CreateFromBuffer(bytes.data(), bytes.size());
    }

    // Entries hold title, page counted from 0, and nesting depth. "Section 1.1" is thus a child of
    // "Chapter 1" and leads to the second page, and "Chapter 2" leads to the fourth, so a source
    // using this outline needs at least four pages.
    const std::vector<OutlineEntry> m_outline{{"Chapter 1", 0, 0}, {"Section 1.1", 1, 1}, {"Chapter 2", 3, 0}};
};

TEST_F(PdfDocumentTest, EmptyDocumentHasNoPages)
{
    CPdfDocument document;
    EXPECT_EQ(document.GetPageCount(), 0);
}

TEST_F(PdfDocumentTest, OpensFromFileAndFromMemory)
{
    // The same three-page file is opened in three ways: by path, by reading the file's contents,
    // and from a buffer.
    std::vector<unsigned char> bytes = testpdf::MakePdf(3);
    std::string path = WorkPath("three.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, std::string(bytes.begin(), bytes.end())));

    std::unique_ptr<CPdfDocument> fromFile = CPdfDocument::CreateFromFilePath(path);
    EXPECT_EQ(fromFile->GetPageCount(), 3);
    std::unique_ptr<CPdfDocument> fromContents = CPdfDocument::CreateFromFileContents(path);
    EXPECT_EQ(Read(*fromContents).pageTexts, testpdf::PageTexts(1, 3));

    std::vector<unsigned char> copy = bytes;
    // Opens from a separate copy, so that the buffer can be overwritten while the document is
    // still in use.
    std::unique_ptr<CPdfDocument> fromMemory = CPdfDocument::CreateFromBuffer(copy.data(), copy.size());
    copy.assign(copy.size(), 0); // the document keeps its own copy
    EXPECT_EQ(fromMemory->GetPageCount(), 3);
    EXPECT_EQ(Read(*fromMemory).pageTexts, testpdf::PageTexts(1, 3));
}

TEST_F(PdfDocumentTest, UnreadableInputRaisesPdfError)
{
    std::string garbage = "this is not a PDF file at all";
    EXPECT_THROW(CPdfDocument::CreateFromBuffer(garbage.data(), garbage.size()), CPdfError);
    // A valid pointer with length 0 must be refused like unreadable content, not treated as an
    // empty document.
    EXPECT_THROW(CPdfDocument::CreateFromBuffer(garbage.data(), 0), CPdfError);
    EXPECT_THROW(CPdfDocument::CreateFromFilePath(WorkPath("missing.pdf")), CPdfError);
    EXPECT_THROW(CPdfDocument::CreateFromFileContents(WorkPath("missing.pdf")), CPdfError);
    // The byte 0xFF cannot start a character in GBK or in UTF-8, so this covers a path that is not
    // valid text. Both ways of opening a file must still report it as CPdfError.
    std::string invalidPath = WorkPath("\xff\xff.pdf");
    EXPECT_THROW(CPdfDocument::CreateFromFilePath(invalidPath), CPdfError);
    EXPECT_THROW(CPdfDocument::CreateFromFileContents(invalidPath), CPdfError);
    // This file exists and can be read, so the error must come from its content and not from a
    // missing file as above.
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("garbage.pdf"), garbage));
    EXPECT_THROW(CPdfDocument::CreateFromFileContents(WorkPath("garbage.pdf")), CPdfError);
}

TEST_F(PdfDocumentTest, PasswordProtectedSampleIsRefused)
{
    SKIP_WITHOUT_PDF_SAMPLE("005-libreoffice-writer-password_libreoffice-writer-password.pdf");
    const std::string path = testsupport::PdfSample("005-libreoffice-writer-password_libreoffice-writer-password.pdf");
    EXPECT_THROW(CPdfDocument::CreateFromFilePath(path), CPdfError);
}

TEST_F(PdfDocumentTest, CopiesPagesOneByOneAndByRange)
{
    std::unique_ptr<CPdfDocument> source = Open(testpdf::MakePdf(6));
    CPdfDocument single;
    // Page numbers count from 1, so 2 and 5 give the pages labelled "Page 2" and "Page 5", in the
    // order of the calls.
    single.PagePushBack(*source, 2);
    single.PagePushBack(*source, 5);
    EXPECT_EQ(Read(single).pageTexts, (std::vector<std::string>{"Page 2", "Page 5"}));

    CPdfDocument range;
    // Both ends of the range are included: 3 to 6 gives four pages.
    range.AppendPages(*source, 3, 6);
    EXPECT_EQ(Read(range).pageTexts, testpdf::PageTexts(3, 6));

    // The source has six pages, so 7 lies just past the end and 0 just before the first.
    EXPECT_THROW(range.PagePushBack(*source, 7), CPdfError);
    EXPECT_THROW(range.PagePushBack(*source, 0), CPdfError);
    // With four pages in the target, position 5 would append; 6 would leave a gap and is refused.
    EXPECT_THROW(range.InsertPages(6, *source, 1, 1, false), CPdfError);
    // The three refused calls must leave the target as it was, with the four pages appended before
    // them.
    EXPECT_EQ(range.GetPageCount(), 4);
}

TEST_F(PdfDocumentTest, InsertsWholeDocumentWithOrWithoutBookmarks)
{
    std::unique_ptr<CPdfDocument> source = Open(testpdf::MakePdf(4, m_outline));

    CPdfDocument withBookmarks;
    // Position 1 in an empty document is both its front and its end. With the last argument true
    // the outline comes along, and since the pages land at the same places its page numbers stay
    // unchanged.
    withBookmarks.InsertPages(1, *source, 1, 4, true);
    testpdf::PdfInfo info = Read(withBookmarks);
    EXPECT_EQ(info.pageTexts, testpdf::PageTexts(1, 4));
    EXPECT_EQ(info.outline, m_outline);

    CPdfDocument pagesOnly;
    pagesOnly.InsertPages(1, *source, 1, 4, false);
    info = Read(pagesOnly);
    EXPECT_EQ(info.pageCount, 4);
    EXPECT_TRUE(info.outline.empty());
}

TEST_F(PdfDocumentTest, AppendedAndPrependedBookmarksFollowTheirPages)
{
    // The label prefixes "A" and "B" show in the page texts which source a page came from, so a
    // wrong order cannot go unnoticed.
    std::unique_ptr<CPdfDocument> first = Open(testpdf::MakePdf(2, {{"First", 1, 0}}, "A"));
    std::unique_ptr<CPdfDocument> second = Open(testpdf::MakePdf(3, {{"Second", 0, 0}, {"Deep", 2, 1}}, "B"));

    CPdfDocument merged;
    merged.InsertPages(1, *first, 1, 2, true);
    // Position 3 in a document of two pages appends. The second outline moves by those two pages:
    // "Second" goes from 0 to 2 and "Deep" from 2 to 4, while depths stay the same.
    merged.InsertPages(3, *second, 1, 3, true);
    testpdf::PdfInfo info = Read(merged);
    EXPECT_EQ(info.pageTexts, (std::vector<std::string>{"A 1", "A 2", "B 1", "B 2", "B 3"}));
    EXPECT_EQ(info.outline, (std::vector<OutlineEntry>{{"First", 1, 0}, {"Second", 2, 0}, {"Deep", 4, 1}}));

    CPdfDocument front;
    front.InsertPages(1, *first, 1, 2, true);
    // Inserting at 1 puts the three new pages in front. The bookmark already there must move with
    // its page, from 1 to 4, and the new bookmarks must also come first in the outline.
    front.InsertPages(1, *second, 1, 3, true);
    info = Read(front);
    EXPECT_EQ(info.pageTexts, (std::vector<std::string>{"B 1", "B 2", "B 3", "A 1", "A 2"}));
    EXPECT_EQ(info.outline, (std::vector<OutlineEntry>{{"Second", 0, 0}, {"Deep", 2, 1}, {"First", 4, 0}}));
}

TEST_F(PdfDocumentTest, PartialInsertKeepsOnlyBookmarksOfItsPages)
{
    std::unique_ptr<CPdfDocument> source = Open(testpdf::MakePdf(4, m_outline));
    CPdfDocument part;
    // Pages 2 to 3 are indexes 1 and 2 in the source. "Section 1.1" at index 1 becomes index 0 of
    // the part. "Chapter 2" at index 3 lies outside and has no children, so it is dropped.
    part.InsertPages(1, *source, 2, 3, true);
    testpdf::PdfInfo info = Read(part);
    EXPECT_EQ(info.pageTexts, testpdf::PageTexts(2, 3));
    // "Chapter 1" leads outside the part but keeps its child, without a destination of its own.
    ASSERT_EQ(info.outline.size(), 2u);
    EXPECT_EQ(info.outline[0].title, "Chapter 1");
    EXPECT_EQ(info.outline[0].page, -1);
    EXPECT_EQ(info.outline[1], (OutlineEntry{"Section 1.1", 0, 1}));
}

TEST_F(PdfDocumentTest, OptimizeCompressesStreamsLosslessly)
{
    // Long page texts, so that the content streams have something to compress.
    const std::string marker(300, 'x');
    std::unique_ptr<CPdfDocument> source = Open(testpdf::MakePdf(30, {}, marker));
    CPdfDocument copy;
    copy.AppendPages(*source, 1, 30);
    // Saved before Optimize, since this is the size the optimized output is measured against. Both
    // saves use the same flags, so the difference comes from Optimize alone.
    std::vector<unsigned char> plain = copy.SaveMemoryBuffer(CPdfDocument::kSavePlain);
    copy.Optimize();
    EXPECT_TRUE(copy.IsOptimized());
    std::vector<unsigned char> optimized = copy.SaveMemoryBuffer(CPdfDocument::kSavePlain);
    std::string text(optimized.begin(), optimized.end());
    // The filter's name stands as readable text in the saved bytes, so a plain search shows that
    // compressed streams were written.
    EXPECT_NE(text.find("/FlateDecode"), std::string::npos);
    EXPECT_LT(optimized.size(), plain.size());
    // Smaller output would prove little if content were lost, so all 30 long page texts are read
    // back as well.
    EXPECT_EQ(testpdf::ReadPdf(optimized).pageTexts, testpdf::PageTexts(1, 30, marker));
}

TEST_F(PdfDocumentTest, SavesLinearizedOrPlainToFileAndMemory)
{
    std::unique_ptr<CPdfDocument> source = Open(testpdf::MakePdf(5, m_outline));
    for (int flags : {CPdfDocument::kSavePlain, CPdfDocument::kSaveLinearized})
    {
        SCOPED_TRACE(flags);
        // A new document for each round and, further down, for the file save, so that no result
        // depends on what an earlier save did to the object.
        CPdfDocument document;
        document.InsertPages(1, *source, 1, 5, true);
        std::vector<unsigned char> bytes = document.SaveMemoryBuffer(flags);
        // A linearized PDF carries its /Linearized dictionary within the first 1024 bytes, so only
        // that part is searched. The minimum keeps the end iterator in bounds should the output be
        // shorter.
        std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 1024));
        // Compares two truth values, so the marker must be present for the linearized save and
        // absent for the plain one.
        EXPECT_EQ(head.find("/Linearized") != std::string::npos, flags == CPdfDocument::kSaveLinearized);
        testpdf::PdfInfo info = testpdf::ReadPdf(bytes);
        EXPECT_EQ(info.pageTexts, testpdf::PageTexts(1, 5));
        EXPECT_EQ(info.outline, m_outline);

        // The flag is part of the name, so the second round cannot pass by reading the file left
        // by the first.
        std::string path = WorkPath("saved" + std::to_string(flags) + ".pdf");
        CPdfDocument again;
        again.InsertPages(1, *source, 1, 5, true);
        again.Save(path, flags);
        info = testpdf::ReadPdfFile(path);
        EXPECT_EQ(info.pageTexts, testpdf::PageTexts(1, 5));
        EXPECT_EQ(info.outline, m_outline);
    }
}

// Two pages without a /Resources entry of their own: the first needs none, the second takes its font
// from the page tree node above it.
std::vector<unsigned char> PdfWithoutPageResources()
{
    // Objects are numbered by position, the first being 1, and references such as "7 0 R" rely on
    // that: inserting an entry means renumbering them. Each /Length counts the newline before
    // endstream, as in 25 characters of drawing operators plus 1 for 26, and 40 plus 1 for 41.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length 26 >>\nstream\n0 0 0 rg 10 10 50 50 re f\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
        "<< /Length 41 >>\nstream\nBT /F1 12 Tf 20 100 Td (Inherited) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    const std::string pdf = testsupport::AssemblePdf(objects);
    return std::vector<unsigned char>(pdf.begin(), pdf.end());
}

TEST_F(PdfDocumentTest, LinearizedSaveOfPagesWithoutResourcesLeaksNothing)
{
    // The documents live in an inner block so that they are destroyed before the leak check. While
    // they were alive, memory they still held would be reachable and would not count as leaked.
    const std::vector<unsigned char> bytes = PdfWithoutPageResources();
    {
        std::unique_ptr<CPdfDocument> source = Open(bytes);
        ASSERT_EQ(source->GetPageCount(), 2);
        // The first page draws only a rectangle and so has an empty text. "Inherited" on the
        // second shows that the font taken from the page tree node is still found after
        // linearizing.
        testpdf::PdfInfo info = testpdf::ReadPdf(source->SaveMemoryBuffer(CPdfDocument::kSaveLinearized));
        EXPECT_EQ(info.pageTexts, (std::vector<std::string>{"", "Inherited"}));
        // The document stays whole for a later plain save, and a second linearized one.
        EXPECT_EQ(Read(*source).pageTexts, (std::vector<std::string>{"", "Inherited"}));
        std::string path = WorkPath("linearized.pdf");
        source->Save(path, CPdfDocument::kSaveLinearized);
        EXPECT_EQ(testpdf::ReadPdfFile(path).pageTexts, (std::vector<std::string>{"", "Inherited"}));

        // Copying moves the pages under another page tree, so the inherited font has to come along
        // for the text to be readable.
        CPdfDocument copy;
        copy.AppendPages(*source, 1, 2);
        EXPECT_EQ(testpdf::ReadPdf(copy.SaveMemoryBuffer(CPdfDocument::kSaveLinearized)).pageTexts,
                  (std::vector<std::string>{"", "Inherited"}));
    }
#ifdef PDF_TEST_LEAK_CHECK
    // Returns nonzero when leaks are found, and lets the process go on, so a leak fails this test
    // without ending the whole run.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// The engine's memory in use, counted by the ceiling every document's engine context shares.
size_t EngineMemoryInUse(const CPdfDocument &document)
{
    // Since the count is shared, other living documents are part of it. Two readings can be
    // compared only if no other document was opened or closed between them.
    return pdfdraw::MemoryCeiling::Of(document.EngineContext())->Used();
}

TEST_F(PdfDocumentTest, ALinearizedSaveGivesBackTheObjectsItParsedWhereTheFileHoldsThem)
{
    const std::string path = WorkPath("forty.pdf");
    const std::vector<unsigned char> bytes = testpdf::MakePdf(40, m_outline);
    ASSERT_TRUE(testsupport::WriteFileBytes(path, std::string(bytes.begin(), bytes.end())));

    // Read from a file and unchanged: what saving parsed goes before qpdf parses its own copy, and the
    // document reads it again for the saves after.
    std::unique_ptr<CPdfDocument> unchanged = CPdfDocument::CreateFromFileContents(path);
    // Taken right after opening, before a save has made the engine parse the pages. It is the
    // level that memory must return to after the linearized save.
    const size_t opened = EngineMemoryInUse(*unchanged);
    EXPECT_EQ(testpdf::ReadPdf(unchanged->SaveMemoryBuffer(CPdfDocument::kSaveLinearized)).pageTexts,
              testpdf::PageTexts(1, 40));
    EXPECT_LE(EngineMemoryInUse(*unchanged), opened);
    // A plain save after the objects were given back must find all 40 pages again, and the
    // linearized save after it must find the outline too.
    EXPECT_EQ(Read(*unchanged).pageTexts, testpdf::PageTexts(1, 40));
    testpdf::PdfInfo again = testpdf::ReadPdf(unchanged->SaveMemoryBuffer(CPdfDocument::kSaveLinearized));
    EXPECT_EQ(again.pageTexts, testpdf::PageTexts(1, 40));
    EXPECT_EQ(again.outline, m_outline);

    // Changed since it was read, or made in memory: nothing of it is given back.
    std::unique_ptr<CPdfDocument> changed = CPdfDocument::CreateFromFilePath(path);
    std::unique_ptr<CPdfDocument> added = Open(testpdf::MakePdf(2, {}, "Added"));
    // Appending makes the document differ from its file: the two added pages exist in memory only,
    // so reading the file again could not bring them back.
    changed->AppendPages(*added, 1, 2);
    CPdfDocument made;
    made.AppendPages(*unchanged, 1, 40);
    for (CPdfDocument *document : {changed.get(), &made})
    {
        // Texts are recorded before the linearized save and compared after it. The bytes that save
        // returns are ignored, because what counts here is that the document itself is still
        // whole.
        const std::vector<std::string> texts = Read(*document).pageTexts;
        document->SaveMemoryBuffer(CPdfDocument::kSaveLinearized);
        EXPECT_EQ(Read(*document).pageTexts, texts);
    }
    // The 40 pages of the file followed by the two added ones, 42 in all. This guards against the
    // loop above comparing two equally incomplete readings.
    std::vector<std::string> expected = testpdf::PageTexts(1, 40);
    expected.push_back("Added 1");
    expected.push_back("Added 2");
    EXPECT_EQ(Read(*changed).pageTexts, expected);
}

TEST_F(PdfDocumentTest, AFileReadWholeTakesNoneOfTheEnginesMemoryForItsBytes)
{
    // One page whose content is 4 MiB of blanks.
    const std::string blanks(4 << 20, ' ');
    const std::string pdf = testsupport::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(blanks.size()) + " >>\nstream\n" + blanks + "\nendstream",
    });
    const std::string path = WorkPath("blank.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, pdf));
    CPdfDocument empty;
    // An empty document supplies an engine context, so the shared count can be read before the
    // file is opened. It stays alive throughout and is thus part of both readings.
    const size_t before = EngineMemoryInUse(empty);
    std::unique_ptr<CPdfDocument> document = CPdfDocument::CreateFromFileContents(path);
    // The content is 4,194,304 bytes, so the limit is 1,048,576. A copy of the file in the
    // engine's memory would exceed it, while the objects needed for one page have ample room. The
    // subtraction is unsigned, so a reading below the first would wrap to a huge value and fail.
    EXPECT_LT(EngineMemoryInUse(*document) - before, blanks.size() / 4);
    EXPECT_EQ(document->GetPageCount(), 1);
    EXPECT_EQ(testpdf::ReadPdf(document->SaveMemoryBuffer(CPdfDocument::kSaveLinearized)).pageCount, 1);
}

TEST_F(PdfDocumentTest, PathsInTheSystemCodePageReachTheFileSystemAsUtf8)
{
    std::string ansiPath = WorkPath("中文书.pdf"); // GBK bytes in this test program
    std::unique_ptr<CPdfDocument> source = Open(testpdf::MakePdf(2));
    source->Save(ansiPath, CPdfDocument::kSaveLinearized);
    std::string utf8Path;
    SetUStringFromAnsi(utf8Path, ansiPath);
    // Without this the next check would prove nothing: if conversion left the bytes unchanged, the
    // file would be found under either spelling.
    EXPECT_NE(utf8Path, ansiPath);
    // The standard library is given the UTF-8 bytes directly, so this shows independently of
    // CPdfDocument which name the file got on disk.
    EXPECT_TRUE(std::filesystem::exists(utf8Path));
    EXPECT_EQ(CPdfDocument::CreateFromFilePath(ansiPath)->GetPageCount(), 2);
}

TEST_F(PdfDocumentTest, RealOutlineSurvivesInsertWithBookmarks)
{
    SKIP_WITHOUT_PDF_SAMPLE("006-pdflatex-outline_pdflatex-outline.pdf");
    const std::string path = testsupport::PdfSample("006-pdflatex-outline_pdflatex-outline.pdf");
    // Expected values are read from the sample itself, so the test does not depend on knowing its
    // contents. It must open and have an outline, or the comparisons below would be empty.
    testpdf::PdfInfo original = testpdf::ReadPdfFile(path);
    ASSERT_TRUE(original.opened) << original.error;
    ASSERT_FALSE(original.outline.empty());

    std::unique_ptr<CPdfDocument> source = CPdfDocument::CreateFromFilePath(path);
    CPdfDocument copy;
    copy.InsertPages(1, *source, 1, source->GetPageCount(), true);
    testpdf::PdfInfo info = testpdf::ReadPdf(copy.SaveMemoryBuffer(CPdfDocument::kSaveLinearized));
    EXPECT_EQ(info.pageCount, original.pageCount);
    EXPECT_EQ(info.pageTexts, original.pageTexts);
    EXPECT_EQ(info.outline, original.outline);
}

TEST_F(PdfDocumentTest, EverySampleThatOpensSavesAndReopens)
{
    SKIP_WITHOUT_PDF_SAMPLE("");
    // Counts samples that were really copied and saved, since both refused and empty ones are
    // passed over.
    int opened = 0;
    for (const auto &entry : std::filesystem::directory_iterator(testsupport::PdfSamplesFolder()))
    {
        if (entry.path().extension() != ".pdf")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::unique_ptr<CPdfDocument> source;
        try
        {
            source = CPdfDocument::CreateFromFilePath(entry.path().string());
        }
        catch (const CPdfError &)
        {
            // A sample may be refused, but only with CPdfError; another exception type would
            // escape and fail the test.
            continue;
        }
        int pages = source->GetPageCount();
        if (pages == 0)
            continue; // a page tree the engine cannot follow reads as an empty document
        ++opened;
        CPdfDocument copy;
        // Takes the longest path through the class on real files: copy with bookmarks, optimize,
        // then save linearized. Only opening and the page count are compared.
        copy.InsertPages(1, *source, 1, pages, true);
        copy.Optimize();
        testpdf::PdfInfo info = testpdf::ReadPdf(copy.SaveMemoryBuffer(CPdfDocument::kSaveLinearized));
        EXPECT_TRUE(info.opened) << info.error;
        EXPECT_EQ(info.pageCount, pages);
    }
    // Needs at least 21 samples to get through, so the test cannot pass by skipping nearly
    // everything.
    EXPECT_GT(opened, 20);
}

TEST_F(PdfDocumentTest, ReportsImageFileSize)
{
    // The image is made with an engine context of its own, separate from CPdfDocument, and that
    // context is dropped before the size is read.
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    ASSERT_NE(ctx, nullptr);
    std::string path = WorkPath("image.png");
    fz_try(ctx)
    {
        // Width and height differ, so swapping them would be noticed. The samples are filled next
        // because a new pixmap's contents are not initialized.
        fz_pixmap *pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 37, 21, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 0xff);
        fz_save_pixmap_as_png(ctx, pixmap, path.c_str());
        fz_drop_pixmap(ctx, pixmap);
    }
    // Completes the fz_try block, as MuPDF requires. An error while writing is not reported here
    // but shows below, when the size cannot be read from the file.
    fz_catch(ctx) {}
    fz_drop_context(ctx);

    int width = 0;
    int height = 0;
    CPdfDocument::GetImageFileSize(path, width, height);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 21);
    EXPECT_THROW(CPdfDocument::GetImageFileSize(WorkPath("none.jpg"), width, height), CPdfError);
}

} // namespace
