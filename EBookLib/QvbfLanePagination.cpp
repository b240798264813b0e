// Laying out a large book in parts side by side, reading its paragraph entries in the order the file
// stores them.
//
// The stored order walks the paragraphs 1 .. n-1 with a fixed step s (EntryOrder.cpp): the entry after
// paragraph i's is paragraph i + s's. Read in paragraph order, every entry lies far from the one before,
// and a book of millions of paragraphs costs one cache and translation miss per paragraph. So the book is
// cut into lanes that begin at the paragraphs of the first stored entries, a, a + s, a + 2s, ...: the
// j-th paragraphs of all lanes are then stored side by side, and the lanes are laid out together, one
// contiguous block of entries per step.
//
// After a page break the layout starts afresh on a new page whatever came before it, so each lane is
// only read up to its first page break and laid out from the page after it on: from there on its pages
// are the book's. The lanes are then joined in paragraph order: the paragraphs of a lane up to its first
// break are laid out after the pages before them, and once that layout stands where the lane's began
// after the break, the lane's pages are taken as they are; a lane without a break, or one whose layout
// does not meet the lane's (odd style tables), is laid out again to its end. The result is the one-pass
// layout's.

#include "EBookLib/EntryOrder.h"
#include "EBookLib/ParallelRanges.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLaneSteps.h"
#include "EBookLib/QvbfLaneWalk.h"
#include "EBookLib/QvbfLayout.h"
#include "EBookLib/QvbfParagraphTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{

// Lanes one thread lays out together: their entries of one step fill a block of a few kilobytes, whose
// lines the processor fetches ahead once the block's first ones are asked for.
constexpr int kLanesPerThread = 4 * kQvbfStepLanes;
// No lane shorter than this on average: the paragraphs before a lane's first break are laid out twice.
constexpr int32_t kShortestLane = 1024;
constexpr size_t kParagraphsPerThread = 30000;
// Entries sampled for the share of page breaks, and the most paragraphs per break that lanes are laid
// out for without a thread's walk giving up on them.
constexpr int32_t kBreaksSampled = 8192;
constexpr int32_t kParagraphsPerBreak = 128;
// Lanes the widest vector step takes at once.
constexpr int32_t kWidestStep = 16;
// Room a lane's page list takes before the walk sees how many pages its paragraphs make.
constexpr size_t kFirstPageRoom = 32;
// The lanes' walks of several threads side by side slow each other down (they share the caches and the
// memory bus, and much of a walk waits for entries to arrive from memory): with the vector steps, two
// threads lay a large book out in about the time it takes to read it, while four spend a third more
// processor time to save an eighth of the wall time.
constexpr int kMostThreads = 2;
// Below this many paragraphs one thread lays the lanes out in less processor time and about the same
// wall time as two: the second thread's share is too short to make up for starting it and for the
// caches the threads do not share.
constexpr int32_t kOneThreadBelow = 1000000;

// Room for count pages, its memory mapped in one call: fresh memory faulted in a page at a time costs
// far more (on virtual machines most of all) than the list's writes themselves.
void ReserveMapped(QvbfPageList &pages, size_t count)
{
    pages.reserve(count);
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(pages.data()) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(pages.data() + pages.capacity()) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

// Appends the pages of from, from its page first on, in one copy (the element type's default values
// keep the vector's own insert copying a page at a time).
void AppendPages(QvbfPageList &pages, const QvbfPageList &from, size_t first)
{
    static_assert(std::is_trivially_copyable_v<QvbfPageStart>);
    const size_t at = pages.size();
    const size_t count = from.size() - first;
    pages.resize(at + count);
    std::memcpy(pages.data() + at, from.data() + first, count * sizeof(QvbfPageStart));
}

// Whether a book of m paragraphs after the first has page breaks enough for its lanes to meet one early
// (about one paragraph in a hundred): the stored order spreads the entries stored first over the whole
// book, so a few thousand of them, read one after another, tell.
bool ManyPageBreaks(const QvbfParagraphTable &table, int32_t m)
{
    const int32_t sampled = std::min(m, kBreaksSampled);
    int32_t breaks = 0;
    for (int32_t position = 1; position <= sampled; ++position)
        breaks += *table.EntryAt(position) == static_cast<uint8_t>(kQvbfPageBreak) ? 1 : 0;
    return int64_t{breaks} * kParagraphsPerBreak >= sampled;
}

// The lanes' page lists, kept on each thread for its next layout with their room (up to a bound):
// lists taken fresh for each layout and given back after it made the heap return their memory to the
// system and fault it in again each time (hundreds of faults for a book of half a million paragraphs).
class KeptLanePages
{
public:
    explicit KeptLanePages(size_t lanes)
    {
        m_lists.swap(Kept());
        m_lists.resize(lanes);
        for (QvbfPageList &list : m_lists)
            list.clear();
    }
    ~KeptLanePages()
    {
        size_t room = 0;
        for (const QvbfPageList &list : m_lists)
            room += list.capacity();
        if (room <= kMostKeptPages)
            Kept().swap(m_lists);
    }
    KeptLanePages(const KeptLanePages &) = delete;
    KeptLanePages &operator=(const KeptLanePages &) = delete;

    std::vector<QvbfPageList> &Lists() { return m_lists; }

private:
    static constexpr size_t kMostKeptPages = size_t{2} << 20;
    static std::vector<QvbfPageList> &Kept()
    {
        thread_local std::vector<QvbfPageList> kept;
        return kept;
    }
    std::vector<QvbfPageList> m_lists;
};

} // namespace

