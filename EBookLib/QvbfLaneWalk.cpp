#include "EBookLib/QvbfLaneWalk.h"

#include "EBookLib/EntryOrder.h"
#include "EBookLib/QvbfLaneSteps.h"
#include "EBookLib/QvbfParagraphTable.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace
{

// Steps between the threads' reports of the pages they made, and how far ahead entries are fetched.
constexpr int32_t kReportEvery = 256;
constexpr int kFetchAhead = 8;
constexpr size_t kMostKeptRecords = 1024;
// Room first taken for a lane's opening records (most lanes meet a page break well before), and the step
// after which each lane's page list takes room for the pages its whole length will make at the rate so
// far: lists grown a doubling at a time cost a fresh block and a copy each, in memory the walk keeps
// cold.
constexpr size_t kOpeningRoom = 64;
constexpr int32_t kPlanPagesAt = 128;
// The step at which a walk that needs page breaks counts the lanes that met one.
constexpr int32_t kBreaksCountedAt = 64;

uint64_t LaneBit(int column)
{
    return uint64_t{1} << column;
}

// Lanes of columns from .. from + width - 1 that a step takes together, and what it keeps of them.
struct Group
{
    size_t from = 0;
    int width = 0;
    // The records of a step and of the one before it, whose paragraphs are laid out now.
    QvbfLaneRecords records[2];
    // The lanes' pens, kept here during the walk; a lane's layout gets its pen for each paragraph it
    // places.
    QvbfLanePens pens;
    QvbfLanePages opened;
    // Lanes (bit k for column from + k) that met their first page break, and that have a paragraph at
    // the step (the others ended), dropped as their counts pass.
    uint64_t every = 0;
    uint64_t breaksSeen = 0;
    uint64_t present = 0;
    std::vector<std::pair<int32_t, int>> endings;
    size_t ended = 0;
    // The steps until its last lane ends.
    int32_t steps = 0;
    // The paragraph of the lane that ends the book has none after it.
    int32_t bookEndsAt = -1;
    uint64_t bookEndLane = 0;

    Group(const QvbfLaneBook &book, size_t first, int lanes) : from(first), width(lanes)
    {
        every = width >= 64 ? ~uint64_t{0} : LaneBit(width) - 1;
        present = every;
        for (int column = 0; column < width; ++column)
        {
            const QvbfLane &lane = book.lanes[from + static_cast<size_t>(column)];
            endings.emplace_back(lane.count, column);
            steps = std::max(steps, lane.count);
            if (lane.first + lane.count == book.paragraphCount)
            {
                bookEndsAt = lane.count;
                bookEndLane = LaneBit(column);
            }
            pens.Take(column, book.layouts[from + static_cast<size_t>(column)].Pen());
        }
        std::sort(endings.begin(), endings.end());
    }

    // Takes room in each lane's page list for the pages its whole length makes at the rate of its first
    // j paragraphs, and a quarter more; never for more pages than it has paragraphs (a lane of pages
    // longer than that grows its list as it goes).
    void PlanPages(const QvbfLaneBook &book, int32_t j) const
    {
        for (int column = 0; column < width; ++column)
        {
            const size_t k = from + static_cast<size_t>(column);
            QvbfPageList &own = book.pages[k];
            const auto count = static_cast<size_t>(book.lanes[k].count);
            own.reserve(std::min(own.size() * count / static_cast<size_t>(j) * 5 / 4, count) + 8);
        }
    }

    // Lays out paragraph first + j - 1 of each lane (records[(j + 1) & 1] holds them, records[j & 1] the
    // ones after them); the pages made are added to made.
    void Step(const QvbfLaneBook &book, int32_t j, size_t &made)
    {
        const int32_t n = book.paragraphCount;
        const QvbfLaneRecords &read = records[j & 1];
        const QvbfLaneRecords &pending = records[(j + 1) & 1];
        // The compiler cannot tell that the layouts' stores leave these pointers be.
        QvbfLane *const lanes = book.lanes.data();
        QvbfLayout *const layouts = book.layouts.data();
        // The step places the paragraphs it can of the lanes that have one here and one after it, after
        // their first page break; each other paragraph goes through its lane's layout.
        for (; ended < endings.size() && endings[ended].first < j; ++ended)
            present &= ~LaneBit(endings[ended].second);
        const uint64_t stepped =
            book.steps.Usable() ? present & breaksSeen & (j == bookEndsAt ? ~bookEndLane : every) : 0;
        const QvbfStepLeft step =
            stepped != 0 ? book.steps.Step(pending, read, pens, opened, stepped, breaksSeen) : QvbfStepLeft{};
        for (uint64_t bits = step.opened; bits != 0; bits &= bits - 1)
        {
            const int column = __builtin_ctzll(bits);
            const size_t k = from + static_cast<size_t>(column);
            layouts[k].AddPage(lanes[k].first + j - 1 - opened.afterPlaced[column], opened.character[column]);
            ++made;
        }
        for (uint64_t bits = step.openedTwice; bits != 0; bits &= bits - 1)
        {
            const auto k = from + static_cast<size_t>(__builtin_ctzll(bits));
            layouts[k].AddPage(lanes[k].first + j, 0);
            ++made;
        }
        for (uint64_t bits = step.lanes | (present & ~stepped); bits != 0; bits &= bits - 1)
        {
            const int column = __builtin_ctzll(bits);
            const size_t k = from + static_cast<size_t>(column);
            QvbfLane &own = lanes[k];
            if (j > own.count)
                continue;
            const int32_t paragraph = own.first + j;
            const bool hasCurrent = paragraph < n;
            const QvbfParagraphRecord previous = pending.Record(column);
            const QvbfParagraphRecord current = read.Record(column);
            if (own.breakAt < 0)
            {
                // Up to its first page break a lane is only read: the join lays those paragraphs out
                // after the pages before them. A page break starts the page after it whatever came
                // before, so the lane's own layout starts there, on a page of its own with nothing
                // on it (the join checks that the book's layout stands there too).
                if (own.keepsOpening)
                {
                    if (j == 1)
                    {
                        own.opening.reserve(kOpeningRoom);
                        own.opening.push_back(previous);
                    }
                    if (hasCurrent)
                        own.opening.push_back(current);
                    if (own.opening.size() > kMostKeptRecords)
                    {
                        own.keepsOpening = false;
                        own.opening = {};
                    }
                }
                if (previous.kind == kQvbfPageBreak && hasCurrent)
                {
                    QvbfPageList &ownPages = book.pages[k];
                    ownPages.back() = {paragraph, 0};
                    own.breakAt = paragraph - 1;
                    own.pagesAtBreak = ownPages.size();
                    own.openAtBreak = ownPages.back();
                    own.penAtBreak = {};
                    own.keepsOpening = false;
                    layouts[k].Pen() = {};
                    pens.Take(column, {});
                    breaksSeen |= LaneBit(column);
                }
                continue;
            }
            // Paragraph - 1 of the lane, laid out.
            QvbfLayout &layout = layouts[k];
            pens.Give(column, layout.Pen());
            const size_t pagesBefore = layout.PagesAdded();
            layout.Place(paragraph - 1, previous, hasCurrent ? &current : nullptr);
            made += layout.PagesAdded() - pagesBefore;
            pens.Take(column, layout.Pen());
        }
    }
};

} // namespace

