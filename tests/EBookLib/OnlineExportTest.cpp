/*
 * Runs the online export from PDF documents and from sets of JPEG files and checks the containers
 * it writes. Container parses such a file without the engine's reader, going from the header to
 * the slot table and from there to the page-image table that leads to each JPEG; it shares only
 * the entry-order functions with the engine. Two tests also open the file with CEBook and compare
 * both answers. The others cover failed exports, an image lost midway, the clean-up of the
 * temporary folder and the cutting of metadata.
 */
#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBook.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/JpegWriter.h"
#include "EBookLib/PageImageRenderer.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/Clock.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Starts at the highest byte and shifts downwards, so the bytes 63 04 (hex) give 0x0463 = 1123.
// Reading past the end throws from at() instead of returning a wrong number.
uint64_t ReadLittleEndian(const std::string &bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<size_t>(i)));
    return value;
}

// A container file read back by the test's own reading of the layout.
struct Container
{
    std::string bytes;
    // Stays 0 when the file is too short or lacks the "ebk" mark. The sections are then empty as
    // well, so a test has to assert the version or the page count before it looks at a section or
    // an image.
    int version = 0;
    int pageCount = 0;
    std::vector<std::pair<uint64_t, uint64_t>> sections; // by kind

    explicit Container(const std::string &path) : bytes(testsupport::ReadFileBytes(path))
    {
        if (bytes.size() < 6 || bytes.compare(0, 3, "ebk") != 0)
            return;
        version = static_cast<unsigned char>(bytes[3]);
        pageCount = static_cast<int16_t>(ReadLittleEndian(bytes, 4, 2));
        // Version 4 stores offsets and lengths of sections in 8 bytes, version 2 in 4. With nine
        // slots of two numbers after the 6-byte header, the slot table ends at 6 + 9 * 8 = 78 in
        // version 2 and at 6 + 9 * 16 = 150 in version 4.
        const int width = version == 4 ? 8 : 4;
        // The slots are not stored in order of kind: their order depends on the page count.
        // kinds[slot] names the kind a slot describes, and the loop files each offset and length
        // under it, so that sections[4] is the page-image table whatever the page count.
        const std::vector<int32_t> kinds = MapEntryIndex(pageCount, 9);
        sections.resize(9);
        for (int slot = 0; slot < 9; ++slot)
            sections[static_cast<size_t>(kinds[static_cast<size_t>(slot)])] = {
                ReadLittleEndian(bytes, 6 + static_cast<size_t>(slot) * 2 * width, width),
                ReadLittleEndian(bytes, 6 + static_cast<size_t>(slot) * 2 * width + width, width)};
    }

    // An entry is an offset of 8 or 4 bytes, a length of 4 bytes and one more byte, which this
    // test does not read.
    int EntrySize() const { return version == 4 ? 13 : 9; }
    // The stored offset and length of a 0-based page's image.
    std::pair<uint64_t, uint32_t> Image(int page) const
    {
        // The 4 bytes skipped hold the width and height of page 0's image. Entries are shuffled
        // too, so the page number goes through EntryPosition before it is multiplied by the entry
        // size.
        const size_t entry = sections[4].first + 4 + static_cast<size_t>(EntryPosition(pageCount, page) * EntrySize());
        const int width = version == 4 ? 8 : 4;
        return {ReadLittleEndian(bytes, entry, width),
                static_cast<uint32_t>(ReadLittleEndian(bytes, entry + width, 4))};
    }
    std::string ImageBytes(int page) const
    {
        const auto [offset, length] = Image(page);
        // A range that runs past the end of the file gives an empty string, which then fails the
        // caller's comparison or IsJpeg.
        return offset + length <= bytes.size() ? bytes.substr(offset, length) : std::string();
    }
};

// Looks only at the start marker FF D8 and the end marker FF D9. An image cut short or stored with
// a wrong length fails here, but the picture between the markers is not decoded.
bool IsJpeg(const std::string &bytes)
{
    return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
           static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9;
}

