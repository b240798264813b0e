#pragma once

// Helpers of the binary-form tests: byte blocks written by hand, random trees of every value type, a
// description of a tree that two equal trees share, and the old form (which the framework only reads).

#include "BaseLib/Core/ExtendData.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace coretest
{

// Little-endian bytes written as the tests spell them: I(999) is four bytes, B(4) one.
class ByteBlock
{
public:
    ByteBlock &I(std::int32_t value);
    ByteBlock &B(unsigned char value);
    ByteBlock &Text(const std::string &text);
    ByteBlock &Append(const std::vector<unsigned char> &bytes);
    const std::vector<unsigned char> &Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

// A record of the current form: id, type, the length of the value, the value.
ByteBlock Record(std::int32_t id, unsigned char type, const std::vector<unsigned char> &value);
std::vector<unsigned char> Header(std::int32_t length);

// A section of up to a few levels holding children of every type the binary form carries, with ids the
// dictionary knows; values are random bytes of the right size (strings with zero and high bytes).
class RandomTree
{
public:
    explicit RandomTree(unsigned seed) : m_random(seed) {}
    RefPtr<CExtendDataSection> Make(int maxDepth, int maxChildren);

private:
    void Fill(CExtendData *section, int depth, int maxChildren);
    std::string Bytes(std::size_t length);
    std::mt19937 m_random;
};

// Each item as "id:type[value bytes in hex]" or "id:60{children}", in order.
std::string Describe(CExtendData *item);
std::string DescribeChildren(CExtendData *section);
std::string DescribeArray(const CExtendDataArray &items);

// The old form of a section's children.
std::vector<unsigned char> OldForm(CExtendData *section);

} // namespace coretest
