#pragma once

// How a download of a large resource is cut into ranges: pieces of rangeSize bytes from the start
// position, the last one open-ended (end -1). A small remainder is one open-ended range.

#include <cstdint>
#include <vector>

struct DownloadRange
{
    std::int64_t start;
    std::int64_t end; // -1: to the end of the resource
    bool operator==(const DownloadRange &) const = default;
};

std::vector<DownloadRange> PlanDownloadRanges(std::int64_t start, std::int64_t size, std::int64_t rangeSize);
