/*
 * Splits a download into consecutive ranges with inclusive ends, the last left open as -1: start
 * 0, size 10, rangeSize 4 gives 0-3, 4-7, 8 onwards.
 */
#include "BaseLib/HttpClient/DownloadRanges.h"

std::vector<DownloadRange> PlanDownloadRanges(std::int64_t start, std::int64_t size, std::int64_t rangeSize)
{
    std::vector<DownloadRange> ranges;
    std::int64_t position = start;
    if (rangeSize > 0 && size - start > rangeSize)
    {
        // Strictly less, so at size 8 the range from 4 becomes the open one and no empty range
        // follows.
        while (position + rangeSize < size)
        {
            ranges.push_back({position, position + rangeSize - 1});
            position += rangeSize;
        }
    }
    ranges.push_back({position, -1});
    return ranges;
}
