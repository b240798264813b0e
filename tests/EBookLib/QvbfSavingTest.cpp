/*
 * Saves ranges of a sample book with SaveAs, then checks the result by opening it as a second QVBF
 * beside the source, or by reading section descriptors straight from the written bytes. The sample
 * holds paragraphs 0 to 10, and the expected counts and shifted indexes follow from that
 * numbering. SaveAs takes a first and a last paragraph, both inclusive, and cuts a last one beyond
 * the end. The failure tests look at the error text, the folder listing and the target's old bytes
 * instead.
 */
#include "EBookLib/Qvbf.h"
#include "Quor/LogFile.h"
#include "tests/EBookLib/QvbfBookBytes.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qvbftest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace
{

class QvbfSavingTest : public QvbfFileTest
{
protected:
    // Lets a test compare the work folder before and after a save, where a leftover temporary file
    // would show up as an extra name.
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(WorkFolder()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so two listings can be compared only once
        // sorted.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Compares paragraphs first .. first + count - 1 of one book with 0 .. count - 1 of another.
void ExpectSameParagraphs(QVBF &source, int32_t first, QVBF &copy, int32_t count)
{
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(copy.ParagraphCount(), count);
    for (int32_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const QvbfParagraphRecord *a = source.GetParagraphRecord(first + i);
        const QvbfParagraphRecord *b = copy.GetParagraphRecord(i);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->kind, b->kind);
        EXPECT_EQ(a->style, b->style);
        EXPECT_EQ(a->lineStart, b->lineStart);
        EXPECT_EQ(a->widthOrImage, b->widthOrImage);
        EXPECT_EQ(a->textLength, b->textLength);
        // An illustration's place holds its size and must survive unchanged. A text's place moves
        // with the file layout, so for texts the characters are compared instead.
        if (a->kind == kQvbfIllustration)
            EXPECT_EQ(a->place, b->place);
        else
            EXPECT_EQ(std::u16string(source.GetParagraphText(first + i)), std::u16string(copy.GetParagraphText(i)));
    }
}

} // namespace

TEST_F(QvbfSavingTest, SavedBookOpensAsTheSameBook)
{
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(SampleBook()), "id"));
    ASSERT_TRUE(book.SaveAs(WorkPath("copy.qvbf"), 0, 1000)) << book.GetLastError();

    QVBF copy;
    ASSERT_TRUE(copy.Open(WorkPath("copy.qvbf"), "id"));
    ExpectSameParagraphs(book, 0, copy, book.ParagraphCount());
    ASSERT_EQ(copy.ImageCount(), book.ImageCount());
    for (int32_t i = 0; i < book.ImageCount(); ++i)
    {
        EXPECT_EQ(copy.GetImageData(i), book.GetImageData(i));
        EXPECT_EQ(copy.GetImageInfo(i)->label, book.GetImageInfo(i)->label);
    }
    EXPECT_STREQ(copy.GetCatalog(), book.GetCatalog());
    EXPECT_EQ(copy.PageNumberCount(), book.PageNumberCount());
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(copy.PageNoToParagraph(k), book.PageNoToParagraph(k));

    // Same slot order, so a second save gives the same bytes again.
    const std::string first = ReadFileBytes(WorkPath("copy.qvbf"));
    // These 14 bytes include the printed-page count in bytes 4 and 5, which decides the slot
    // order, so that order carries over to the copy.
    EXPECT_EQ(first.substr(0, 14), ReadFileBytes(WorkPath("book.qvbf")).substr(0, 14));
    ASSERT_TRUE(copy.SaveAs(WorkPath("copy2.qvbf"), 0, 1000));
    EXPECT_EQ(ReadFileBytes(WorkPath("copy2.qvbf")), first);
}