class OnlineExportTest : public testsupport::IsolatedTest
{
protected:
    std::unique_ptr<CPdfDocument> MakeDocument(const std::vector<std::pair<int, int>> &sizes)
    {
        const std::string pdf = testsupport::MakeSizedPdf(sizes);
        return CPdfDocument::CreateFromBuffer(pdf.data(), pdf.size());
    }

    // Small JPEG files name1.jpg .. nameN.jpg, each of its own size so they can be told apart.
    std::string MakeImages(const std::string &name, int count)
    {
        const fs::path folder = WorkFolder() / "source";
        fs::create_directories(folder);
        for (int i = 1; i <= count; ++i)
        {
            // Image 1 is 9 pixels wide, image 2 is 10, and so on, all 6 high. The rows are packed
            // without padding, hence the stride of width * 3 passed below.
            const int width = 8 + i;
            const std::vector<unsigned char> pixels(static_cast<size_t>(width) * 6 * 3, static_cast<unsigned char>(i));
            std::string error;
            EXPECT_TRUE(WriteJpegFile((folder / (name + std::to_string(i) + ".jpg")).string(), pixels.data(), width, 6,
                                      width * 3, 90, error))
                << error;
        }
        // The result is a pattern with %d for the number, the form that ExportOnlineFromImages and
        // FormatPageImageName take.
        return (folder / (name + "%d.jpg")).string();
    }

    // Compares whole files, so an image that was encoded again on its way into the container would
    // fail. Pages count from 0 in the container but from 1 in the file names, hence page + 1.
    void ExpectImagesInPlace(const Container &container, const std::string &pattern, int count)
    {
        for (int page = 0; page < count; ++page)
        {
            const std::string stored = container.ImageBytes(page);
            EXPECT_EQ(stored, testsupport::ReadFileBytes(CEBook::FormatPageImageName(pattern, page + 1))) << page;
        }
    }
};

} // namespace

