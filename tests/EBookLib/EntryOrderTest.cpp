/*
 * Checks the entry orders that decide where numbered items are stored, both the plain order for a
 * count and the mapped one that also depends on a 64-bit number. Whole orders, single position
 * lookups and step-by-step cursors must all describe the same arrangement, so most tests use one
 * form to check another. Orders map position to index, whereas the position functions map index to
 * position. A few literal orders pin the arrangement itself, which agreement between the forms
 * could not do.
 */
#include "EBookLib/EntryOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

// Checks that an order is a permutation starting with 0 and that the position function agrees with it.
template <typename PositionFunction>
void ExpectConsistentOrder(const std::vector<int32_t> &order, int32_t n, PositionFunction position)
{
    // Requires n of at least 1, because the first entry is read next. A failed assertion here
    // leaves only this helper, so the calling test goes on with its next case.
    ASSERT_EQ(order.size(), static_cast<size_t>(n));
    ASSERT_EQ(order[0], 0);
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int32_t p = 0; p < n; ++p)
    {
        const int32_t index = order[static_cast<size_t>(p)];
        ASSERT_GE(index, 0);
        ASSERT_LT(index, n);
        // Having n entries, all in range and none repeated, means that every index occurs exactly
        // once.
        ASSERT_FALSE(seen[static_cast<size_t>(index)]) << "index " << index << " twice, n=" << n;
        seen[static_cast<size_t>(index)] = true;
        ASSERT_EQ(position(index), p) << "n=" << n << " index=" << index;
    }
}

} // namespace

TEST(EntryOrderTest, PlainOrdersArePermutationsMatchingTheirPositions)
{
    for (int32_t n = 1; n <= 600; ++n)
        ExpectConsistentOrder(MakeEntryOrder(n), n, [n](int32_t i) { return EntryPosition(n, i); });
    for (int32_t n : {1000, 4096, 65536, 65537, 100003, 1000000})
        ExpectConsistentOrder(MakeEntryOrder(n), n, [n](int32_t i) { return EntryPosition(n, i); });
}

TEST(EntryOrderTest, MappedOrdersArePermutationsMatchingTheirPositionsForAnyNumber)
{
    // Besides small values, the numbers include negatives and the ends of the 16, 32 and 64-bit
    // ranges, where a remainder or a sign change could give an index outside the table.
    const std::vector<int64_t> numbers = {
        0,         1,        2, 3, 17, 20, 255, 32767, -1, -32768, 2147483647, -2147483647LL - 1, (1LL << 40) + 12345,
        INT64_MIN, INT64_MAX};
    for (int64_t v : numbers)
    {
        for (int32_t n = 1; n <= 300; ++n)
            ExpectConsistentOrder(MapEntryIndex(v, n), n, [v, n](int32_t i) { return MappedEntryPosition(v, n, i); });
        for (int32_t n : {1024, 9999, 65536})
            ExpectConsistentOrder(MapEntryIndex(v, n), n, [v, n](int32_t i) { return MappedEntryPosition(v, n, i); });
    }
    // The count stays at 20 while the number moves through a dense range, so every remainder of a
    // small divisor is met, for negative numbers too.
    for (int64_t v = -500; v <= 5000; ++v)
        ExpectConsistentOrder(MapEntryIndex(v, 20), 20, [v](int32_t i) { return MappedEntryPosition(v, 20, i); });
}

TEST(EntryOrderTest, SingleEntryOrderIsIndexZero)
{
    EXPECT_EQ(MakeEntryOrder(1), std::vector<int32_t>{0});
    for (int64_t v : {0LL, 5LL, -7LL, 1LL << 35})
        EXPECT_EQ(MapEntryIndex(v, 1), std::vector<int32_t>{0});
}

TEST(EntryOrderTest, OrdersAreDeterministic)
{
    EXPECT_EQ(MakeEntryOrder(1234), MakeEntryOrder(1234));
    EXPECT_EQ(MapEntryIndex(-3, 20), MapEntryIndex(-3, 20));
    EXPECT_EQ(MapEntryIndex(12, 500), MapEntryIndex(12, 500));
}

TEST(EntryOrderTest, OrdersAreNotNaturalOrderAndDependOnTheNumber)
{
    std::vector<int32_t> natural(20);
    for (int32_t i = 0; i < 20; ++i)
        natural[static_cast<size_t>(i)] = i;
    EXPECT_NE(MakeEntryOrder(20), natural);
    int differing = 0;
    for (int64_t v = 0; v < 50; ++v)
    {
        EXPECT_NE(MapEntryIndex(v, 20), natural) << "v=" << v;
        // Compares 50 neighbouring pairs, from 0 and 1 up to 49 and 50. More than 40 must differ,
        // which allows a few neighbours to share an order.
        if (MapEntryIndex(v, 20) != MapEntryIndex(v + 1, 20))
            ++differing;
    }
    EXPECT_GT(differing, 40);
}

