#include "Platform/RunExport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_reports;

void Record(const std::exception *error) noexcept
{
    g_reports.emplace_back(error != nullptr ? error->what() : "unknown");
}

TEST(RunExportTest, ExceptionsBecomeTheFailureResultAndReachTheReportWhenThereIsOne)
{
    g_reports.clear();
    EXPECT_EQ(platform::RunExport(7, [] { return 1; }), 1);
    EXPECT_EQ(platform::RunExport(-1, []() -> int { throw std::runtime_error("silent"); }), -1);
    EXPECT_EQ(platform::RunExport(0.5, []() -> double { throw 42; }), 0.5);
    platform::RunExport([] { throw std::logic_error("silent too"); });
    EXPECT_TRUE(g_reports.empty());

    EXPECT_EQ(platform::RunExport<void *>(
                  nullptr, []() -> void * { throw std::bad_alloc(); }, Record),
              nullptr);
    EXPECT_EQ(platform::RunExport(
                  -2, []() -> int { throw 42; }, Record),
              -2);
    platform::RunExport([] { throw std::logic_error("void export"); }, Record);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"std::bad_alloc", "unknown", "void export"}));
}

} // namespace
