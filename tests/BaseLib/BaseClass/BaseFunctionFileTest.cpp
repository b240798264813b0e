/*
 * Tries the file helpers on real files in an isolated work folder: lookup with wildcards, sizes,
 * opening with folder creation, sharing between open files, and temporary names. A failed open
 * leaves two things behind, an error text and a numeric cause, which a Take call hands out and
 * clears. The fixture therefore drains both before a test starts, and the tests read them straight
 * after the call that failed.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "Platform/StandardFolders.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace
{

// Turns the out-parameter form into a return value that fits inside an expectation. Reading also
// clears the stored text, so it can be compared only once per failure.
std::string TakeError()
{
    std::string text;
    TakeLastErrorText(text);
    return text;
}

class FileFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, then both stored errors are taken and dropped, so that
        // nothing left by an earlier test in the same process can decide an expectation here.
        IsolatedTest::SetUp();
        TakeError();
        TakeLastFileErrorCause();
    }
};

TEST_F(FileFunctionsTest, PathExistsFindsFilesFoldersAndWildcards)
{
    // b.txt is made before a.txt, so a wildcard search that returned the files in order of
    // creation would give b.txt and fail the checks below.
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("b.txt"), "12345"));
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("a.txt"), "1"));
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath(".hidden"), ""));
    std::filesystem::create_directory(WorkPath("folder"));

    WIN32_FIND_DATA data;
    ASSERT_EQ(PathExists(WorkPath("b.txt"), data), 0);
    EXPECT_EQ(data.cFileName, "b.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);

    // A trailing slash must not leave the found name empty: the last real part, "folder", is still
    // reported, and a folder has size 0.
    ASSERT_EQ(PathExists(WorkPath("folder") + "/", data), 0);
    EXPECT_EQ(data.cFileName, "folder");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);

    ASSERT_EQ(PathExists(WorkPath("*.txt"), data), 0);
    EXPECT_EQ(data.cFileName, "a.txt");
    // A backslash works as separator in front of a pattern too, and '?' stands for one character,
    // which fits both a.txt and b.txt.
    ASSERT_EQ(PathExists(WorkFolder().string() + "\\?.txt", data), 0);
    EXPECT_EQ(data.cFileName, "a.txt");
    // The leading dot alone makes a file count as hidden; the pattern spells the dot out here.
    ASSERT_EQ(PathExists(WorkPath(".hid*"), data), 0);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);

    // A pattern without a match, a missing name, a missing folder before the pattern and an empty
    // path all end in the same -1.
    EXPECT_EQ(PathExists(WorkPath("*.doc"), data), -1);
    EXPECT_EQ(PathExists(WorkPath("missing"), data), -1);
    EXPECT_EQ(PathExists(WorkPath("missing/*.*"), data), -1);
    EXPECT_EQ(PathExists("", data), -1);
}

TEST_F(FileFunctionsTest, FileLengthsUseTheLowHalfOrTheWholeSize)
{
    const std::string big = WorkPath("big.bin");
    ASSERT_TRUE(testsupport::WriteFileBytes(big, ""));
    // The size is 4294967306 bytes, just past what 32 bits hold. The low half is 10, which is what
    // GetFileLength gives while still returning 0, so that its success does not prove the size is
    // complete.
    ASSERT_EQ(::truncate(big.c_str(), (1LL << 32) + 10), 0); // sparse, takes no room
    uint32_t size32 = 99;
    uint64_t size64 = 99;
    EXPECT_EQ(GetFileLength(big, size32), 0);
    EXPECT_EQ(size32, 10u);
    EXPECT_EQ(GetFileLength64(big, size64), 0);
    EXPECT_EQ(size64, (1ULL << 32) + 10);

    // A failed call sets the size to 0, replacing the values that the successful calls above left
    // in both variables.
    EXPECT_EQ(GetFileLength(WorkPath("missing"), size32), -1);
    EXPECT_EQ(size32, 0u);
    EXPECT_EQ(GetFileLength64(WorkPath("missing"), size64), -1);
    EXPECT_EQ(size64, 0u);
}

TEST_F(FileFunctionsTest, OpenFileWithPathCreatesTheMissingFolders)
{
    const std::string path = WorkPath("new/deeper/文件.dat");
    CFile file;
    ASSERT_EQ(OpenFileWithPath(file, path, CFile::modeReadWrite | CFile::shareDenyWrite, 2), 0) << TakeError();
    EXPECT_EQ(TakeLastFileErrorCause(), 0);
    ASSERT_TRUE(file.Write("hello", 5));
    file.Close();
    // Reading back through a u8 path shows that the name is stored as UTF-8 on disk, although the
    // call above got it in the encoding of ordinary literals.
    EXPECT_EQ(testsupport::ReadFileBytes(WorkFolder() / std::filesystem::path(u8"new/deeper/文件.dat")), "hello");

    // Disposition 4 keeps what is there; 2 empties it.
    ASSERT_EQ(OpenFileWithPath(file, path, CFile::modeReadWrite, 4), 0);
    EXPECT_EQ(file.GetLength(), 5);
    file.Close();
    ASSERT_EQ(OpenFileWithPath(file, path, CFile::modeReadWrite, 2), 0);
    EXPECT_EQ(file.GetLength(), 0);
}

TEST_F(FileFunctionsTest, OpenFileWithPathExplainsWhyItFailed)
{
    CFile file;
    // A file in the middle of the path.
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("plain"), "x"));
    // The folder step fails before any file is opened. Its own message, which names the plain
    // file, is placed inside the outer text that names the folder wanted, plain/sub.
    EXPECT_EQ(OpenFileWithPath(file, WorkPath("plain/sub/a.dat"), CFile::modeWrite, 2), -1);
    EXPECT_EQ(TakeError(), "创建目录（" + WorkPath("plain/sub") + "）错误：因为存在" + WorkPath("plain") +
                               "文件，不能正常创建目录!");
    EXPECT_EQ(TakeLastFileErrorCause(), CFileException::badPath);
    // The cause was handed out by the line before, so a second take gives 0.
    EXPECT_EQ(TakeLastFileErrorCause(), 0);

    // The folder can be made but the file cannot.
    const std::string tooLong = WorkPath(std::string(300, 'n'));
    EXPECT_EQ(OpenFileWithPath(file, tooLong, CFile::modeWrite, 2), -1);
    EXPECT_EQ(TakeError(), "创建文件（" + tooLong + "）错误，错误号（3）");
    EXPECT_EQ(TakeLastFileErrorCause(), CFileException::badPath);

    // Opened elsewhere with writing denied.
    CFile holder;
    ASSERT_EQ(OpenFileWithPath(holder, WorkPath("held.dat"), CFile::modeReadWrite | CFile::shareDenyWrite, 2), 0);
    ASSERT_TRUE(holder.Write("keep", 4));
    EXPECT_EQ(OpenFileWithPath(file, WorkPath("held.dat"), CFile::modeWrite | CFile::shareExclusive, 2), -1);
    EXPECT_EQ(TakeError(), "打开文件（" + WorkPath("held.dat") + "）错误：可能该文件被别处打开");
    EXPECT_EQ(TakeLastFileErrorCause(), CFileException::sharingViolation);
    EXPECT_EQ(holder.GetLength(), 4); // the refused open emptied nothing
    holder.Close();

    // Any other cause gives the system's error number.
    std::filesystem::create_directory(WorkPath("a-folder"));
    // Opening a folder as a file fails with EISDIR. The text carries that system number, while the
    // stored cause is the broader accessDenied.
    EXPECT_EQ(OpenFileWithPath(file, WorkPath("a-folder"), CFile::modeRead, 4), -1);
    EXPECT_EQ(TakeError(), "打开文件（" + WorkPath("a-folder") + "）错误：" + std::to_string(EISDIR));
    EXPECT_EQ(TakeLastFileErrorCause(), CFileException::accessDenied);
}

TEST_F(FileFunctionsTest, FilesShareAsTheirModesAllow)
{
    const std::string path = WorkPath("shared.dat");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "0123456789"));
    CFile reader1, reader2, writer;
    // Both readers deny writing but neither writes, so they can hold the file together. A writer
    // is then refused, while a further reader that denies nothing is let in.
    ASSERT_TRUE(reader1.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    ASSERT_TRUE(reader2.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CFileException error;
    EXPECT_FALSE(writer.Open(path, CFile::modeWrite | CFile::shareDenyWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_TRUE(writer.Open(path, CFile::modeRead | CFile::shareDenyNone));

    char buffer[4] = {};
    // From offset 6 of ten bytes, four are left and fill the buffer exactly. The next read returns
    // 0, which means the end of the file and not an error.
    ASSERT_EQ(reader1.Seek(6, CFile::begin), 6);
    EXPECT_EQ(reader1.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(reader1.Read(buffer, sizeof buffer), 0);
    reader1.Close();
    reader2.Close();
    // The readers are closed first because their denial would block this open. modeNoTruncate
    // cancels the emptying that modeCreate would bring, so the ten bytes are still there for
    // SeekToEnd.
    EXPECT_TRUE(writer.Open(path, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate));
    EXPECT_EQ(writer.SeekToEnd(), 10);
    EXPECT_TRUE(writer.SetLength(3));
    EXPECT_EQ(writer.GetLength(), 3);

    CFile missing;
    // A missing file in an existing folder and a missing folder give different causes, so callers
    // can tell whether the folder has to be created.
    EXPECT_FALSE(missing.Open(WorkPath("absent.dat"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(missing.Open(WorkPath("absent/absent.dat"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
}

TEST_F(FileFunctionsTest, TemporaryNamesLiveInTheProgramsOwnCacheFolder)
{
    std::string folder;
    ASSERT_EQ(GetTempFolder(folder), 0);
    EXPECT_EQ(folder, platform::CacheFolder("Folvex"));

    std::set<std::string> names;
    for (int i = 0; i < 5; ++i)
    {
        std::string path;
        ASSERT_EQ(MakeTempFileName(path, "pdf"), 0);
        // rfind with start 0 can match only at the beginning, which makes it a prefix test that
        // does not search the rest of the path.
        EXPECT_EQ(path.rfind(folder + "/~ds", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".pdf");
        // The returned name is free for the caller to create; only the file with the same stem and
        // the ending "tmp" exists at this point. Cutting three characters removes "pdf" and keeps
        // the dot.
        EXPECT_FALSE(std::filesystem::exists(path));
        // The reservation beside it keeps the name from being handed out again.
        EXPECT_TRUE(std::filesystem::exists(path.substr(0, path.size() - 3) + "tmp"));
        names.insert(path);
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "in use"));
    }
    EXPECT_EQ(names.size(), 5u);
    // Files made from earlier names are still there: nothing fresh is swept away.
    for (const std::string &path : names)
        EXPECT_EQ(testsupport::ReadFileBytes(path), "in use");
}

} // namespace
