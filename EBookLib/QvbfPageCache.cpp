/*
 * Keeps and finds pointers to page texts in two steps: first the layout with equal styles, width
 * and height, then the page in that layout's run table or, failing that, its side map. Find and
 * Add derive the same slot and key from a page, so Find reaches what Add kept in either place. The
 * texts are not copied, so they must outlive their entries here.
 */
#include "EBookLib/QvbfPageCache.h"

#include <algorithm>
#include <cstring>

// Padding inside a style could differ between equal styles and make memcmp tell them apart.
static_assert(sizeof(QvbfStyle) == 7 * sizeof(short), "style rows are compared as bytes");

QvbfPageCache::PageKey QvbfPageCache::KeyOf(int32_t n, const QvbfPageStart &start, const QvbfPageStart *next)
{
    const QvbfPageStart end = next != nullptr ? *next : QvbfPageStart{-1, -1};
    return {n, start.paragraphIndex, start.charIndex, end.paragraphIndex, end.charIndex};
}

const QvbfPageCache::Layout *QvbfPageCache::FindLayout(const QvbfStyle *styles, int32_t width, int32_t height) const
{
    for (const Layout &layout : m_layouts)
        if (layout.width == width && layout.height == height &&
            std::memcmp(layout.styles.data(), styles, sizeof(QvbfStyle) * kQvbfStyleCount) == 0)
            return &layout;
    return nullptr;
}

const char16_t *QvbfPageCache::Find(const QvbfStyle *styles, int32_t width, int32_t height, int32_t n,
                                    const QvbfPageStart &start, const QvbfPageStart *next) const
{
    const Layout *layout = FindLayout(styles, width, height);
    if (layout == nullptr || n < 0)
        return nullptr;
    const QvbfPageStart end = next != nullptr ? *next : QvbfPageStart{-1, -1};
    const size_t run = static_cast<size_t>(n) / kRunPages;
    if (run < layout->runs.size() && layout->runs[run])
    {
        // Page 1000 is slot 488 of run 1, as 1000 = 1 * 512 + 488.
        const Page &page = layout->runs[run][static_cast<size_t>(n) % kRunPages];
        if (page.text != nullptr && page.start == start && page.next == end)
            return page.text;
    }
    const auto other = layout->others.find(KeyOf(n, start, next));
    return other != layout->others.end() ? other->second : nullptr;
}

void QvbfPageCache::Add(const QvbfStyle *styles, int32_t width, int32_t height, int32_t n, const QvbfPageStart &start,
                        const QvbfPageStart *next, size_t pageCount, const char16_t *text)
{
    if (n < 0)
        return;
    Layout *layout = const_cast<Layout *>(FindLayout(styles, width, height));
    if (layout == nullptr)
    {
        Layout fresh;
        std::memcpy(fresh.styles.data(), styles, sizeof(QvbfStyle) * kQvbfStyleCount);
        fresh.width = width;
        fresh.height = height;
        // Rounded up: 1000 pages give (1000 + 511) / 512 = 2 runs. The size stays that of the
        // first list added, so pages of a longer list beyond the last run go to others.
        fresh.runs.resize((pageCount + kRunPages - 1) / kRunPages);
        m_layouts.push_back(std::move(fresh));
        layout = &m_layouts.back();
    }
    const QvbfPageStart end = next != nullptr ? *next : QvbfPageStart{-1, -1};
    const size_t run = static_cast<size_t>(n) / kRunPages;
    if (run < layout->runs.size())
    {
        std::unique_ptr<Page[]> &pages = layout->runs[run];
        if (!pages)
            pages = std::make_unique<Page[]>(kRunPages);
        Page &page = pages[static_cast<size_t>(n) % kRunPages];
        // A null text marks a free slot; the first page to take it stays there.
        if (page.text == nullptr)
        {
            page = Page{start, end, text};
            return;
        }
    }
    // emplace leaves an existing entry alone, so the first text kept under a key wins.
    layout->others.emplace(KeyOf(n, start, next), text);
}
