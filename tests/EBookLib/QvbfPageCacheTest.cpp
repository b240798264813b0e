/*
 * Checks what identifies a page in the cache: the styles, width, height, page number, start, and
 * the start of the next page, which is null for the last one. Add stores a text pointer under that
 * key together with a page count, and Find must return the same pointer or null. The comparisons
 * are of addresses, not characters, so the texts are literals that outlive the cache.
 */
#include "EBookLib/QvbfPageCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Every style gets the same cell, so another cell value changes the whole table.
std::vector<QvbfStyle> StylesWithCell(short cell)
{
    return std::vector<QvbfStyle>(kQvbfStyleCount, QvbfStyle{cell, 0, cell, 0, 30, 19, 19});
}

} // namespace

TEST(QvbfPageCacheTest, PagesAreFoundByLayoutNumberAndPlace)
{
    QvbfPageCache cache;
    const std::vector<QvbfStyle> styles = StylesWithCell(20);
    const QvbfPageStart start{10, 0};
    const QvbfPageStart next{14, 3};
    const char16_t *text = u"page";
    EXPECT_EQ(cache.Find(styles.data(), 600, 800, 5, start, &next), nullptr);
    cache.Add(styles.data(), 600, 800, 5, start, &next, 100, text);
    EXPECT_EQ(cache.Find(styles.data(), 600, 800, 5, start, &next), text);

    struct Miss
    {
        const char *what;
        std::vector<QvbfStyle> styles;
        int32_t width, height, n;
        QvbfPageStart start;
        const QvbfPageStart *next;
    };
    // Named because the table below keeps its address.
    const QvbfPageStart otherNext{15, 0};
    // Each row changes one part of the stored key, so a wrong hit tells which part was ignored.
    const Miss misses[] = {
        {"other styles", StylesWithCell(22), 600, 800, 5, start, &next},
        {"other width", styles, 601, 800, 5, start, &next},
        {"other height", styles, 600, 799, 5, start, &next},
        {"other number", styles, 600, 800, 6, start, &next},
        {"other start", styles, 600, 800, 5, QvbfPageStart{10, 1}, &next},
        {"other end", styles, 600, 800, 5, start, &otherNext},
        {"last page", styles, 600, 800, 5, start, nullptr},
    };
    for (const Miss &miss : misses)
        EXPECT_EQ(cache.Find(miss.styles.data(), miss.width, miss.height, miss.n, miss.start, miss.next), nullptr)
            << miss.what;
}

TEST(QvbfPageCacheTest, PagesOfAnotherListOfTheSameLayoutAreKeptBeside)
{
    QvbfPageCache cache;
    const std::vector<QvbfStyle> styles = StylesWithCell(20);
    const QvbfPageStart next{3, 0};
    const QvbfPageStart otherNext{4, 0};
    const char16_t *first = u"first";
    const char16_t *second = u"second";
    cache.Add(styles.data(), 600, 800, 0, {0, 0}, &next, 2, first);
    // Only the next start differs from the entry before; adding this one must not displace it.
    cache.Add(styles.data(), 600, 800, 0, {0, 0}, &otherNext, 2, second);
    EXPECT_EQ(cache.Find(styles.data(), 600, 800, 0, {0, 0}, &next), first);
    EXPECT_EQ(cache.Find(styles.data(), 600, 800, 0, {0, 0}, &otherNext), second);

    // A page past the size the layout was first seen with, and one far into a large list.
    const char16_t *beyond = u"beyond";
    const char16_t *far = u"far";
    // This layout was added with 2 pages, so number 7 lies past its first size.
    cache.Add(styles.data(), 600, 800, 7, {9, 0}, nullptr, 8, beyond);
    EXPECT_EQ(cache.Find(styles.data(), 600, 800, 7, {9, 0}, nullptr), beyond);
    cache.Add(styles.data(), 200, 800, 100000, {5, 0}, nullptr, 100001, far);
    EXPECT_EQ(cache.Find(styles.data(), 200, 800, 100000, {5, 0}, nullptr), far);
    // The number just below a stored page and a negative one must both miss.
    EXPECT_EQ(cache.Find(styles.data(), 200, 800, 99999, {5, 0}, nullptr), nullptr);
    EXPECT_EQ(cache.Find(styles.data(), 200, 800, -1, {5, 0}, nullptr), nullptr);
}
