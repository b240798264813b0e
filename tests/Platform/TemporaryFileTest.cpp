#include "Platform/TemporaryFile.h"
#include "Platform/StandardFolders.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

namespace
{

class TemporaryFileTest : public testsupport::IsolatedTest
{
protected:
    void TearDown() override
    {
        platform::SetTemporaryFilesOwner("Folvex");
        IsolatedTest::TearDown();
    }
};

TEST_F(TemporaryFileTest, TheFolderIsTheOwnersCacheFolder)
{
    EXPECT_EQ(platform::TemporaryFilesOwner(), "Folvex");
    EXPECT_EQ(platform::TemporaryFolder(), platform::CacheFolder("Folvex"));
    platform::SetTemporaryFilesOwner("Korvand");
    EXPECT_EQ(platform::TemporaryFolder(), platform::CacheHome() + "/Korvand");
    EXPECT_TRUE(std::filesystem::is_directory(platform::TemporaryFolder()));
}

TEST_F(TemporaryFileTest, CreatesNewPrivateFilesWithDistinctNames)
{
    std::set<std::string> paths;
    for (int i = 0; i < 20; ++i)
    {
        std::string path;
        int error = 0;
        ASSERT_TRUE(platform::CreateTemporaryFile(WorkFolder().string(), "~ds", ".tmp", path, error));
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_EQ(name.rfind("~ds", 0), 0u);
        EXPECT_EQ(name.size(), 3u + 6u + 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_size, 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 20u);

    std::string path;
    int error = 0;
    EXPECT_FALSE(platform::CreateTemporaryFile(WorkPath("missing"), "~ds", ".tmp", path, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(platform::CreateTemporaryFile(WorkFolder().string(), "../escape", "", path, error));
}

TEST_F(TemporaryFileTest, RemovesOnlyStaleFilesOfItsOwnPrefix)
{
    const auto age = [](const std::string &path, std::time_t secondsAgo) {
        const timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    const std::string outside = WorkPath("outside.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(outside, "keep"));
    age(outside, 3 * 86400);
    const std::string folder = WorkPath("cache");
    std::filesystem::create_directory(folder);
    for (const char *name : {"~dsold.tmp", "~dsfresh.tmp", "other.tmp"})
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "/" + name, "x"));
    std::filesystem::create_directory(folder + "/~dsfolder");
    std::filesystem::create_symlink(outside, folder + "/~dslink");
    for (const char *name : {"~dsold.tmp", "other.tmp", "~dsfolder", "~dslink"})
        age(folder + "/" + name, 2 * 86400);

    EXPECT_EQ(platform::RemoveStaleTemporaryFiles(folder, "~ds", std::chrono::hours(24)), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/~dsold.tmp"));
    for (const char *name : {"~dsfresh.tmp", "other.tmp", "~dsfolder", "~dslink"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + name))) << name;
    EXPECT_EQ(testsupport::ReadFileBytes(outside), "keep");
}

} // namespace
