/*
 * Runs GetDiskInfo on drive letters and on real paths in an isolated work folder. The drive text
 * goes in by reference: a letter comes back as its root, a path stays as given, and a refused
 * letter form is emptied. The tests judge the text fields by their unit and by values that mark a
 * failure, as actual sizes differ between machines.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

class DiskInfoTest : public testsupport::IsolatedTest
{
};

bool EndsWith(const char *text, const char *tail)
{
    const size_t length = std::strlen(text);
    const size_t tailLength = std::strlen(tail);
    // The length check comes first so that the pointer cannot start before the text; "5 MB" with
    // tail " MB" compares from offset 1.
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

TEST_F(DiskInfoTest, ADriveLetterStandsForTheRootDisk)
{
    std::string drive = "c";
    DiskInfo info;
    ASSERT_EQ(GetDiskInfo(drive, info), 0);
    EXPECT_EQ(drive, "C:\\");
    EXPECT_STRNE(info.driveType, "0");
    EXPECT_STRNE(info.driveType, "");
    EXPECT_STRNE(info.fileSystem, "");
    EXPECT_TRUE(EndsWith(info.totalSize, " MB")) << info.totalSize;
    EXPECT_TRUE(EndsWith(info.freeSize, " MB")) << info.freeSize;

    drive = "A:";
    ASSERT_EQ(GetDiskInfo(drive, info), 0);
    EXPECT_EQ(drive, "A:\\");
    EXPECT_TRUE(EndsWith(info.totalSize, " KB")) << info.totalSize;

    for (const char *bad : {"1", "#:", "9:\\"})
    {
        drive = bad;
        EXPECT_EQ(GetDiskInfo(drive, info), -1) << bad;
        EXPECT_EQ(drive, "");
    }
    drive = "";
    EXPECT_EQ(GetDiskInfo(drive, info), -1);
}

TEST_F(DiskInfoTest, APathNamesItsOwnDisk)
{
    std::string drive = WorkFolder().string();
    DiskInfo info;
    ASSERT_EQ(GetDiskInfo(drive, info), 0);
    EXPECT_EQ(drive, WorkFolder().string());
    EXPECT_TRUE(EndsWith(info.totalSize, " MB"));
    EXPECT_LE(std::strtoull(info.freeSize, nullptr, 10), std::strtoull(info.totalSize, nullptr, 10));

    drive = WorkPath("missing");
    // Filling the struct with 'x' proves that the failing call itself writes "0" and the empty
    // name.
    std::memset(&info, 'x', sizeof info);
    EXPECT_EQ(GetDiskInfo(drive, info), -1);
    EXPECT_STREQ(info.driveType, "0");
    EXPECT_STREQ(info.volumeName, "");
}

} // namespace
