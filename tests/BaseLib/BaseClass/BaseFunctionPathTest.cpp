/*
 * Checks folder creation on disk and several functions that work on path and URL text alone. The
 * folder tests run in an isolated work folder and compare the stored error text, which must be
 * taken after each failure. The text functions are driven by tables whose rows pair inputs with
 * expected results. ResolveRelativePath and MakeRelativeURL rewrite their first argument, so the
 * loops give them a fresh copy for each row.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

std::string TakeError()
{
    std::string text;
    TakeLastErrorText(text);
    return text;
}

class CreateDirectoryPathTest : public testsupport::IsolatedTest
{
};

TEST_F(CreateDirectoryPathTest, CreatesEveryMissingFolder)
{
    const std::string path = WorkPath("a/b/c");
    // The trailing slash asks for no further folder, and folders that exist already count as
    // success, so callers may repeat the call freely.
    EXPECT_EQ(CreateDirectoryPath(path + "/"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(CreateDirectoryPath(path), 0); // already there

    // Backslashes separate folders too, and doubled separators are passed over.
    EXPECT_EQ(CreateDirectoryPath(WorkPath("x") + "\\y\\\\z"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(WorkPath("x/y/z")));

    // Chinese names are GBK here and UTF-8 on disk.
    EXPECT_EQ(CreateDirectoryPath(WorkPath("中文") + "/目录"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(WorkFolder() / std::filesystem::path(u8"中文/目录")));
}

TEST_F(CreateDirectoryPathTest, AFileInTheWayIsNamed)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("file"), "x"));
    // This fixture does not drain the error text in its set-up, so text left by an earlier test is
    // dropped here.
    TakeError();
    // The walk stops at the first part that is a file. The message names that part and not the
    // whole path, and nothing below it is made.
    EXPECT_EQ(CreateDirectoryPath(WorkPath("file/inner/deeper")), -1);
    EXPECT_EQ(TakeError(), "因为存在" + WorkPath("file") + "文件，不能正常创建目录!");
    EXPECT_FALSE(std::filesystem::exists(WorkPath("file/inner")));

    // With only separators after the file the call still fails, and the message gives the name
    // without them.
    EXPECT_EQ(CreateDirectoryPath(WorkPath("file") + "//"), -1);
    EXPECT_EQ(TakeError(), "因为存在" + WorkPath("file") + "文件，不能正常创建目录!");
}

TEST_F(CreateDirectoryPathTest, AFolderThatCannotBeMadeIsNamed)
{
    // The proc file system takes no new folders, not even from root, so the first missing folder
    // fails. The message names that folder and leaves out the x below it.
    EXPECT_EQ(CreateDirectoryPath("/proc/self/no-such-folder/x"), -1);
    EXPECT_EQ(TakeError(), "创建/proc/self/no-such-folder目录错误!");
}

TEST_F(CreateDirectoryPathTest, APathWithoutSeparatorCreatesNothing)
{
    // The working folder is left alone (it is shared by every test of the process): a name of this
    // test's own is looked for wherever the process happens to stand.
    const std::string lonely = WorkFolder().parent_path().filename().string() + "-lonely";
    const std::string relative = lonely + "/inner";
    // The result is 0 although no folder appears, so success for a name without a separator does
    // not mean that it exists.
    EXPECT_EQ(CreateDirectoryPath(lonely), 0);
    EXPECT_FALSE(std::filesystem::exists(lonely));
    // The first folder of a relative path is never created, so nothing below it can be.
    EXPECT_EQ(CreateDirectoryPath(relative), -1);
    // The skipped first folder goes unreported; the message names the folder below it, whose
    // creation failed because its parent is missing.
    EXPECT_EQ(TakeError(), "创建" + relative + "目录错误!");
    EXPECT_FALSE(std::filesystem::exists(lonely));
    std::error_code ignored;
    // Clears up in case the folder was made after all, so that later runs start clean. The error
    // code form reports trouble through its argument instead of throwing.
    std::filesystem::remove_all(lonely, ignored);
}

struct ResolveCase
{
    const char *path;
    const char *reference;
    const char *result;
};

// The last part of the reference counts as a file name and is dropped before the climbing starts.
// In the first row C:\site\app\page\x.htm becomes C:\site\app\page, two ".." parts lead to
// C:\site, and img\a.png is added. In the last row "dir" does not cancel the ".." after it:
// /srv/site still climbs to /srv.
TEST(ResolveRelativePath, ClimbsTheReferenceFolder)
{
    const ResolveCase cases[] = {
        {"..\\..\\img\\a.png", "C:\\site\\app\\page\\x.htm", "C:\\site\\img\\a.png"},
        {"img\\a.png", "C:\\site\\app\\page\\x.htm", "C:\\site\\app\\page\\img\\a.png"},
        {"../img/a.png", "http://host/app/page/x.htm", "http://host/app/img/a.png"},
        {"../../a.htm", "/srv/site/app/x.htm", "/srv/a.htm"},
        // With a '\' reference, '../' parts are not recognised.
        {"../a.png", "C:\\site\\x.htm", "C:\\site\\../a.png"},
        // Text before a ".." part is dropped.
        {"dir/../a.htm", "/srv/site/x.htm", "/srv/a.htm"},
    };
    for (const ResolveCase &test : cases)
    {
        std::string path = test.path;
        EXPECT_EQ(ResolveRelativePath(path, test.reference), 0) << test.path;
        EXPECT_EQ(path, test.result);
    }
}

TEST(ResolveRelativePath, ReportsAReferenceThatIsNotAbsoluteOrTooShallow)
{
    std::string path = "a.htm";
    TakeError();
    // A reference without any separator has no folder to start from and is refused before the path
    // is looked at.
    EXPECT_EQ(ResolveRelativePath(path, "x.htm"), -1);
    EXPECT_EQ(TakeError(), "参照路径必须是绝对路径");
    EXPECT_EQ(path, "a.htm");

    path = "../../a.htm";
    // One separator is enough to get past the first check, but two climbs from "site" run out of
    // folders. That gives a different message, and again the path keeps its old text.
    EXPECT_EQ(ResolveRelativePath(path, "site/x.htm"), -1);
    EXPECT_EQ(TakeError(), "计算 ../../a.htm 相对于 site/x.htm 的相对路径错误");
    EXPECT_EQ(path, "../../a.htm");
}

struct UrlCase
{
    const char *url;
    const char *base;
    const char *result;
};

TEST(MakeRelativeURL, CountsTheLevelsBetween)
{
    // The result climbs out of the base's folders that are not shared, then goes down to the
    // target. For /a/b/c.htm against /a/d/e.htm, "a" is shared, one "../" leaves "d", and
    // "b/c.htm" follows. Letter case is ignored in the comparison, the URL's own query is kept,
    // and the base's query plays no part.
    const UrlCase cases[] = {
        {"http://host/a/b/c.htm", "http://host/a/d/e.htm", "../b/c.htm"},
        {"http://host/a/d/f.htm", "http://host/a/d/e.htm", "f.htm"},
        {"http://host/x.htm", "http://host/a/d/e.htm", "../../x.htm"},
        {"HTTP://Host/A/b.htm", "http://host/a/c.htm", "b.htm"},
        {"http://host/a/d/f.htm?id=1", "http://host/a/d/e.htm?x=2", "f.htm?id=1"},
        {"https://host/a/b.htm", "https://host/a/c.htm", "b.htm"},
        {"http://host:8080/a/b.htm", "http://host:8080/a/c.htm", "b.htm"},
        // A name that only begins like the base's folder is not inside it.
        {"http://host/ab/c.htm", "http://host/a/d.htm", "../ab/c.htm"},
        // Another scheme, port or server: unchanged.
        {"https://host/a/b.htm", "http://host/a/c.htm", "https://host/a/b.htm"},
        {"http://host:81/a/b.htm", "http://host/a/c.htm", "http://host:81/a/b.htm"},
        {"http://other/a/b.htm", "http://host/a/c.htm", "http://other/a/b.htm"},
    };
    for (const UrlCase &test : cases)
    {
        std::string url = test.url;
        // Rows that stay unchanged return 0 as well, so the return value does not tell whether the
        // URL became relative.
        EXPECT_EQ(MakeRelativeURL(url, test.base), 0);
        EXPECT_EQ(url, test.result) << test.url << " against " << test.base;
    }
}

struct NameCase
{
    const char *path;
    const char *name;
    const char *directory;
    const char *extension;
    const char *baseName;
};

TEST(FileNameParts, SplitAtTheLastSeparatorAndDot)
{
    // The parts are cut independently of each other. Without a separator, or with one only at the
    // start, the directory is the whole text. The extension follows the last dot of the entire
    // path, which gives "d/file" for dir.d/file, while the base name is cut from the file name
    // alone.
    const NameCase cases[] = {
        {"/home/u/book.qvbf", "book.qvbf", "/home/u", "qvbf", "book"},
        {"C:\\dir\\sub\\a.tar.gz", "a.tar.gz", "C:\\dir\\sub", "gz", "a.tar"},
        {"plain", "plain", "plain", "", "plain"},
        {"/top", "top", "/top", "", "top"},
        {"dir.d/file", "file", "dir.d", "d/file", "file"},
        // A backslash wins over a later slash.
        {"a\\b/c.txt", "b/c.txt", "a", "txt", "b/c"},
        {"folder/", "", "folder", "", ""},
    };
    for (const NameCase &test : cases)
    {
        std::string text = "old";
        EXPECT_EQ(GetFileName(test.path, text), 0);
        EXPECT_EQ(text, test.name) << test.path;
        EXPECT_EQ(GetFileDirectory(test.path, text), 0);
        EXPECT_EQ(text, test.directory) << test.path;
        // The result is -1 only when the path holds no dot at all, and the text is then emptied:
        // for "/top" it still held the directory from the call before.
        EXPECT_EQ(GetFileExtension(test.path, text),
                  *test.extension || std::string(test.path).find('.') != std::string::npos ? 0 : -1);
        EXPECT_EQ(text, test.extension) << test.path;
        // The "x" values would show up in the comparison if a name were not written, above all for
        // "folder/", where both compared names must become empty.
        std::string fileName = "x", baseName = "x", extension = "x";
        EXPECT_EQ(SplitFileName(test.path, fileName, baseName, extension), 0);
        EXPECT_EQ(fileName, test.name);
        EXPECT_EQ(baseName, test.baseName) << test.path;
    }
}

} // namespace
