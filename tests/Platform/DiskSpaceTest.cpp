#include "Platform/DiskSpace.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

namespace
{

class DiskSpaceTest : public testsupport::IsolatedTest
{
};

TEST_F(DiskSpaceTest, DescribesTheFileSystemOfAPath)
{
    platform::DiskSpace space;
    ASSERT_TRUE(platform::QueryDiskSpace(WorkFolder().string(), space));
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytes, space.totalBytes);
    EXPECT_FALSE(space.fileSystem.empty());
    EXPECT_FALSE(space.mountPoint.empty());
    EXPECT_NE(space.kind, platform::DriveKind::NoRoot);

    platform::DiskSpace root;
    ASSERT_TRUE(platform::QueryDiskSpace("/", root));
    EXPECT_EQ(root.mountPoint, "/");
}

TEST_F(DiskSpaceTest, APathThatIsNotThereHasNoRoot)
{
    platform::DiskSpace space;
    EXPECT_FALSE(platform::QueryDiskSpace(WorkPath("missing/deeper"), space));
    EXPECT_EQ(space.kind, platform::DriveKind::NoRoot);
    EXPECT_EQ(space.totalBytes, 0u);
}

} // namespace