TEST_F(OnlineExportTest, VersionTwoCarriesEveryPageImage)
{
    auto document = MakeDocument({{612, 792}, {1000, 800}, {200, 300}});
    CEBook book;
    book.SetMetadataText("a=1&b=2");
    const std::string output = WorkPath("online.ebk");
    ASSERT_EQ(book.ExportOnline(*document, output), 1);

    const Container container(output);
    ASSERT_EQ(container.version, 2);
    ASSERT_EQ(container.pageCount, 3);
    // Sections follow each other in allocation order from the end of the table.
    const std::vector<int32_t> kinds = MapEntryIndex(3, 9);
    EXPECT_EQ(container.sections[static_cast<size_t>(kinds[0])].first, 86u);
    EXPECT_EQ(container.sections[0].second, 100u);
    EXPECT_EQ(container.sections[2].second, 33u);
    EXPECT_EQ(container.sections[3].second, 1000u);
    // The 4 bytes of page 0's size and three entries of 9 bytes make 31.
    EXPECT_EQ(container.sections[4].second, 4u + 9u * 3u);
    // Kind 6 has length 0 although the images lie at or after its offset, so the images can be
    // found only through the page-image table, not by the length of this section.
    EXPECT_EQ(container.sections[6].second, 0u);
    EXPECT_EQ(container.sections[7].second, 0u);
    EXPECT_EQ(container.sections[8].second, 0u);
    // The metadata is padded with zero bytes to its fixed 1000: 7 characters of text and 993
    // zeros.
    EXPECT_EQ(container.bytes.substr(container.sections[3].first, 1000), "a=1&b=2" + std::string(993, '\0'));

    // Each page gets its own scale and keeps its proportions: 1000 x 800 becomes 1500 x 1200 (1.5
    // times), while 200 x 300 becomes 800 x 1200 (4 times).
    const std::vector<std::pair<int, int>> sizes = {{1123, 1454}, {1500, 1200}, {800, 1200}};
    for (int page = 0; page < 3; ++page)
    {
        const std::string image = container.ImageBytes(page);
        ASSERT_TRUE(IsJpeg(image)) << page;
        EXPECT_GE(container.Image(page).first, container.sections[6].first);
        const fs::path file = WorkFolder() / ("page" + std::to_string(page) + ".jpg");
        ASSERT_TRUE(testsupport::WriteFileBytes(file, image));
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(ReadJpegSize(file.string(), width, height, error)) << error;
        EXPECT_EQ(width, sizes[static_cast<size_t>(page)].first);
        EXPECT_EQ(height, sizes[static_cast<size_t>(page)].second);
    }
    // The table starts with the size of page 0's image.
    const size_t table = container.sections[4].first;
    EXPECT_EQ(ReadLittleEndian(container.bytes, table, 2), 1123u);
    EXPECT_EQ(ReadLittleEndian(container.bytes, table + 2, 2), 1454u);
    // The book reader finds every page's image where the table says.
    CEBook reader;
    ASSERT_EQ(reader.Open(output), 1);
    EXPECT_EQ(reader.GetPageImageWidth(), 1123);
    EXPECT_EQ(reader.GetPageImageHeight(), 1454);
    for (int page = 0; page < 3; ++page)
    {
        // Starting from -1 makes a call that leaves its outputs untouched fail, since no stored
        // offset or length equals it.
        int offset = -1, length = -1;
        reader.GetPageImagePosition(page, offset, length);
        EXPECT_EQ(static_cast<uint64_t>(offset), container.Image(page).first);
        EXPECT_EQ(static_cast<uint32_t>(length), container.Image(page).second);
    }
    // The page images went into the container; none stays behind in the temporary folder.
    for (const auto &entry : fs::directory_iterator(CEBook::OnlineTemporaryFolder()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(OnlineExportTest, VersionFourReportsProgressAndKeepsImagesWhenAsked)
{
    auto document = MakeDocument({{200, 300}, {300, 200}});
    CEBook book;
    CEBook::ExportProgress progress;
    const std::string output = WorkPath("online4.ebk");
    ASSERT_EQ(book.ExportOnlineEx(*document, output, false, &progress), 1);
    // Two steps for each of the two pages and four for the book as a whole make 8. The next check
    // wants all of them counted by the time the export returns.
    EXPECT_EQ(progress.total, 2u * 2u + 4u);
    EXPECT_EQ(progress.done, progress.total);

    const Container container(output);
    ASSERT_EQ(container.version, 4);
    EXPECT_EQ(container.sections[4].second, 4u + 13u * 2u);
    EXPECT_EQ(container.sections[3].second, 1000u);
    for (int page = 0; page < 2; ++page)
    {
        // Images drawn from a document are numbered from 0, unlike the patterns given to
        // ExportOnlineFromImages, which start at 1.
        const std::string kept = book.GetOnlineImagePrefix() + std::to_string(page) + ".jpg";
        ASSERT_TRUE(fs::exists(kept)) << kept;
        EXPECT_EQ(container.ImageBytes(page), testsupport::ReadFileBytes(kept));
    }
    CEBook reader;
    ASSERT_EQ(reader.Open(output), 1);
    for (int page = 0; page < 2; ++page)
    {
        int64_t offset = -1;
        int length = -1;
        reader.GetPageImagePosition64(page, offset, length);
        EXPECT_EQ(static_cast<uint64_t>(offset), container.Image(page).first);
        EXPECT_EQ(static_cast<uint32_t>(length), container.Image(page).second);
    }
}

TEST_F(OnlineExportTest, FromImagesInBothSectionOrders)
{
    // Page counts for which the page-image table comes before the images, and after them.
    int tableFirst = 0;
    int imagesFirst = 0;
    // Which section comes first follows from the page count alone, so the loop looks for the
    // smallest count giving each order and stops once it has both. Zero means not found yet, and
    // the asserts below fail if 64 pages were not enough.
    for (int n = 1; n <= 64 && (!tableFirst || !imagesFirst); ++n)
    {
        int &found = MappedEntryPosition(n, 9, 4) < MappedEntryPosition(n, 9, 6) ? tableFirst : imagesFirst;
        if (!found)
            found = n;
    }
    ASSERT_NE(tableFirst, 0);
    ASSERT_NE(imagesFirst, 0);
    for (int count : {tableFirst, imagesFirst})
    {
        // The count is part of the name because the export gets only a pattern and no number of
        // images: files left from the first round could otherwise be taken for pages of the
        // second.
        const std::string pattern = MakeImages("img" + std::to_string(count) + "_", count);
        CEBook book;
        const std::string output = WorkPath("fromimages" + std::to_string(count) + ".ebk");
        ASSERT_EQ(book.ExportOnlineFromImages(pattern, output), 1) << count;
        const Container container(output);
        ASSERT_EQ(container.version, 4);
        ASSERT_EQ(container.pageCount, count);
        ExpectImagesInPlace(container, pattern, count);
        // The table starts with the size of the first image, which MakeImages made 8 + 1 = 9 wide
        // and 6 high.
        EXPECT_EQ(ReadLittleEndian(container.bytes, container.sections[4].first, 2), 9u);
        EXPECT_EQ(ReadLittleEndian(container.bytes, container.sections[4].first + 2, 2), 6u);
        // The source images stay.
        EXPECT_TRUE(fs::exists(CEBook::FormatPageImageName(pattern, count)));
    }
}

TEST_F(OnlineExportTest, FailuresAreNeverReportedAsSuccess)
{
    CEBook book;
    // No output file: -3.
    const std::string pattern = MakeImages("fail", 3);
    EXPECT_EQ(book.ExportOnlineFromImages(pattern, WorkPath("no/such/folder/out.ebk")), -3);
    // A document without pages.
    CPdfDocument empty;
    EXPECT_EQ(book.ExportOnline(empty, WorkPath("empty.ebk")), -1);
    EXPECT_FALSE(fs::exists(WorkPath("empty.ebk")));
    // No images at all.
    EXPECT_EQ(book.ExportOnlineFromImages(WorkPath("none%d.jpg"), WorkPath("none.ebk")), -1);
    // A page that cannot be rendered (its image would be far too large) fails the export, and neither
    // the PDF copy nor the images made before it stay in the temporary folder.
    // Nothing half-written is left at the output path.
    auto unrenderable = MakeDocument({{612, 792}, {1, 100000}});
    EXPECT_EQ(book.ExportOnline(*unrenderable, WorkPath("unrenderable.ebk")), -1);
    EXPECT_FALSE(fs::exists(WorkPath("unrenderable.ebk")));
    for (const auto &entry : fs::directory_iterator(CEBook::OnlineTemporaryFolder()))
        ADD_FAILURE() << "left behind: " << entry.path();
    // An image that cannot be read fails the export, and a book an earlier export left at the output
    // path stays as it was; no work file is left beside it.
    const std::string output = WorkPath("out/broken.ebk");
    // The output gets a folder of its own, so that counting its entries at the end shows whether a
    // work file was left beside the book.
    fs::create_directories(WorkPath("out"));
    ASSERT_EQ(book.ExportOnlineFromImages(pattern, output), 1);
    const std::string earlier = testsupport::ReadFileBytes(output);
    // The second image is emptied, not removed: it still exists and counts as a page, and the
    // export fails on its content.
    ASSERT_TRUE(testsupport::WriteFileBytes(CEBook::FormatPageImageName(pattern, 2), ""));
    EXPECT_EQ(book.ExportOnlineFromImages(pattern, output), -1);
    EXPECT_EQ(testsupport::ReadFileBytes(output), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(WorkPath("out")), fs::directory_iterator()), 1);
}

TEST_F(OnlineExportTest, PageWhoseImageVanishedKeepsAnAllZeroEntry)
{
    // The images sit in the temporary folder and the third is days old: counted at the start, it is
    // gone once the folder's clean-up has run, before the images are copied in.
    const std::string source = MakeImages("gap", 4);
    const std::string folder = CEBook::OnlineTemporaryFolder();
    // With an empty folder name the copies below would go to the root of the file system.
    ASSERT_FALSE(folder.empty());
    for (int i = 1; i <= 4; ++i)
        fs::copy_file(CEBook::FormatPageImageName(source, i), folder + "/gap" + std::to_string(i) + ".jpg");
    const std::string pattern = folder + "/gap%d.jpg";
    const std::time_t old = std::time(nullptr) - 5 * 24 * 3600;
    // The first time is the last access, the second the last modification; both are set five days
    // back.
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, CEBook::FormatPageImageName(pattern, 3).c_str(), times, 0), 0);

    CEBook book;
    const std::string output = WorkPath("gap.ebk");
    ASSERT_EQ(book.ExportOnlineFromImages(pattern, output), 1);
    const Container container(output);
    // The lost page still counts, so the pages after it keep their numbers.
    ASSERT_EQ(container.pageCount, 4);
    // Page 2 counted from 0 is gap3.jpg, the file that was made old.
    EXPECT_EQ(container.Image(2), (std::pair<uint64_t, uint32_t>(0, 0)));
    // The comparison uses the originals in the source folder, which the clean-up of the temporary
    // folder does not touch.
    for (int page : {0, 1, 3})
        EXPECT_EQ(container.ImageBytes(page), testsupport::ReadFileBytes(CEBook::FormatPageImageName(source, page + 1)))
            << page;
}

