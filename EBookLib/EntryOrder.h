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

// Steps through an order position by position without building it, for tables too large to keep a
// second array of their size. Each call of Next() gives the entry stored at the next position, starting
// with position 0 (at most n calls).
class EntryOrderCursor
{
public:
    // MakeEntryOrder(n).
    explicit EntryOrderCursor(int32_t n);
    // The same, starting at position first (0 <= first < n).
    EntryOrderCursor(int32_t n, int32_t first);
    // MapEntryIndex(v, n).
    EntryOrderCursor(int64_t v, int32_t n);

    int32_t Next()
    {
        const int32_t index = m_index;
        m_index = static_cast<int32_t>(1 + m_value);
        m_value += m_step;
        if (m_value >= m_modulus)
            m_value -= m_modulus;
        return index;
    }

private:
    uint64_t m_modulus = 0;
    uint64_t m_step = 1;
    uint64_t m_value = 0; // the walk's value for the position after the current one
    int32_t m_index = 0;  // position 0 always holds entry 0
};

// Steps through indexes first, first + 1, ... of MakeEntryOrder(n) and gives the position where each is
// stored, without building the order: a table read in index order straight from its stored form.
class EntryPositionCursor
{
public:
    // Starts at index first (0 <= first < n).
    EntryPositionCursor(int32_t n, int32_t first);

    // The position of the current index; then moves on to the next one.
    int32_t Next()
    {
        if (m_index == 0 || m_modulus <= 1)
            return m_index++;
        ++m_index;
        const auto position = static_cast<int32_t>(1 + m_value);
        m_value += m_inverse;
        if (m_value >= m_modulus)
            m_value -= m_modulus;
        return position;
    }

private:
    uint64_t m_modulus = 0;
    uint64_t m_inverse = 1;
    uint64_t m_value = 0; // (index - 1 - start) x step^-1 mod m for the current index (>= 1)
    int32_t m_index = 0;
};
