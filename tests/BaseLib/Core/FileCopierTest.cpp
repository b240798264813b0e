/*
 * Checks CFileCopier and the path and folder functions around it against real files in a work
 * folder. Each test gets a fresh copier, prepares sources with known bytes, times and permissions,
 * runs one operation and then looks at the file system as well as at the copier's error state.
 * Failures are expected to name the file concerned and to leave nothing half done. The larger
 * tests also follow a CProgressInfo handed to the copier before the copy starts, whose totals must
 * agree with the folder sizes.
 */
#include "BaseLib/Core/FileCopier.h"
#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The copier is made after the base class has set up its environment and released before that is
// taken down, so it does not outlive the folders it worked in.
class FileCopierTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_copier = MakeRef<CFileCopier>();
    }
    void TearDown() override
    {
        m_copier.Reset();
        IsolatedTest::TearDown();
    }

    // Sets the access time 100 seconds before the modification time, so a copy that mixes up the
    // two is noticed. The odd nanoseconds reveal a copy that keeps whole seconds only. A failed
    // ASSERT here leaves just this helper; the calling test goes on.
    static void SetModifiedTime(const std::string &path, time_t seconds, bool followLink = true)
    {
        const timespec times[2] = {{seconds - 100, 0}, {seconds, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, followLink ? 0 : AT_SYMLINK_NOFOLLOW), 0);
    }
    // Uses lstat, so a symbolic link is described itself and not the file it points to. On failure
    // the test is marked as failed and a zeroed structure comes back.
    static struct stat Status(const std::string &path)
    {
        struct stat status
        {
        };
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }

    RefPtr<CFileCopier> m_copier;
};

TEST_F(FileCopierTest, MissingSourceIsReported)
{
    const std::string source = WorkPath("none.txt");
    EXPECT_EQ(m_copier->CopyFileWithTime(source, WorkPath("out.txt"), 1), -1);
    EXPECT_EQ(m_copier->GetErrorCode(), 2);
    EXPECT_EQ(m_copier->GetFailedFileName(), source);
    EXPECT_EQ(m_copier->GetErrorMessage(), "要拷贝的文件 " + source + " 不存在");
    EXPECT_FALSE(fs::exists(WorkPath("out.txt")));
}

TEST_F(FileCopierTest, CopyKeepsTimeAndReadOnlyAndReportsProgress)
{
    const std::string source = WorkPath("in.bin");
    ASSERT_TRUE(WriteFileBytes(source, std::string(100000, 'x')));
    SetModifiedTime(source, 1581555907);
    ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
    auto progress = MakeRef<CProgressInfo>();
    m_copier->SetProgress(progress);

    // Neither folder of this path exists yet, so the copy has to create both.
    const std::string destination = WorkPath("new/deeper/out.bin");
    ASSERT_EQ(m_copier->CopyFileWithTime(source, destination, 1), 0) << m_copier->GetErrorMessage();
    // The status is taken before the contents are read back, since reading may move the access
    // time that is checked below.
    const struct stat copied = Status(destination);
    EXPECT_EQ(ReadFileBytes(destination), std::string(100000, 'x'));
    EXPECT_EQ(copied.st_mtim.tv_sec, 1581555907);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(copied.st_atim.tv_sec, 1581555807);
    // The copy must end up read-only like its source, although it had to be written and given its
    // times first.
    EXPECT_EQ(copied.st_mode & 0777, 0444u);
    EXPECT_EQ(progress->GetDoneSize(), 100000);
    EXPECT_EQ(progress->GetTotalSize(), 100000);
    EXPECT_TRUE(m_copier->GetFailedFileName().empty());
}