TEST_F(QvbfSavingTest, SavedCatalogueHasNoLineBreaksOrTabs)
{
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(SampleBook()), "id"));
    ASSERT_TRUE(book.SaveAs(WorkPath("copy.qvbf"), 0, 100));
    const std::string bytes = ReadFileBytes(WorkPath("copy.qvbf"));
    const QvbfSectionDescriptor catalog = ReadDescriptor(bytes, QvbfSectionCatalog);
    // The tabs and CR LF pairs of the sample catalogue are gone, and nothing takes their place.
    EXPECT_EQ(bytes.substr(static_cast<size_t>(catalog.offset), static_cast<size_t>(catalog.length)), "第一章1第二章5");
}

TEST_F(QvbfSavingTest, RangeStartingAboveZeroCopiesThoseParagraphs)
{
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(SampleBook()), "id"));
    // 3 to 7 inclusive gives 5 paragraphs, and source paragraph 3 becomes 0 in the new book.
    ASSERT_TRUE(book.SaveAs(WorkPath("part.qvbf"), 3, 7));
    QVBF part;
    ASSERT_TRUE(part.Open(WorkPath("part.qvbf"), "id"));
    ExpectSameParagraphs(book, 3, part, 5);
    // The range holds one illustration, paragraph 5, yet both images are copied, so its image
    // index 1 stays valid.
    EXPECT_EQ(part.ImageCount(), 2);
    EXPECT_STREQ(part.GetCatalog(), book.GetCatalog());

    ASSERT_TRUE(book.SaveAs(WorkPath("tail.qvbf"), 9, 50));
    QVBF tail;
    ASSERT_TRUE(tail.Open(WorkPath("tail.qvbf"), "id"));
    ExpectSameParagraphs(book, 9, tail, 2);

    // A first equal to the paragraph count, 11, is still accepted.
    ASSERT_TRUE(book.SaveAs(WorkPath("none.qvbf"), 11, 50)); // an empty range at the end
    QVBF none;
    ASSERT_TRUE(none.Open(WorkPath("none.qvbf"), "id"));
    EXPECT_EQ(none.ParagraphCount(), 0);
}

TEST_F(QvbfSavingTest, InvalidRangeIsRefusedAndWritesNothing)
{
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(SampleBook()), "id"));
    // A negative first is refused, not raised to 0, unlike a last past the end, which is cut.
    EXPECT_FALSE(book.SaveAs(WorkPath("bad.qvbf"), -1, 5));
    EXPECT_FALSE(book.SaveAs(WorkPath("bad.qvbf"), 6, 4));
    EXPECT_FALSE(book.GetLastError().empty());
    EXPECT_FALSE(std::filesystem::exists(WorkPath("bad.qvbf")));
}

TEST_F(QvbfSavingTest, AbsentSectionsGetLengthZero)
{
    QvbfBookContent content = SampleBook();
    content.images.clear();
    for (auto &paragraph : content.paragraphs)
        if (paragraph.record.kind == kQvbfIllustration)
            paragraph.record.widthOrImage = 0;
    content.pageNumbers.clear();
    content.catalog.clear();
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "id"));
    ASSERT_TRUE(book.SaveAs(WorkPath("copy.qvbf"), 0, 100));
    const std::string bytes = ReadFileBytes(WorkPath("copy.qvbf"));
    for (int kind : {QvbfSectionImageContent, QvbfSectionPageNumbers, QvbfSectionCatalog, QvbfSectionMetadata})
        EXPECT_EQ(ReadDescriptor(bytes, kind).length, 0) << kind;

    // Every descriptor's offset is where its turn began: contents follow each other in slot order.
    int64_t expected = kQvbfContentOffset;
    // Page count 0 matches the page numbers cleared above; another count could give another slot
    // order.
    for (const int32_t kind : MapEntryIndex(0, kQvbfSectionKinds))
    {
        if (kind < 3)
            continue;
        EXPECT_EQ(ReadDescriptor(bytes, kind).offset, expected) << kind;
        // A section of length 0 adds nothing, so the next one has the same offset.
        expected += ReadDescriptor(bytes, kind).length;
    }
}

