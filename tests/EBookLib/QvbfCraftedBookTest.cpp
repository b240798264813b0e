// Crafted books whose counts and lengths claim more than the file holds: they fail to open or are read
// as far as the file goes, and laying them out ends quickly with a bounded number of pages.

#include "EBookLib/Qvbf.h"
#include "tests/EBookLib/QvbfBookBytes.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace qvbftest;
using testsupport::PeakResidentKiB;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace
{

class QvbfCraftedBookTest : public QvbfFileTest
{
protected:
    // A book of one text paragraph whose entry claims a width and a text length near 2^31.
    std::string BookWithHugeParagraph(char kind)
    {
        QvbfBookContent content;
        content.paragraphs.push_back(Text(kind, 't', '0', u"短文", 4));
        content.pageNumbers.push_back(QvbfPageNumberEntry{});
        std::string bytes = ReadFileBytes(BookFile(content));
        const size_t entry =
            static_cast<size_t>(QvbfFilePosition(ReadDescriptor(bytes, QvbfSectionParagraphContent).offset));
        PutInt32(bytes, entry + 4, 0x7FFFFFF0);
        PutInt32(bytes, entry + 8, 0x7FFFFFF0);
        const std::string path = WorkPath("crafted.qvbf");
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
};

} // namespace

TEST_F(QvbfCraftedBookTest, APictureWhoseTextLengthIsNearTwoGigabytesIsRenderedWithoutReadingIt)
{
    // A picture between two texts, its entry claiming a text of almost 2 GiB at the place that holds
    // its size.
    QvbfBookContent content;
    content.paragraphs.push_back(Text(kQvbfFullWidthBlock, u"图前"));
    content.paragraphs.push_back(Illustration(0, 40, 30));
    content.paragraphs.push_back(Text(kQvbfFullWidthBlock, u"图后"));
    content.images = Images({PngBytes(1)});
    content.pageNumbers.push_back(QvbfPageNumberEntry{});
    std::string bytes = ReadFileBytes(BookFile(content));
    const auto table = static_cast<size_t>(QvbfFilePosition(ReadDescriptor(bytes, QvbfSectionParagraphContent).offset));
    size_t crafted = 0;
    for (size_t k = 0; k < content.paragraphs.size(); ++k)
    {
        const size_t entry = table + k * kQvbfParagraphEntrySize;
        if (bytes[entry] == kQvbfIllustration)
        {
            PutInt32(bytes, entry + 8, 0x7FFFFFF0);
            ++crafted;
        }
    }
    ASSERT_EQ(crafted, 1u);
    const std::string path = WorkPath("crafted-picture.qvbf");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    const auto fileSize = static_cast<int64_t>(bytes.size());

    const int64_t residentBefore = PeakResidentKiB(true);
    QVBF book;
    ASSERT_TRUE(book.Open(path, "id"));
    const QvbfParagraphRecord *picture = book.GetParagraphRecord(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->kind, kQvbfIllustration);
    EXPECT_FALSE(picture->HasText());
    EXPECT_LE(picture->textLength, fileSize);
    EXPECT_EQ(std::u16string(book.GetParagraphText(1)), u"");
    const QvbfStyle style{16, 0, 8, 0, 20, 19, 19};
    const std::array<QvbfStyle, kQvbfStyleCount> styles{style, style, style, style, style, style};
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 400, 600);
    ASSERT_EQ(pages.size(), 1u);
    const char16_t *html = book.PageHtml(pages, styles.data(), 400, 600, 0);
    ASSERT_NE(html, nullptr);
    const std::u16string page(html);
    EXPECT_NE(page.find(u"图前"), std::u16string::npos);
    EXPECT_NE(page.find(u"图后"), std::u16string::npos);
    EXPECT_LT(page.size(), 4096u);
    EXPECT_EQ(book.GetLastError(), "");
    // Nothing of the claimed length was ever allocated.
    const int64_t residentAfter = PeakResidentKiB(false);
    if (residentBefore >= 0 && residentAfter >= 0)
    {
        EXPECT_LT(residentAfter - residentBefore, 256 * 1024);
    }
}

