#include "Platform/PdfMemoryCeiling.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

using pdfdraw::MemoryCeiling;

TEST(PdfMemoryCeilingTest, AllocationsPastTheLimitAreRefusedAndFreedMemoryComesBack)
{
    pdfdraw::MemoryCeiling ceiling(1000);
    const fz_alloc_context allocator = ceiling.Allocator();
    void *first = allocator.malloc(allocator.user, 600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(first)[599], 0); // zeroed
    EXPECT_EQ(ceiling.Used(), MemoryCeiling::Charge(600));
    EXPECT_EQ(allocator.malloc(allocator.user, 500), nullptr);
    // Growing in place counts the difference; shrinking gives it back.
    first = allocator.realloc(allocator.user, first, 900);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ceiling.Used(), MemoryCeiling::Charge(900));
    EXPECT_EQ(allocator.realloc(allocator.user, first, 1001), nullptr);
    EXPECT_EQ(ceiling.Used(), MemoryCeiling::Charge(900));
    first = allocator.realloc(allocator.user, first, 100);
    EXPECT_EQ(ceiling.Used(), MemoryCeiling::Charge(100));
    allocator.free(allocator.user, first);
    allocator.free(allocator.user, nullptr);
    EXPECT_EQ(ceiling.Used(), 0u);
    EXPECT_EQ(allocator.malloc(allocator.user, static_cast<size_t>(-1)), nullptr);
}

TEST(PdfMemoryCeilingTest, OnlyARefusalTheEngineDidNotGetPastCountsAsAFailure)
{
    pdfdraw::MemoryCeiling ceiling(1000);
    const fz_alloc_context allocator = ceiling.Allocator();
    const unsigned before = pdfdraw::MemoryCeiling::FailedOnThisThread();
    void *held = allocator.malloc(allocator.user, 800);
    // Refused, then asked again for the same size once the engine has dropped what it held: no failure.
    EXPECT_EQ(allocator.malloc(allocator.user, 400), nullptr);
    allocator.free(allocator.user, held);
    void *again = allocator.malloc(allocator.user, 400);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pdfdraw::MemoryCeiling::FailedOnThisThread(), before);
    // Refused and given up on: a failure, once.
    EXPECT_EQ(allocator.malloc(allocator.user, 700), nullptr);
    EXPECT_EQ(pdfdraw::MemoryCeiling::FailedOnThisThread(), before + 1);
    EXPECT_EQ(pdfdraw::MemoryCeiling::FailedOnThisThread(), before + 1);
    // A reservation beyond the room left is one too.
    EXPECT_FALSE(ceiling.Reserve(500, 200));
    EXPECT_EQ(pdfdraw::MemoryCeiling::FailedOnThisThread(), before + 2);
    EXPECT_TRUE(ceiling.Reserve(300, 200));
    EXPECT_EQ(ceiling.Used(), MemoryCeiling::Charge(400) + 300);
    ceiling.Unreserve(300);
    allocator.free(allocator.user, again);
    EXPECT_EQ(ceiling.Used(), 0u);
}

TEST(PdfMemoryCeilingTest, ThreadsShareOneCeiling)
{
    // Four threads each ask for 32 blocks and keep them: 64 fit under the ceiling, in all.
    pdfdraw::MemoryCeiling ceiling(64 * MemoryCeiling::Charge(1000));
    const fz_alloc_context allocator = ceiling.Allocator();
    std::vector<std::vector<void *>> kept(4);
    std::vector<std::thread> threads;
    for (std::vector<void *> &blocks : kept)
    {
        threads.emplace_back([&allocator, &blocks] {
            for (int i = 0; i < 32; ++i)
                if (void *block = allocator.malloc(allocator.user, 1000))
                    blocks.push_back(block);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    size_t total = 0;
    for (const std::vector<void *> &blocks : kept)
        total += blocks.size();
    EXPECT_EQ(total, 64u);
    EXPECT_EQ(ceiling.Used(), 64u * MemoryCeiling::Charge(1000));
    for (const std::vector<void *> &blocks : kept)
        for (void *block : blocks)
            allocator.free(allocator.user, block);
    EXPECT_EQ(ceiling.Used(), 0u);
}

TEST(PdfMemoryCeilingTest, SmallBlocksCountWhatTheSystemTakesForThem)
{
    // A document of many small objects takes about twice their sizes from the system: under a ceiling of
    // 1 MiB, blocks of 16 bytes run out long before 65536 of them.
    pdfdraw::MemoryCeiling ceiling(1 << 20);
    const fz_alloc_context allocator = ceiling.Allocator();
    std::vector<void *> blocks;
    while (void *block = allocator.malloc(allocator.user, 16))
        blocks.push_back(block);
    EXPECT_LE(blocks.size(), size_t{1 << 20} / 48);
    for (void *block : blocks)
        allocator.free(allocator.user, block);
    EXPECT_EQ(ceiling.Used(), 0u);
}

} // namespace
