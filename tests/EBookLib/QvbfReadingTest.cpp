/*
 * Books are built in memory, written to the work folder, opened with QVBF and compared with what
 * went in. For damaged input a good file is read back as a byte string, some bytes are cut or
 * replaced, and the result is written again and opened. Where return values cannot show how a
 * result came about, such as a text taken from the cache, the log file is searched for the
 * matching entries. The parser of single paragraph entries is also tested alone, on raw entry
 * bytes without a file.
 */
#include "EBookLib/Qvbf.h"
#include "Quor/LogFile.h"
#include "tests/EBookLib/QvbfBookBytes.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

using namespace qvbftest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace
{

// Adds raw byte files and a log to the base fixture. The fixture owns the log and a book from
// LoggedBook keeps a pointer to it, so such a book must be destroyed before the test object; as a
// local of the test body it is.
class QvbfReadingTest : public QvbfFileTest
{
protected:
    // Calls that leave out the name rewrite one and the same file. Tests that loop over variants
    // therefore keep the QVBF inside the loop body, where it is destroyed before the next write.
    std::string WriteBytes(const std::string &bytes, const std::string &name = "bytes.qvbf")
    {
        const std::string path = WorkPath(name);
        // The fatal ASSERT form returns without a value and cannot be used in a function that
        // returns a string. After a failed write the failure is recorded and the test goes on with
        // the path.
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    // A book whose log goes to a file of the work folder.
    std::unique_ptr<QVBF> LoggedBook()
    {
        m_log.SetPath(WorkPath("qvbf.log"));
        auto book = std::make_unique<QVBF>();
        // Attached before the caller opens the book, so the entries made during Open reach the log
        // as well.
        book->SetLog(&m_log);
        return book;
    }

    // Reads the file and not the log object, so entries must have reached the disk by then, even
    // while the book that wrote them is still open.
    std::string LogText() { return ReadFileBytes(WorkPath("qvbf.log")); }

    CLogFile m_log;
};

} // namespace

TEST_F(QvbfReadingTest, BookWrittenByTheWriterReadsBack)
{
    const QvbfBookContent content = SampleBook();
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "book-1"));
    EXPECT_EQ(book.GetWideBookId(), u"book-1");
    ASSERT_EQ(book.ParagraphCount(), static_cast<int32_t>(content.paragraphs.size()));
    ASSERT_EQ(book.ImageCount(), 2);
    // This count comes with the opened book, before the page table is asked for;
    // LoadPageNumberTable below has to report the same 3.
    EXPECT_EQ(book.PageNumberCount(), 3);

    for (size_t i = 0; i < content.paragraphs.size(); ++i)
    {
        SCOPED_TRACE(i);
        const QvbfWriterParagraph &expected = content.paragraphs[i];
        const QvbfParagraphRecord *record = book.GetParagraphRecord(static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, expected.record.kind);
        EXPECT_EQ(record->style, expected.record.style);
        EXPECT_EQ(record->lineStart, expected.record.lineStart);
        EXPECT_EQ(record->widthOrImage, expected.record.widthOrImage);
        EXPECT_EQ(record->textLength, expected.record.textLength);
        // The kind decides what the place field of a record means: two image sizes for an
        // illustration, a text offset otherwise. An illustration has no text to compare, so its
        // sizes are compared instead.
        if (expected.record.kind == kQvbfIllustration)
        {
            EXPECT_EQ(record->ImageWidth(), expected.record.ImageWidth());
            EXPECT_EQ(record->ImageHeight(), expected.record.ImageHeight());
        }
        else
        {
            const char16_t *text = book.GetParagraphText(static_cast<int32_t>(i));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::u16string(text), expected.text);
        }
    }

    for (int32_t i = 0; i < 2; ++i)
    {
        const QvbfImageEntry *entry = book.GetImageInfo(i);
        ASSERT_NE(entry, nullptr);
        const std::vector<uint8_t> data = book.GetImageData(i);
        const std::vector<uint8_t> &expected = content.images[static_cast<size_t>(i)].bytes;
        EXPECT_EQ(data, expected);
        int64_t offset = 0;
        int32_t size = 0;
        ASSERT_TRUE(book.GetImagePosition(i, offset, size));
        EXPECT_EQ(size, static_cast<int32_t>(expected.size()));
        // The reported offset counts from the start of the file: cutting size bytes out of the raw
        // file at that place must give the image again, without help from GetImageData.
        EXPECT_EQ(ReadFileBytes(book.GetPath()).substr(static_cast<size_t>(offset), expected.size()),
                  std::string(expected.begin(), expected.end()));
    }
    EXPECT_EQ(book.GetImageInfo(0)->Label(), "cover");
    EXPECT_EQ(book.GetImageInfo(1)->Label(), "figure-one-"); // 11 bytes and the terminator

    EXPECT_STREQ(book.GetCatalog(), "第一章1第二章5");

    // Starts at a value that is no valid count, so an output left untouched cannot pass for the
    // expected 3.
    int32_t count = -1;
    book.LoadPageNumberTable(count);
    EXPECT_EQ(count, 3);
    // Printed pages are numbered from 0 here. The three records lead to paragraphs 0, 4 and 7, and
    // the numbers just outside, 3 and -1, give -1.
    EXPECT_EQ(book.PageNoToParagraph(0), 0);
    EXPECT_EQ(book.PageNoToParagraph(1), 4);
    EXPECT_EQ(book.PageNoToParagraph(2), 7);
    EXPECT_EQ(book.PageNoToParagraph(3), -1);
    EXPECT_EQ(book.PageNoToParagraph(-1), -1);
}