TEST_F(FileCopierTest, AppendAndReplaceModes)
{
    const std::string source = WorkPath("ten.txt");
    const std::string destination = WorkPath("five.txt");
    ASSERT_TRUE(WriteFileBytes(source, "0123456789"));
    ASSERT_TRUE(WriteFileBytes(destination, "abcde"));
    ASSERT_EQ(m_copier->CopyFileWithTime(source, destination, CFileCopier::kAppend), 0);
    EXPECT_EQ(ReadFileBytes(destination), "abcde0123456789");
    for (int mode : {10, 1})
    {
        // Every pass starts again from the five old bytes; otherwise the result of the pass before
        // would satisfy the check even if nothing were copied.
        ASSERT_TRUE(WriteFileBytes(destination, "abcde"));
        ASSERT_EQ(m_copier->CopyFileWithTime(source, destination, mode), 0) << mode;
        EXPECT_EQ(ReadFileBytes(destination), "0123456789") << mode;
    }
    // Only the source and the destination may be in the folder, so a temporary or backup file left
    // by any of the three copies fails the test.
    EXPECT_EQ(std::distance(fs::directory_iterator(WorkFolder()), fs::directory_iterator()), 2);
}

// Copies a tree with nested folders, a hidden folder, a read-only file, a link and a file larger
// than 32 bits can count. Sizes, entry counts and progress all have to leave out the same things:
// the hidden folder and the target of the link.
TEST_F(FileCopierTest, TreeWithFoldersReadOnlyFileLinkAndLargeSparseFile)
{
    const std::string source = WorkPath("src");
    fs::create_directories(source + "/a/b/c");
    fs::create_directories(source + "/.cache");
    ASSERT_TRUE(WriteFileBytes(source + "/top.txt", "top"));
    ASSERT_TRUE(WriteFileBytes(source + "/a/b/c/deep.txt", "deep"));
    ASSERT_TRUE(WriteFileBytes(source + "/.cache/skip.txt", "skip"));
    ASSERT_TRUE(WriteFileBytes(source + "/a/locked.txt", "locked"));
    ASSERT_EQ(::chmod((source + "/a/locked.txt").c_str(), 0444), 0);
    ASSERT_TRUE(WriteFileBytes(WorkPath("outside.txt"), "outside"));
    // The link text is relative to the folder holding the link. Both src/a and dst/a lie two
    // levels below the work folder, so the copied link still reaches outside.txt.
    fs::create_symlink("../../outside.txt", source + "/a/link");
    SetModifiedTime(source + "/a/b/c/deep.txt", 1600000000);

    constexpr std::uint64_t kSparse = std::uint64_t{5} << 30;
    {
        const int fd = ::open((source + "/a/sparse.img").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSparse)), 0);
        // Three bytes at the very end give the file its full size while everything before them
        // stays a hole.
        ASSERT_EQ(::pwrite(fd, "end", 3, static_cast<off_t>(kSparse - 3)), 3);
        // Asks for the first data at or after offset 0. The answer 0 means the file system reports
        // the empty start as data; the test is then skipped before any copying, as the check on
        // holes could not hold.
        const off_t data = ::lseek(fd, 0, SEEK_DATA);
        ::close(fd);
        if (data == 0)
            GTEST_SKIP() << "this file system keeps no holes";
    }
    // The sparse file plus "top", "deep" and "locked" make 5368709133 bytes. The four bytes in
    // .cache and the seven behind the link are not counted.
    const std::uint64_t total = kSparse + 3 + 4 + 6;
    EXPECT_EQ(GetFolderSize64(source), total);
    // The 32-bit variant keeps the low half only: 5 GiB + 13 wraps to 1 GiB + 13, that is
    // 1073741837.
    EXPECT_EQ(GetFolderSize(source), static_cast<std::uint32_t>(total));
    // The first flag includes folders, the second descends. Descending finds five files, the link
    // among them, and with a, a/b and a/b/c eight entries; without descending only top.txt and a
    // remain.
    EXPECT_EQ(CountFolderEntries(source, 0, 1), 5);
    EXPECT_EQ(CountFolderEntries(source, 1, 1), 8);
    EXPECT_EQ(CountFolderEntries(source, 1, 0), 2);

    auto progress = MakeRef<CProgressInfo>();
    m_copier->SetProgress(progress);
    const std::string destination = WorkPath("dst");
    ASSERT_EQ(m_copier->CopyDirectoryWithProgress(source, destination, 1), 0) << m_copier->GetErrorMessage();
    EXPECT_EQ(progress->GetTotalSize(), static_cast<std::int64_t>(total));
    EXPECT_EQ(progress->GetDoneSize(), static_cast<std::int64_t>(total));
    EXPECT_EQ(progress->GetPartOfTask(), 0);

    EXPECT_EQ(ReadFileBytes(destination + "/a/b/c/deep.txt"), "deep");
    EXPECT_EQ(Status(destination + "/a/b/c/deep.txt").st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(Status(destination + "/a/locked.txt").st_mode & 0777, 0444u);
    EXPECT_TRUE(fs::is_symlink(destination + "/a/link"));
    EXPECT_EQ(fs::read_symlink(destination + "/a/link"), "../../outside.txt");
    EXPECT_FALSE(fs::exists(destination + "/.cache"));
    EXPECT_EQ(fs::file_size(destination + "/a/sparse.img"), kSparse);
    // st_blocks counts units of 512 bytes, so the copy may occupy less than 512 KiB on disk for
    // its 5 GiB of length.
    EXPECT_LT(Status(destination + "/a/sparse.img").st_blocks, 1024) << "holes stay holes";
    EXPECT_EQ(GetFolderSize64(destination), total);
}