bool QVBF::PaginateInLanes(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                           size_t pageLimit, bool automatic) const
{
    const int32_t n = m_paragraphCount;
    const int32_t m = n - 1; // paragraphs 1 .. n-1 form the stored walk
    const int threads = automatic && n < kOneThreadBelow
                            ? 1
                            : std::clamp(ParallelParts(static_cast<size_t>(n), kParagraphsPerThread), 1, kMostThreads);
    // Each thread's share a whole number of vector steps wide where there are enough lanes for that.
    const int32_t most = std::min(threads * kLanesPerThread, m / kShortestLane);
    const int32_t stepWide = threads * kWidestStep;
    const int32_t lanes = most >= stepWide ? most / stepWide * stepWide : most;
    if (lanes < 2 || (automatic && !ManyPageBreaks(*m_paragraphs, m)))
        return false;

    // Lane k begins at the paragraph stored at position 1 + k.
    std::vector<QvbfLane> lane(static_cast<size_t>(lanes));
    EntryOrderCursor order(n);
    order.Next(); // position 0 holds paragraph 0
    for (int32_t k = 0; k < lanes; ++k)
    {
        lane[static_cast<size_t>(k)].first = order.Next();
        lane[static_cast<size_t>(k)].column = k;
    }
    std::vector<QvbfLane *> inBookOrder(lane.size());
    for (size_t k = 0; k < lane.size(); ++k)
        inBookOrder[k] = &lane[k];
    std::sort(inBookOrder.begin(), inBookOrder.end(),
              [](const QvbfLane *a, const QvbfLane *b) { return a->first < b->first; });
    for (size_t k = 0; k < inBookOrder.size(); ++k)
        inBookOrder[k]->count = (k + 1 < inBookOrder.size() ? inBookOrder[k + 1]->first : n) - inBookOrder[k]->first;

    const QvbfLayoutMetrics metrics(styles, width, height, m_firstLineIndent, pageLimit);
    KeptLanePages kept(lane.size());
    std::vector<QvbfPageList> &lanePages = kept.Lists();
    std::vector<QvbfLayout> layouts;
    layouts.reserve(lane.size());
    for (size_t k = 0; k < lane.size(); ++k)
    {
        lanePages[k].reserve(kFirstPageRoom);
        lanePages[k].push_back({lane[k].first, 0});
        layouts.emplace_back(lanePages[k], metrics);
    }

    const QvbfLaneSteps laneSteps(metrics);
    std::atomic<size_t> pagesMade{0};
    std::atomic<bool> givenUp{false};
    const QvbfLaneBook book{
        *m_paragraphs, laneSteps, n, lane, lanePages, layouts, pageLimit, automatic, pagesMade, givenUp,
    };
    // Each thread takes an equal share of the lanes.
    RunParts(threads, [&](int part) {
        const auto share = static_cast<size_t>((lanes + threads - 1) / threads);
        const size_t from = std::min(lane.size(), static_cast<size_t>(part) * share);
        WalkLanes(book, from, std::min(lane.size(), from + share));
    });
    if (givenUp)
        return false;

    // Joined in paragraph order onto the layout of paragraph 0.
    // The joined list holds the lanes' pages and those of the paragraphs laid out again (before the
    // lanes' first breaks, at the rate of the rest and a quarter more, but no more than there are such
    // paragraphs): taken in one allocation and mapped at once, it is neither copied as it grows nor
    // faulted in a page at a time.
    size_t lanesPageCount = 1;
    int64_t inLanePages = 0; // paragraphs the lanes' own pages hold
    for (size_t k = 0; k < lane.size(); ++k)
    {
        lanesPageCount += lanePages[k].size();
        if (lane[k].breakAt >= 0)
            inLanePages += lane[k].first + lane[k].count - lane[k].breakAt - 1;
    }
    const auto laidOutAgain = static_cast<size_t>(n - inLanePages);
    const size_t againPages =
        inLanePages > 0
            ? std::min(laidOutAgain * lanesPageCount / static_cast<size_t>(inLanePages) * 5 / 4, laidOutAgain)
            : 0;
    QvbfPageList joined;
    ReserveMapped(joined, lanesPageCount + againPages + lane.size());
    joined.push_back({0, 0});
    QvbfLayout whole(joined, metrics);
    LayOutParagraphs(whole, 0, 0);
    for (const QvbfLane *each : inBookOrder)
    {
        const auto k = static_cast<size_t>(each->column);
        const QvbfPageList &own = lanePages[k];
        const int32_t last = each->first + each->count - 1;
        // Paragraphs from .. to again, from the records the lane kept where it has them.
        const auto layOutAgain = [&](int32_t from, int32_t to) {
            const std::vector<QvbfParagraphRecord> &kept = each->opening;
            // The record after to is needed too, unless to ends the book.
            const auto needed = static_cast<size_t>(to - each->first) + (to == n - 1 ? 1 : 2);
            if (from > to || kept.size() < needed)
            {
                LayOutParagraphs(whole, from, to);
                return;
            }
            for (int32_t p = from; p <= to && !whole.Full(); ++p)
            {
                const auto at = static_cast<size_t>(p - each->first);
                whole.Place(p, kept[at], at + 1 < kept.size() ? &kept[at + 1] : nullptr);
            }
        };
        int32_t from = each->first;
        if (each->breakAt >= 0)
        {
            layOutAgain(each->first, each->breakAt);
            if (whole.Pen().SameAs(each->penAtBreak) && joined.back() == each->openAtBreak)
            {
                // From here on the book's layout is the lane's, changes to the open page included.
                joined.back() = own[each->pagesAtBreak - 1];
                AppendPages(joined, own, each->pagesAtBreak);
                whole.Pen() = layouts[k].Pen();
                from = last + 1;
            }
            else
            {
                from = each->breakAt + 1;
            }
        }
        layOutAgain(from, last);
        if (whole.Full())
            return false;
    }
    pages = std::move(joined);
    return true;
}