TEST_F(QvbfReadingTest, LargeParagraphTableReadsBackInParagraphOrder)
{
    // More entries than one read block holds, and a count whose entry order is not a short cycle.
    const int32_t n = 100003;
    QvbfBookContent content;
    content.paragraphs.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        QvbfWriterParagraph &paragraph = content.paragraphs[static_cast<size_t>(i)];
        paragraph.record.kind = i % 7 == 0 ? kQvbfIllustration : kQvbfFullWidthBlock;
        paragraph.record.style = static_cast<char>('1' + i % 5);
        paragraph.record.lineStart = i % 2 == 0 ? '0' : '1';
        // Each record stores its own index, so an entry that was swapped, skipped or read twice is
        // noticed when record i does not hold i.
        paragraph.record.widthOrImage = i;
        // The two sizes together give the index back: i = 70007 is a multiple of 7 and gets width
        // 7 and height 70, and 70 * 1000 + 7 is 70007 again.
        if (paragraph.record.kind == kQvbfIllustration)
            paragraph.record.SetImageSize(i % 1000, i / 1000);
    }
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "big"));
    ASSERT_EQ(book.ParagraphCount(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        const QvbfParagraphRecord *record = book.GetParagraphRecord(i);
        ASSERT_NE(record, nullptr) << i;
        const QvbfParagraphRecord &expected = content.paragraphs[static_cast<size_t>(i)].record;
        // Fatal checks end the test at the first wrong record; otherwise one shifted table would
        // report up to 100003 failures. The index needs no extra output here because it is the
        // expected value.
        ASSERT_EQ(record->widthOrImage, i);
        ASSERT_EQ(record->kind, expected.kind) << i;
        ASSERT_EQ(record->style, expected.style) << i;
        ASSERT_EQ(record->lineStart, expected.lineStart) << i;
        if (expected.kind == kQvbfIllustration)
        {
            ASSERT_EQ(record->ImageWidth(), i % 1000) << i;
            ASSERT_EQ(record->ImageHeight(), i / 1000) << i;
        }
    }
    EXPECT_EQ(book.GetParagraphRecord(n), nullptr);
}