// A write failing in the second of three files must end the whole copy, keep the finished first
// file and remove the unfinished one. The expectations rely on the files being taken in name
// order.
TEST_F(FileCopierTest, FailedWriteStopsTheTreeAndLeavesNoCompleteLookingFile)
{
    const std::string source = WorkPath("src");
    fs::create_directories(source);
    ASSERT_TRUE(WriteFileBytes(source + "/a.txt", "small"));
    ASSERT_TRUE(WriteFileBytes(source + "/b.bin", std::string(3 << 20, 'b')));
    ASSERT_TRUE(WriteFileBytes(source + "/c.txt", "after"));
    const std::string destination = WorkPath("dst");

    // Files may not grow past 1 MiB while the tree is copied: the large file's write fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error that the copier can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    int counter = 0;
    const int result = m_copier->CopyDirectoryTree(source, destination, 1, counter);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit is restored first and the handler second, so the default action is never in force
    // together with the small limit. Both happen before the checks, which write output themselves.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, -1);
    // a.txt and b.bin are counted, the failed file included; c.txt is never reached.
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(m_copier->GetFailedFileName(), destination + "/b.bin");
    EXPECT_NE(m_copier->GetErrorMessage().find("写入文件 " + destination + "/b.bin"), std::string::npos);
    EXPECT_EQ(m_copier->GetErrorCode(), CFileException::diskFull);
    EXPECT_EQ(ReadFileBytes(destination + "/a.txt"), "small");
    EXPECT_FALSE(fs::exists(destination + "/c.txt"));
    // Counts everything except a.txt, so a partial file is found under a temporary name as well as
    // under b.bin.
    int leftOver = 0;
    for (const auto &entry : fs::directory_iterator(destination))
        leftOver += entry.path().filename() != "a.txt";
    EXPECT_EQ(leftOver, 0) << "no partial copy under any name";
}

