/*
 * Exercises atomic replacement of a file's content on real files, in a work folder that starts
 * empty. New content goes to a temporary file and reaches the target on commit by a rename, so the
 * target holds the old bytes until then. Failures that one process can provoke are tested
 * directly. A full file system, a file size limit and a kill are provoked in a child process,
 * which keeps the mount, the limit and the signal away from the test runner. The first two share
 * WriteTooMuch, whose result travels back as a FullDiskOutcome.
 */
#include "Platform/PlatformFile.h"
#include "tests/Platform/ChildProcess.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

using platform::AtomicFileWriter;
using platform::FilePath;

namespace
{

class AtomicFileWriterTest : public testsupport::IsolatedTest
{
protected:
    // The names in a folder, to see that no temporary file was left behind.
    static std::vector<std::string> Names(const std::string &folder)
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AtomicFileWriterTest, ReplacesTheWholeContent)
{
    const std::string target = WorkPath("settings");
    int error = 0;
    ASSERT_TRUE(platform::WriteFileAtomically(FilePath::Utf8(target), "first version, longer", error));
    // The mask can be read only by setting it, so it is set to 0 and put back at once. The
    // expected modes below depend on it: with mask 022, 0644 stays 0644, and with 077 it becomes
    // 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u & ~mask);
    ASSERT_TRUE(platform::WriteFileAtomically(FilePath::Utf8(target), "second", error));
    EXPECT_EQ(testsupport::ReadFileBytes(target), "second");
    EXPECT_EQ(Names(WorkFolder().string()), std::vector<std::string>{"settings"});

    // The path goes in through FilePath::Ansi, but the file must appear under its UTF-8 name,
    // which the stat below asks for. The last argument replaces the default mode of 0600.
    ASSERT_TRUE(platform::WriteFileAtomically(FilePath::Ansi(WorkFolder().string() + "/书"), "gbk", error, 0644));
    ASSERT_EQ(::stat((WorkFolder() / reinterpret_cast<const char *>(u8"书")).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u & ~mask);
}

TEST_F(AtomicFileWriterTest, LeavesTheTargetAloneUntilCommitted)
{
    const std::string target = WorkPath("book");
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "old"));
    {
        // This writer leaves its scope without Commit, so its destructor has to remove the
        // temporary file and leave the target alone.
        AtomicFileWriter writer(FilePath::Utf8(target));
        ASSERT_TRUE(writer.IsOpen());
        ASSERT_TRUE(writer.Write("new content"));
        ASSERT_TRUE(writer.Output().WriteAt(0, "N", 1));
        EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
        EXPECT_TRUE(std::filesystem::exists(writer.TemporaryPath()));
    }
    EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
    EXPECT_EQ(Names(WorkFolder().string()), std::vector<std::string>{"book"});

    AtomicFileWriter writer(FilePath::Utf8(target));
    ASSERT_TRUE(writer.Write("new content"));
    // WriteAt overwrites in place: "N" at offset 0 turns "new content" into "New content", and the
    // length stays 11.
    ASSERT_TRUE(writer.Output().WriteAt(0, "N", 1));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(testsupport::ReadFileBytes(target), "New content");

    // A folder that does not exist: nothing is made.
    int error = 0;
    EXPECT_FALSE(platform::WriteFileAtomically(FilePath::Utf8(WorkPath("missing/file")), "x", error));
    EXPECT_EQ(error, ENOENT);
    // A folder where the target should be: the rename fails and the temporary goes.
    std::filesystem::create_directory(WorkPath("folder"));
    EXPECT_FALSE(platform::WriteFileAtomically(FilePath::Utf8(WorkPath("folder")), "x", error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(Names(WorkFolder().string()), (std::vector<std::string>{"book", "folder"}));
}

TEST_F(AtomicFileWriterTest, RefusesALinkPlantedAtTheTemporaryName)
{
    const std::string target = WorkPath("target");
    const std::string victim = WorkPath("victim");
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "target"));
    ASSERT_TRUE(testsupport::WriteFileBytes(victim, "victim"));
    // Asks for the name the next write will use, so the link can be planted there first. No other
    // write may come between this call and the one under test, or the names would no longer match.
    const std::string planted = AtomicFileWriter::NextTemporaryPath(FilePath::Utf8(target));
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);

    int error = 0;
    EXPECT_FALSE(platform::WriteFileAtomically(FilePath::Utf8(target), "attack", error));
    // EEXIST shows that the temporary file is created exclusively. A plain create would follow the
    // link and write into the victim.
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(testsupport::ReadFileBytes(victim), "victim");
    EXPECT_EQ(testsupport::ReadFileBytes(target), "target");
    // The failed write did not make this entry, so its cleanup must not remove it.
    EXPECT_TRUE(std::filesystem::is_symlink(planted));

    // The next write takes another name.
    EXPECT_TRUE(platform::WriteFileAtomically(FilePath::Utf8(target), "fine", error));
    EXPECT_EQ(testsupport::ReadFileBytes(target), "fine");
    EXPECT_EQ(testsupport::ReadFileBytes(victim), "victim");
}