// Checks the bytes that the writer produces without opening them through QVBF, so a mistake shared
// by writer and reader cannot hide behind a successful round trip.
TEST_F(QvbfReadingTest, WrittenBookFollowsTheLayout)
{
    const std::string bytes = ReadFileBytes(BookFile(SampleBook()));
    ASSERT_GE(bytes.size(), static_cast<size_t>(kQvbfContentOffset));
    EXPECT_EQ(bytes.substr(0, 4), std::string("ebk\x05", 4));
    EXPECT_EQ(HeaderPageNumberCount(bytes), 3);
    // Opaque slots are zero; absent sections have length 0 and the offset where their turn began.
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(bytes.substr(SlotOffset(3, kind), static_cast<size_t>(QvbfSlotSize(kind))),
                  std::string(static_cast<size_t>(QvbfSlotSize(kind)), '\0'));
    for (int kind : {3, 4, 7, 10, 19})
    {
        const QvbfSectionDescriptor descriptor = ReadDescriptor(bytes, kind);
        EXPECT_EQ(descriptor.length, 0) << kind;
        EXPECT_GE(descriptor.offset, kQvbfContentOffset) << kind;
    }
    // Contents start at 327 in slot order.
    int64_t expectedOffset = kQvbfContentOffset;
    // MapEntryIndex lists the section kinds in the order of their slots, which need not be the
    // order of their numbers. Each section must begin where the previous one ended, and an absent
    // one adds 0 and moves nothing.
    for (const int32_t kind : MapEntryIndex(3, kQvbfSectionKinds))
    {
        // Kinds 0 to 2 are the opaque slots checked above; they hold no descriptor to follow.
        if (kind < 3)
            continue;
        const QvbfSectionDescriptor descriptor = ReadDescriptor(bytes, kind);
        EXPECT_EQ(descriptor.offset, expectedOffset) << kind;
        expectedOffset += descriptor.length;
    }
    // The running sum ends exactly at the file size, so there is neither a gap between sections
    // nor anything after the last one.
    EXPECT_EQ(expectedOffset, static_cast<int64_t>(bytes.size()));
    // Three printed page records of 12 bytes each.
    EXPECT_EQ(ReadDescriptor(bytes, QvbfSectionPageNumbers).length, 36);
}

TEST_F(QvbfReadingTest, MagicIsAcceptedInAnyLetterCase)
{
    const std::string original = ReadFileBytes(BookFile(SampleBook()));
    for (const char *magic : {"EBK", "eBk", "Ebk", "ebK"})
    {
        std::string bytes = original;
        // Only the three letters are replaced. The version byte behind them stays 5, so the letter
        // case is the one thing that differs from a readable book.
        bytes.replace(0, 3, magic);
        QVBF book;
        EXPECT_TRUE(book.Open(WriteBytes(bytes), "id")) << magic;
        EXPECT_EQ(book.ParagraphCount(), 11);
    }
}

TEST_F(QvbfReadingTest, WrongMagicFailsWithItsMessageAndLog)
{
    const std::string original = ReadFileBytes(BookFile(SampleBook()));
    std::string zeroThird = original;
    zeroThird[2] = '\0';
    // Four ways to miss the magic: too short, empty, a zero byte as third character, and a wrong
    // third letter. They must end in the same message, so a short read is treated like a wrong
    // one.
    for (const std::string &bytes : {std::string("eb"), std::string(), zeroThird, std::string("ebx\x05")})
    {
        auto book = LoggedBook();
        EXPECT_FALSE(book->Open(WriteBytes(bytes), "id"));
        EXPECT_EQ(book->GetLastError(), "不是Lumora电子书格式");
        EXPECT_EQ(book->ParagraphCount(), 0);
    }
    // The entries show the order of events: the file itself opens, then the format check fails by
    // an exception that Open catches and turns into false.
    const std::string log = LogText();
    EXPECT_NE(log.find("\t不是Lumora电子书格式"), std::string::npos);
    EXPECT_NE(log.find("\t抛出未知异常"), std::string::npos);
    EXPECT_NE(log.find("\t成功打开该文件"), std::string::npos);
}

TEST_F(QvbfReadingTest, UnknownVersionFails)
{
    // One version above 5, one below it, and a file that ends before the version byte. The last
    // one passes the magic check and must fail here, not as a wrong format.
    for (const std::string &bytes : {std::string("ebk\x06", 4), std::string("ebk\x04", 4), std::string("ebk")})
    {
        auto book = LoggedBook();
        EXPECT_FALSE(book->Open(WriteBytes(bytes), "id"));
        EXPECT_EQ(book->GetLastError(), "不认识的版本号");
    }
    EXPECT_NE(LogText().find("\t不认识的版本号"), std::string::npos);
}

TEST_F(QvbfReadingTest, MissingFileFailsAndLogs)
{
    auto book = LoggedBook();
    EXPECT_FALSE(book->Open(WorkPath("absent.qvbf"), "id"));
    EXPECT_NE(LogText().find("\t不能打开该文件"), std::string::npos);
}

