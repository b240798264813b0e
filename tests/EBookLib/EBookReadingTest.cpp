/*
 * Checks how CEBook opens and reads containers that the test helpers write, plus the ebookpieces
 * byte reordering on its own. A ContainerSpec describes the contents, WriteContainer puts them on
 * disk, and Open must return 1 before parts, pages or metadata are compared with the spec. Part
 * numbers pass through MappedEntryPosition, keyed by the page count, to a storage position.
 * Position 0 lies inside the container, while the other positions are separate files that tests
 * remove, shorten or mark. Later tests build page image tables in stored order and then feed
 * CEBook cut or altered containers.
 */
#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBook.h"
#include "EBookLib/EBookPieces.h"
#include "EBookLib/EntryOrder.h"
#include "tests/support/ContainerTestFile.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

using ebooktest::Bytes;
using ebooktest::ContainerSpec;

namespace
{

class EBookReadingTest : public testsupport::IsolatedTest
{
protected:
    // Expects a book that is already open. A failed read comes back as the four bytes "null", so
    // the caller's comparison fails with a readable value instead of the code touching an empty
    // buffer.
    Bytes ReadPart(CEBook &book, int part)
    {
        int length = -1;
        EBookBuffer buffer = book.GetPartBuffer(part, length);
        if (!buffer)
            return Bytes{'n', 'u', 'l', 'l'};
        return Bytes(buffer.get(), buffer.get() + length);
    }

    // The part sizes differ on purpose: a part read from the wrong position cannot match by
    // length, and the 7-byte part falls below the 10 bytes from which reordering starts. The
    // metadata also holds an empty value and an item with two equals signs, which the opening test
    // expects not to be counted.
    ContainerSpec ThreePartBook()
    {
        ContainerSpec spec;
        spec.pageCount = 30;
        spec.metadata = "title=书名&author=someone&empty=&x=1=2";
        spec.catalogue = "1 Chapter\t1\r\n2 Chapter\t5";
        spec.parts = {ebooktest::SomeBytes(1234, 1), ebooktest::SomeBytes(7, 2), ebooktest::SomeBytes(4000, 3)};
        return spec;
    }
};

TEST(EBookPiecesTest, StoredFormRoundTripsForShortAndLongParts)
{
    // The lengths cover an empty part, both sides of the 10-byte limit, odd and even sizes, and
    // one byte more than 65536.
    for (size_t length : {0, 1, 5, 9, 10, 11, 19, 20, 99, 1001, 65537})
    {
        SCOPED_TRACE(length);
        Bytes natural = ebooktest::SomeBytes(length);
        Bytes stored(length);
        ebookpieces::ToStoredForm(natural.data(), length, stored.data());
        // The library must agree with the test helper as well as with its own inverse. A round
        // trip alone would still pass if both directions changed together, and stored parts would
        // then no longer be readable.
        EXPECT_EQ(stored, ebooktest::StoredForm(natural));
        // Parts under 10 bytes are stored unchanged: length 9 must equal its input, while 10 is
        // the first length not held to this.
        if (length < 10)
        {
            EXPECT_EQ(stored, natural);
        }
        Bytes back(length);
        ebookpieces::ToNaturalOrder(stored.data(), length, back.data());
        EXPECT_EQ(back, natural);
    }
}

TEST_F(EBookReadingTest, OpensContainerWithItsSectionsAndParts)
{
    ContainerSpec spec = ThreePartBook();
    std::string path = WorkPath("book.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));

    CEBook book;
    ASSERT_EQ(book.Open(path), 1) << book.GetErrorText();
    EXPECT_EQ(book.GetVersion(), 2);
    EXPECT_EQ(book.GetPageCount(), 30);
    EXPECT_EQ(book.GetPath(), path);
    EXPECT_EQ(book.GetExtension(), "ebk");
    EXPECT_EQ(book.GetCatalogue(), spec.catalogue);
    EXPECT_EQ(book.GetPartCount(), 3);
    EXPECT_EQ(book.GetPartSizes(), (std::vector<uint32_t>{1234, 7, 4000}));
    EXPECT_EQ(book.GetEntry32(CEBook::kReservedBlock).offset, 86u);

    const CNameValueList &metadata = book.GetMetadata();
    // Only title and author count. The spec's "empty=" and "x=1=2" items leave no entry, so four
    // items give a count of 2.
    ASSERT_EQ(metadata.GetCount(), 2);
    EXPECT_EQ(metadata.GetValue("title"), "书名");
    EXPECT_EQ(metadata.GetValue("author"), "someone");

    // Part n is stored at the position the part order gives it.
    for (int part = 0; part < 3; ++part)
    {
        // The page count, 30, is the number that selects the order of the 3 parts. Changing a
        // spec's page count can therefore move its parts to other positions.
        int position = MappedEntryPosition(30, 3, part);
        EXPECT_EQ(book.GetPartPosition(part), position);
        EXPECT_EQ(ReadPart(book, part), spec.parts[static_cast<size_t>(position)]) << part;
    }
    // With 3 parts the valid numbers are 0 to 2, so 3 and -1 are the nearest values outside and
    // must give a null buffer.
    int length = 0;
    EXPECT_EQ(book.GetPartBuffer(3, length), nullptr);
    EXPECT_EQ(book.GetPartBuffer(-1, length), nullptr);
}

TEST_F(EBookReadingTest, ShortBlockTableAndBakExtension)
{
    ContainerSpec spec;
    spec.pageCount = 4;
    spec.parts = {ebooktest::SomeBytes(55)};
    // The default table is replaced by a single 4-byte value, which is enough for a part count of
    // 1.
    spec.blockTable.clear();
    ebooktest::Put(spec.blockTable, 55, 4);
    std::string path = WorkPath("book.BAK");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));