// Three situations in turn: no file, a file without a version, and the same file with a companion
// named after it plus ".d&t". The companion takes precedence over the modification time, and an
// empty one yields an empty text with a successful answer.
TEST_F(FileCopierTest, ProductVersionFallsBackToTheModificationTime)
{
    const std::string file = WorkPath("prog.bin");
    std::string text = "x";
    EXPECT_EQ(CFileCopier::GetProductVersion(file, text), -1);
    // The earlier "x" has to go even when the call fails, so a caller cannot take an old text for
    // a version.
    EXPECT_EQ(text, "");
    ASSERT_TRUE(WriteFileBytes(file, "p"));
    SetModifiedTime(file, 1581555907);
    ASSERT_EQ(CFileCopier::GetProductVersion(file, text), 0);
    // The expected text is computed in local time, so the test does not depend on the time zone of
    // the machine. It has 14 digits, year to second.
    std::tm local{};
    const time_t when = 1581555907;
    ::localtime_r(&when, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y%m%d%H%M%S", &local);
    EXPECT_EQ(text, expected);
    ASSERT_TRUE(WriteFileBytes(file + ".d&t", ""));
    ASSERT_EQ(CFileCopier::GetProductVersion(file, text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(FileCopierTest, RelativeAndCombinedPaths)
{
    struct Case
    {
        const char *from;
        std::uint32_t attributes;
        const char *path;
        const char *expected;
    };
    // The attributes say whether the starting path is a folder. With 0 its last part counts as a
    // file name, so "/a/b/f.txt" starts from "/a/b" and gives "g/h.txt". From "/a/b" to "/x/y"
    // nothing is shared, hence two steps up. Another drive cannot be reached relatively, and the
    // path stays as it was.
    const Case cases[] = {
        {"C:\\a\\b", FILE_ATTRIBUTE_DIRECTORY, "C:\\a\\c\\d.txt", "..\\c\\d.txt"},
        {"C:\\a\\b", FILE_ATTRIBUTE_DIRECTORY, "C:\\a\\b\\e.txt", "e.txt"},
        {"/a/b/f.txt", 0, "/a/b/g/h.txt", "g/h.txt"},
        {"/a/b", FILE_ATTRIBUTE_DIRECTORY, "/x/y", "../../x/y"},
        {"C:\\a", FILE_ATTRIBUTE_DIRECTORY, "D:\\a\\e.txt", "D:\\a\\e.txt"},
    };
    for (const Case &item : cases)
    {
        std::string path = item.path;
        MakeRelativePath(item.from, item.attributes, path, 0);
        EXPECT_EQ(path, item.expected) << item.from << " " << item.path;
    }
    std::string path = "c/d.txt";
    CombinePath(path, "/a/b");
    EXPECT_EQ(path, "/a/b/c/d.txt");
    // An absolute path is left alone; only a relative one is put behind the folder.
    path = "/abs.txt";
    CombinePath(path, "/a");
    EXPECT_EQ(path, "/abs.txt");
}

TEST_F(FileCopierTest, TimesRenameAndDelete)
{
    const std::string file = WorkPath("t.txt");
    ASSERT_TRUE(WriteFileBytes(file, "t"));
    // 2020-02-13 01:05:07 UTC in 100 ns units since 1601.
    const std::uint64_t ticks = (1581555907ULL + 11644473600ULL) * 10000000ULL;
    // FILETIME holds the 64-bit count in two halves, the low one first.
    const FILETIME write{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    ASSERT_EQ(m_copier->SetFileTimes(file, nullptr, nullptr, &write), 0);
    EXPECT_EQ(Status(file).st_mtim.tv_sec, 1581555907);
    EXPECT_EQ(m_copier->SetFileTimes(WorkPath("none"), nullptr, nullptr, &write), -1);
    // rfind with position 0 tests for a prefix, so the rest of the message, which may vary, is not
    // compared.
    EXPECT_EQ(m_copier->GetErrorMessage().rfind("打开文件进行写错误：", 0), 0u);

    ASSERT_TRUE(WriteFileBytes(WorkPath("other.txt"), "o"));
    // An existing target makes the rename fail and leaves the source in place, which is why the
    // next rename can still move it.
    EXPECT_EQ(CFileCopier::RenameWithShell(file, WorkPath("other.txt")), -1);
    EXPECT_EQ(CFileCopier::RenameWithShell(file, WorkPath("moved.txt")), 0);
    EXPECT_EQ(ReadFileBytes(WorkPath("moved.txt")), "t");

    fs::create_directories(WorkPath("gone/inner"));
    ASSERT_TRUE(WriteFileBytes(WorkPath("gone/inner/ro.txt"), "r"));
    ::chmod(WorkPath("gone/inner/ro.txt").c_str(), 0444);
    EXPECT_EQ(CFileCopier::DeleteDirectory(WorkPath("gone")), 0);
    EXPECT_FALSE(fs::exists(WorkPath("gone")));
}

} // namespace