TEST_F(QvbfReadingTest, CutHeaderAndSectionTableGiveTheMessageOfWhatWasCut)
{
    const std::string bytes = ReadFileBytes(BookFile(SampleBook()));
    EXPECT_EQ(QVBF().Open(WriteBytes(bytes.substr(0, 5)), "id"), false);
    struct HeaderCut
    {
        size_t length;
        const char *message;
    };
    // Bytes 0 to 3 hold magic and version, 4 and 5 the printed page count, 6 to 9 the paragraph
    // count and 10 to 13 the image count. Lengths 5, 9 and 13 each leave one of these counts a
    // single byte short, and the message must name that count.
    for (const HeaderCut &cut : {HeaderCut{5, "格式不正确，没有页码信息"}, HeaderCut{9, "格式不正确，没有段落数量信息"},
                                 HeaderCut{13, "格式不正确，没有图片数量信息"}})
    {
        QVBF book;
        EXPECT_FALSE(book.Open(WriteBytes(bytes.substr(0, cut.length)), "id"));
        EXPECT_EQ(book.GetLastError(), cut.message);
    }
    for (int kind = 3; kind < kQvbfSectionKinds; ++kind)
    {
        QVBF book;
        // Everything before this slot is whole and only seven bytes of its descriptor remain, so
        // the first read that fails is the one of this kind. A cut at the slot's start would not
        // test a partly read descriptor.
        const size_t cut = SlotOffset(3, kind) + 7;
        EXPECT_FALSE(book.Open(WriteBytes(bytes.substr(0, cut)), "id"));
        EXPECT_EQ(book.GetLastError(), QvbfSectionMessage(kind)) << kind;
    }
    // The opaque slots have no message of their own. One byte left of such a slot gives the
    // general message about the allocation table, which the page number section shares, as checked
    // below.
    for (int kind = 0; kind < 3; ++kind)
    {
        QVBF book;
        EXPECT_FALSE(book.Open(WriteBytes(bytes.substr(0, SlotOffset(3, kind) + 1)), "id"));
        EXPECT_EQ(book.GetLastError(), "格式不正确，读取分配表信息错误");
    }
    EXPECT_EQ(std::string(QvbfSectionMessage(QvbfSectionPageNumbers)), "格式不正确，读取分配表信息错误");
    EXPECT_EQ(std::string(QvbfSectionMessage(QvbfSectionCatalog)), "格式不正确，没有目录信息");
}

TEST_F(QvbfReadingTest, DescriptorWithLengthOrOffsetZeroIsAbsent)
{
    const std::string original = ReadFileBytes(BookFile(SampleBook()));
    const QvbfSectionDescriptor catalog = ReadDescriptor(original, QvbfSectionCatalog);
    const QvbfSectionDescriptor paragraphs = ReadDescriptor(original, QvbfSectionParagraphContent);
    // Each round clears just one of the two fields and leaves the other at its real value. Either
    // zero alone must be enough to make a section count as absent.
    for (bool zeroLength : {true, false})
    {
        std::string bytes = original;
        QvbfSectionDescriptor changed = catalog;
        QvbfSectionDescriptor changedParagraphs = paragraphs;
        (zeroLength ? changed.length : changed.offset) = 0;
        (zeroLength ? changedParagraphs.length : changedParagraphs.offset) = 0;
        WriteDescriptor(bytes, QvbfSectionCatalog, changed);
        WriteDescriptor(bytes, QvbfSectionParagraphContent, changedParagraphs);
        QVBF book;
        // An absent section is no error: the book opens, the catalogue is an empty text and not
        // null, and paragraph records and texts are null. The image section was not changed and
        // still answers.
        ASSERT_TRUE(book.Open(WriteBytes(bytes), "id"));
        EXPECT_STREQ(book.GetCatalog(), "");
        EXPECT_EQ(book.GetParagraphRecord(0), nullptr);
        EXPECT_EQ(book.GetParagraphText(0), nullptr);
        EXPECT_NE(book.GetImageInfo(0), nullptr);
    }
}

