#include "EBookLib/HugePageBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

// Takes a block, or skips the test where the system gives no huge pages on request.
#define TAKE_OR_SKIP(block, bytes)                                                                                     \
    if (!(block).Take(bytes))                                                                                          \
    GTEST_SKIP() << "no huge pages on request here"

} // namespace

TEST(HugePageBlockTest, BlocksAreAlignedWritableAndKeptForTheNextOne)
{
    constexpr size_t kBytes = HugePageBlock::kPageSize + 12345;
    HugePageBlock block;
    TAKE_OR_SKIP(block, kBytes);
    ASSERT_NE(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), kBytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % HugePageBlock::kPageSize, 0u);
    std::memset(block.Data(), 0x5A, kBytes);
    EXPECT_EQ(block.Data()[kBytes - 1], 0x5A);
    const uint8_t *first = block.Data();
    block.Reset();
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);

    // A smaller block takes the one given back; a larger one is fresh.
    HugePageBlock smaller;
    TAKE_OR_SKIP(smaller, 100);
    EXPECT_EQ(smaller.Data(), first);
    std::memset(smaller.Data(), 0x11, 100);
    HugePageBlock larger;
    TAKE_OR_SKIP(larger, 3 * HugePageBlock::kPageSize);
    EXPECT_NE(larger.Data(), first);
    std::memset(larger.Data(), 0x22, larger.Size());
}

TEST(HugePageBlockTest, NothingIsTakenForNoBytes)
{
    HugePageBlock block;
    EXPECT_FALSE(block.Take(0));
    EXPECT_EQ(block.Data(), nullptr);
}
