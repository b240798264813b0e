/*
 * Checks how FileView maps a file and hands out ranges of it. MapBytes writes a file, maps it and
 * closes the descriptor before the test reads anything, so those reads also show that the view
 * outlives its descriptor. The other tests pass descriptors that are not of regular files and
 * expect Map to answer false.
 */
#include "EBookLib/FileView.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace
{

class FileViewTest : public testsupport::IsolatedTest
{
protected:
    // Maps a new file of the given bytes; the descriptor is closed again at once.
    bool MapBytes(FileView &view, const std::string &name, const std::string &bytes)
    {
        const std::string path = WorkPath(name);
        if (!testsupport::WriteFileBytes(path, bytes))
            return false;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool mapped = view.Map(descriptor);
        ::close(descriptor);
        return mapped;
    }
};

} // namespace

TEST_F(FileViewTest, ReadsAreCutToTheFile)
{
    FileView view;
    ASSERT_TRUE(MapBytes(view, "ten", "0123456789"));
    EXPECT_EQ(view.Size(), 10u);
    struct Case
    {
        uint64_t offset;
        uint64_t length;
        std::string expected;
    };
    // A range past the end is cut, not refused: {8, 4} gives the two bytes left. Offset plus
    // length wraps round to 2 for {3, UINT64_MAX} and to 1 for {UINT64_MAX, 2}, so a bare
    // comparison of that sum with the size would go wrong.
    const Case cases[] = {
        {0, 4, "0123"}, {8, 4, "89"}, {10, 1, ""}, {11, 1, ""}, {3, UINT64_MAX, "3456789"}, {UINT64_MAX, 2, ""},
    };
    for (const Case &c : cases)
    {
        const auto bytes = view.Bytes(c.offset, c.length);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.offset << "+" << c.length;
    }
    EXPECT_TRUE(view.Holds(0, 10));
    // Holds does not cut: the whole range must lie inside. An empty range at the very end still
    // counts as inside.
    EXPECT_TRUE(view.Holds(10, 0));
    EXPECT_FALSE(view.Holds(1, 10));
    EXPECT_FALSE(view.Holds(5, UINT64_MAX));
    EXPECT_FALSE(view.Holds(UINT64_MAX, 1));
}

TEST_F(FileViewTest, EmptyFileGivesAnEmptyView)
{
    FileView view;
    ASSERT_TRUE(MapBytes(view, "empty", ""));
    // IsOpen tells an empty file from a refused one, since both have size 0.
    EXPECT_TRUE(view.IsOpen());
    EXPECT_EQ(view.Size(), 0u);
    EXPECT_TRUE(view.Bytes(0, 1).empty());
}

TEST_F(FileViewTest, ClosedDescriptorIsRefused)
{
    FileView view;
    EXPECT_FALSE(view.Map(-1));
    EXPECT_FALSE(view.IsOpen());
    EXPECT_TRUE(view.Bytes(0, 1).empty());
}

TEST_F(FileViewTest, DevicesAndFoldersAreRefused)
{
    for (const char *path : {"/dev/zero", "/dev/null"})
    {
        const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << path;
        FileView view;
        EXPECT_FALSE(view.Map(descriptor)) << path;
        EXPECT_EQ(view.Size(), 0u);
        ::close(descriptor);
    }
    const int folder = ::open(WorkPath("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    FileView view;
    EXPECT_FALSE(view.Map(folder));
    ::close(folder);
}
