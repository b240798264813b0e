// Share-file copies: each order copies a file of the program folder to another place in it, the copy
// keeping the source's modification time; an order whose source is missing is passed over.

#include "Korvand/LoaderApp.h"
#include "Korvand/ModuleDownload.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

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

} // namespace
