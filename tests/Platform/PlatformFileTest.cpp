/*
 * Drives File and FilePath against real files in the test's own work folder. A FilePath is built
 * from UTF-8 or from system code page bytes, a File is opened from it, and the error code given
 * back by the open is checked along with the result. The reads cover both explicit offsets and the
 * file's own position, and the written bytes are read back by a separate helper. Folder handles
 * are tested for opening subfolders without following links.
 */
#include "Platform/PlatformFile.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

using platform::File;
using platform::FilePath;

namespace
{

class PlatformFileTest : public testsupport::IsolatedTest
{
};

TEST_F(PlatformFileTest, OpensUtf8AndSystemCodePagePaths)
{
    // This test program's narrow literals are GBK; the file system sees UTF-8.
    const std::string utf8Name = reinterpret_cast<const char *>(u8"书目.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / utf8Name, "content"));

    // Starts at a value that no successful open leaves, so the check for 0 proves that the open
    // sets it.
    int error = -1;
    File byUtf8 = File::Open(FilePath::Utf8(WorkPath(utf8Name)), File::Access::Read, error);
    EXPECT_TRUE(byUtf8.IsOpen());
    EXPECT_EQ(error, 0);
    // The literal holds GBK bytes, so the open succeeds only if FilePath::Ansi turns them into the
    // UTF-8 name written above.
    File byAnsi = File::Open(FilePath::Ansi(WorkFolder().string() + "/书目.txt"), File::Access::Read, error);
    ASSERT_TRUE(byAnsi.IsOpen());
    EXPECT_EQ(byAnsi.Size(), 7);

    EXPECT_FALSE(FilePath::Ansi("\x81").Valid()); // a cut GBK character
    // A path that could not be converted reports ENOENT, the same as a missing file.
    EXPECT_FALSE(File::Open(FilePath::Ansi("\x81"), File::Access::Read, error).IsOpen());
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(File::Open(FilePath::Utf8(WorkPath("missing")), File::Access::Read, error).IsOpen());
    EXPECT_EQ(error, ENOENT);
    // The system's open accepts a folder for reading, so File has to find out and refuse by
    // itself.
    EXPECT_FALSE(File::Open(FilePath::Utf8(WorkFolder().string()), File::Access::Read, error).IsOpen());
    EXPECT_EQ(error, EISDIR);
}

TEST_F(PlatformFileTest, ReadsOnlyRangesItHolds)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("ten"), "0123456789"));
    int error = 0;
    const File file = File::Open(FilePath::Utf8(WorkPath("ten")), File::Access::Read, error);
    ASSERT_TRUE(file.IsOpen());

    struct Case
    {
        uint64_t offset;
        uint64_t length;
        bool held;
    };
    // A range may end exactly at the end of the file: offset 10 with length 0 is held, offset 11
    // is not. The last two cases would wrap when added, 5 + UINT64_MAX to 4 and UINT64_MAX + 1 to
    // 0, so a plain comparison of the sum with the size would accept them.
    const Case cases[] = {{0, 0, true},   {0, 10, true},  {9, 1, true},           {10, 0, true},         {10, 1, false},
                          {0, 11, false}, {11, 0, false}, {5, UINT64_MAX, false}, {UINT64_MAX, 1, false}};
    for (const Case &c : cases)
    {
        EXPECT_EQ(file.HoldsRange(c.offset, c.length), c.held) << c.offset << "+" << c.length;
        // Reads are tried just where the length fits the buffer. The read of 11 bytes from offset
        // 0 must fail as a whole and not deliver the 10 that exist.
        if (c.length > 0 && c.length <= 16)
        {
            char buffer[16] = {};
            EXPECT_EQ(file.ReadAt(c.offset, buffer, static_cast<size_t>(c.length)), c.held) << c.offset;
        }
    }

    char buffer[8] = {};
    // Unlike ReadAt this gives what is there: 8 bytes asked for at offset 6 of 10 yield 4.
    EXPECT_EQ(file.ReadSomeAt(6, buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    std::string all;
    ASSERT_TRUE(file.ReadAll(all));
    EXPECT_EQ(all, "0123456789");
}

TEST_F(PlatformFileTest, ScatteredReadFillsItsSpansInTurnOrFails)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("ten"), "0123456789"));
    int error = 0;
    const File file = File::Open(FilePath::Utf8(WorkPath("ten")), File::Access::Read, error);
    ASSERT_TRUE(file.IsOpen());
    char a[3] = {}, b[4] = {}, c[2] = {};
    // The spans take 4 + 0 + 3 + 2 = 9 bytes, which from offset 1 reach exactly the end of the
    // ten. From offset 2 they would need an eleventh byte. The empty span must be passed over
    // without ending the read.
    const File::Span spans[] = {{b, sizeof b}, {a, 0}, {a, sizeof a}, {c, sizeof c}};
    ASSERT_TRUE(file.ReadScatteredAt(1, spans, 4));
    EXPECT_EQ(std::string(b, 4), "1234");
    EXPECT_EQ(std::string(a, 3), "567");
    EXPECT_EQ(std::string(c, 2), "89");
    // Spans the file cannot fill.
    EXPECT_FALSE(file.ReadScatteredAt(2, spans, 4));
    // A File that was never opened fails as well.
    EXPECT_FALSE(File().ReadScatteredAt(0, spans, 1));
}