TEST(EntryOrderTest, NeighbouringIndexesAreStoredApart)
{
    // Consecutive indexes should not sit next to each other in a long table.
    const int32_t n = 10000;
    int adjacent = 0;
    // Starts at 1 because index 0 is fixed at position 0. That leaves 9998 pairs, of which fewer
    // than 100 may be adjacent in either direction.
    for (int32_t i = 1; i + 1 < n; ++i)
    {
        const int32_t distance = EntryPosition(n, i + 1) - EntryPosition(n, i);
        if (distance == 1 || distance == -1)
            ++adjacent;
    }
    EXPECT_LT(adjacent, n / 100);
}

TEST(EntryOrderTest, EmptyAndOutOfRangeArgumentsAreRejected)
{
    // A count of zero or less gives an empty order, and a lookup outside the table gives -1, which
    // no valid index can return.
    EXPECT_TRUE(MakeEntryOrder(0).empty());
    EXPECT_TRUE(MapEntryIndex(3, -1).empty());
    EXPECT_EQ(EntryPosition(0, 0), -1);
    EXPECT_EQ(EntryPosition(5, 5), -1);
    EXPECT_EQ(EntryPosition(5, -1), -1);
    EXPECT_EQ(MappedEntryPosition(9, 20, 20), -1);
    EXPECT_EQ(MappedEntryPosition(9, 0, 0), -1);
}

TEST(EntryOrderTest, StoredOrdersStayAsBooksWereWritten)
{
    // Books on disk depend on these exact orders.
    EXPECT_EQ(MakeEntryOrder(12), (std::vector<int32_t>{0, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6}));
    // Here the entries after 0 start at 17 and add 8, wrapping within 1 to 19: 17, then 25 - 19 =
    // 6, then 14.
    EXPECT_EQ(MapEntryIndex(3, 20),
              (std::vector<int32_t>{0, 17, 6, 14, 3, 11, 19, 8, 16, 5, 13, 2, 10, 18, 7, 15, 4, 12, 1, 9}));
    EXPECT_EQ(MapEntryIndex(-1, 9), (std::vector<int32_t>{0, 4, 7, 2, 5, 8, 3, 6, 1}));
}

TEST(EntryOrderTest, CursorWalksTheSameOrders)
{
    for (int32_t n : {1, 2, 3, 20, 997, 65536})
    {
        EntryOrderCursor plain(n);
        for (int32_t p = 0; p < n; ++p)
            ASSERT_EQ(EntryPosition(n, plain.Next()), p) << "n=" << n;
        // The 64-bit type matters: a 64-bit first argument selects the mapped order, while two
        // 32-bit arguments, as in the next test, mean a count and a start position in the plain
        // order.
        for (int64_t v : {int64_t{0}, int64_t{-5}, int64_t{1} << 40})
        {
            EntryOrderCursor mapped(v, n);
            for (int32_t p = 0; p < n; ++p)
                ASSERT_EQ(MappedEntryPosition(v, n, mapped.Next()), p) << "n=" << n << " v=" << v;
        }
    }
}

TEST(EntryOrderTest, OrderCursorStartsAtAnyPosition)
{
    for (int32_t n : {1, 2, 3, 20, 997, 1000003})
    {
        for (int32_t first : {0, 1, 2, n / 3, n - 1})
        {
            // Small counts make some of the listed starts invalid, such as 2 when n is 2, and
            // these are skipped.
            if (first < 0 || first >= n)
                continue;
            EntryOrderCursor stored(n, first);
            for (int32_t p = first; p < std::min(n, first + 50); ++p)
                ASSERT_EQ(EntryPosition(n, stored.Next()), p) << "n=" << n << " first=" << first;
        }
    }
}

TEST(EntryOrderTest, PositionCursorGivesEveryIndexItsPositionFromAnyStart)
{
    for (int32_t n : {1, 2, 3, 12, 20, 997, 65536, 1000003})
        for (int32_t first : {0, 1, 2, n / 2, n - 1})
        {
            if (first < 0 || first >= n)
                continue;
            // This cursor runs the other way from EntryOrderCursor: it steps through indexes and
            // returns positions. For a count of 12, starting at 0, it gives 0, 1, 3, 5.
            EntryPositionCursor cursor(n, first);
            const int32_t end = std::min(n, first + 5000);
            for (int32_t i = first; i < end; ++i)
                ASSERT_EQ(cursor.Next(), EntryPosition(n, i)) << "n=" << n << " first=" << first << " i=" << i;
        }
}