void WalkLanes(const QvbfLaneBook &book, size_t from, size_t to)
{
    if (from >= to)
        return;
    const int32_t n = book.paragraphCount;
    const int32_t m = n - 1; // paragraphs 1 .. n-1 form the stored walk
    const QvbfParagraphTable &table = book.table;
    std::vector<std::unique_ptr<Group>> groups;
    int32_t steps = 0;
    for (size_t first = from; first < to; first += kQvbfStepLanes)
        groups.push_back(
            std::make_unique<Group>(book, first, static_cast<int>(std::min<size_t>(kQvbfStepLanes, to - first))));
    for (size_t k = from; k < to; ++k)
        steps = std::max(steps, book.lanes[k].count);
    const auto wrap = [m](int64_t position) { return static_cast<int32_t>(position > m ? position - m : position); };
    // Step j reads the j-th paragraph of every lane (and, one step after a lane's last, the paragraph
    // after it); base is where paragraph 1 + j is stored, the entry of the lane of column k is k entries
    // on. The block of a step to come is fetched a part before each group's, so that the fetches do not
    // wait for each other.
    EntryPositionCursor base(n, 1);
    EntryPositionCursor ahead(n, 1);
    for (int k = 0; k < kFetchAhead; ++k)
        ahead.Next();
    const auto width = static_cast<int32_t>(to - from);
    // A block not aligned to cache lines touches one line more than its size holds.
    const int32_t blockLines = (width * kQvbfParagraphEntrySize + 63) / 64 + 1;
    const auto parts = static_cast<int32_t>(groups.size());
    // Pages the thread's lanes made so far, and the part of them the other threads know of. A lane stops
    // at the book's page limit on its own; the thread stops once its lanes together pass it.
    size_t made = 0;
    size_t reported = 0;
    for (int32_t j = 0; j <= steps; ++j)
    {
        const int32_t stepBase = base.Next();
        const int32_t coming = wrap(int64_t{ahead.Next()} + static_cast<int64_t>(from));
        const uint8_t *const comingEntries = table.EntryAt(coming + width <= m ? coming : 1);
        for (int32_t part = 0; part < parts; ++part)
        {
            Group &group = *groups[static_cast<size_t>(part)];
            // A group whose lanes all ended is neither fetched nor read any more.
            if (j + kFetchAhead <= group.steps)
                for (int32_t line = blockLines * part / parts; line < blockLines * (part + 1) / parts; ++line)
                    __builtin_prefetch(comingEntries + std::min(line * 64, width * kQvbfParagraphEntrySize - 1));
            if (j > group.steps)
                continue;
            // This step's entries of the group, which wrap round to position 1 after the last one.
            const int32_t at = wrap(int64_t{stepBase} + static_cast<int64_t>(group.from));
            const int32_t before = std::min(group.width, m + 1 - at);
            QvbfLaneRecords &read = group.records[j & 1];
            table.DecodeStoredForLanes(at, before, read, 0);
            if (before < group.width)
                table.DecodeStoredForLanes(1, group.width - before, read, before);
            if (j > 0)
                group.Step(book, j, made);
            if (j == kPlanPagesAt)
                group.PlanPages(book, j);
        }
        if (j == kBreaksCountedAt && book.needsBreaks)
        {
            size_t broken = 0;
            for (const std::unique_ptr<Group> &group : groups)
                broken += static_cast<size_t>(__builtin_popcountll(group->breaksSeen));
            if (2 * broken < to - from)
            {
                book.givenUp = true;
                return;
            }
        }
        // A lane whose list is full has made at least pageLimit pages: the thread stops before it would
        // lay out another paragraph in that lane.
        if (made >= book.pageLimit)
        {
            book.givenUp = true;
            return;
        }
        if (j % kReportEvery == 0 || j == steps)
        {
            if (book.pagesMade.fetch_add(made - reported) + made - reported > book.pageLimit)
                book.givenUp = true;
            reported = made;
            if (book.givenUp)
                return;
        }
    }
    for (const std::unique_ptr<Group> &group : groups)
        for (int column = 0; column < group->width; ++column)
            group->pens.Give(column, book.layouts[group->from + static_cast<size_t>(column)].Pen());
}
