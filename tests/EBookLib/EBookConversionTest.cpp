/*
 * Converts PDF files into ebook containers and reads them back, using real files in the work
 * folder of the fixture. Tests make a PDF whose page texts are known, convert or save it, then
 * open the container and compare pages, outline and metadata with what went in. A container holds
 * its first part itself and keeps further parts in files beside it, named ".part1", ".part2" and
 * so on, so the tests also check which files exist. The failure cases look at what is left behind:
 * an older book must stay as it was, and no half-made book may appear. In the results, 1 stands
 * for success, and the negative numbers tell the failures of a conversion apart.
 */
#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBook.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/PdfDocument.h"
#include "Quor/LogFile.h"
#include "tests/EBookLib/FileSyncCount.h"
#include "tests/EBookLib/TestPdf.h"
#include "tests/support/ContainerTestFile.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PdfBookWriter.h"
#include "tests/support/PdfSamples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using ebooktest::Bytes;
using testpdf::OutlineEntry;

namespace
{

class EBookConversionTest : public testsupport::IsolatedTest
{
protected:
    // Writes a PDF of the given page count and returns its path in the ANSI encoding that the book
    // classes take; the writing helper wants UTF-8, hence the conversion. A second call with the
    // same name replaces the file.
    std::string MakePdfFile(const std::string &name, int pages, const std::vector<OutlineEntry> &outline = {})
    {
        std::string path = WorkPath(name);
        std::string utf8;
        SetUStringFromAnsi(utf8, path);
        EXPECT_TRUE(testsupport::WriteFileBytes(utf8, testsupport::MakeTextPdf(pages, outline)));
        return path;
    }

    // Reads one part as a PDF of its own. A part that cannot be read gives an empty result, so the
    // caller's comparison fails and no null buffer is parsed.
    static testpdf::PdfInfo ReadPart(CEBook &book, int part)
    {
        int length = 0;
        EBookBuffer buffer = book.GetPartBuffer(part, length);
        if (!buffer)
            return testpdf::PdfInfo();
        return testpdf::ReadPdf(buffer.get(), static_cast<size_t>(length));
    }

    // Saves a PDF of the given pages as a container of the given parts.
    int SaveBook(const std::string &bookPath, int pages, int parts, const std::string &catalogue = std::string())
    {
        // Rewrites the same source.pdf at each call. The outline is used only from four pages on,
        // as its last entry points to page index 3.
        std::unique_ptr<CPdfDocument> document = CPdfDocument::CreateFromFilePath(
            MakePdfFile("source.pdf", pages, pages >= 4 ? m_outline : std::vector<OutlineEntry>{}));
        CEBook book;
        book.SetPartCount(parts);
        book.SetMetadataText("title=Book&isbn=123");
        book.SetCatalogue(catalogue);
        // Returns the result of Save unchecked, so that tests can also expect a failure: 1 for a
        // saved book, -2 for one that could not be written.
        return book.Save(*document, bookPath);
    }

