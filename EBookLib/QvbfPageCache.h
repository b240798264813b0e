#pragma once

// The rendered pages of one form (HTML or plain text) of a book, found by layout and page number. A
// layout is a style table, a width and a height; its pages sit in a table indexed by page number, in
// runs of a fixed number of pages made when a page of the run is first kept, so finding or adding a page
// never rehashes or moves what is kept, and never touches more fresh memory than one run. A page is told
// apart by where it begins and ends as well, so page lists of one layout that differ (a caller's own
// list) never mix; such a page goes to a side table.

#include "EBookLib/Qvbf.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QvbfPageCache
{
public:
    // The kept text of page n that begins at start and ends at next (null: none), or null.
    const char16_t *Find(const QvbfStyle *styles, int32_t width, int32_t height, int32_t n, const QvbfPageStart &start,
                         const QvbfPageStart *next) const;
    // Keeps text for that page; pageCount is the size of the page list it belongs to.
    void Add(const QvbfStyle *styles, int32_t width, int32_t height, int32_t n, const QvbfPageStart &start,
             const QvbfPageStart *next, size_t pageCount, const char16_t *text);

private:
    struct Page
    {
        QvbfPageStart start;
        QvbfPageStart next{-1, -1};
        const char16_t *text = nullptr;
    };
    using PageKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;
    struct Layout
    {
        std::array<QvbfStyle, kQvbfStyleCount> styles;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<std::unique_ptr<Page[]>> runs;  // page n is runs[n / kRunPages][n % kRunPages]
        std::map<PageKey, const char16_t *> others; // pages of other lists of the layout
    };

    static constexpr size_t kRunPages = 512;

    const Layout *FindLayout(const QvbfStyle *styles, int32_t width, int32_t height) const;
    static PageKey KeyOf(int32_t n, const QvbfPageStart &start, const QvbfPageStart *next);

    std::vector<Layout> m_layouts;
};