TEST_F(QvbfReadingTest, PlaceFieldsAreParsedByKind)
{
    QvbfBookContent content;
    content.paragraphs.push_back(Illustration(0, 1, 1));
    // With overridePlace set the writer stores placeText as it stands instead of the place it
    // would work out, which makes malformed fields possible in an otherwise valid book.
    content.paragraphs.back().overridePlace = true;
    content.paragraphs.back().placeText = "640,480";
    content.paragraphs.push_back(Text('D', u"abc"));
    content.paragraphs.back().overridePlace = true;
    content.paragraphs.back().placeText = "1234";
    content.paragraphs.push_back(Illustration(0, 1, 1));
    content.paragraphs.back().overridePlace = true;
    content.paragraphs.back().placeText = "77";
    content.paragraphs.push_back(Text('D', u"abc"));
    content.paragraphs.back().overridePlace = true;
    content.paragraphs.back().placeText = "x12";
    content.pageNumbers = {{0, 0, 0}};
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "id"));
    EXPECT_EQ(book.GetParagraphRecord(0)->ImageWidth(), 640);
    EXPECT_EQ(book.GetParagraphRecord(0)->ImageHeight(), 480);
    EXPECT_EQ(book.GetParagraphRecord(1)->TextOffset(), 1234);
    // Without a comma the whole number is the width and the height is 0.
    EXPECT_EQ(book.GetParagraphRecord(2)->ImageWidth(), 77);
    EXPECT_EQ(book.GetParagraphRecord(2)->ImageHeight(), 0);
    // A field that does not begin with a number counts as offset 0; the book still opens and the
    // paragraph still has a text.
    EXPECT_EQ(book.GetParagraphRecord(3)->TextOffset(), 0);
    // Seen as bytes, the comparison with an empty string looks at the first byte only, which must
    // be zero. A null pointer would not pass.
    EXPECT_STREQ(reinterpret_cast<const char *>(book.GetParagraphText(3)), "");
}

TEST_F(QvbfReadingTest, IllustrationSizesAreReadAsTwoDecimalNumbers)
{
    struct Case
    {
        std::string place; // up to 16 bytes, the rest zero
        int32_t width;
        int32_t height;
    };
    // Each number skips leading blanks, takes a sign and ends at the first other character; a
    // height is read only after a width and a comma, so ",480" gives 0 and 0. Larger values keep
    // their low 32 bits: 4294967297 is 4294967296 + 1 and gives 1. "12345678,1234567" fills the 16
    // bytes, so no zero byte ends it and the parser must stop at the field's end.
    const Case cases[] = {
        {"640,480", 640, 480},
        {"640", 640, 0},
        {"640,", 640, 0},
        {",480", 0, 0},
        {"", 0, 0},
        {" 64, 48", 64, 48},
        {"+64,-48", 64, -48},
        {"640480,9", 640480, 9},
        {"12345678,1234567", 12345678, 1234567},
        {"1,23456789012345", 1, static_cast<int32_t>(static_cast<uint32_t>(23456789012345LL % 4294967296LL))},
        {"1234567890123456", static_cast<int32_t>(static_cast<uint32_t>(1234567890123456LL % 4294967296LL)), 0},
        {"4294967297,2", 1, 2},
        {"64,48,32", 64, 48},
        {"64;48", 64, 0},
        {"64,4x8", 64, 4},
        {std::string{'6', '4', ',', '\0', '4', '8'}, 64, 0},
    };
    for (const Case &c : cases)
    {
        QvbfParagraphEntry entry;
        entry.bytes[0] = 'I';
        // The place field begins at byte 12 of an entry. A case text longer than 16 bytes would
        // run past the field, so new cases must keep to that length.
        std::copy(c.place.begin(), c.place.end(), entry.bytes.begin() + 12);
        const QvbfParagraphRecord record = QvbfParagraphRecord::FromEntry(entry.bytes.data());
        EXPECT_EQ(record.ImageWidth(), c.width) << c.place;
        EXPECT_EQ(record.ImageHeight(), c.height) << c.place;
    }
}

TEST_F(QvbfReadingTest, EntryParsingAndBuildingAgree)
{
    QvbfParagraphRecord record;
    record.kind = 'I';
    record.style = 't';
    record.lineStart = '1';
    record.widthOrImage = 3;
    record.textLength = 0;
    record.SetImageSize(1200, 900);
    QvbfParagraphEntry entry = QvbfParagraphEntry::FromRecord(record);
    EXPECT_STREQ(reinterpret_cast<const char *>(entry.bytes.data() + 12), "1200,900");
    EXPECT_EQ(entry.bytes[3], 0);
    QvbfParagraphRecord back = QvbfParagraphRecord::FromEntry(entry.bytes.data());
    // The two sizes are kept packed in place, so equal place values mean that both survived the
    // way through the text "1200,900".
    EXPECT_EQ(back.place, record.place);
    EXPECT_EQ(back.widthOrImage, 3);

    // The same record is reused as a text block. Its place is now one number and is written
    // without a comma, which shows that the kind chooses the form.
    record.kind = 'D';
    record.place = 98765;
    entry = QvbfParagraphEntry::FromRecord(record);
    EXPECT_STREQ(reinterpret_cast<const char *>(entry.bytes.data() + 12), "98765");
    EXPECT_EQ(QvbfParagraphRecord::FromEntry(entry.bytes.data()).TextOffset(), 98765);
}

