#pragma once

// One step of the lanes' layout (QvbfLanePagination.cpp) for many lanes at once. The layout of blocks,
// inline runs, remarks, illustrations and page breaks is a few sums that vector instructions work out
// for 8 or 16 lanes together, without a branch on the paragraph's kind. What they do not cover (blocks
// that open more than one page, odd style tables, fields beyond the bounds below) is left to each lane's
// QvbfLayout.
//
// The sums are kept in 32 bits. They stay exact because a step only takes the paragraphs and pens that
// keep them small (see the bounds in QvbfLaneSteps.cpp); anything larger is left to the layouts, which
// work in 64 bits.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLayout.h"

#include <cstdint>

// Lanes one step takes at most.
inline constexpr int kQvbfStepLanes = 64;

// The records of one step, one per lane, a field per array. Only what a layout reads is kept: the style
// as its row of the style table, whether the paragraph begins a line, and the place of illustrations
// alone (their size; the image fields of other records hold anything).
struct QvbfLaneRecords
{
    alignas(32) int32_t kind[kQvbfStepLanes];
    alignas(32) int32_t row[kQvbfStepLanes];
    alignas(32) int32_t beginsLine[kQvbfStepLanes]; // -1 when it begins a line, else 0
    alignas(32) int32_t width[kQvbfStepLanes];
    alignas(32) int32_t length[kQvbfStepLanes];
    alignas(32) int32_t imageWidth[kQvbfStepLanes];
    alignas(32) int32_t imageHeight[kQvbfStepLanes];

    // A record a layout places as it would the stored one.
    QvbfParagraphRecord Record(int lane) const
    {
        const auto k = static_cast<size_t>(lane);
        QvbfParagraphRecord record;
        record.kind = static_cast<char>(kind[k]);
        record.style = row[k] < kQvbfStyleCount - 1 ? static_cast<char>('1' + row[k]) : 't';
        record.lineStart = beginsLine[k] != 0 ? '0' : '1';
        record.widthOrImage = width[k];
        record.textLength = length[k];
        if (record.kind == kQvbfIllustration)
            record.SetImageSize(imageWidth[k], imageHeight[k]);
        return record;
    }
};

// The lanes' pens while steps are taken. A lane whose pen is beyond what the steps can hold is "wide":
// its pen is then its layout's alone and the steps leave all its paragraphs to the layout.
struct QvbfLanePens
{
    alignas(32) int32_t x[kQvbfStepLanes];
    alignas(32) int32_t y[kQvbfStepLanes];
    alignas(32) int32_t afterImage[kQvbfStepLanes]; // -1 or 0
    alignas(32) int32_t wide[kQvbfStepLanes];       // -1 or 0

    static constexpr int64_t kMostCoordinate = int64_t{1} << 28;

    // Takes a layout's pen, or marks the lane wide.
    void Take(int lane, const QvbfLayoutPen &pen)
    {
        const auto k = static_cast<size_t>(lane);
        const bool held =
            pen.x >= -kMostCoordinate && pen.x <= kMostCoordinate && pen.y >= 0 && pen.y <= kMostCoordinate;
        wide[k] = held ? 0 : -1;
        x[k] = held ? static_cast<int32_t>(pen.x) : 0;
        y[k] = held ? static_cast<int32_t>(pen.y) : 0;
        afterImage[k] = pen.afterImage ? -1 : 0;
    }
    // Hands a lane's pen back to its layout (a wide lane's is there already).
    void Give(int lane, QvbfLayoutPen &pen) const
    {
        const auto k = static_cast<size_t>(lane);
        if (wide[k] != 0)
            return;
        pen.x = x[k];
        pen.y = y[k];
        pen.afterImage = afterImage[k] != 0;
    }
};

// The page each lane's paragraph opened in a step: it begins at that paragraph (afterPlaced 0) or at the
// one after it (-1), at character.
struct QvbfLanePages
{
    alignas(32) int32_t afterPlaced[kQvbfStepLanes];
    alignas(32) int32_t character[kQvbfStepLanes];
};

// The lanes a step left to their layouts, those whose paragraph opened a page (QvbfLanePages says
// where) and those whose paragraph, a tall illustration, opened one more after it, as bits (bit k for
// lane k).
struct QvbfStepLeft
{
    uint64_t lanes = 0;
    uint64_t opened = 0;
    uint64_t openedTwice = 0;
};

class QvbfLaneSteps
{
public:
    explicit QvbfLaneSteps(const QvbfLayoutMetrics &metrics);

    // Whether steps are taken at all: the processor has the vector instructions, and the page and the
    // style table are within the bounds the steps' sums are exact in.
    bool Usable() const { return m_usable; }

    // Lays out placed's paragraphs of the lanes whose bits (bit k for lane k) are set in lanes, next
    // holding the paragraph after each, where the step can: those lanes' pens move on, and a paragraph
    // opens at most one page, which the caller adds to the lane's list (an illustration taller than the
    // page one more, at the paragraph after it). Page breaks are placed only in
    // the lanes of breaksSeen (a lane's first break is the caller's to note). The others of lanes are
    // left, their pens untouched, for the caller's layouts.
    QvbfStepLeft Step(const QvbfLaneRecords &placed, const QvbfLaneRecords &next, QvbfLanePens &pens,
                      QvbfLanePages &pages, uint64_t lanes, uint64_t breaksSeen) const;

    // Style-table columns by row (rows past the style table's unused), and the block lines of
    // QvbfLayoutMetrics by row for full-width [0] and half-width [1] cells; countable is -1 where a step
    // counts such a block's lines.
    struct Tables
    {
        // As many as the widest vectors' lanes.
        static constexpr int kEntries = 16;
        alignas(64) int32_t lineHeight[kEntries] = {};
        alignas(64) int32_t fullWidth[kEntries] = {};
        alignas(64) int32_t halfWidth[kEntries] = {};
        alignas(64) int32_t remarkWidth[kEntries] = {};
        alignas(64) int32_t remarkHeight[kEntries] = {};
        alignas(64) int32_t indent[kEntries] = {};
        alignas(64) int32_t perLine[2][kEntries] = {};
        alignas(64) int32_t afterIndent[2][kEntries] = {};
        alignas(64) int32_t countable[2][kEntries] = {};
        int32_t width = 0;
        int32_t height = 0;
    };

private:
    Tables m_tables;
    bool m_usable = false;
};

// What a glance at a text offset's digits compares with: the digits (count, then the first three as
// characters, the third 0 when there are two) of the largest offset whose texts of up to mostLength
// bytes surely lie inside the file; count 0 when a glance tells nothing.
struct QvbfHeldOffsets
{
    int digits = 0;
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
    int32_t mostLength = 0;
};

// Fills lanes first .. first + count - 1 of records (count <= kQvbfStepLanes - first) from count stored
// entries one after another from entries, every field but the image size, the text length as stored.
// Returns as bits (bit k for entry k) the entries that need a closer look: illustrations, whose place is
// their size, and texts whose offset does not show at a glance that their length is held by the file.
uint64_t DecodeLaneEntries(const uint8_t *entries, int count, QvbfLaneRecords &records, int first,
                           const QvbfHeldOffsets &held);

// For tests and measurements: false makes every layout leave the steps untaken (true by default).
void AllowLaneSteps(bool allowed);
// For tests and measurements: false makes the steps take 8 lanes at a time (AVX2) on processors that
// could take 16 (true by default).
void AllowWideLaneSteps(bool allowed);