TEST_F(QvbfSavingTest, IllustrationsKeepTheirSizeAndTextsGetNewOffsets)
{
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(SampleBook()), "id"));
    ASSERT_TRUE(book.SaveAs(WorkPath("copy.qvbf"), 1, 100));
    QVBF copy;
    ASSERT_TRUE(copy.Open(WorkPath("copy.qvbf"), "id"));
    // Saving from paragraph 1 moves the first illustration from index 5 to 4.
    EXPECT_EQ(copy.GetParagraphRecord(4)->ImageWidth(), 640);
    EXPECT_EQ(copy.GetParagraphRecord(4)->ImageHeight(), 480);
    const std::string bytes = ReadFileBytes(WorkPath("copy.qvbf"));
    const QvbfSectionDescriptor paragraphs = ReadDescriptor(bytes, QvbfSectionParagraphContent);
    for (int32_t i = 0; i < copy.ParagraphCount(); ++i)
    {
        const QvbfParagraphRecord *record = copy.GetParagraphRecord(i);
        if (record->kind == kQvbfIllustration)
            continue;
        // A table of 28-byte records comes before the texts: with 10 paragraphs, no text may start
        // within the first 280 bytes of the section.
        EXPECT_GE(record->TextOffset(), paragraphs.offset + 28 * copy.ParagraphCount());
        EXPECT_LE(record->TextOffset() + record->textLength, paragraphs.offset + paragraphs.length);
    }
}

TEST_F(QvbfSavingTest, FailedSaveLeavesNoFileAndKeepsAnExistingTarget)
{
    // A book whose paragraph table is cut off cannot be copied.
    std::string bytes = ReadFileBytes(BookFile(SampleBook()));
    QvbfSectionDescriptor paragraphs = ReadDescriptor(bytes, QvbfSectionParagraphContent);
    // The table needs 11 * 28 = 308 bytes, but only 10 remain after this offset. Open still
    // succeeds below, so the failure first appears in SaveAs.
    paragraphs.offset = static_cast<int64_t>(bytes.size()) - 10;
    WriteDescriptor(bytes, QvbfSectionParagraphContent, paragraphs);
    ASSERT_TRUE(WriteFileBytes(WorkPath("broken.qvbf"), bytes));
    ASSERT_TRUE(WriteFileBytes(WorkPath("target.qvbf"), "old content"));
    const std::vector<std::string> before = FolderNames();

    CLogFile log;
    // The log goes to the parent folder so that it does not appear in the listings compared below.
    log.SetPath(WorkPath("../save.log"));
    QVBF book;
    book.SetLog(&log);
    ASSERT_TRUE(book.Open(WorkPath("broken.qvbf"), "id"));
    EXPECT_FALSE(book.SaveAs(WorkPath("target.qvbf"), 0, 100));
    EXPECT_FALSE(book.GetLastError().empty());
    EXPECT_EQ(ReadFileBytes(WorkPath("target.qvbf")), "old content");
    EXPECT_EQ(FolderNames(), before);
    EXPECT_NE(ReadFileBytes(WorkPath("../save.log")).find("\t另存流式文件，"), std::string::npos);

    EXPECT_FALSE(book.SaveAs(WorkPath("no-such-folder/target.qvbf"), 0, 100));
    EXPECT_FALSE(book.GetLastError().empty());
}

TEST_F(QvbfSavingTest, SavingOverTheOpenBookKeepsItReadable)
{
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(SampleBook()), "id"));
    ASSERT_TRUE(book.SaveAs(WorkPath("book.qvbf"), 2, 100));
    // Index 1 is counted in the old book. In the new file it is old paragraph 3, so reading from
    // the replaced file would give another text.
    EXPECT_EQ(std::u16string(book.GetParagraphText(1)), u"从前有一座山，山上有一座庙。");
    QVBF saved;
    ASSERT_TRUE(saved.Open(WorkPath("book.qvbf"), "id"));
    EXPECT_EQ(saved.ParagraphCount(), 9);
}