TEST_F(QvbfReadingTest, TextOffsetsAreReadAsDecimalNumbersWithTheirLow32Bits)
{
    struct Case
    {
        std::string place; // up to 16 bytes, the rest zero
        int64_t offset;
    };
    // Unlike image sizes, offsets are taken as unsigned: "-5" becomes 4294967296 - 5 = 4294967291,
    // and 123456789012 less 28 * 4294967296 leaves 3197704724, which a signed 32-bit number could
    // not hold. Digit runs of 7, 8, 9, 12 and 16, some followed by another character, also cover a
    // parser that takes several digits in one step.
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"98765", 98765},
        {"12345678", 12345678},
        {"123456789", 123456789},
        {"2147483648", 2147483648LL},
        {"4294967295", 4294967295LL},
        {"4294967297", 1},
        {"0000000000000042", 42},
        {"1234567890123456", 1234567890123456LL % 4294967296LL},
        {"12a4", 12},
        {"1234567,9", 1234567},
        {"12345678,", 12345678},
        {" 12", 12},
        {"\t+99", 99},
        {"-5", 4294967291LL},
        {"", 0},
        {"x1", 0},
        {"+", 0},
        {std::string{'1', '2', '\0', '3', '4'}, 12},
        {"9999999999999999", 9999999999999999LL % 4294967296LL},
        // Digits stop at the bytes just below '0' and just above '9'.
        {"1/2", 1},
        {"34:5", 34},
        {"/5", 0},
        {":5", 0},
        {"123456789012", 123456789012LL % 4294967296LL},
        {"87654321 9", 87654321},
    };
    for (const Case &c : cases)
    {
        QvbfParagraphEntry entry;
        entry.bytes[0] = 'D';
        std::copy(c.place.begin(), c.place.end(), entry.bytes.begin() + 12);
        EXPECT_EQ(QvbfParagraphRecord::FromEntry(entry.bytes.data()).TextOffset(), c.offset) << c.place;
    }
}

TEST_F(QvbfReadingTest, BookWithoutParagraphs)
{
    QvbfBookContent content;
    content.catalog = "目录";
    content.pageNumbers = {{0, 0, 0}};
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "id"));
    EXPECT_EQ(book.ParagraphCount(), 0);
    EXPECT_EQ(book.GetParagraphRecord(0), nullptr);
    // The page record points to paragraph 0, but with no paragraphs even 0 is not below the count,
    // so the answer is -1.
    EXPECT_EQ(book.PageNoToParagraph(0), -1);
    EXPECT_STREQ(book.GetCatalog(), "目录");

    // A paragraph count of 0 in the header wins over whatever the paragraph section says.
    std::string bytes = ReadFileBytes(BookFile(SampleBook(), "full.qvbf"));
    // The paragraph count is the 32-bit number at byte 6 of the header. The paragraph section
    // behind it stays complete, so only the count can make the records disappear.
    PutInt32(bytes, 6, 0);
    QVBF emptied;
    ASSERT_TRUE(emptied.Open(WriteBytes(bytes), "id"));
    EXPECT_EQ(emptied.GetParagraphRecord(0), nullptr);
    EXPECT_EQ(emptied.GetParagraphText(0), nullptr);
}

TEST_F(QvbfReadingTest, BookWithoutPrintedPagesStillHasItsContent)
{
    QvbfBookContent content = SampleBook();
    content.pageNumbers.clear();
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "id"));
    EXPECT_EQ(book.PageNumberCount(), 0);
    EXPECT_EQ(book.ParagraphCount(), 11);
    EXPECT_EQ(std::u16string(book.GetParagraphText(1)), u"从前有一座山，山上有一座庙。");
    EXPECT_EQ(book.PageNoToParagraph(0), -1);

    // Such a book cut right after its header opens as an empty book.
    const std::string bytes = ReadFileBytes(book.GetPath());
    QVBF cut;
    // The 14 bytes are the magic, the version and the three counts, with nothing of the section
    // table. The sample book with its 3 printed pages fails to open when cut inside that table.
    ASSERT_TRUE(cut.Open(WriteBytes(bytes.substr(0, 14)), "id"));
    EXPECT_EQ(cut.GetParagraphRecord(0), nullptr);
}

