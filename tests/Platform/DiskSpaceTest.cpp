/*
 * Asks for the size, type, mount point and kind of the file system behind a path, first on the
 * system as it stands and then in altered surroundings. The chroot and the private mount are set
 * up in a forked child, so the test program keeps its own root and mounts. The child reports
 * through its exit code, a ChildOutcome, because a failed expectation recorded in the child would
 * not reach the parent's test result. Where the system refuses the setup, the test is skipped.
 */
#include "Platform/DiskSpace.h"
#include "tests/Platform/ChildProcess.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_FALSE(root.fileSystem.empty());
}

TEST_F(DiskSpaceTest, APathThatIsNotThereHasNoRoot)
{
    platform::DiskSpace space;
    EXPECT_FALSE(platform::QueryDiskSpace(WorkPath("missing/deeper"), space));
    // A failed query must still leave a defined result: no root and a size of zero.
    EXPECT_EQ(space.kind, platform::DriveKind::NoRoot);
    EXPECT_EQ(space.totalBytes, 0u);
}

// What a child reports about the disk it was shown.
enum ChildOutcome
{
    kDescribed = 0,
    // The names after this one count on from it, 11 to 14. RunInChild gives -1 for a child that
    // crashed, which matches no outcome and so fails the test.
    kNotPermitted = 10,
    kQueryFailed,
    kWrongMountPoint,
    kNoFileSystem,
    kWrongKind,
};

// A chroot shows no mount table at all (no /proc) and a root that is no mount point of the system.
TEST_F(DiskSpaceTest, InsideAChrootTheRootIsDescribedFromTheFileSystemItself)
{
    const std::string folder = WorkPath("jail");
    // Made before the root changes; inside the child this folder is then /deeper.
    std::filesystem::create_directories(folder + "/deeper");
    const int outcome = platformtest::RunInChild([&] {
        // chroot does not move the working directory, so without chdir it would stay outside the
        // new root.
        if (::chroot(folder.c_str()) != 0 || ::chdir("/") != 0)
            return static_cast<int>(kNotPermitted);
        platform::DiskSpace space;
        if (!platform::QueryDiskSpace("/deeper", space) || space.totalBytes == 0)
            return static_cast<int>(kQueryFailed);
        if (space.mountPoint != "/")
            return static_cast<int>(kWrongMountPoint);
        return static_cast<int>(space.fileSystem.empty() ? kNoFileSystem : kDescribed);
    });
    if (outcome == kNotPermitted)
        GTEST_SKIP() << "no permission to change the root here";
    EXPECT_EQ(outcome, kDescribed);
}

TEST_F(DiskSpaceTest, AMountBelowThePathIsFoundByItsDevice)
{
    const std::string folder = WorkPath("memory");
    std::filesystem::create_directory(folder);
    const int outcome = platformtest::RunInChild([&] {
        // A failed mkdir is reported as not permitted too, so it leads to a skip and not to a
        // failure.
        if (!platformtest::MountPrivateMemoryFileSystem(folder, "size=1m") ||
            ::mkdir((folder + "/sub").c_str(), 0700) != 0)
            return static_cast<int>(kNotPermitted);
        platform::DiskSpace space;
        if (!platform::QueryDiskSpace(folder + "/sub", space))
            return static_cast<int>(kQueryFailed);
        // The canonical path has its symbolic links resolved, so a linked temporary folder does
        // not spoil the comparison.
        if (space.mountPoint != std::filesystem::canonical(folder).string())
            return static_cast<int>(kWrongMountPoint);
        // Here kNoFileSystem also covers a type name other than tmpfs.
        if (space.fileSystem != "tmpfs")
            return static_cast<int>(kNoFileSystem);
        return static_cast<int>(space.kind == platform::DriveKind::RamDisk ? kDescribed : kWrongKind);
    });
    if (outcome == kNotPermitted)
        GTEST_SKIP() << "no permission to mount a file system here";
    EXPECT_EQ(outcome, kDescribed);
}

} // namespace
