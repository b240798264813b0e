/*
 * Drives the library's container exports as a caller would: convert a PDF into a book, or write a
 * container by hand, then ask for page count, part numbers, single parts and the whole book.
 * Results are judged on the raw PDF bytes by counting page texts and outline titles in them.
 * Returned buffers are copied and released through Take. The log test works in a process of its
 * own, so that the open log belongs to that run alone.
 */
#include "tests/Folvex/FolvexLibrary.h"

#include "EBookLib/EntryOrder.h"
#include "tests/support/ContainerTestFile.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using folvextest::ContainerExports;
using folvextest::FolvexLibrary;
using folvextest::RunInFreshProcess;

// Page k shows "<marker> k"; the outline has one item per title, leading to the pages in turn.
std::string MakePdf(int pages, const std::string &marker, const std::vector<std::string> &titles = {})
{
    std::vector<testsupport::PdfOutlineEntry> outline;
    // Titles beyond the page count start over: with two pages, the third title leads to page 0
    // again. All items are at the top level.
    for (size_t i = 0; i < titles.size(); ++i)
        outline.push_back({titles[i], static_cast<int>(i) % pages, 0});
    return testsupport::MakeTextPdf(pages, outline, marker);
}

// A version-2 container of the given parts (by position) with its part files.
void WriteContainer(const std::string &path, int pageCount, const std::vector<std::string> &parts)
{
    // The parts must already be in storage order, and pageCount must be the sum of their pages;
    // neither is worked out here.
    ebooktest::ContainerSpec spec;
    spec.pageCount = pageCount;
    spec.metadata = "title=Parts";
    for (const std::string &part : parts)
        spec.parts.push_back(ebooktest::BytesOf(part));
    // A failure here marks the test as failed but only leaves this helper; the calling test runs
    // on.
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
}