TEST_F(QvbfReadingTest, ParagraphTextsAreCachedAndBounded)
{
    QvbfBookContent content = SampleBook();
    QvbfWriterParagraph odd = Text('D', u"abcd");
    // The text is eight bytes long, but the record claims seven, so the last character is cut in
    // half.
    odd.record.textLength = 7;
    content.paragraphs.push_back(odd);
    auto book = LoggedBook();
    ASSERT_TRUE(book->Open(BookFile(content), "id"));
    const int32_t count = book->ParagraphCount();

    // Asked twice because a failed lookup must not leave an entry behind that a second call would
    // return as a text.
    EXPECT_EQ(book->GetParagraphText(count), nullptr);
    EXPECT_EQ(book->GetParagraphText(count), nullptr);
    EXPECT_EQ(book->GetParagraphText(-1), nullptr);

    // A page break has no text: an empty text, the same object both times.
    const char16_t *empty = book->GetParagraphText(6);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(book->GetParagraphText(6), empty);

    const char16_t *first = book->GetParagraphText(1);
    // Equal addresses, not just equal texts: the second call must hand out the stored text instead
    // of reading it again.
    EXPECT_EQ(book->GetParagraphText(1), first);

    // Seven bytes: three whole units and a fourth made of the last byte and a zero byte.
    const std::u16string oddText = book->GetParagraphText(count - 1);
    // The low byte of 'd' is 0x64 and the missing high byte is taken as zero, so the result reads
    // "abcd" again.
    EXPECT_EQ(oddText, std::u16string(u"abc") + char16_t(u'd' & 0xFF));

    const std::string log = LogText();
    EXPECT_NE(log.find("\t获取段落文本，paraIndex=1"), std::string::npos);
    EXPECT_NE(log.find("\tmap中已经存在"), std::string::npos);
    EXPECT_NE(log.find("\t读取段落内容并返回"), std::string::npos);
}

TEST_F(QvbfReadingTest, ImagesOutsideTheTableOrWithoutBytesGiveNothing)
{
    QvbfBookContent content = SampleBook();
    content.images.push_back(Image("empty", ""));
    QVBF book;
    ASSERT_TRUE(book.Open(BookFile(content), "id"));
    EXPECT_TRUE(book.GetImageData(2).empty());
    EXPECT_NE(book.GetImageInfo(2), nullptr);
    // Values that no image can have show that a failed call leaves both outputs as they were.
    int64_t offset = -5;
    int32_t size = -5;
    EXPECT_FALSE(book.GetImagePosition(2, offset, size));
    EXPECT_EQ(offset, -5);
    EXPECT_EQ(size, -5);
    EXPECT_TRUE(book.GetImageData(-1).empty());
    EXPECT_TRUE(book.GetImageData(3).empty());
    EXPECT_EQ(book.GetImageInfo(3), nullptr);
}

TEST_F(QvbfReadingTest, EmptyCatalogueIsReadOnce)
{
    QvbfBookContent content = SampleBook();
    content.catalog.clear();
    auto book = LoggedBook();
    ASSERT_TRUE(book->Open(BookFile(content), "id"));
    EXPECT_STREQ(book->GetCatalog(), "");
    EXPECT_STREQ(book->GetCatalog(), "");
    const std::string log = LogText();
    // The flag in the entry is 0 on the first call and 1 on the second. A book without a catalogue
    // must not be read again each time merely because its text is empty.
    EXPECT_NE(log.find("\t获取目录，已经获取标识：0"), std::string::npos);
    EXPECT_NE(log.find("\t获取目录，已经获取标识：1"), std::string::npos);
}