    // The numbers after a title are the page index, counted from zero, and the depth: Section 1.1
    // is on the second page, one level below Chapter 1.
    const std::vector<OutlineEntry> m_outline{{"Chapter 1", 0, 0}, {"Section 1.1", 1, 1}, {"Chapter 2", 3, 0}};
};

TEST_F(EBookConversionTest, ConvertsPdfIntoOnePartContainer)
{
    std::string pdf = MakePdfFile("source.pdf", 5, m_outline);
    std::string book = WorkPath("book.ebk");
    // A book of one part has no part files, so a conversion that succeeds must remove this one;
    // otherwise it would seem to belong to the new book.
    ASSERT_TRUE(ebooktest::WriteBytes(book + ".part3", Bytes{1, 2, 3})); // left by an earlier save

    CLogFile log;
    log.SetPath(WorkPath("interface.log"));
    // Of the four pairs, the one without a value and the one without a name are dropped, which
    // leaves the two counted below.
    ASSERT_EQ(CEBook::ConvertPDF(pdf, book, "title=书名&author=A&blank=&=x", &log), 1);
    EXPECT_FALSE(std::filesystem::exists(book + ".part3"));
    EXPECT_FALSE(std::filesystem::exists(book + ".temp"));
    EXPECT_FALSE(std::filesystem::exists(book + ".temp.temp"));

    CEBook opened;
    ASSERT_EQ(opened.Open(book), 1);
    EXPECT_EQ(opened.GetPageCount(), 5);
    EXPECT_EQ(opened.GetPartCount(), 1);
    EXPECT_EQ(opened.GetMetadata().GetCount(), 2);
    EXPECT_EQ(opened.GetMetadata().GetValue("title"), "书名");
    EXPECT_EQ(opened.GetMetadata().GetValue("author"), "A");
    // The reserved block has a fixed place in the container: bytes 86 to 185, an offset of 86 and
    // a length of 100.
    EXPECT_EQ(opened.GetEntry32(CEBook::kReservedBlock).offset, 86u);
    EXPECT_EQ(opened.GetEntry32(CEBook::kReservedBlock).length, 100u);
    ASSERT_EQ(opened.GetPartSizes().size(), 1u);
    // The list of part sizes and the container's entry for the first part are two sources of one
    // number and must agree.
    EXPECT_EQ(opened.GetPartSizes()[0], opened.GetEntry32(CEBook::kFirstPart).length);

    testpdf::PdfInfo info = ReadPart(opened, 0);
    EXPECT_EQ(info.pageTexts, testpdf::PageTexts(1, 5));
    EXPECT_EQ(info.outline, m_outline);

    // The log names the steps in order to let a conversion be followed. The size in it must be the
    // stored size of the part, so it is built from the opened book and not written as a constant.
    std::string logText = testsupport::ReadFileBytes(WorkPath("interface.log"));
    EXPECT_NE(logText.find("PDF文件转换成电子书格式"), std::string::npos);
    EXPECT_NE(logText.find("读取内容：" + std::to_string(opened.GetPartSizes()[0])), std::string::npos);
    EXPECT_NE(logText.find("保存电子书完成，结果：1"), std::string::npos);
    // The one part went through a file of its own, not a second copy in memory.
    EXPECT_NE(logText.find("将PDF文件写入临时文件"), std::string::npos);
    EXPECT_NE(logText.find("pdf文件写完成，删除临时pdf文件"), std::string::npos);
}

TEST_F(EBookConversionTest, MissingOrUnreadablePdfLeavesTheBookAlone)
{
    std::string book = WorkPath("book.ebk");
    ASSERT_TRUE(ebooktest::WriteBytes(book, Bytes{'o', 'l', 'd'}));
    // A leftover scratch file shows how far each call gets. A missing PDF ends the call with -1
    // before anything is touched, so the file survives; an unreadable one fails later with -2, and
    // by then the scratch file is cleared away.
    ASSERT_TRUE(ebooktest::WriteBytes(book + ".temp.temp", Bytes{1}));
    EXPECT_EQ(CEBook::ConvertPDF(WorkPath("none.pdf"), book, "", nullptr), -1);
    EXPECT_TRUE(std::filesystem::exists(book + ".temp.temp"));

    std::string garbage = WorkPath("garbage.pdf");
    ASSERT_TRUE(ebooktest::WriteBytes(garbage, ebooktest::SomeBytes(500)));
    CLogFile log;
    log.SetPath(WorkPath("interface.log"));
    EXPECT_EQ(CEBook::ConvertPDF(garbage, book, "", &log), -2);
    // The book that was there keeps its content, because a failed conversion must not write over
    // its target.
    EXPECT_EQ(testsupport::ReadFileBytes(book), "old");
    EXPECT_FALSE(std::filesystem::exists(book + ".temp.temp"));
    EXPECT_NE(testsupport::ReadFileBytes(WorkPath("interface.log")).find("保存电子书出现未知错误"), std::string::npos);
}

TEST_F(EBookConversionTest, EmptyMetadataGivesZeroSection)
{
    std::string book = WorkPath("中文书.ebk");
    ASSERT_EQ(CEBook::ConvertPDF(MakePdfFile("中文.pdf", 2), book, "", nullptr), 1);
    CEBook opened;
    ASSERT_EQ(opened.Open(book), 1);
    const EBookEntry32 &entry = opened.GetEntry32(CEBook::kMetadata);
    // The metadata section keeps its full 1000 bytes even when there is nothing to store, and is
    // then filled with zeros.
    ASSERT_EQ(entry.length, 1000u);
    std::string utf8;
    // The book's name is not ASCII, so its ANSI path has to be converted before the reading
    // helper, which takes UTF-8, can find the file.
    SetUStringFromAnsi(utf8, book);
    std::string bytes = testsupport::ReadFileBytes(utf8);
    EXPECT_EQ(bytes.substr(entry.offset, 1000), std::string(1000, '\0'));
}

TEST_F(EBookConversionTest, LongMetadataIsCutInsideItsSection)
{
    // Three texts longer than the section, each cut in its own way: many short pairs, one pair of
    // 1205 characters, and one pair of two-byte characters.
    std::string pairs;
    for (int i = 0; pairs.size() < 1500; ++i)
        pairs += (pairs.empty() ? "" : "&") + std::string("key") + std::to_string(i) + "=value" + std::to_string(i);
    std::string oneLongPair = "note=" + std::string(1200, 'x');
    std::string chinese = "note=";
    for (int i = 0; i < 600; ++i)
        chinese += "书";
    struct Case
    {
        const char *name;
        // The extra "a" makes the part before the characters 6 bytes long. Of 999 bytes, 993 then
        // remain, an odd number: 496 whole characters take 992, and a plain cut at 999 would split
        // the next one. With "note=" alone, 994 would remain and the cut would fall between
        // characters by chance.
        std::string text;
    } cases[] = {{"pairs", pairs}, {"one pair", oneLongPair}, {"chinese", "a" + chinese}};
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string book = WorkPath(std::string("book-") + test.name + ".ebk");
        ASSERT_EQ(CEBook::ConvertPDF(MakePdfFile("source.pdf", 1), book, test.text, nullptr), 1);
        CEBook opened;
        ASSERT_EQ(opened.Open(book), 1);
        const EBookEntry32 &entry = opened.GetEntry32(CEBook::kMetadata);
        std::string section = testsupport::ReadFileBytes(book).substr(entry.offset, 1000);
        // The text ends at the first zero byte. One must always be there, which is why at most 999
        // of the 1000 bytes can hold text.
        size_t textLength = section.find('\0');
        ASSERT_NE(textLength, std::string::npos);
        EXPECT_LE(textLength, 999u);
        // What is stored must be the beginning of the given text, cut short but not changed.
        EXPECT_EQ(test.text.compare(0, textLength, section, 0, textLength), 0);
        std::string formatted;
        // Writing the parsed pairs out again gives the stored text, so the reader saw neither half
        // a pair nor bytes from behind the end.
        opened.GetMetadata().FormatText(formatted);
        EXPECT_EQ(formatted, section.substr(0, textLength));
        if (std::string(test.name) == "pairs")
        {
            // The first character left out is the separator, so the last stored pair is complete.
            EXPECT_EQ(test.text[textLength], '&'); // whole pairs only
        }
        if (std::string(test.name) == "chinese")
        {
            EXPECT_EQ((textLength - 6) % 2, 0u); // "anote=" then whole two-byte characters
        }
    }
}

