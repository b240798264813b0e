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
// Each lane is laid out as if it began a book. After a page break the layout starts afresh on a new page
// whatever came before it, so from its first page break on a lane's pages are the book's. The lanes are
// then joined in paragraph order: the paragraphs of a lane up to its first break are laid out again
// after the pages before them, and once that layout stands where the lane's did after the break, the
// lane's pages are taken as they are; a lane without a break, or one whose layout does not meet the
// lane's (odd style tables), is laid out again to its end. The result is the one-pass layout's.

#include "EBookLib/EntryOrder.h"
#include "EBookLib/ParallelRanges.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLaneSteps.h"
#include "EBookLib/QvbfLayout.h"
#include "EBookLib/QvbfParagraphTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace
{

// Lanes one thread lays out together: their entries of one step fill a few dozen cache lines.
constexpr int kLanesPerThread = 64;
static_assert(kLanesPerThread <= kQvbfStepLanes, "a step takes every lane of a thread");
// No lane shorter than this on average: the paragraphs before a lane's first break are laid out twice.
constexpr int32_t kShortestLane = 1024;
constexpr size_t kParagraphsPerThread = 30000;
// The lanes' walks of several threads side by side slow each other down (they share the caches and the
// memory bus, and much of a walk waits for entries to arrive from memory): with the vector steps, two
// threads lay a large book out in about the time it takes to read it, while four spend a third more
// processor time to save an eighth of the wall time.
constexpr int kMostThreads = 2;
// Steps between the threads' reports of the pages they made, and how far ahead entries are fetched.
constexpr int32_t kReportEvery = 256;
constexpr int kFetchAhead = 8;
constexpr size_t kMostKeptRecords = 1024;

struct Lane
{
    int32_t first = 0;  // its first paragraph
    int32_t count = 0;  // its paragraphs
    int32_t column = 0; // where its entries stand in a step's block
    // Its first page break that does not end the book, and where its layout stood right after it.
    // The open page is kept as it was then: a page break right after it moves the page's start on.
    int32_t breakAt = -1;
    size_t pagesAtBreak = 0;
    QvbfPageStart openAtBreak;
    QvbfLayoutPen penAtBreak;
    // The records of its paragraphs up to the one after that break (or after its last paragraph),
    // opening[t] being paragraph first + t's, for laying them out again without reading the entries a
    // second time; none once there would be more than kMostKeptRecords.
    std::vector<QvbfParagraphRecord> opening;
    bool keepsOpening = true;
};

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

} // namespace

