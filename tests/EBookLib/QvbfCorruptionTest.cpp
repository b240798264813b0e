// Damaged books: every cut and random changes must give a failed open or empty answers, never a crash,
// an out-of-bounds read or an allocation the file cannot justify (the sanitizer build checks that).

#include "EBookLib/HugePageBlock.h"
#include "EBookLib/Qvbf.h"
#include "tests/EBookLib/QvbfBookBytes.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QvbfTestBook.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>

using namespace qvbftest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace
{

class QvbfCorruptionTest : public testsupport::IsolatedTest
{
protected:
    std::string ValidBook()
    {
        QvbfWriter writer;
        EXPECT_TRUE(writer.Write(WorkPath("valid.qvbf"), SampleBook())) << writer.LastError();
        return ReadFileBytes(WorkPath("valid.qvbf"));
    }

    // Opens the bytes and uses every operation; false when the open failed.
    bool OpenAndUse(const std::string &bytes, bool save = false)
    {
        const std::string path = WorkPath("damaged.qvbf");
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        QVBF book;
        if (!book.Open(path, "id"))
        {
            EXPECT_FALSE(book.GetLastError().empty());
            EXPECT_EQ(book.GetParagraphRecord(0), nullptr);
            return false;
        }
        const int32_t paragraphs = std::min(book.ParagraphCount(), 64);
        for (int32_t i = -1; i <= paragraphs; ++i)
        {
            book.GetParagraphRecord(i);
            book.GetParagraphText(i);
        }
        const int32_t images = std::min(book.ImageCount(), 16);
        for (int32_t i = -1; i <= images; ++i)
        {
            book.GetImageInfo(i);
            book.GetImageData(i);
            int64_t offset = 0;
            int32_t size = 0;
            book.GetImagePosition(i, offset, size);
        }
        book.GetCatalog();
        int32_t count = 0;
        book.LoadPageNumberTable(count);
        for (int32_t k = -1; k <= std::min(count, 16); ++k)
            book.PageNoToParagraph(k);
        if (save && book.SaveAs(WorkPath("saved.qvbf"), 0, 1000))
        {
            QVBF saved;
            EXPECT_TRUE(saved.Open(WorkPath("saved.qvbf"), "id"));
            EXPECT_EQ(saved.ParagraphCount(), book.ParagraphCount());
        }
        return true;
    }
};

} // namespace

TEST_F(QvbfCorruptionTest, EveryCutOfAValidBookOpensOrFailsCleanly)
{
    const std::string bytes = ValidBook();
    const size_t tableEnd = static_cast<size_t>(kQvbfContentOffset);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        const bool opened = OpenAndUse(bytes.substr(0, length), length % 64 == 0);
        // The whole header and section table are needed for a book with printed pages.
        EXPECT_EQ(opened, length >= tableEnd);
    }
    EXPECT_TRUE(OpenAndUse(bytes, true));
}

TEST_F(QvbfCorruptionTest, RandomlyChangedBooksOpenOrFailCleanly)
{
    const std::string original = ValidBook();
    std::mt19937 random(20240613);
    std::uniform_int_distribution<size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> changes(1, 8);
    // Bias half of the changes towards the header and the section table, where counts and offsets live.
    std::uniform_int_distribution<size_t> headPosition(0, static_cast<size_t>(kQvbfContentOffset) + 28 * 11);
    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes = original;
        const int count = changes(random);
        for (int c = 0; c < count; ++c)
        {
            const size_t at = (c % 2 == 0) ? headPosition(random) % bytes.size() : position(random);
            bytes[at] = static_cast<char>(byte(random));
        }
        SCOPED_TRACE(round);
        OpenAndUse(bytes, round % 100 == 0);
    }
}

TEST_F(QvbfCorruptionTest, HugeCountsAndOffsetsDoNotSizeAllocations)
{
    std::string bytes = ValidBook();
    PutInt32(bytes, 10, 0x7FFFFFFF); // image count
    for (int kind : {QvbfSectionCatalog, QvbfSectionPageNumbers})
        WriteDescriptor(bytes, kind, QvbfSectionDescriptor{0x7FFFFFFFFFFFFFFFLL, 400});
    const std::string path = WorkPath("huge.qvbf");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    QVBF book;
    ASSERT_TRUE(book.Open(path, "id"));
    EXPECT_EQ(book.GetImageInfo(5), nullptr);
    EXPECT_STREQ(book.GetCatalog(), "");
    int32_t count = -1;
    book.LoadPageNumberTable(count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(book.PageNoToParagraph(0), -1);
}

TEST_F(QvbfCorruptionTest, EntriesPointingOutsideTheFileGiveEmptyResults)
{
    QvbfBookContent content = SampleBook();
    content.paragraphs[1].overridePlace = true;
    content.paragraphs[1].placeText = "2147483000"; // far beyond the end of the file
    content.paragraphs[2].overridePlace = true;
    content.paragraphs[2].placeText = "-20";
    content.paragraphs[4].record.textLength = 1 << 20; // stored as the text and zeros
    QvbfWriter writer;
    ASSERT_TRUE(writer.Write(WorkPath("odd.qvbf"), content)) << writer.LastError();
    QVBF book;
    ASSERT_TRUE(book.Open(WorkPath("odd.qvbf"), "id"));
    EXPECT_EQ(std::u16string(book.GetParagraphText(1)), u"");
    EXPECT_EQ(std::u16string(book.GetParagraphText(2)), u"");
    // A text longer than its characters ends at the first zero.
    EXPECT_EQ(std::u16string(book.GetParagraphText(4)), u"Latin text, half width.");
}

TEST_F(QvbfCorruptionTest, ABookCutShortAfterOpeningGivesNoPagesRatherThanACrash)
{
    // Entries large enough to be copied into huge pages rather than read through the file's view
    // (where a cut file would end the process when a page past its end is touched).
    HugePageBlock probe;
    if (!probe.Take(HugePageBlock::kPageSize))
        GTEST_SKIP() << "no huge pages on request here";
    probe.Reset();
    QvbfBookContent content;
    content.paragraphs.assign(100000, qvbftest::Text('D', 't', '0', u"正文"));
    const std::string path = WorkPath("cut-later.qvbf");
    ASSERT_TRUE(qvbftest::WriteBook(path, content));
    QVBF book;
    ASSERT_TRUE(book.Open(path, "id")) << book.GetLastError();
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    QvbfPageList pages;
    book.Paginate(pages, nullptr, 600, 800);
    EXPECT_EQ(pages, (QvbfPageList{{0, 0}}));
    EXPECT_EQ(book.GetParagraphRecord(50000), nullptr);
}
