#pragma once

// Keyless storage orders shared by every reader and writer of the book formats (QVBF section slots,
// paragraph and image tables; container allocation entries, parts, part pieces and page images).
//
// An order of n entries lists each index 0 .. n-1 exactly once: element p is the index of the entry
// stored at position p. Every order starts with index 0. The rule is part of the file formats: changing
// it makes every stored book unreadable. See EntryOrder.cpp for the rule itself.

#include <cstdint>
#include <vector>

// The order of n entries, depending on n alone. Empty for n < 1.
std::vector<int32_t> MakeEntryOrder(int32_t n);

// The position of index i in MakeEntryOrder(n), computed without building the order; -1 when n < 1 or
// i is outside 0 .. n-1.
int32_t EntryPosition(int32_t n, int32_t i);

// The order of n entries for the number v (a page count, a paragraph count or a byte length). Any v,
// negative ones included, gives a valid order. Empty for n < 1.
std::vector<int32_t> MapEntryIndex(int64_t v, int32_t n);

// The position of index i in MapEntryIndex(v, n), computed directly; -1 when n < 1 or i is outside
// 0 .. n-1.
int32_t MappedEntryPosition(int64_t v, int32_t n, int32_t i);
