#include "EBookLib/TextArena.h"
#include "Platform/TemporaryFile.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Text k: its number spelt out and padded to a length that varies with k, up to about 3,000 units.
std::u16string TextNumber(int k)
{
    const std::string digits = std::to_string(k);
    std::u16string text(digits.begin(), digits.end());
    text.append(static_cast<size_t>((k * 7919) % 3000), static_cast<char16_t>(u'a' + k % 26));
    return text;
}

class TextArenaTest : public testsupport::IsolatedTest
{
protected:
    // Keeps count texts and checks afterwards that every one still reads as it was kept.
    static void KeepAndCheck(TextArena &arena, int count)
    {
        std::vector<const char16_t *> kept;
        for (int k = 0; k < count; ++k)
            kept.push_back(arena.Keep(TextNumber(k)));
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(std::u16string(kept[static_cast<size_t>(k)]), TextNumber(k)) << k;
    }

    // Pages of fresh memory the calling thread touched for the first time so far.
    static long FaultsOfThisThread()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }

    static size_t FilesIn(const std::string &folder)
    {
        size_t count = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(TextArenaTest, TextsStayPutAndZeroTerminatedAcrossManyBlocks)
{
    TextArena arena;
    const char16_t *empty = arena.Keep(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    // About 12 MiB of texts: several blocks.
    KeepAndCheck(arena, 4000);
    EXPECT_EQ(std::u16string(empty), u"");
    EXPECT_EQ(arena.BytesInFile(), 0u);
    EXPECT_GT(arena.BytesKept(), size_t{8} << 20);
}

TEST_F(TextArenaTest, TextLargerThanABlock)
{
    TextArena arena;
    const char16_t *small = arena.Keep(u"before");
    const std::u16string large(size_t{3} << 20, u'x');
    const char16_t *big = arena.Keep(large);
    const char16_t *after = arena.Keep(u"after");
    EXPECT_EQ(std::u16string(small), u"before");
    EXPECT_EQ(std::u16string(big), large);
    EXPECT_EQ(std::u16string(after), u"after");
    EXPECT_EQ(arena.BytesKept(), (7 + large.size() + 1 + 6) * sizeof(char16_t));
}

TEST_F(TextArenaTest, TextsBeyondTheMemoryLimitGoToAFileThatHasNoName)
{
    const std::string folder = platform::TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const size_t filesBefore = FilesIn(folder);
    {
        TextArena arena(TextArena::Backing::MayUseFile, size_t{1} << 20);
        KeepAndCheck(arena, 4000);
        EXPECT_GT(arena.BytesInFile(), arena.BytesKept() / 2);
        EXPECT_LT(arena.BytesKept() - arena.BytesInFile(), size_t{6} << 20);
        // The file was unlinked as soon as it was made.
        EXPECT_EQ(FilesIn(folder), filesBefore);
        // Texts in blocks whose view was let go read back from the file.
        KeepAndCheck(arena, 50);
        // Also once the writer has put every full block in the file and mapped it in the block's place.
        std::vector<const char16_t *> kept;
        for (int k = 0; k < 3000; ++k)
            kept.push_back(arena.Keep(TextNumber(k)));
        arena.WaitForWriter();
        for (int k = 0; k < 3000; ++k)
            ASSERT_EQ(std::u16string(kept[static_cast<size_t>(k)]), TextNumber(k)) << k;
    }
    EXPECT_EQ(FilesIn(folder), filesBefore);
}

TEST_F(TextArenaTest, WithoutATemporaryFolderTextsStayInMemory)
{
    // A cache home that is a file: no temporary folder can be made under it.
    const std::string notAFolder = WorkPath("cache-is-a-file");
    ASSERT_TRUE(testsupport::WriteFileBytes(notAFolder, "x"));
    const char *previous = std::getenv("XDG_CACHE_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("XDG_CACHE_HOME", notAFolder.c_str(), 1);
    {
        TextArena arena(TextArena::Backing::MayUseFile, 0);
        KeepAndCheck(arena, 1000);
        EXPECT_EQ(arena.BytesInFile(), 0u);
    }
    if (previous != nullptr)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(TextArenaTest, BlocksAfterTheFirstAreMadeReadyWithTheirPagesInPlace)
{
    // 4 MiB blocks hold 20 texts of 200,000 bytes each.
    const std::u16string text(100000, u'z');
    for (const TextArena::Backing backing : {TextArena::Backing::Memory, TextArena::Backing::MayUseFile})
    {
        TextArena arena(backing, size_t{1} << 20);
        for (int k = 0; k < 30; ++k)
            arena.Keep(text);
        arena.WaitForWriter();
        // The rest of the second block (2 MiB) is touched here; the third and fourth (8 MiB) were made
        // ready: without that, this thread would fault in about 2,500 pages.
        const long faultsBefore = FaultsOfThisThread();
        std::vector<const char16_t *> kept;
        for (int k = 0; k < 50; ++k)
            kept.push_back(arena.Keep(text));
        EXPECT_LT(FaultsOfThisThread() - faultsBefore, 1500);
        for (const char16_t *each : kept)
            ASSERT_EQ(std::u16string_view(each), text);
    }
}