size_t CountOf(const std::string &text, const std::string &what)
{
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class ContainerExportsTest : public testsupport::IsolatedTest, protected ContainerExports
{
protected:
    void SetUp() override
    {
        testsupport::IsolatedTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no export is used from
        // a library that did not load.
        ASSERT_TRUE(m_folvex.IsLoaded()) << m_folvex.Error();
    }

    // The buffer's bytes; the buffer is released.
    std::string Take(char *buffer, const int &length)
    {
        // A plain word stands for a missing buffer, so that comparisons with expected bytes fail
        // readably instead of crashing.
        if (!buffer)
            return "null";
        // length is taken by reference because callers pass the export call and its length
        // variable in one argument list. The order of evaluation there is open; the reference is
        // read only here, after the export has stored the size.
        std::string bytes(buffer, static_cast<size_t>(length));
        m_freeBuffer(buffer);
        return bytes;
    }

};

TEST_F(ContainerExportsTest, ConvertedBookGivesItsPagesAndWholeBuffer)
{
    std::string pdf = WorkPath("source.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(pdf, MakePdf(4, "Page", {"Chapter One", "Chapter Two"})));
    std::string book = WorkPath("书.ebk"); // GBK in this program
    ASSERT_EQ(m_convert(pdf.c_str(), book.c_str(), nullptr, "title=T&isbn=1"), 1);
    EXPECT_EQ(m_pageCount(book.c_str(), 0, 0), 4);

    int length = -1;
    std::string part = Take(m_partBuffer(book.c_str(), 0, &length), length);
    ASSERT_EQ(part.compare(0, 5, "%PDF-"), 0);
    // The closing parenthesis keeps "(Page 1)" from matching page 10. The search works only while
    // the page text is stored uncompressed in the PDF.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(CountOf(part, "(Page " + std::to_string(k) + ")"), 1u) << k;
    // A converted book of this size has a single part, so index 1 is already out of range.
    EXPECT_EQ(m_partBuffer(book.c_str(), 1, &length), nullptr);

    std::string whole = Take(m_wholeBuffer(book.c_str(), &length), length);
    ASSERT_EQ(whole.compare(0, 5, "%PDF-"), 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(CountOf(whole, "(Page " + std::to_string(k) + ")"), 1u) << k;
    // Exactly one hit shows that the outline is in the whole book and was not added twice.
    EXPECT_EQ(CountOf(whole, "Chapter One"), 1u);
    EXPECT_EQ(CountOf(whole, "Chapter Two"), 1u);

    EXPECT_EQ(m_partNumber(book.c_str(), 0, 0, 4, 0), 0);
    EXPECT_EQ(m_partNumber(book.c_str(), 0, 0, 4, 1), -1);
}

TEST_F(ContainerExportsTest, ConversionFailures)
{
    std::string book = WorkPath("book.ebk");
    // A source that is missing or null gives -1, whereas one that exists but cannot be read as a
    // PDF gives -2.
    EXPECT_EQ(m_convert(WorkPath("none.pdf").c_str(), book.c_str(), nullptr, ""), -1);
    std::string broken = WorkPath("broken.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "not a pdf"));
    EXPECT_EQ(m_convert(broken.c_str(), book.c_str(), nullptr, nullptr), -2);
    // Neither failed conversion may leave a book behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(book));
    EXPECT_EQ(m_convert(nullptr, book.c_str(), nullptr, nullptr), -1);
}

TEST_F(ContainerExportsTest, ReadingCallsChangeNothingAndRefuseWhatIsNoContainer)
{
    std::string pdf = WorkPath("source.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(pdf, MakePdf(3, "Page")));
    std::string book = WorkPath("book.ebk");
    ASSERT_EQ(m_convert(pdf.c_str(), book.c_str(), nullptr, "title=T"), 1);
    // A foreign file under a name derived from the book's. The calls below must neither overwrite
    // nor remove it, which the last check of its content shows.
    ASSERT_TRUE(testsupport::WriteFileBytes(book + ".temp.temp", "left by someone"));
    EXPECT_EQ(m_pageCount(book.c_str(), 0, 0), 3);
    EXPECT_EQ(m_partNumber(book.c_str(), 0, 0, 3, 0), 0);
    int length = -1;
    EXPECT_NE(Take(m_partBuffer(book.c_str(), 0, &length), length), "null");
    EXPECT_EQ(testsupport::ReadFileBytes(book + ".temp.temp"), "left by someone");

    // Files that are not containers give no buffer at all.
    std::string plain = WorkPath("plain.ebk");
    ASSERT_TRUE(testsupport::WriteFileBytes(plain, "this is not a container, only some text of no use"));
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("empty.ebk"), ""));
    // Covers four different refusals: wrong content, no content, no file, and a folder in place of
    // a file.
    for (const std::string &path : {plain, WorkPath("empty.ebk"), WorkPath("missing.ebk"), WorkFolder().string()})
    {
        length = -1;
        EXPECT_EQ(m_partBuffer(path.c_str(), 0, &length), nullptr) << path;
        EXPECT_EQ(m_wholeBuffer(path.c_str(), &length), nullptr) << path;
    }
}

TEST_F(ContainerExportsTest, SeveralPartsComeBackPartByPart)
{
    const int pageCount = 7;
    std::vector<std::string> byPart{MakePdf(2, "A", {"First"}), MakePdf(2, "B"), MakePdf(3, "C", {"Last"})};
    // Containers store parts in a shuffled order given by MappedEntryPosition. The parts are laid
    // out through that mapping here, and the exports must undo it, since they are asked by logical
    // part.
    std::vector<std::string> byPosition(3);
    for (int part = 0; part < 3; ++part)
        byPosition[static_cast<size_t>(MappedEntryPosition(pageCount, 3, part))] = byPart[static_cast<size_t>(part)];
    std::string book = WorkPath("parts.ebk");
    WriteContainer(book, pageCount, byPosition);

    EXPECT_EQ(m_pageCount(book.c_str(), 0, 0), pageCount);
    for (int part = 0; part < 3; ++part)
    {
        int length = -1;
        // A single part comes back byte for byte, not merely as an equivalent PDF.
        EXPECT_EQ(Take(m_partBuffer(book.c_str(), part, &length), length), byPart[static_cast<size_t>(part)]) << part;
        // Only the page count is passed in, so the number of parts, 3, has to come from the
        // container itself.
        EXPECT_EQ(m_partNumber(book.c_str(), 0, 0, pageCount, part), MappedEntryPosition(pageCount, 3, part));
    }
    EXPECT_EQ(m_partNumber(book.c_str(), 0, 0, pageCount, 3), -1);

    int length = -1;
    std::string whole = Take(m_wholeBuffer(book.c_str(), &length), length);
    ASSERT_EQ(whole.compare(0, 5, "%PDF-"), 0);
    // The whole book is a merge of the parts, so it is checked by page texts: 2 + 2 + 3 pages,
    // each present once.
    for (std::string page : {"(A 1)", "(A 2)", "(B 1)", "(B 2)", "(C 1)", "(C 2)", "(C 3)"})
        EXPECT_EQ(CountOf(whole, page), 1u) << page;
    EXPECT_EQ(CountOf(whole, "(First)"), 1u);
    EXPECT_EQ(CountOf(whole, "(Last)"), 1u);

    // Without the file of part 1 neither that part nor the whole book can be had.
    std::filesystem::remove(book + ".part" + std::to_string(MappedEntryPosition(pageCount, 3, 1)));
    // The removed file is named after the storage position, not the part number, so the mapping is
    // needed to hit part 1. Part 2 must stay readable without it.
    EXPECT_EQ(m_partBuffer(book.c_str(), 1, &length), nullptr);
    EXPECT_EQ(m_wholeBuffer(book.c_str(), &length), nullptr);
    EXPECT_NE(Take(m_partBuffer(book.c_str(), 2, &length), length), "null");
}

TEST_F(ContainerExportsTest, PartNumbersOfTenPartBooksAndMissingFiles)
{
    std::vector<std::string> parts;
    for (int k = 0; k < 10; ++k)
        parts.push_back(MakePdf(1, "P" + std::to_string(k)));
    std::string book = WorkPath("ten.ebk");
    WriteContainer(book, 10, parts);
    for (int part = 0; part < 10; ++part)
        EXPECT_EQ(m_partNumber(book.c_str(), 0, 0, 10, part), MappedEntryPosition(10, 10, part));
    // A missing file gives -1 even for an index that would be valid in a ten-part book.
    EXPECT_EQ(m_partNumber(WorkPath("none.ebk").c_str(), 0, 0, 10, 1), -1);

    // A file that is no container is numbered for ten parts.
    std::string other = WorkPath("other.ebk");
    ASSERT_TRUE(testsupport::WriteFileBytes(other, "something"));
    // The page count of 25 comes from the caller here, as there is no container to read it from.
    EXPECT_EQ(m_partNumber(other.c_str(), 0, 0, 25, 4), MappedEntryPosition(25, 10, 4));
    EXPECT_EQ(m_pageCount(other.c_str(), 0, 0), -1);
    EXPECT_EQ(m_pageCount(WorkPath("none.ebk").c_str(), 0, 0), -1);
    int length = 0;
    EXPECT_EQ(m_partBuffer(other.c_str(), 0, &length), nullptr);
    EXPECT_EQ(m_wholeBuffer(other.c_str(), &length), nullptr);
}

TEST_F(ContainerExportsTest, CallsAreLoggedWhileTheLogIsOpen)
{
    std::string pdf = WorkPath("source.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(pdf, MakePdf(2, "Page")));
    std::string book = WorkPath("book.ebk");
    std::string log = WorkPath("interface.log");
    // Results leave the other process only through its exit code and the files it writes. Codes 1
    // to 4 tell which call went wrong.
    int code = RunInFreshProcess([&](FolvexLibrary &library) {
        auto createLog = FOLVEX_BIND(library, CreateLogFile);
        auto convert = FOLVEX_BIND(library, DBF2EBK);
        auto pageCount = FOLVEX_BIND(library, GetEBKPageCount);
        auto buffer = FOLVEX_BIND(library, GetEBKBuffer);
        auto partNumber = FOLVEX_BIND(library, GetPartNO);
        auto freeBuffer = FOLVEX_BIND(library, FreeBuffer);
        if (convert(pdf.c_str(), book.c_str(), nullptr, "") != 1)
            return 1;
        // Opened after the conversion, so that the log covers the reading calls only.
        createLog(log.c_str());
        if (pageCount(book.c_str(), 0, 0) != 2)
            return 2;
        int length = 0;
        char *bytes = buffer(book.c_str(), 0, &length);
        if (!bytes)
            return 3;
        freeBuffer(bytes);
        return partNumber(book.c_str(), 0, 0, 2, 0) == 0 ? 0 : 4;
    });
    ASSERT_EQ(code, 0);
    std::string text = testsupport::ReadFileBytes(log);
    // Each export is called once while the log is open, so each entry must occur exactly once.
    for (std::string entry : {"\tGetEBKPageCount,pathName=" + book, std::string("\tpageCount=2"),
                              "\tGetEBKBuffer,pathName=" + book + ",part=0", std::string("\tbuf="),
                              "\tGetPartNO,pathName=" + book + ",pageCount=2,partIndex=0"})
        EXPECT_EQ(CountOf(text, entry), 1u) << entry;
    // The book object's own lines go under the same run.
    EXPECT_NE(text.find("\xB4\xF2\xBF\xAA\xB5\xE7\xD7\xD3\xCA\xE9\xCE\xC4\xBC\xFE"),
              std::string::npos); // 打开电子书文件
}

} // namespace
