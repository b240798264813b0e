// Share-file copies: each order copies a file of the program folder to another place in it, the copy
// replacing its target whole and keeping the source's times; an order whose source is missing is passed over.

#include "Korvand/LoaderApp.h"
#include "Korvand/ModuleDownload.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

class ShareCopyTest : public testsupport::IsolatedTest
{
};

TEST_F(ShareCopyTest, ACopyKeepsItsSourcesTimeAndAMissingSourceIsPassedOver)
{
    CLoaderApp app;
    app.appDir = WorkPath("app");
    std::filesystem::create_directories(app.appDir + "/share");
    std::ofstream(app.appDir + "/share/common.dll") << "shared bytes";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    std::filesystem::last_write_time(app.appDir + "/share/common.dll", old);
    app.lists.copyFiles = {"share\\missing.dll:module\\missing.dll", "share\\common.dll:module\\common.dll"};

    CopyShareFiles(app);

    const std::string copy = app.appDir + "/module/common.dll";
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(std::filesystem::file_size(copy), 12u);
    EXPECT_EQ(std::filesystem::last_write_time(copy), old);
    EXPECT_FALSE(std::filesystem::exists(app.appDir + "/module/missing.dll"));
}

TEST_F(ShareCopyTest, TheTargetIsReplacedWholeSoThatAModuleReadingTheOldFileKeepsIt)
{
    CLoaderApp app;
    app.appDir = WorkPath("app");
    std::filesystem::create_directories(app.appDir + "/share");
    std::filesystem::create_directories(app.appDir + "/module");
    const std::string source = app.appDir + "/share/common.so";
    const std::string target = app.appDir + "/module/common.so";
    std::ofstream(source) << "the new shared library";
    std::ofstream(target) << "the old one";
    // A running module holds the old file open (as it would have it mapped).
    const int held = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const timespec times[2] = {{1600000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    app.lists.copyFiles = {"share\\common.so:module\\common.so"};

    CopyShareFiles(app);

    char old[32] = {};
    EXPECT_EQ(::pread(held, old, sizeof old - 1, 0), 11);
    EXPECT_STREQ(old, "the old one");
    ::close(held);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(status.st_atim.tv_sec, 1600000000);
    std::ifstream copy(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "the new shared library");
}

} // namespace