    CEBook book;
    ASSERT_EQ(book.Open(path), 1);
    EXPECT_EQ(book.GetExtension(), "ebk");
    EXPECT_EQ(book.GetPartCount(), 1);
    // The reported size is 0 although the part holds 55 bytes. The read below still returns all of
    // them, so a size of 0 here must not be taken to mean an empty part.
    EXPECT_EQ(book.GetPartSize(0), 0);
    EXPECT_EQ(book.GetPartFileOfPage(3), 0);
    EXPECT_EQ(ReadPart(book, 0), spec.parts[0]);
}

TEST_F(EBookReadingTest, FirstPartIsReadFromTheContainerOpened)
{
    ContainerSpec spec = ThreePartBook();
    std::string path = WorkPath("book.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
    CEBook book;
    ASSERT_EQ(book.Open(path), 1);
    // The container is not opened a second time: its name may be gone by then.
    std::filesystem::remove(path);
    EXPECT_EQ(ReadPart(book, 0), spec.parts[0]);
    // The second read shows that the first neither uses up the data nor leaves the read position
    // where a later call would start wrongly.
    EXPECT_EQ(ReadPart(book, 0), spec.parts[0]);
}

TEST_F(EBookReadingTest, PdfPathIsTakenWithoutReading)
{
    CEBook book;
    std::string path = WorkPath("plain.PDF");
    ASSERT_TRUE(ebooktest::WriteBytes(path, Bytes{'%', 'P', 'D', 'F'}));
    EXPECT_EQ(book.Open(path), 1);
    EXPECT_EQ(book.GetExtension(), "pdf");
    EXPECT_EQ(book.GetPageCount(), 0);
    // Starting at -1 proves that the call writes the length. A PDF yields a buffer that exists but
    // has length 0, which callers can tell apart from the null of a failed read.
    int length = -1;
    EBookBuffer buffer = book.GetPartBuffer(0, length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(EBookReadingTest, BrokenFilesFailToOpen)
{
    Bytes good = ebooktest::MakeContainer(ThreePartBook());
    Bytes badMagic = good;
    badMagic[0] = 'E';
    Bytes badVersion = good;
    badVersion[3] = 3;
    // The page count is a signed 16-bit value with its low byte first. 30 is the bytes 1E 00, and
    // setting the second to 80 gives 0x801E, which is 32798 - 65536 = -32738, the number in the
    // expected message.
    Bytes negativePages = good;
    negativePages[5] = 0x80;
    struct Case
    {
        const char *name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"empty", Bytes{}, "头部标识错误"},
        {"short header", Bytes{'e', 'b', 'k', 2}, "头部标识错误"},
        {"magic", badMagic, "头部标识错误"},
        {"version", badVersion, "不认识的版本号：3"},
        {"pages", negativePages, "页数错误：-32738"},
        {"table", Bytes(good.begin(), good.begin() + 40), "电子书文件分配表不完整"},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string path = WorkPath(std::string(test.name) + ".ebk");
        ASSERT_TRUE(ebooktest::WriteBytes(path, test.bytes));
        CEBook book;
        EXPECT_EQ(book.Open(path), 0);
        EXPECT_EQ(book.GetErrorText(), test.message);
        // A failed open must not leave the path set, or the object would look as if it held a
        // book.
        EXPECT_TRUE(book.GetPath().empty());
    }
    CEBook book;
    EXPECT_EQ(book.Open(WorkPath("none.ebk")), 0);
    // Searching backwards from index 0 matches only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(book.GetErrorText().rfind("打开电子书文件：", 0), 0u);
}

TEST_F(EBookReadingTest, MissingOrDamagedPartsGiveNoBuffer)
{
    ContainerSpec spec = ThreePartBook();
    std::string path = WorkPath("book.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
    CEBook book;
    ASSERT_EQ(book.Open(path), 1);
    // Part 0 is always at position 0, inside the container, so parts 1 and 2 are certain to have
    // files of their own to damage. Both the file name and the spec entry are looked up by
    // position, not by part number.
    int missing = 1;
    int truncated = 2;
    std::filesystem::remove(book.GetPartFileName(book.GetPartPosition(missing)));
    std::filesystem::resize_file(book.GetPartFileName(book.GetPartPosition(truncated)),
                                 spec.parts[static_cast<size_t>(book.GetPartPosition(truncated))].size() - 1);

    int length = 0;
    EXPECT_EQ(book.GetPartBuffer(missing, length), nullptr);
    EXPECT_EQ(book.GetErrorText(), "打开文件失败");
    EXPECT_EQ(book.IsPartFileReady(missing), 0);
    EXPECT_EQ(book.GetPartBuffer(truncated, length), nullptr);
    EXPECT_EQ(book.GetErrorText().rfind("分块文件长度错误", 0), 0u);

    // A container cut inside its first part.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    CEBook cut;
    // Opening still succeeds with the last byte gone. The shortage only shows when part 0 is read,
    // so a return of 1 from Open does not promise that the parts are complete.
    ASSERT_EQ(cut.Open(path), 1);
    EXPECT_EQ(cut.GetPartBuffer(0, length), nullptr);
}

TEST_F(EBookReadingTest, PartFilesAreReadyWithoutMarker)
{
    ContainerSpec spec = ThreePartBook();
    std::string path = WorkPath("book.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
    CEBook book;
    ASSERT_EQ(book.Open(path), 1);
    EXPECT_EQ(book.IsPartFileReady(0), 0); // part 0 lives in the container: there is no part file 0
    // Picks a part that has its own file: should part 1 be at position 0, part 2 cannot be there
    // as well.
    int part = MappedEntryPosition(30, 3, 1) == 0 ? 2 : 1;
    std::string name = book.GetPartFileName(book.GetPartPosition(part));
    EXPECT_EQ(book.IsPartFileReady(part), 1);
    // An empty file with this suffix beside the part file is enough to make the part not ready,
    // even though the part itself is complete. The size query below still reports the full length.
    ASSERT_TRUE(ebooktest::WriteBytes(name + ".vexton", Bytes{}));
    EXPECT_EQ(book.IsPartFileReady(part), 0);
    EXPECT_EQ(book.IsPartFileReady(3), 0);
    EXPECT_EQ(book.GetPartSize(part),
              static_cast<int64_t>(spec.parts[static_cast<size_t>(book.GetPartPosition(part))].size()));
}

TEST_F(EBookReadingTest, PageOfPartFollowsThePartOrder)
{
    ContainerSpec spec = ThreePartBook();
    spec.pageCount = 11; // 3 pages per part, the last part 5
    std::string path = WorkPath("book.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
    CEBook book;
    ASSERT_EQ(book.Open(path), 1);
    // 11 / 3 gives 3 pages per part, so page 9 would fall in part 3, which does not exist. Pages 9
    // and 10 stay with part 2 instead. The value compared below is the part's storage position,
    // not its number.
    int expectedPart[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2};
    for (int page = 0; page < 11; ++page)
        EXPECT_EQ(book.GetPartFileOfPage(page), MappedEntryPosition(11, 3, expectedPart[page])) << page;
    EXPECT_EQ(book.GetPartFileOfPage(11), -1);
    EXPECT_EQ(book.GetPartFileOfPage(-1), -1);
}

// Builds a table of two 16-bit values, width 600 and height -2, followed by one record per page. A
// record is an offset of 4 bytes, or 8 in version 4, then a 4-byte length and one zero byte: 9 or
// 13 bytes in all. Records follow MakeEntryOrder, not page order.
Bytes PageImageTable(int version, int pageCount, uint64_t firstOffset)
{
    Bytes table;
    ebooktest::Put(table, 600, 2);
    ebooktest::Put(table, static_cast<uint16_t>(-2), 2);
    std::vector<int32_t> order = MakeEntryOrder(pageCount);
    for (int position = 0; position < pageCount; ++position)
    {
        int page = order[static_cast<size_t>(position)];
        // Values derive from the page, not the record's place, so a lookup in the wrong record
        // shows. With a first offset of 3000000, page 3 gets offset 3003000 and length 103.
        ebooktest::Put(table, firstOffset + static_cast<uint64_t>(page) * 1000, version == 4 ? 8 : 4);
        ebooktest::Put(table, 100 + static_cast<uint64_t>(page), 4);
        table.push_back(0);
    }
    return table;
}

TEST_F(EBookReadingTest, PageImagePositionsOfBothVersions)
{
    for (int version : {2, 4})
    {
        SCOPED_TRACE(version);
        // The version 4 offsets lie above 32 bits, so a reader that drops the upper half of the
        // field gets 3000000 and fails the 64-bit check.
        uint64_t first = version == 4 ? 0x100000000ull + 3000000 : 3000000;
        ContainerSpec spec;
        spec.version = version;
        spec.pageCount = 7;
        spec.pageImageTable = PageImageTable(version, 7, first);
        spec.blockTable.assign(0, 0);
        std::string path = WorkPath("online" + std::to_string(version) + ".ebk");
        ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
        CEBook book;
        ASSERT_EQ(book.Open(path), 1) << book.GetErrorText();
        EXPECT_EQ(book.GetPageImageWidth(), 600);
        EXPECT_EQ(book.GetPageImageHeight(), -2);
        EXPECT_EQ(book.GetPartCount(), 0);
        for (int page = 0; page < 7; ++page)
        {
            int64_t offset64 = -1;
            int length64 = -1;
            book.GetPageImagePosition64(page, offset64, length64);
            EXPECT_EQ(offset64, static_cast<int64_t>(first + static_cast<uint64_t>(page) * 1000));
            EXPECT_EQ(length64, 100 + page);
            int offset = -1;
            int length = -1;
            book.GetPageImagePosition(page, offset, length);
            // The int variant can hold only the low 32 bits of a version 4 offset, so just those
            // are compared.
            EXPECT_EQ(static_cast<uint32_t>(offset), static_cast<uint32_t>(offset64));
            EXPECT_EQ(length, length64);
        }
        // Pages outside 0 to 6 must leave both arguments untouched. Callers therefore have to set
        // them beforehand to notice that nothing was found.
        int offset = -5;
        int length = -5;
        book.GetPageImagePosition(7, offset, length);
        book.GetPageImagePosition(-1, offset, length);
        EXPECT_EQ(offset, -5);
        EXPECT_EQ(length, -5);
        int partLength = -1;
        EBookBuffer empty = book.GetPartBuffer(0, partLength);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(partLength, 0);
    }
}

TEST_F(EBookReadingTest, ShortPageImageTableReadsNothingOutside)
{
    ContainerSpec spec;
    spec.pageCount = 7;
    spec.pageImageTable = PageImageTable(2, 7, 10);
    // Keeps the 4 leading bytes and three 9-byte records, 31 bytes in all, for a book that claims
    // 7 pages.
    spec.pageImageTable.resize(4 + 9 * 3);
    std::string path = WorkPath("short.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));
    CEBook book;
    ASSERT_EQ(book.Open(path), 1);
    for (int page = 0; page < 7; ++page)
    {
        int offset = -5;
        int length = -5;
        book.GetPageImagePosition(page, offset, length);
        // Whether a page can be read depends on its record's position, not its number. Real
        // lengths start at 100, so a length still at -5 means that no record was read.
        bool inside = EntryPosition(7, page) < 3;
        EXPECT_EQ(length != -5, inside) << page;
    }
}

TEST_F(EBookReadingTest, DamagedContainersFailCleanly)
{
    ContainerSpec spec = ThreePartBook();
    spec.pageImageTable = PageImageTable(2, 30, 0);
    Bytes good = ebooktest::MakeContainer(spec);
    std::string path = WorkPath("damaged.ebk");
    ASSERT_TRUE(ebooktest::WriteContainer(path, spec));

    // Either outcome of Open is acceptable. If it succeeds, the loops run one step past the valid
    // parts and pages, since damaged counts are where reads could leave the tables. The part files
    // written above stay in place, as only the container is overwritten.
    auto exercise = [&](const Bytes &bytes) {
        ASSERT_TRUE(ebooktest::WriteBytes(path, bytes));
        CEBook book;
        if (!book.Open(path))
            return;
        for (int part = 0; part < book.GetPartCount() + 1; ++part)
        {
            int length = 0;
            EBookBuffer buffer = book.GetPartBuffer(part, length);
            if (buffer)
            {
                EXPECT_GE(length, 0);
            }
        }
        for (int page = -1; page <= book.GetPageCount(); ++page)
        {
            int64_t offset = 0;
            int length = 0;
            book.GetPageImagePosition64(page, offset, length);
            book.GetPartFileOfPage(page);
        }
        book.GetPageImageWidth();
    };
    for (size_t length = 0; length < 400 && length < good.size(); length += 3)
        exercise(Bytes(good.begin(), good.begin() + static_cast<long>(length)));
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round)
    {
        Bytes bytes = good;
        for (int changes = 0; changes < 4; ++changes)
        {
            // Indexing stays in range because the container is longer than 400 bytes: the image
            // table takes 4 + 30 * 9 = 274 and the first part another 1234.
            size_t at = random() % 400;
            bytes[at] = static_cast<unsigned char>(random());
        }
        exercise(bytes);
    }
}

} // namespace
