#pragma once

// One thread's walk through its lanes of a book laid out in lanes (QvbfLanePagination.cpp). Step j lays
// out the j-th paragraph of each lane; the entries of a step are stored side by side, so each step reads
// one block of them. The lanes are taken kQvbfStepLanes at a time by the vector steps (QvbfLaneSteps),
// each lane's own layout placing what those leave.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLayout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class QvbfParagraphTable;
class QvbfLaneSteps;

struct QvbfLane
{
    int32_t first = 0;  // its first paragraph
    int32_t count = 0;  // its paragraphs
    int32_t column = 0; // where its entries stand in a step's block (its index among the lanes)
    // Its first page break that does not end the book, and where its layout stood right after it.
    // The open page is kept as it was then: a page break right after it moves the page's start on.
    int32_t breakAt = -1;
    size_t pagesAtBreak = 0;
    QvbfPageStart openAtBreak;
    QvbfLayoutPen penAtBreak;
    // The records of its paragraphs up to the one after that break (or after its last paragraph),
    // opening[t] being paragraph first + t's, for laying them out again without reading the entries a
    // second time; none once there would be more than a thousand or so.
    std::vector<QvbfParagraphRecord> opening;
    bool keepsOpening = true;
};

// What the walks of a book's threads share; lanes, pages and layouts by column.
struct QvbfLaneBook
{
    const QvbfParagraphTable &table;
    const QvbfLaneSteps &steps;
    int32_t paragraphCount;
    std::vector<QvbfLane> &lanes;
    std::vector<QvbfPageList> &pages;
    std::vector<QvbfLayout> &layouts;
    // The walks give up once the lanes' pages together pass the limit, or (with needsBreaks) once a
    // thread finds that fewer than half its lanes met a page break in their first steps, since a lane is
    // laid out only from its first break on: givenUp is set then.
    size_t pageLimit;
    bool needsBreaks;
    std::atomic<size_t> &pagesMade;
    std::atomic<bool> &givenUp;
};

// Lays out the lanes of columns from .. to - 1 to their ends.
void WalkLanes(const QvbfLaneBook &book, size_t from, size_t to);
