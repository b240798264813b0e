#include "reader/engine/EngineContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// The engine's own structures (its mark list above all) must never see what an earlier allocation left
// behind: a block freed dirty and taken again comes back zeroed.
TEST(EngineContextTest, MemoryComesZeroedEvenWhereAnEarlierBlockWasFreed)
{
    pdfdraw::MemoryCeiling memory;
    fz_context *ctx = newEngineContext(memory);
    ASSERT_NE(ctx, nullptr);
    constexpr size_t kSize = 256;
    for (int round = 0; round < 8; ++round)
    {
        auto *dirty = static_cast<unsigned char *>(fz_malloc(ctx, kSize));
        std::memset(dirty, 0xAB, kSize);
        fz_free(ctx, dirty);
        auto *fresh = static_cast<unsigned char *>(fz_malloc(ctx, kSize));
        EXPECT_TRUE(std::all_of(fresh, fresh + kSize, [](unsigned char byte) { return byte == 0; }));
        fz_free(ctx, fresh);
    }
    fz_drop_context(ctx);
}

TEST(EngineContextTest, TheContextsMemoryCountsAgainstItsCeiling)
{
    pdfdraw::MemoryCeiling memory;
    fz_context *ctx = newEngineContext(memory);
    ASSERT_NE(ctx, nullptr);
    const size_t used = memory.Used();
    EXPECT_GT(used, 0u);
    void *block = fz_malloc(ctx, 4096);
    EXPECT_EQ(memory.Used(), used + pdfdraw::MemoryCeiling::Charge(4096));
    fz_free(ctx, block);
    EXPECT_EQ(memory.Used(), used);
    fz_drop_context(ctx);
    EXPECT_EQ(memory.Used(), 0u);
}