// What the child reports about a write that did not fit on the disk.
enum FullDiskOutcome
{
    // The failures count up from 10, so kWriteSucceeded is 11 and kSetUpFailed is 14. Zero is left
    // for success.
    kAsExpected = 0,
    kCannotMount = 10,
    kWriteSucceeded,
    kTargetChanged,
    kTemporaryLeft,
    kSetUpFailed,
};

// Runs inside the child, after the caller has limited the space or the file size. The folder must
// be empty at the start, because the last step counts its entries. The checks run in order and the
// first that fails decides the result.
int WriteTooMuch(const std::string &folder)
{
    const std::string target = folder + "/target";
    int error = 0;
    if (!platform::WriteFileAtomically(FilePath::Utf8(target), "old content", error))
        return kSetUpFailed;
    // 1 MiB, sixteen times the 64 KiB that both callers allow, while the old content fits easily.
    const std::string tooMuch(1 << 20, 'x');
    if (platform::WriteFileAtomically(FilePath::Utf8(target), tooMuch, error))
        return kWriteSucceeded;
    // A full file system gives ENOSPC and the size limit gives EFBIG. Another error means the
    // write failed before it reached the limit, so the run proves nothing about it.
    if (error != ENOSPC && error != EFBIG)
        return kSetUpFailed;
    if (testsupport::ReadFileBytes(target) != "old content")
        return kTargetChanged;
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++count;
    // One entry is the target itself; a second would be a leftover temporary file.
    return count == 1 ? kAsExpected : kTemporaryLeft;
}

TEST_F(AtomicFileWriterTest, AFullSmallFileSystemLeavesTheTargetAndNoTemporary)
{
    const std::string folder = WorkPath("small");
    std::filesystem::create_directory(folder);
    // The file system is mounted in a private mount namespace of the child, where the system allows it.
    const int outcome = platformtest::RunInChild([&] {
        if (!platformtest::MountPrivateMemoryFileSystem(folder, "size=64k,mode=0700"))
            return static_cast<int>(kCannotMount);
        // The parent does not see this mount, so the folder has to be inspected here in the child.
        return WriteTooMuch(folder);
    });
    if (outcome == kCannotMount)
        GTEST_SKIP() << "no permission to mount a small file system here";
    EXPECT_EQ(outcome, kAsExpected);
}

TEST_F(AtomicFileWriterTest, AFileSizeLimitLeavesTheTargetAndNoTemporary)
{
    const std::string folder = WorkPath("limited");
    std::filesystem::create_directory(folder);
    const int outcome = platformtest::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        // Soft and hard limit are both 65536 bytes. They apply to the child alone, like the
        // ignored signal, whose default action would end the process before the write could report
        // an error.
        const rlimit limit = {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return static_cast<int>(kSetUpFailed);
        return WriteTooMuch(folder);
    });
    EXPECT_EQ(outcome, kAsExpected);
}

TEST_F(AtomicFileWriterTest, AKillAtAnyMomentLeavesOldOrNewContent)
{
    const std::string target = WorkPath("target");
    // Versions of different lengths, each made of one letter, so any mixture shows.
    const auto version = [](int n) { return std::string(static_cast<size_t>(4096 * (1 + n % 7)), 'a' + n % 26); };
    int error = 0;
    // The target must exist before the first kill, or an early one could leave no file to read.
    ASSERT_TRUE(platform::WriteFileAtomically(FilePath::Utf8(target), version(0), error));
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 8; ++round)
    {
        const pid_t pid = platformtest::StartChild([&] {
            for (int n = 1;; ++n)
            {
                int childError = 0;
                platform::WriteFileAtomically(FilePath::Utf8(target), version(n), childError);
            }
            // Never reached, as the loop ends only with the kill; it gives the lambda its int
            // result.
            return 0;
        });
        ASSERT_GT(pid, 0);
        // A delay of 0 to 19999 microseconds lets the kill fall at a different point of the write
        // in different rounds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(pid, SIGKILL);
        // Waiting first makes sure the child is gone and cannot replace the target during the
        // read.
        platformtest::WaitForChild(pid);

        const std::string content = testsupport::ReadFileBytes(target);
        ASSERT_FALSE(content.empty());
        // A length that is no multiple of 4096 shows a cut-off write, and a second letter shows a
        // mixture. Leftover names are not checked here: SIGKILL cannot be caught, so the child has
        // no chance to clean up.
        EXPECT_EQ(content.size() % 4096, 0u);
        EXPECT_EQ(content, std::string(content.size(), content[0])) << "round " << round;
    }
}

} // namespace
