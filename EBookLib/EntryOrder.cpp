#include "EBookLib/EntryOrder.h"

#include <cstddef>
#include <numeric>

// The rule (fixed; it is part of the stored formats):
//
//   Position 0 always holds index 0. The other n-1 entries form a cycle of length m = n-1 walked with a
//   step s coprime to m from a start b:
//
//       position p (1 <= p < n) holds index 1 + (b + (p-1) * s) mod m
//
//   MakeEntryOrder(n):     b = 0, s = Coprime(m, floor(m * 0x9E3779B9 / 2^32))   (about m * 0.618)
//   MapEntryIndex(v, n):   h = Mix64(v as unsigned 64-bit), b = h mod m,
//                          s = Coprime(m, floor(m * (0x55555555 + (h >> 32) mod 0x55555556) / 2^32))
//                          (a step between about m/3 and 2m/3 that depends on v)
//
//   Coprime(m, s0) is the smallest s >= max(s0, 1) with gcd(s, m) = 1; it never exceeds m-1 because
//   gcd(m-1, m) = 1. For m <= 1 the order is the identity. Mix64 is the splitmix64 finaliser:
//       z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9; z = (z ^ (z >> 27)) * 0x94D049BB133111EB; z ^ (z >> 31)
//
// Positions are found directly with the inverse of s modulo m: index i (i >= 1) stands at
// position 1 + ((i-1 - b) * s^-1) mod m.

namespace
{

struct Walk
{
    uint64_t modulus = 0; // m = n - 1
    uint64_t start = 0;   // b
    uint64_t step = 1;    // s
};

uint64_t Mix64(uint64_t x)
{
    uint64_t z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t Coprime(uint64_t m, uint64_t s0)
{
    uint64_t s = s0 < 1 ? 1 : s0;
    while (s < m - 1 && std::gcd(s, m) != 1)
        ++s;
    return s;
}

Walk PlainWalk(int32_t n)
{
    Walk walk;
    walk.modulus = static_cast<uint64_t>(n) - 1;
    if (walk.modulus > 1)
        walk.step = Coprime(walk.modulus, (walk.modulus * 0x9E3779B9ULL) >> 32);
    return walk;
}

Walk MappedWalk(int64_t v, int32_t n)
{
    Walk walk;
    walk.modulus = static_cast<uint64_t>(n) - 1;
    if (walk.modulus > 1)
    {
        const uint64_t h = Mix64(static_cast<uint64_t>(v));
        walk.start = h % walk.modulus;
        const uint64_t fraction = 0x55555555ULL + (h >> 32) % 0x55555556ULL;
        walk.step = Coprime(walk.modulus, (walk.modulus * fraction) >> 32);
    }
    return walk;
}

// Inverse of a modulo m (gcd(a, m) = 1, m >= 2), by the extended Euclidean algorithm.
uint64_t InverseModulo(uint64_t a, uint64_t m)
{
    int64_t oldR = static_cast<int64_t>(a % m), r = static_cast<int64_t>(m);
    int64_t oldT = 1, t = 0;
    while (r != 0)
    {
        const int64_t q = oldR / r;
        int64_t next = oldR - q * r;
        oldR = r;
        r = next;
        next = oldT - q * t;
        oldT = t;
        t = next;
    }
    int64_t inverse = oldT % static_cast<int64_t>(m);
    if (inverse < 0)
        inverse += static_cast<int64_t>(m);
    return static_cast<uint64_t>(inverse);
}

std::vector<int32_t> BuildOrder(int32_t n, EntryOrderCursor cursor)
{
    std::vector<int32_t> order;
    if (n < 1)
        return order;
    order.resize(static_cast<size_t>(n));
    for (int32_t &index : order)
        index = cursor.Next();
    return order;
}

int32_t PositionOf(int32_t n, int32_t i, const Walk &walk)
{
    if (n < 1 || i < 0 || i >= n)
        return -1;
    if (i == 0 || walk.modulus <= 1)
        return i;
    const uint64_t m = walk.modulus;
    const uint64_t offset = (static_cast<uint64_t>(i) - 1 + m - walk.start) % m;
    // offset and the inverse are both below 2^31, so their product fits in 64 bits.
    return static_cast<int32_t>(1 + (offset * InverseModulo(walk.step, m)) % m);
}

} // namespace

std::vector<int32_t> MakeEntryOrder(int32_t n)
{
    if (n < 1)
        return {};
    return BuildOrder(n, EntryOrderCursor(n));
}

int32_t EntryPosition(int32_t n, int32_t i)
{
    if (n < 1)
        return -1;
    return PositionOf(n, i, PlainWalk(n));
}

std::vector<int32_t> MapEntryIndex(int64_t v, int32_t n)
{
    if (n < 1)
        return {};
    return BuildOrder(n, EntryOrderCursor(v, n));
}

int32_t MappedEntryPosition(int64_t v, int32_t n, int32_t i)
{
    if (n < 1)
        return -1;
    return PositionOf(n, i, MappedWalk(v, n));
}

EntryOrderCursor::EntryOrderCursor(int32_t n)
{
    const Walk walk = PlainWalk(n < 1 ? 1 : n);
    m_modulus = walk.modulus;
    m_step = walk.step;
    m_value = walk.start;
}

EntryOrderCursor::EntryOrderCursor(int32_t n, int32_t first) : EntryOrderCursor(n)
{
    if (first <= 0 || first >= n)
        return;
    // Position p >= 1 holds index 1 + (b + (p - 1) * s) mod m; the cursor's value is the one of the
    // position after the current one.
    const uint64_t value = (m_value + static_cast<uint64_t>(first - 1) % m_modulus * m_step) % m_modulus;
    m_index = static_cast<int32_t>(1 + value);
    m_value = (value + m_step) % m_modulus;
}

EntryOrderCursor::EntryOrderCursor(int64_t v, int32_t n)
{
    const Walk walk = MappedWalk(v, n < 1 ? 1 : n);
    m_modulus = walk.modulus;
    m_step = walk.step;
    m_value = walk.start;
}

EntryPositionCursor::EntryPositionCursor(int32_t n, int32_t first)
{
    const Walk walk = PlainWalk(n < 1 ? 1 : n);
    m_modulus = walk.modulus;
    m_index = first < 0 ? 0 : first;
    if (m_modulus <= 1)
        return;
    m_inverse = InverseModulo(walk.step, m_modulus);
    // The value of index 1 when the cursor starts at 0, which Next() passes over.
    const uint64_t from = m_index >= 1 ? static_cast<uint64_t>(m_index) - 1 : 0;
    m_value = (from % m_modulus + m_modulus - walk.start % m_modulus) % m_modulus * m_inverse % m_modulus;
}