bool QVBF::PaginateInLanes(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                           size_t pageLimit) const
{
    const int32_t n = m_paragraphCount;
    const int32_t m = n - 1; // paragraphs 1 .. n-1 form the stored walk
    const int threads = std::clamp(ParallelParts(static_cast<size_t>(n), kParagraphsPerThread), 1, kMostThreads);
    const int32_t lanes = std::min(threads * kLanesPerThread, m / kShortestLane);
    if (lanes < 2)
        return false;

    // Lane k begins at the paragraph stored at position 1 + k.
    std::vector<Lane> lane(static_cast<size_t>(lanes));
    EntryOrderCursor order(n);
    order.Next(); // position 0 holds paragraph 0
    for (int32_t k = 0; k < lanes; ++k)
    {
        lane[static_cast<size_t>(k)].first = order.Next();
        lane[static_cast<size_t>(k)].column = k;
    }
    std::vector<Lane *> inBookOrder(lane.size());
    for (size_t k = 0; k < lane.size(); ++k)
        inBookOrder[k] = &lane[k];
    std::sort(inBookOrder.begin(), inBookOrder.end(), [](const Lane *a, const Lane *b) { return a->first < b->first; });
    for (size_t k = 0; k < inBookOrder.size(); ++k)
        inBookOrder[k]->count = (k + 1 < inBookOrder.size() ? inBookOrder[k + 1]->first : n) - inBookOrder[k]->first;

    const QvbfLayoutMetrics metrics(styles, width, height, m_firstLineIndent, pageLimit);
    std::vector<QvbfPageList> lanePages(lane.size());
    std::vector<QvbfLayout> layouts;
    layouts.reserve(lane.size());
    for (size_t k = 0; k < lane.size(); ++k)
    {
        lanePages[k].push_back({lane[k].first, 0});
        layouts.emplace_back(lanePages[k], metrics);
    }

    const QvbfLaneSteps laneSteps(metrics);
    std::atomic<size_t> pagesMade{0};
    std::atomic<bool> tooMany{false};
    const QvbfParagraphTable &table = *m_paragraphs;
    RunParts(threads, [&](int part) {
        const auto from = static_cast<size_t>(std::min<int32_t>(lanes, part * kLanesPerThread));
        const auto to = static_cast<size_t>(std::min<int32_t>(lanes, (part + 1) * kLanesPerThread));
        if (from >= to)
            return;
        int32_t steps = 0;
        for (size_t k = from; k < to; ++k)
            steps = std::max(steps, lane[k].count);
        const auto wrap = [m](int64_t position) {
            return static_cast<int32_t>(position > m ? position - m : position);
        };
        // Step j reads the j-th paragraph of every lane (and, one step after a lane's last, the paragraph
        // after it); base is where paragraph 1 + j is stored, lane k's entry is k entries on.
        EntryPositionCursor base(n, 1);
        EntryPositionCursor ahead(n, 1);
        for (int k = 0; k < kFetchAhead; ++k)
            ahead.Next();
        const auto width = static_cast<int32_t>(to - from);
        // The records of a step and of the one before it, whose paragraphs are laid out now.
        QvbfLaneRecords records[2];
        // The lanes' pens, kept here during the walk; a lane's layout gets its pen for each paragraph
        // it places.
        QvbfLanePens pens;
        QvbfLanePages opened;
        const uint64_t everyLane = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
        // Lanes that met their first page break, and those that still keep records.
        uint64_t breaksSeen = 0;
        uint64_t keepingLanes = everyLane;
        // Lanes that have a paragraph at the step (the others ended), dropped as their counts pass;
        // the paragraph of the lane that ends the book has none after it.
        uint64_t present = everyLane;
        std::vector<std::pair<int32_t, int>> endings;
        int32_t bookEndsAt = -1;
        uint64_t bookEndLane = 0;
        for (size_t k = from; k < to; ++k)
        {
            const auto column = static_cast<int>(k - from);
            endings.emplace_back(lane[k].count, column);
            if (lane[k].first + lane[k].count == n)
            {
                bookEndsAt = lane[k].count;
                bookEndLane = uint64_t{1} << column;
            }
        }
        std::sort(endings.begin(), endings.end());
        size_t ended = 0;
        for (size_t k = from; k < to; ++k)
            pens.Take(static_cast<int>(k - from), layouts[k].Pen());
        // Pages the thread's lanes made so far, and the part of them the other threads know of. A lane
        // stops at the book's page limit on its own; the thread stops once its lanes together pass it.
        size_t made = 0;
        size_t reported = 0;
        for (int32_t j = 0; j <= steps; ++j)
        {
            // The entries of a step to come are fetched during this one, a third of their lines at a time:
            // fetched all at once, they would wait for each other.
            const int32_t coming = wrap(int64_t{ahead.Next()} + lane[from].column);
            const uint8_t *const comingEntries = table.EntryAt(coming + width <= m ? coming : 1);
            const int32_t blockBytes = width * kQvbfParagraphEntrySize;
            const auto fetch = [comingEntries, blockBytes](int third) {
                const int32_t end = third == 2 ? blockBytes : blockBytes / 192 * 64 * (third + 1);
                for (int32_t byte = blockBytes / 192 * 64 * third; byte < end; byte += 64)
                    __builtin_prefetch(comingEntries + byte);
                if (third == 2)
                    __builtin_prefetch(comingEntries + blockBytes - 1);
            };
            fetch(0);
            // This step's entries, which wrap round to position 1 after the last one.
            const int32_t at = wrap(int64_t{base.Next()} + lane[from].column);
            const int32_t before = std::min(width, m + 1 - at);
            QvbfLaneRecords &read = records[j & 1];
            const QvbfLaneRecords &pending = records[(j + 1) & 1];
            table.DecodeStoredForLanes(at, before, read, 0);
            if (before < width)
                table.DecodeStoredForLanes(1, width - before, read, before);
            fetch(1);
            if (j == 0)
            {
                fetch(2);
                continue;
            }
            // The compiler cannot tell that the layouts' stores leave these pointers be.
            Lane *const lanes = lane.data();
            QvbfLayout *const laneLayouts = layouts.data();
            // The step places the paragraphs it can of the lanes that have one here and one after it
            // and keep no records; each other paragraph goes through its lane's layout.
            for (; ended < endings.size() && endings[ended].first < j; ++ended)
                present &= ~(uint64_t{1} << endings[ended].second);
            const uint64_t stepped =
                laneSteps.Usable() ? present & ~keepingLanes & (j == bookEndsAt ? ~bookEndLane : everyLane) : 0;
            const QvbfStepLeft step =
                stepped != 0 ? laneSteps.Step(pending, read, pens, opened, stepped, breaksSeen) : QvbfStepLeft{};
            fetch(2);
            for (uint64_t bits = step.opened; bits != 0; bits &= bits - 1)
            {
                const int column = __builtin_ctzll(bits);
                const size_t k = from + static_cast<size_t>(column);
                laneLayouts[k].AddPage(lanes[k].first + j - 1 - opened.afterPlaced[column], opened.character[column]);
                ++made;
            }
            const uint64_t left = step.lanes | (present & ~stepped);
            for (uint64_t bits = left; bits != 0; bits &= bits - 1)
            {
                const int column = __builtin_ctzll(bits);
                const size_t k = from + static_cast<size_t>(column);
                Lane &own = lanes[k];
                if (j > own.count)
                    continue;
                const int32_t paragraph = own.first + j;
                const bool hasCurrent = paragraph < n;
                const QvbfParagraphRecord previous = pending.Record(column);
                const QvbfParagraphRecord current = read.Record(column);
                if (own.keepsOpening)
                {
                    if (j == 1)
                        own.opening.push_back(previous);
                    if (hasCurrent)
                        own.opening.push_back(current);
                    if (own.opening.size() > kMostKeptRecords)
                    {
                        own.keepsOpening = false;
                        own.opening = {};
                        keepingLanes &= ~(uint64_t{1} << column);
                    }
                }
                // Paragraph - 1 of lane k, laid out; watching for the lane's first page break.
                QvbfLayout &layout = laneLayouts[k];
                pens.Give(column, layout.Pen());
                const size_t pagesBefore = layout.PagesAdded();
                layout.Place(paragraph - 1, previous, hasCurrent ? &current : nullptr);
                made += layout.PagesAdded() - pagesBefore;
                pens.Take(column, layout.Pen());
                if (own.breakAt < 0 && previous.kind == kQvbfPageBreak && hasCurrent)
                {
                    const QvbfPageList &ownPages = lanePages[k];
                    own.breakAt = paragraph - 1;
                    own.pagesAtBreak = ownPages.size();
                    own.openAtBreak = ownPages.back();
                    own.penAtBreak = layout.Pen();
                    own.keepsOpening = false;
                    keepingLanes &= ~(uint64_t{1} << column);
                    breaksSeen |= uint64_t{1} << column;
                }
            }
            // A lane whose list is full has made at least pageLimit pages: the thread stops before it
            // would lay out another paragraph in that lane.
            if (made >= pageLimit)
            {
                tooMany = true;
                return;
            }
            if (j % kReportEvery == 0 || j == steps)
            {
                if (pagesMade.fetch_add(made - reported) + made - reported > pageLimit)
                    tooMany = true;
                reported = made;
                if (tooMany)
                    return;
            }
        }
        for (size_t k = from; k < to; ++k)
            pens.Give(static_cast<int>(k - from), layouts[k].Pen());
    });
    if (tooMany)
        return false;

    // Joined in paragraph order onto the layout of paragraph 0.
    // The joined list holds about the lanes' pages: taken in one allocation and mapped at once, it is
    // neither copied as it grows nor faulted in a page at a time.
    size_t lanesPageCount = 1;
    for (const QvbfPageList &own : lanePages)
        lanesPageCount += own.size();
    QvbfPageList joined;
    ReserveMapped(joined, lanesPageCount);
    joined.push_back({0, 0});
    QvbfLayout book(joined, metrics);
    LayOutParagraphs(book, 0, 0);
    for (const Lane *each : inBookOrder)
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
                LayOutParagraphs(book, from, to);
                return;
            }
            for (int32_t p = from; p <= to && !book.Full(); ++p)
            {
                const auto at = static_cast<size_t>(p - each->first);
                book.Place(p, kept[at], at + 1 < kept.size() ? &kept[at + 1] : nullptr);
            }
        };
        int32_t from = each->first;
        if (each->breakAt >= 0)
        {
            layOutAgain(each->first, each->breakAt);
            if (book.Pen().SameAs(each->penAtBreak) && joined.back() == each->openAtBreak)
            {
                // From here on the book's layout is the lane's, changes to the open page included.
                joined.back() = own[each->pagesAtBreak - 1];
                joined.insert(joined.end(), own.begin() + static_cast<std::ptrdiff_t>(each->pagesAtBreak), own.end());
                book.Pen() = layouts[k].Pen();
                from = last + 1;
            }
            else
            {
                from = each->breakAt + 1;
            }
        }
        layOutAgain(from, last);
        if (book.Full())
            return false;
    }
    pages = std::move(joined);
    return true;
}