TEST_F(OnlineExportTest, TemporaryFolderLosesEntriesOlderThanTwoWholeDays)
{
    const std::string folder = WorkPath("temp");
    fs::create_directories(folder);
    const auto now = std::chrono::system_clock::now();
    auto makeFile = [&](const std::string &name, std::chrono::hours age, bool readOnly) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(testsupport::WriteFileBytes(path, "x"));
        const std::time_t written = std::chrono::system_clock::to_time_t(now - age);
        const struct timespec times[2] = {{written, 0}, {written, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        if (readOnly)
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return path;
    };
    // Age counts in whole days: 2 days and 23 hours are 2 and the file stays, 3 days are more than
    // 2 and the file goes. The clean-up runs after now was taken, so the second file cannot fall
    // short of its three days.
    const std::string recent = makeFile("recent", std::chrono::hours(2 * 24 + 23), true);
    const std::string old = makeFile("old", std::chrono::hours(3 * 24), false);
    const std::string oldReadOnly = makeFile("oldReadOnly", std::chrono::hours(10 * 24), true);

    std::string title;
    CEBook::CleanOnlineTemporaryFolder(nullptr, title, folder);
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldReadOnly));
    // A file that stays was made read-only above and must be writable by its owner after the
    // clean-up.
    EXPECT_NE(fs::status(recent).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(OnlineMetadataTest, PairsJoinedAndCutWhole)
{
    CNameValueList list;
    list.ParseText("a=1&b=2");
    EXPECT_EQ(CEBook::JoinMetadataText(list), "a=1&b=2");
    CNameValueList big;
    // The first pair is 906 characters long; with "&second=" and its 200 characters the text would
    // be 1114, more than the 1000 bytes of the metadata section. The second pair is dropped whole,
    // so no value is stored cut in the middle.
    big.ParseText("first=" + std::string(900, 'x') + "&second=" + std::string(200, 'y'));
    EXPECT_EQ(CEBook::JoinMetadataText(big), "first=" + std::string(900, 'x'));
}