TEST_F(QvbfCraftedBookTest, ATextLengthBeyondTheFileIsHeldToIt)
{
    for (const char kind : {kQvbfFullWidthBlock, kQvbfHalfWidthBlock})
    {
        SCOPED_TRACE(kind);
        const std::string path = BookWithHugeParagraph(kind);
        const int64_t fileSize = static_cast<int64_t>(ReadFileBytes(path).size());
        QVBF book;
        ASSERT_TRUE(book.Open(path, "id"));
        const QvbfParagraphRecord *record = book.GetParagraphRecord(0);
        ASSERT_NE(record, nullptr);
        EXPECT_LE(record->textLength, fileSize);
        EXPECT_LE(QVBF::BlockCharacterCount(*record), fileSize);
        EXPECT_EQ(std::u16string(book.GetParagraphText(0)).substr(0, 2), u"短文");

        // One cell per line and one line per page: the layout is held to what the characters can fill.
        const QvbfStyle style{10, 0, 10, 0, 100, 19, 19};
        const std::array<QvbfStyle, kQvbfStyleCount> styles{style, style, style, style, style, style};
        QvbfPageList pages;
        book.Paginate(pages, styles.data(), 5, 150);
        EXPECT_GE(pages.size(), 1u);
        EXPECT_LE(static_cast<int64_t>(pages.size()), fileSize + 2);
        EXPECT_NE(book.PageHtml(pages, styles.data(), 5, 150, 0), nullptr);
    }
}

TEST_F(QvbfCraftedBookTest, AParagraphCountTheFileCannotHoldFailsTheOpen)
{
    QvbfBookContent content = SampleBook();
    const std::string bytes = ReadFileBytes(BookFile(content));
    const int32_t entriesTheFileHolds = static_cast<int32_t>(bytes.size() / kQvbfParagraphEntrySize);
    for (const int32_t count : {-1, static_cast<int32_t>(0x80000000), entriesTheFileHolds + 1, 0x7FFFFFFF})
    {
        SCOPED_TRACE(count);
        std::string changed = bytes;
        PutInt32(changed, 6, count);
        const std::string path = WorkPath("count.qvbf");
        ASSERT_TRUE(WriteFileBytes(path, changed));
        QVBF book;
        EXPECT_FALSE(book.Open(path, "id"));
        EXPECT_EQ(book.GetLastError(), "格式不正确，没有段落数量信息");
    }
}

TEST_F(QvbfCraftedBookTest, ManyHugeParagraphsLaidOutInLanesStopAtTheSameBoundAsInOneGo)
{
    // Every entry claims a text of most of the file: laid out one cell per page, the book would make
    // billions of pages. The lanes give up at the bound and the book is laid out as in one go.
    QvbfBookContent content;
    constexpr int kParagraphs = 5000;
    for (int i = 0; i < kParagraphs; ++i)
        content.paragraphs.push_back(Text(kQvbfHalfWidthBlock, 't', '0', u"x", 1));
    content.pageNumbers.push_back(QvbfPageNumberEntry{});
    std::string bytes = ReadFileBytes(BookFile(content));
    const auto table = static_cast<size_t>(QvbfFilePosition(ReadDescriptor(bytes, QvbfSectionParagraphContent).offset));
    for (size_t k = 0; k < kParagraphs; ++k)
    {
        PutInt32(bytes, table + k * kQvbfParagraphEntrySize + 4, 0x7FFFFFF0);
        PutInt32(bytes, table + k * kQvbfParagraphEntrySize + 8, 0x7FFFFFF0);
    }
    const std::string path = WorkPath("many-huge.qvbf");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    QVBF book;
    ASSERT_TRUE(book.Open(path, "id"));
    const QvbfStyle style{10, 0, 10, 0, 100, 19, 19};
    const std::array<QvbfStyle, kQvbfStyleCount> styles{style, style, style, style, style, style};
    QvbfPageList inLanes;
    QvbfPageList inOneGo;
    book.Paginate(inLanes, styles.data(), 5, 150, QVBF::LayoutThreads::Lanes);
    book.Paginate(inOneGo, styles.data(), 5, 150, QVBF::LayoutThreads::One);
    EXPECT_LE(inOneGo.size(), bytes.size() + kParagraphs + 2);
    EXPECT_GT(inOneGo.size(), bytes.size());
    EXPECT_EQ(inLanes, inOneGo);
}