TEST_F(EBookConversionTest, SavesSeveralPartsAndLoadsThemBack)
{
    std::string bookPath = WorkPath("parts.ebk");
    // Part files of an earlier book, one byte each. The save must replace the first two and remove
    // the third.
    for (int k = 1; k <= 5; ++k)
        ASSERT_TRUE(ebooktest::WriteBytes(bookPath + ".part" + std::to_string(k), Bytes{9}));
    // Three parts make two part files, since the first part lies in the container itself.
    ASSERT_EQ(SaveBook(bookPath, 11, 3, "catalogue text"), 1);
    EXPECT_TRUE(std::filesystem::exists(bookPath + ".part1"));
    EXPECT_TRUE(std::filesystem::exists(bookPath + ".part2"));
    EXPECT_FALSE(std::filesystem::exists(bookPath + ".part3"));

    CEBook book;
    ASSERT_EQ(book.Open(bookPath), 1);
    EXPECT_EQ(book.GetPageCount(), 11);
    EXPECT_EQ(book.GetPartCount(), 3);
    EXPECT_EQ(book.GetCatalogue(), "catalogue text");
    EXPECT_EQ(book.GetMetadata().GetValue("isbn"), "123");
    // 11 pages over 3 parts gives 11 / 3 = 3 to each, and the last part takes the remaining 2 as
    // well: 3, 3 and 5.
    std::vector<std::vector<std::string>> pages{testpdf::PageTexts(1, 3), testpdf::PageTexts(4, 6),
                                                testpdf::PageTexts(7, 11)};
    for (int part = 0; part < 3; ++part)
    {
        testpdf::PdfInfo info = ReadPart(book, part);
        EXPECT_EQ(info.pageTexts, pages[static_cast<size_t>(part)]) << part;
        // The size of the first part comes from the container's entry, that of the others from the
        // length of their files. The file name is found through GetPartPosition, not directly from
        // the index.
        EXPECT_EQ(book.GetPartSize(part),
                  static_cast<int64_t>(
                      part == 0 ? book.GetEntry32(CEBook::kFirstPart).length
                                : std::filesystem::file_size(book.GetPartFileName(book.GetPartPosition(part)))));
    }

    CPdfDocument whole;
    // Merging joins the parts in order, so the pages must run from 1 to 11 again without a gap.
    ASSERT_EQ(book.LoadWhole(whole), 1);
    int length = 0;
    EBookBuffer plain = CEBook::PDFToPlainMemory(whole, length, nullptr);
    EXPECT_EQ(testpdf::ReadPdf(plain.get(), static_cast<size_t>(length)).pageTexts, testpdf::PageTexts(1, 11));

    // Restoring to files gives the same bytes as reading into memory.
    for (int part = 0; part < 3; ++part)
    {
        std::string target = WorkPath("restored" + std::to_string(part) + ".pdf");
        // The first part has to be taken out of the container, while the others are whole files of
        // their own; hence two restoring calls.
        int restored = part == 0 ? book.RestoreFirstPartToFile(bookPath, target)
                                 : book.RestorePartFileToFile(book.GetPartFileName(book.GetPartPosition(part)), target);
        ASSERT_EQ(restored, 1);
        int partLength = 0;
        EBookBuffer buffer = book.GetPartBuffer(part, partLength);
        EXPECT_EQ(testsupport::ReadFileBytes(target), std::string(reinterpret_cast<char *>(buffer.get()), partLength));
    }
}

