/*
 * Runs the folder functions on a real directory tree: a walk with callbacks, a listing into nested
 * data sections, and a recursive delete. SetUp builds the tree with a hidden file, a .git folder,
 * and links to a folder and a file outside it. The callbacks log into a Walk passed as the user
 * pointer, and Describe turns a listing into one string, so whole results are compared at once.
 * The delete tests check what is gone and also what must survive outside the tree. The last error
 * text is shared between calls, so it is emptied before each test and read right after a failure.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace
{

std::string TakeError()
{
    std::string text;
    TakeLastErrorText(text);
    return text;
}

// Collects events in call order. An empty skip or stopAfter matches no path, so both settings are
// off by default.
struct Walk
{
    std::vector<std::string> events;
    std::string skip;      // a folder the walk must not enter
    std::string stopAfter; // a file after which the walk stops
};

int OnEnter(const std::string &path, int *descend, void *user)
{
    auto *walk = static_cast<Walk *>(user);
    walk->events.push_back("enter " + path);
    // Writes only to refuse a folder and otherwise leaves *descend alone, so the walk itself must
    // preset it to "enter".
    if (path == walk->skip)
        *descend = 0;
    return 1;
}

int OnLeave(const std::string &path, void *user)
{
    static_cast<Walk *>(user)->events.push_back("leave " + path);
    return 1;
}

int OnFile(const std::string &path, void *user)
{
    auto *walk = static_cast<Walk *>(user);
    walk->events.push_back("file " + path);
    // The event is logged before the answer 0 stops the walk, so the stopping file is the last
    // event.
    return path == walk->stopAfter ? 0 : 1;
}

class FolderFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Called only to discard text that an earlier test may have left.
        TakeError();
        std::filesystem::create_directories(WorkPath("tree/sub/inner"));
        std::filesystem::create_directories(WorkPath("tree/.git"));
        std::filesystem::create_directories(WorkPath("tree/skipped"));
        std::filesystem::create_directories(WorkPath("outside"));
        // Each file contains its own relative name, so its size is the length of that name:
        // "tree/a.txt" has 10 bytes.
        for (const char *name : {"tree/b.txt", "tree/a.txt", "tree/.hidden-file", "tree/sub/c.txt",
                                 "tree/sub/inner/d.txt", "tree/.git/config", "tree/skipped/e.txt", "outside/keep.txt"})
            testsupport::WriteFileBytes(WorkPath(name), name);
        // The links lead out of the tree, so a function that follows them would list or delete
        // files in "outside".
        std::filesystem::create_directory_symlink(WorkPath("outside"), WorkPath("tree/link-to-outside"));
        std::filesystem::create_symlink(WorkPath("outside/keep.txt"), WorkPath("tree/link-to-file"));
    }
};

TEST_F(FolderFunctionsTest, TravelDirectoryWalksTheTreeInNameOrder)
{
    Walk walk;
    const std::string tree = WorkPath("tree");
    walk.skip = tree + "/skipped";
    EXPECT_EQ(TravelDirectory(tree, OnEnter, OnLeave, OnFile, &walk), 1);
    // At each level the files come first, then the subfolders, each group in name order. "skipped"
    // is entered in the log but has no "leave", as OnEnter refused it. The .git folder and the
    // link to a folder do not appear, while the hidden file and the link to a file do.
    const std::vector<std::string> expected = {
        "enter " + tree,
        "file " + tree + "/.hidden-file",
        "file " + tree + "/a.txt",
        "file " + tree + "/b.txt",
        "file " + tree + "/link-to-file",
        "enter " + tree + "/skipped",
        "enter " + tree + "/sub",
        "file " + tree + "/sub/c.txt",
        "enter " + tree + "/sub/inner",
        "file " + tree + "/sub/inner/d.txt",
        "leave " + tree + "/sub/inner",
        "leave " + tree + "/sub",
        "leave " + tree,
    };
    EXPECT_EQ(walk.events, expected);
}

TEST_F(FolderFunctionsTest, TravelDirectoryStopsWhenACallbackSaysSo)
{
    Walk walk;
    const std::string tree = WorkPath("tree");
    walk.stopAfter = tree + "/sub/inner/d.txt";
    // Folder callbacks may be null. Nobody refuses "skipped" this time, so its file is counted
    // too. The stop comes two levels down and must end the outer levels as well.
    EXPECT_EQ(TravelDirectory(tree, nullptr, nullptr, OnFile, &walk), 0);
    EXPECT_EQ(walk.events.back(), "file " + walk.stopAfter);
    EXPECT_EQ(walk.events.size(), 7u); // .hidden-file, a, b, link-to-file, skipped/e, sub/c, sub/inner/d

    // A folder that is not there is still reported to the folder callbacks.
    Walk empty;
    EXPECT_EQ(TravelDirectory(WorkPath("missing"), OnEnter, OnLeave, OnFile, &empty), 1);
    EXPECT_EQ(empty.events, (std::vector<std::string>{"enter " + WorkPath("missing"), "leave " + WorkPath("missing")}));
}

// The tree below a folder section as text: "[folder]" per subfolder (with its own content inside),
// "name:size" per file.
std::string Describe(CExtendData *section)
{
    std::string text;
    // FindChild and GetChildAt hand the caller a reference of its own, which AdoptRef takes over
    // and releases.
    auto folders = AdoptRef(section->FindChild(DataItem::DirectorySection));
    auto files = AdoptRef(section->FindChild(DataItem::FileSection));
    if (folders == nullptr || files == nullptr)
        text = "(lists missing)";
    for (int i = 0; folders && i < folders->GetChildCount(); ++i)
    {
        auto folder = AdoptRef(folders->GetChildAt(i));
        // A folder entry is built like the root, with its own two lists, so the same function
        // describes it.
        text += "[" + folder->GetString(DataItem::fileName) + " " + Describe(folder) + "]";
    }
    for (int i = 0; files && i < files->GetChildCount(); ++i)
    {
        auto file = AdoptRef(files->GetChildAt(i));
        // A file without a stored size would show up as ":-1" in the text.
        int size = -1;
        file->GetInt(DataItem::fileSize, size, -1);
        text += file->GetString(DataItem::fileName) + ":" + std::to_string(size) + " ";
    }
    return text;
}

TEST_F(FolderFunctionsTest, ListFolderTreeGivesAFolderListAndAFileListPerLevel)
{
    // The dictionary is shared by the whole process; freeing it first gives the same start
    // whatever ran before.
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    EXPECT_EQ(ListFolderTree(WorkPath("tree") + "/", root), 0);
    // The 16 for link-to-file is the size of its target, "outside/keep.txt", and not of the link.
    // Again .git and the folder link are absent.
    EXPECT_EQ(Describe(root), "[skipped e.txt:18 ][sub [inner d.txt:20 ]c.txt:14 ].hidden-file:17 a.txt:10 b.txt:10 "
                              "link-to-file:16 ");

    // A folder that is not there still gets its two empty lists.
    root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    EXPECT_EQ(ListFolderTree(WorkPath("missing"), root), 0);
    // These are the folder list and the file list themselves; Describe finds both of them empty.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(Describe(root), "");
}

TEST_F(FolderFunctionsTest, DeleteFolderTreeRemovesEverythingButFollowsNoLink)
{
    std::filesystem::permissions(WorkPath("tree/sub/c.txt"), std::filesystem::perms::owner_read);
    // Without write permission on a folder its entries cannot be removed, so for an ordinary user
    // the delete has to restore that right first.
    std::filesystem::permissions(WorkPath("tree/sub/inner"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(DeleteFolderTree(WorkPath("tree") + "/"), 0) << TakeError();
    // symlink_status looks at the path itself, so even a dangling link left behind would be
    // noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(WorkPath("tree"))));
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("outside/keep.txt")), "outside/keep.txt");

    EXPECT_EQ(DeleteFolderTree(WorkPath("tree")), 0); // gone already
}

TEST_F(FolderFunctionsTest, DeleteFolderTreeNeedsNoRightToListTheParent)
{
    std::filesystem::create_directories(WorkPath("unlisted/victim/inner"));
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("unlisted/victim/inner/f.txt"), "x"));
    // Write and execute without read allow removing an entry by name but not listing the folder,
    // so the delete must not scan the parent.
    std::filesystem::permissions(WorkPath("unlisted"),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
    EXPECT_EQ(DeleteFolderTree(WorkPath("unlisted/victim")), 0) << TakeError();
    // Read permission is given back because clearing the work folder later needs to list this one.
    std::filesystem::permissions(WorkPath("unlisted"), std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(WorkPath("unlisted/victim")));
}

TEST_F(FolderFunctionsTest, DeleteFolderTreeOfALinkRemovesOnlyTheLink)
{
    // Here the link is the starting path itself, not something met on the way down.
    EXPECT_EQ(DeleteFolderTree(WorkPath("tree/link-to-outside")), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(WorkPath("tree/link-to-outside"))));
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("outside/keep.txt")), "outside/keep.txt");
}

TEST_F(FolderFunctionsTest, DeleteFolderTreeRefusesShortPathsTheRootAndTheHome)
{
    // Refused by length alone or as the root, before the spelling matters.
    for (const char *path : {"C:", "/", "//", "a", ""})
        EXPECT_EQ(DeleteFolderTree(path), -1) << path;
    const char *home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(testsupport::WriteFileBytes(std::string(home) + "/precious", "x"));
    // Other spellings of protected folders: a trailing slash, a detour through "..", and "/./" for
    // the root. Comparing the plain text with HOME would miss them.
    for (const std::string &path :
         {std::string(home), std::string(home) + "/", std::string(home) + "/../home", std::string("/./")})
    {
        EXPECT_EQ(DeleteFolderTree(path), -1) << path;
        EXPECT_NE(TakeError().find("拒绝删除"), std::string::npos);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(std::string(home) + "/precious"), "x");
}

TEST_F(FolderFunctionsTest, DeleteFolderTreeReportsAFailureInASubfolder)
{
    // Nothing below /proc can be deleted, by anybody.
    EXPECT_EQ(DeleteFolderTree("/proc/self/task"), -1);
    const std::string message = TakeError();
    // rfind from position 0 is a prefix test. The slash after "task" shows that the message names
    // an entry below the folder, not the folder passed in.
    EXPECT_EQ(message.rfind("删除文件/proc/self/task/", 0), 0u) << message;
    EXPECT_NE(message.find("时出现错误："), std::string::npos);
}

} // namespace