TEST_F(QvbfReadingTest, PrintedPageTableHoldsWholeRecordsOfItsSection)
{
    QvbfBookContent content = SampleBook();
    content.pageNumbers = {{0, 2, 0}, {0, -3, 0}, {0, 5, 0}};
    std::string bytes = ReadFileBytes(BookFile(content));
    QvbfSectionDescriptor section = ReadDescriptor(bytes, QvbfSectionPageNumbers);
    // Shortened from 36 to 30 bytes: 30 / 12 gives two whole records and six bytes over. The third
    // record is still in the file, but the declared length decides.
    section.length = 30;
    WriteDescriptor(bytes, QvbfSectionPageNumbers, section);
    QVBF book;
    ASSERT_TRUE(book.Open(WriteBytes(bytes), "id"));
    int32_t count = 0;
    book.LoadPageNumberTable(count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(book.PageNoToParagraph(0), 2);
    EXPECT_EQ(book.PageNoToParagraph(1), -1); // negative paragraph index
    EXPECT_EQ(book.PageNoToParagraph(2), -1); // third record is cut off

    // The book has 11 paragraphs, numbered 0 to 10, so 11 is the first index that leads nowhere.
    content.pageNumbers = {{0, 11, 0}};
    QVBF beyond;
    ASSERT_TRUE(beyond.Open(BookFile(content, "beyond.qvbf"), "id"));
    EXPECT_EQ(beyond.PageNoToParagraph(0), -1); // not below the paragraph count
}

TEST_F(QvbfReadingTest, OpenAndDestroyAreLogged)
{
    {
        // The inner block ends the life of the book before the log is read; the entries of its
        // destructor would be missing otherwise.
        auto book = LoggedBook();
        ASSERT_TRUE(book->Open(BookFile(SampleBook()), "id"));
    }
    const std::string log = LogText();
    for (const char *entry : {"\t打开流式文件：", "\t成功打开该文件", "\t打开流式电子书", "\t读取5分区信息，位置：",
                              "\t打开成功版本5", "\tQVBF析构", "\t关闭文件句柄", "\t清除打开的页", "\t析构结束"})
        EXPECT_NE(log.find(entry), std::string::npos) << entry;
}

TEST(QvbfReplaceAllInPlaceTest, RemovesEveryOccurrence)
{
    std::u16string text = u"a\r\nb\r\n\r\nc";
    ReplaceAllInPlace(text, u"\r", u"");
    ReplaceAllInPlace(text, u"\n", u"");
    EXPECT_EQ(text, u"abc");
    // Taking out the inner "ab" of "xaabby" leaves "xaby", where a new "ab" begins one character
    // before the removed one. The result "xy" requires that this one goes too.
    text = u"xaabby";
    ReplaceAllInPlace(text, u"ab", u"");
    EXPECT_EQ(text, u"xy");
    text = u"aXa";
    ReplaceAllInPlace(text, u"a", u"aa"); // would never end if started over
    EXPECT_EQ(text, u"aaXaa");
}

TEST_F(QvbfReadingTest, BookIdIsKeptInBothForms)
{
    const std::string path = BookFile(SampleBook());
    QVBF book;
    ASSERT_TRUE(book.Open(path, "书-7"));
    EXPECT_EQ(book.GetBookId(), "书-7");
    EXPECT_EQ(book.GetWideBookId(), u"书-7");

    // A book id that is no text of the system code page fails the open like any other error.
    auto bad = LoggedBook();
    // The path is that of the book which has just opened, so the id alone makes this call fail.
    EXPECT_FALSE(bad->Open(path, std::string("\x81", 1)));
    EXPECT_NE(LogText().find("\t抛出未知异常"), std::string::npos);
}

TEST_F(QvbfReadingTest, TextsReadTogetherEqualTextsReadOneByOne)
{
    const QvbfBookContent content = SampleBook();
    const std::string path = BookFile(content);
    QVBF oneByOne;
    ASSERT_TRUE(oneByOne.Open(path, "book"));
    const int32_t count = oneByOne.ParagraphCount();
    // The last two ranges reach past the ends of the 11 paragraphs, from -3 and up to 99. They
    // must be limited to the existing ones and neither fail nor leave a text out.
    for (const auto &[first, last] : {std::pair{0, count - 1}, std::pair{2, 4}, std::pair{-3, 1}, std::pair{8, 99}})
    {
        SCOPED_TRACE(first);
        // A new book for each range, since texts loaded for an earlier range would otherwise be
        // cached and hide a wrong read. Comparing all paragraphs afterwards also covers those
        // outside the range, which GetParagraphText has to load itself.
        QVBF together;
        ASSERT_TRUE(together.Open(path, "book"));
        together.LoadParagraphTexts(first, last);
        for (int32_t i = 0; i < count; ++i)
        {
            const char16_t *expected = oneByOne.GetParagraphText(i);
            const char16_t *text = together.GetParagraphText(i);
            ASSERT_NE(text, nullptr);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(std::u16string(text), std::u16string(expected)) << i;
        }
    }
}
