/*
 * Feeds fixed strings to the updater's version, path and answer parsing and compares the results,
 * mostly from tables of cases. Each parser has its own sign of refusal: -2 for versions that
 * cannot be compared, an empty string for a path, false for an answer.
 */
#include "update/SafeRelativePath.h"
#include "update/UpdateAnswer.h"
#include "update/UpdateVersion.h"

#include <gtest/gtest.h>

TEST(UpdateVersionTest, ComparesPartsAsNumbers)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"1.8.2.0", "1.8.3", -1},  {"1.8.2.0", "1.8.2", 1}, {"1.8.2.0", "1.8.2.0.1", -1}, {"1.8.2.0", "1.8.x", -2},
        {"1.8.2.0", "1.8.2.0", 0}, {"1.9.0.0", "1.10", -1}, {"1.8.2.0", "", -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateVersion::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UpdateVersionTest, NormalisesToFourParts)
{
    EXPECT_EQ(UpdateVersion::normalised("1.8"), "1.8.0.0");
    EXPECT_EQ(UpdateVersion::normalised("1.8.3"), "1.8.3.0");
    EXPECT_EQ(UpdateVersion::normalised("1.8.3.1"), "1.8.3.1");
}

TEST(SafeRelativePathTest, KeepsNamesInsideTheFolder)
{
    struct Case
    {
        const char *name;
        const char *expected; // empty: refused
    };
    // Backslashes count as slashes, so "..\x" is refused like "../x". Only a whole ".." part is
    // refused, which is why "..x" stays. A colon in front and the staging prefix, in either case,
    // matter only at the start of the path; below web/ both are accepted.
    const Case cases[] = {
        {"Orlisk", "Orlisk"},
        {"web/qvbf.html", "web/qvbf.html"},
        {"web\\qvbf.html", "web/qvbf.html"},
        {"web/", "web"},
        {"../x", ""},
        {"web/../../x", ""},
        {"..\\x", ""},
        {"/etc/passwd", ""},
        {"\\x", ""},
        {"C:/x", ""},
        {"c:x", ""},
        {"./x", ""},
        {"a//b", ""},
        {"", ""},
        {"a\nb", ""},
        {"..", ""},
        {"..x", "..x"},
        // Qt reads a leading ':' as a resource path, which a folder's filePath leaves as it is.
        {":evil/", ""},
        {":victim", ""},
        {"web/:x", "web/:x"},
        // The updater's own staging folders are its journal of an interrupted update.
        {".update-staging-Ab12Cd/journal", ""},
        {".UPDATE-STAGING-x", ""},
        {"web/.update-staging-x", "web/.update-staging-x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeRelativePath::normalised(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(UpdateAnswerTest, ReadsTheAnswerAndMissingKeys)
{
    UpdateInfo info;
    // The second file has neither size nor hash, and the answer has no signature; parsing must
    // still succeed, leaving 0 and empty strings for the caller to deal with.
    ASSERT_TRUE(UpdateAnswer::parse(R"({"count":2,"version":"1.8.3","description":"修正","size":30,"force":true,
        "files":[{"FileName":"Orlisk","FileSize":10,"FileSha256":"ABCDEF"},{"FileName":"web.zip"}]})",
                                    &info));
    EXPECT_EQ(info.count, 2);
    EXPECT_EQ(info.version, "1.8.3");
    EXPECT_EQ(info.description, QString("修正"));
    EXPECT_EQ(info.size, 30);
    EXPECT_TRUE(info.force);
    ASSERT_EQ(info.files.size(), 2);
    EXPECT_EQ(info.files[0].fileSize, 10);
    // The hash is lowered on reading, and the signed text below uses that form.
    EXPECT_EQ(info.files[0].sha256, "abcdef");
    EXPECT_FALSE(info.files[0].isArchive());
    EXPECT_EQ(info.files[1].fileSize, 0);
    EXPECT_TRUE(info.files[1].sha256.isEmpty());
    EXPECT_TRUE(info.files[1].isArchive());
    EXPECT_TRUE(info.signature.isEmpty());
    // A signature covers exactly this text: a heading, the version, then one tab-separated line
    // per file in the answer's order. The missing size is written as 0 and the missing hash leaves
    // a trailing tab. Description, total size, count and force are not part of it.
    EXPECT_EQ(info.signedText, "Orlisk update 1\nversion\t1.8.3\nfile\tOrlisk\t10\tabcdef\nfile\tweb.zip\t0\t\n");

    EXPECT_FALSE(UpdateAnswer::parse("not json", &info));
    // Missing keys are tolerated inside a file entry, but an object with no keys at all is
    // refused, as is valid JSON that is not an object.
    EXPECT_FALSE(UpdateAnswer::parse("{}", &info));
    EXPECT_FALSE(UpdateAnswer::parse("[1]", &info));
}