TEST_F(EBookConversionTest, OnePartBookMergesWithItsOutline)
{
    std::string bookPath = WorkPath("one.ebk");
    ASSERT_EQ(SaveBook(bookPath, 5, 1), 1);
    CEBook book;
    ASSERT_EQ(book.Open(bookPath), 1);
    CPdfDocument whole;
    ASSERT_EQ(book.LoadWhole(whole), 1);
    // With one part, the outline of the source survives the whole way: saving, opening, merging
    // and writing out as a plain PDF.
    testpdf::PdfInfo info = testpdf::ReadPdf(whole.SaveMemoryBuffer(CPdfDocument::kSavePlain));
    EXPECT_EQ(info.pageTexts, testpdf::PageTexts(1, 5));
    EXPECT_EQ(info.outline, m_outline);
}

TEST_F(EBookConversionTest, MissingPartFailsTheMergeButNotTheSkippingLoads)
{
    std::string bookPath = WorkPath("parts.ebk");
    ASSERT_EQ(SaveBook(bookPath, 9, 3), 1);
    CEBook book;
    ASSERT_EQ(book.Open(bookPath), 1);
    // Takes away the middle part. With 9 pages in 3 parts it held pages 4 to 6.
    std::filesystem::remove(book.GetPartFileName(book.GetPartPosition(1)));

    CPdfDocument whole;
    // LoadWhole gives up when a part is missing and names the part in its error text, whereas the
    // two loads below leave the part out and still succeed with the other six pages.
    EXPECT_EQ(book.LoadWhole(whole), 0);
    EXPECT_EQ(book.GetErrorText(), "装载第1部分错误");

    std::unique_ptr<CPdfDocument> held;
    ASSERT_EQ(book.LoadWholeHeld(held), 1);
    EXPECT_EQ(testpdf::ReadPdf(held->SaveMemoryBuffer(0)).pageTexts,
              (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 7", "Page 8", "Page 9"}));
    std::unique_ptr<CPdfDocument> fresh;
    ASSERT_EQ(book.LoadWholeNew(fresh), 1);
    EXPECT_EQ(fresh->GetPageCount(), 6);

    std::unique_ptr<CPdfDocument> part;
    EXPECT_EQ(book.LoadPDF(part, 1), 0);
    EXPECT_EQ(book.GetErrorText(), "生成临时文件错误");
    // The failed load of part 1 must not spoil the book object: part 2 can still be loaded from
    // it.
    EXPECT_EQ(book.LoadPDF(part, 2), 1);
    EXPECT_EQ(part->GetPageCount(), 3);
}

TEST_F(EBookConversionTest, DamagedPartGoesThroughTheFallbackAndFails)
{
    std::string bookPath = WorkPath("parts.ebk");
    ASSERT_EQ(SaveBook(bookPath, 6, 2), 1);
    CEBook book;
    ASSERT_EQ(book.Open(bookPath), 1);
    std::string partFile = book.GetPartFileName(1);
    // Same length, other bytes: the part reads but is no PDF.
    uintmax_t size = std::filesystem::file_size(partFile);
    ASSERT_TRUE(ebooktest::WriteBytes(partFile, Bytes(size, 'x')));
    std::unique_ptr<CPdfDocument> part;
    EXPECT_EQ(book.LoadPDF(part, 1), 0);
    // rfind with position 0 compares only the beginning of the text, so further detail may follow
    // the message.
    EXPECT_EQ(book.GetErrorText().rfind("从临时文件装载PDF文档错误", 0), 0u);
    // The second attempt goes through a temporary file, which must be removed even though that
    // attempt fails too. is_empty throws when the folder does not exist, so the folder itself has
    // to be there.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(getenv("XDG_CACHE_HOME")) / "Folvex" / "temp"));
}

TEST_F(EBookConversionTest, PlainPdfLoadsWithoutBookmarks)
{
    CEBook book;
    // Open also takes a bare PDF that is no container. Its pages are loaded, but the outline it
    // was made with does not come along.
    ASSERT_EQ(book.Open(MakePdfFile("plain.pdf", 4, m_outline)), 1);
    CPdfDocument whole;
    ASSERT_EQ(book.LoadWhole(whole), 1);
    EXPECT_EQ(book.GetPageCount(), 4);
    testpdf::PdfInfo info = testpdf::ReadPdf(whole.SaveMemoryBuffer(0));
    EXPECT_EQ(info.pageCount, 4);
    EXPECT_TRUE(info.outline.empty());
}

TEST_F(EBookConversionTest, WriteFailuresFailTheSaveAndKeepTheBookThatWasThere)
{
    // A part file that cannot be written: nothing is left of the new book.
    std::string bookPath = WorkPath("blocked.ebk");
    // A folder with something in it stands where the part file should go. It can be neither
    // written as a file nor removed by a simple delete, so saving the second part must fail.
    std::filesystem::create_directories(bookPath + ".part1/inside");
    EXPECT_EQ(SaveBook(bookPath, 6, 2), -2);
    EXPECT_FALSE(std::filesystem::exists(bookPath));

    // The same over an existing book: the old book stays whole.
    std::string oldPath = WorkPath("old.ebk");
    // Three pages in one part give a good book without part files, so the later failure can only
    // come from the blocked part of the new one.
    ASSERT_EQ(SaveBook(oldPath, 3, 1), 1);
    const std::string oldBytes = testsupport::ReadFileBytes(oldPath);
    std::filesystem::create_directories(oldPath + ".part1/inside");
    EXPECT_EQ(SaveBook(oldPath, 6, 2), -2);
    // Comparing the bytes shows that the container is replaced only after the new parts have been
    // written.
    EXPECT_EQ(testsupport::ReadFileBytes(oldPath), oldBytes);

    // A container that cannot be created.
    EXPECT_EQ(SaveBook(WorkPath("no/such/folder/book.ebk"), 3, 1), -2);

    // More parts than pages.
    EXPECT_EQ(SaveBook(WorkPath("thin.ebk"), 2, 3), -2);
    // Two pages cannot fill three parts, as 2 / 3 gives no page to each; such a book must not be
    // created at all.
    EXPECT_FALSE(std::filesystem::exists(WorkPath("thin.ebk")));

    // No temporary file stays beside the books.
    for (const auto &entry : std::filesystem::directory_iterator(WorkFolder()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(EBookConversionTest, ANewBookReplacesTheOldSetAndOnlyThenDropsItsExtraParts)
{
    std::string bookPath = WorkPath("book.ebk");
    ASSERT_EQ(SaveBook(bookPath, 9, 3), 1);
    // The numbers between 2 and 7 are free, so clearing old parts must not stop at the first
    // number that is missing.
    ASSERT_TRUE(testsupport::WriteFileBytes(bookPath + ".part7", "left from an older book"));
    // The new book needs only ".part1". The old ".part2" and the stray ".part7" would not belong
    // to it and have to go.
    ASSERT_EQ(SaveBook(bookPath, 8, 2), 1);
    EXPECT_FALSE(std::filesystem::exists(bookPath + ".part2"));
    EXPECT_FALSE(std::filesystem::exists(bookPath + ".part7"));
    CEBook book;
    ASSERT_EQ(book.Open(bookPath), 1);
    EXPECT_EQ(book.GetPageCount(), 8);
    // 8 pages in 2 parts make 4 and 4. The sum would be wrong if a part file of the old book, with
    // its 3 pages, were read in place of the new one.
    EXPECT_EQ(ReadPart(book, 0).pageCount + ReadPart(book, 1).pageCount, 8);
}

TEST_F(EBookConversionTest, TheSourcePdfIsNeverItsOwnTarget)
{
    const std::string pdf = MakePdfFile("self.pdf", 3);
    const std::string bytes = testsupport::ReadFileBytes(pdf);
    // The folder must exist for the second spelling of the path to lead back to the file.
    std::filesystem::create_directories(WorkPath("sub"));
    // The second target is the same file by another path. Comparing the two texts would not notice
    // this, and the conversion would write over its own source.
    for (const std::string &target : {pdf, WorkPath("sub") + "/../self.pdf"})
    {
        EXPECT_EQ(CEBook::ConvertPDF(pdf, target, "title=x", nullptr), -2) << target;
        EXPECT_EQ(testsupport::ReadFileBytes(pdf), bytes);
    }
}

TEST_F(EBookConversionTest, APdfNestedTooDeeplyFailsTheConversionAndTheProcessLives)
{
    // The catalogue leads into a chain of 60,000 objects, each referring to the next.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Chain 4 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    constexpr int kChain = 60000;
    // Objects are numbered from 1 and three come before the chain, so link k is object k + 4 and
    // refers to k + 5: link 0 is object 4 and points to object 5. The last link is empty and ends
    // the chain.
    for (int k = 0; k < kChain; ++k)
        objects.push_back(k + 1 < kChain ? "<< /Next " + std::to_string(k + 5) + " 0 R >>" : "<< >>");
    const std::string pdf = WorkPath("deep.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(pdf, testsupport::AssemblePdf(objects)));
    const std::string book = WorkPath("deep.ebk");
    // Following such a chain by a call within a call could use up the stack and end the process.
    // The conversion has to answer -2 instead and leave no book.
    EXPECT_EQ(CEBook::ConvertPDF(pdf, book, "title=deep", nullptr), -2);
    EXPECT_FALSE(std::filesystem::exists(book));

    // A chain well inside the limit still converts.
    objects.resize(3 + 200);
    // 203 objects are kept, the last being link 199, whose reference would point to the removed
    // object 204. It is replaced by an empty one to end the chain properly.
    objects.back() = "<< >>";
    ASSERT_TRUE(testsupport::WriteFileBytes(pdf, testsupport::AssemblePdf(objects)));
    EXPECT_EQ(CEBook::ConvertPDF(pdf, book, "title=shallow", nullptr), 1);
}

TEST_F(EBookConversionTest, StoredMemoryFormMatchesTheSavedDocument)
{
    std::unique_ptr<CPdfDocument> document = CPdfDocument::CreateFromFilePath(MakePdfFile("source.pdf", 3));
    EBookBuffer stored;
    int length = 0;
    // The stored form holds the bytes of the PDF in ten pieces in a different order. The test puts
    // them back by itself, without the reading side of CEBook.
    CEBook::PDFToMemory(*document, stored, length, nullptr);
    Bytes natural(static_cast<size_t>(length));
    ebooktest::Bytes storedBytes(stored.get(), stored.get() + length);
    // Putting the pieces back gives a PDF that opens with the same pages.
    Bytes again(storedBytes.size());
    // The order tells for each stored piece which natural position it has; the length takes part
    // in it, so it must be the full length of the stored data.
    std::vector<int32_t> order = MapEntryIndex(length, 10);
    size_t piece = static_cast<size_t>(length) / 10;
    size_t at = 0;
    for (int32_t index : order)
    {
        // The piece with index 9 also takes the rest of the division. With 1234 bytes, nine pieces
        // have 123 and that one has 127. It need not be stored last, so the reading position is
        // added up and not calculated from a fixed size.
        size_t size = index == 9 ? piece + static_cast<size_t>(length) % 10 : piece;
        std::copy(storedBytes.begin() + static_cast<long>(at), storedBytes.begin() + static_cast<long>(at + size),
                  again.begin() + static_cast<long>(static_cast<size_t>(index) * piece));
        at += size;
    }
    EXPECT_EQ(std::string(again.begin(), again.begin() + 5), "%PDF-");
    EXPECT_EQ(testpdf::ReadPdf(again).pageTexts, testpdf::PageTexts(1, 3));
    // The opposite direction: rearranging the restored PDF with the tests' own helper must give
    // the stored bytes again.
    EXPECT_EQ(ebooktest::StoredForm(again), storedBytes);
}

TEST_F(EBookConversionTest, StoredFileFormMatchesTheStoredMemoryForm)
{
    std::unique_ptr<CPdfDocument> document = CPdfDocument::CreateFromFilePath(MakePdfFile("source.pdf", 3));
    EBookBuffer stored;
    int length = 0;
    CEBook::PDFToMemory(*document, stored, length, nullptr);
    const std::string target = WorkPath("stored.bin");
    ASSERT_TRUE(CEBook::SavePDFToFile(*document, target, nullptr));
    // Writing through a file and writing through memory are two ways to one format and have to
    // agree byte for byte, otherwise a reader could open only one of them.
    EXPECT_EQ(testsupport::ReadFileBytes(target), std::string(stored.get(), stored.get() + length));
    EXPECT_FALSE(std::filesystem::exists(target + ".temp"));

    // A target that cannot be written leaves nothing behind.
    const std::string unwritable = WorkPath("no/such/folder/stored.bin");
    EXPECT_FALSE(CEBook::SavePDFToFile(*document, unwritable, nullptr));
    // The missing folders are not created on the way to the failure either.
    EXPECT_FALSE(std::filesystem::exists(WorkPath("no")));
}

TEST_F(EBookConversionTest, OnlyTheContainerIsSyncedToTheDisk)
{
    const std::string source = MakePdfFile("source.pdf", 3);
    std::unique_ptr<CPdfDocument> document = CPdfDocument::CreateFromFilePath(source);
    // The counter only runs on, so it is read before each step and the difference is compared.
    unsigned before = testsupport::FileSyncs();
    ASSERT_TRUE(CEBook::SavePDFToFile(*document, WorkPath("stored.bin"), nullptr));
    EXPECT_EQ(testsupport::FileSyncs(), before);

    // A conversion syncs its container and the container's folder; its scratch files not at all.
    before = testsupport::FileSyncs();
    ASSERT_EQ(CEBook::ConvertPDF(source, WorkPath("book.ebk"), "", nullptr), 1);
    // Two syncs: one for the container's content and one for its folder, which makes the new name
    // in it last. More would mean that scratch files are synced too, which costs time and protects
    // nothing.
    EXPECT_EQ(testsupport::FileSyncs() - before, 2u);
}

TEST_F(EBookConversionTest, AnIllustratedBookConvertsAndReadsBack)
{
    const std::string pdf = WorkPath("illustrated.pdf");
    std::string error;
    ASSERT_TRUE(pdfbook::WriteBook(pdfbook::ExampleBook(5), pdf, error)) << error;
    const std::string bookPath = WorkPath("illustrated.ebk");
    ASSERT_EQ(CEBook::ConvertPDF(pdf, bookPath, "title=t", nullptr), 1);
    // The expected texts are read from the source PDF with the same reader, as the pages of this
    // book are not the simple numbered ones.
    const testpdf::PdfInfo original = testpdf::ReadPdfFile(pdf);
    CEBook book;
    ASSERT_EQ(book.Open(bookPath), 1);
    EXPECT_EQ(book.GetPageCount(), 5);
    CPdfDocument whole;
    ASSERT_EQ(book.LoadWhole(whole), 1);
    const testpdf::PdfInfo merged = testpdf::ReadPdf(whole.SaveMemoryBuffer(0));
    EXPECT_EQ(merged.pageTexts, original.pageTexts);
    EXPECT_EQ(merged.outline, original.outline);
}

TEST_F(EBookConversionTest, RealSamplesConvertAndReadBack)
{
    // The samples are not always installed; without them the test is skipped, not failed.
    SKIP_WITHOUT_PDF_SAMPLE("");
    struct Sample
    {
        // Each sample has its expected result. The one with a password cannot be converted and
        // must give -2 without leaving a book.
        const char *name;
        int result;
    } samples[] = {{"006-pdflatex-outline_pdflatex-outline.pdf", 1},
                   {"004-pdflatex-4-pages_pdflatex-4-pages.pdf", 1},
                   {"005-libreoffice-writer-password_libreoffice-writer-password.pdf", -2}};
    for (const Sample &sample : samples)
    {
        SCOPED_TRACE(sample.name);
        std::string pdf = testsupport::PdfSample(sample.name);
        std::string bookPath = WorkPath(std::string(sample.name) + ".ebk");
        ASSERT_EQ(CEBook::ConvertPDF(pdf, bookPath, "title=t", nullptr), sample.result);
        if (sample.result != 1)
        {
            EXPECT_FALSE(std::filesystem::exists(bookPath));
            continue;
        }
        testpdf::PdfInfo original = testpdf::ReadPdfFile(pdf);
        CEBook book;
        ASSERT_EQ(book.Open(bookPath), 1);
        EXPECT_EQ(book.GetPageCount(), original.pageCount);
        CPdfDocument whole;
        ASSERT_EQ(book.LoadWhole(whole), 1);
        testpdf::PdfInfo merged = testpdf::ReadPdf(whole.SaveMemoryBuffer(0));
        EXPECT_EQ(merged.pageTexts, original.pageTexts);
        EXPECT_EQ(merged.outline, original.outline);
    }
}

// Merged books: several copies of one PDF put together, by the PDF engine and, where it is installed,
// by qpdf (whose output keeps the source's object streams), converted into containers of one and of
// several parts. Every part has its pages, and every page its text.
TEST_F(EBookConversionTest, MergedBooksKeepEveryPageInEveryPart)
{
    struct Merge
    {
        std::string source;
        int copies;
        bool withQpdf;
    };
    // The second case uses the file that the first one has written. It makes 28 pages out of 7,
    // the first makes 14.
    std::vector<Merge> merges{{MakePdfFile("text.pdf", 7, m_outline), 2, false},
                              {WorkPath("text.pdf"), 4, false}};
    const std::string sample = testsupport::PdfSample("009-pdflatex-geotopo_GeoTopo-komprimiert.pdf");
    // The shell answers 0 only when qpdf can be started. Without it the sample is still merged, by
    // the PDF engine.
    const bool haveQpdf = std::system("qpdf --version > /dev/null 2>&1") == 0;
    if (std::filesystem::exists(sample))
        merges.push_back({sample, 2, haveQpdf});
    for (const Merge &merge : merges)
    {
        SCOPED_TRACE(merge.source + " x" + std::to_string(merge.copies) + (merge.withQpdf ? " (qpdf)" : ""));
        const testpdf::PdfInfo original = testpdf::ReadPdfFile(merge.source);
        ASSERT_GT(original.pageCount, 0);
        // The texts of the source, repeated once for each copy, are what the parts together must
        // give.
        std::vector<std::string> expected;
        for (int c = 0; c < merge.copies; ++c)
            expected.insert(expected.end(), original.pageTexts.begin(), original.pageTexts.end());
        const std::string mergedPath = WorkPath("merged.pdf");
        if (merge.withQpdf)
        {
            std::string command = "qpdf --empty --pages";
            for (int c = 0; c < merge.copies; ++c)
                command += " '" + merge.source + "'";
            command += " -- '" + mergedPath + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        else
        {
            std::unique_ptr<CPdfDocument> single = CPdfDocument::CreateFromFilePath(merge.source);
            CPdfDocument merged;
            // Pages are counted from 1 here, and the last one is included, so this range appends
            // the whole source.
            for (int c = 0; c < merge.copies; ++c)
                merged.AppendPages(*single, 1, original.pageCount);
            merged.Save(mergedPath, CPdfDocument::kSavePlain);
        }
        for (const int parts : {1, 3})
        {
            SCOPED_TRACE(parts);
            std::unique_ptr<CPdfDocument> input = CPdfDocument::CreateFromFilePath(mergedPath);
            // The same name is used in each round, so a book of three parts is followed by one of
            // a single part, and old part files must not disturb the new book.
            const std::string bookPath = WorkPath("merged.ebk");
            CEBook writer;
            writer.SetPartCount(parts);
            ASSERT_EQ(writer.Save(*input, bookPath), 1);
            CEBook book;
            ASSERT_EQ(book.Open(bookPath), 1);
            ASSERT_EQ(book.GetPageCount(), static_cast<int>(expected.size()));
            // The division drops the rest, which goes to the last part: 14 pages in 3 parts make
            // 4, 4 and 6, and 28 make 9, 9 and 10.
            const int perPart = static_cast<int>(expected.size()) / parts;
            std::vector<std::string> texts;
            for (int part = 0; part < parts; ++part)
            {
                const testpdf::PdfInfo info = ReadPart(book, part);
                EXPECT_TRUE(info.error.empty()) << info.error;
                EXPECT_EQ(info.pageCount,
                          part == parts - 1 ? static_cast<int>(expected.size()) - perPart * (parts - 1) : perPart)
                    << part;
                texts.insert(texts.end(), info.pageTexts.begin(), info.pageTexts.end());
            }
            // Joined in order, the parts must give the complete list, so a page that is lost,
            // doubled or in the wrong part shows up even when the counts are right.
            EXPECT_EQ(texts, expected);
        }
    }
}

} // namespace
