#include "Platform/StandardFolders.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace
{

class StandardFoldersTest : public testsupport::IsolatedTest
{
};

TEST_F(StandardFoldersTest, DeliverableFoldersLiveUnderTheXdgFoldersAndAreCreated)
{
    const std::string cache = platform::CacheFolder("Folvex");
    EXPECT_EQ(cache, std::string(std::getenv("XDG_CACHE_HOME")) + "/Folvex");
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    EXPECT_EQ(platform::LogFolder("Korvand"), std::string(std::getenv("XDG_STATE_HOME")) + "/Korvand");
    EXPECT_EQ(platform::DataFolder("Orlisk"), std::string(std::getenv("XDG_DATA_HOME")) + "/Orlisk");
}

TEST_F(StandardFoldersTest, MissingOrRelativeXdgVariablesFallBackToTheHomeFolder)
{
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", "relative/path", 1);
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(platform::ConfigHome(), home + "/.config");
    EXPECT_EQ(platform::DataHome(), home + "/.local/share");
}

TEST_F(StandardFoldersTest, WithoutHomeTheAccountsFolderIsUsed)
{
    unsetenv("HOME");
    setenv("XDG_CACHE_HOME", "relative", 1);
    const passwd *account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(platform::CacheHome(), std::string(account->pw_dir) + "/.cache");
}

TEST_F(StandardFoldersTest, ProgramFolderHoldsTheRunningExecutable)
{
    EXPECT_TRUE(std::filesystem::is_directory(platform::ProgramFolder()));
}

} // namespace