TEST_F(PlatformFileTest, ClosesItselfAndMovesItsDescriptor)
{
    int error = 0;
    File file = File::Open(FilePath::Utf8(WorkPath("new")), File::Access::Create, error);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("abcdef"));
    // Replaces "cd", giving "abXYef"; the cut to 5 bytes then leaves "abXYe".
    ASSERT_TRUE(file.WriteAt(2, "XY", 2));
    ASSERT_TRUE(file.Truncate(5));

    File moved = std::move(file);
    EXPECT_FALSE(file.IsOpen()); // NOLINT(bugprone-use-after-move): a moved-from file is closed
    // Kept because the number is needed after Close; fcntl fails on it only if the descriptor was
    // really closed.
    const int descriptor = moved.Descriptor();
    EXPECT_TRUE(moved.Close());
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("new")), "abXYe");

    File log = File::Open(FilePath::Utf8(WorkPath("new")), File::Access::Append, error);
    ASSERT_TRUE(log.Write("!"));
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("new")), "abXYe!");
}

TEST_F(PlatformFileTest, OpensByModeWithoutEmptyingAndReadsAtItsOwnPosition)
{
    const FilePath path = FilePath::Utf8(WorkPath("kept"));
    int error = 0;
    // With false a missing file is an error and is not created.
    EXPECT_FALSE(File::Open(path, File::Mode::Write, false, error).IsOpen());
    EXPECT_EQ(error, ENOENT);
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("kept"), "0123456789"));

    File file = File::Open(path, File::Mode::ReadWrite, true, error);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 10);
    char buffer[8] = {};
    size_t got = 0;
    ASSERT_TRUE(file.Read(buffer, 4, got));
    EXPECT_EQ(std::string(buffer, got), "0123");
    EXPECT_EQ(file.Position(), 4);
    // Two bytes before the end of ten is position 8.
    EXPECT_EQ(file.Seek(-2, SEEK_END), 8);
    // Asks for 8 bytes with 2 left: a short read succeeds and reports the count. It leaves the
    // position at the end, which is where the next write lands.
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), "89");
    ASSERT_TRUE(file.Write("AB"));
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("kept")), "0123456789AB");

    File writeOnly = File::Open(path, File::Mode::Write, false, error);
    EXPECT_FALSE(writeOnly.Read(buffer, 1, got));
}

TEST_F(PlatformFileTest, OpensFoldersAndSubfoldersButNeverThroughALink)
{
    std::filesystem::create_directories(WorkPath("top/sub"));
    ASSERT_EQ(::symlink(WorkPath("top/sub").c_str(), WorkPath("top/link").c_str()), 0);
    int error = 0;
    const File top = File::OpenFolder(FilePath::Utf8(WorkPath("top")), error);
    ASSERT_TRUE(top.IsOpen());
    EXPECT_TRUE(top.OpenSubfolder("sub", error).IsOpen());
    // The link leads to a folder that opens under its own name, so the refusal is due to the link
    // itself.
    EXPECT_FALSE(top.OpenSubfolder("link", error).IsOpen());
    EXPECT_NE(error, 0); // ENOTDIR or ELOOP
    EXPECT_FALSE(top.OpenSubfolder("missing", error).IsOpen());
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(File::OpenFolder(FilePath::Utf8(WorkPath("top")), error, true).IsOpen());
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("plain"), "x"));
    EXPECT_FALSE(File::OpenFolder(FilePath::Utf8(WorkPath("plain")), error).IsOpen());
    EXPECT_EQ(error, ENOTDIR);
}

} // namespace
