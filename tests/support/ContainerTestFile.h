#pragma once

// E-book containers assembled byte by byte by the tests, independent of the library's writer, so that
// the reader is checked against the format itself.

#include "EBookLib/EntryOrder.h"
#include "tests/support/IsolatedEnvironment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ebooktest
{

using Bytes = std::vector<unsigned char>;

inline void Put(Bytes &bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void PutAt(Bytes &bytes, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// The stored form of a part: its ten pieces in the order MapEntryIndex(length, 10).
inline Bytes StoredForm(const Bytes &natural)
{
    size_t piece = natural.size() / 10;
    size_t rest = natural.size() % 10;
    Bytes stored;
    for (int32_t index : MapEntryIndex(static_cast<int64_t>(natural.size()), 10))
    {
        size_t start = static_cast<size_t>(index) * piece;
        size_t length = index == 9 ? piece + rest : piece;
        stored.insert(stored.end(), natural.begin() + static_cast<long>(start),
                      natural.begin() + static_cast<long>(start + length));
    }
    return stored;
}

inline bool WriteBytes(const std::string &path, const Bytes &bytes)
{
    return testsupport::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

inline Bytes BytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

struct ContainerSpec
{
    int version = 2;
    int pageCount = 0;
    std::string metadata; // written into a 1000-byte section
    std::string catalogue;
    Bytes pageImageTable;     // section 4 as is
    Bytes blockTable;         // section 7 as is; empty: made from the parts
    std::vector<Bytes> parts; // natural order, by position: position 0 inline, others as part files
};

// Section contents in allocation-entry order, written contiguously after the table.
inline Bytes MakeContainer(const ContainerSpec &spec)
{
    int entrySize = spec.version == 4 ? 16 : 8;
    int width = spec.version == 4 ? 8 : 4;
    Bytes bytes{'e', 'b', 'k', static_cast<unsigned char>(spec.version)};
    Put(bytes, static_cast<uint16_t>(spec.pageCount), 2);
    size_t table = bytes.size();
    bytes.resize(bytes.size() + 10 * static_cast<size_t>(entrySize), 0);

    Bytes blockTable = spec.blockTable;
    if (blockTable.empty() && !spec.parts.empty())
    {
        Put(blockTable, spec.parts.size(), 2);
        for (const Bytes &part : spec.parts)
            Put(blockTable, part.size(), 4);
    }
    std::vector<int32_t> order = MapEntryIndex(spec.pageCount, 9);
    for (int i = 0; i < 9; ++i)
    {
        Bytes section;
        switch (order[static_cast<size_t>(i)])
        {
        case 0:
            section.assign(100, 0);
            break;
        case 2:
            section.assign(33, 0);
            break;
        case 3:
            section.assign(1000, 0);
            std::copy(spec.metadata.begin(), spec.metadata.end(), section.begin());
            break;
        case 4:
            section = spec.pageImageTable;
            break;
        case 5:
            section.assign(spec.catalogue.begin(), spec.catalogue.end());
            break;
        case 7:
            section = blockTable;
            break;
        case 8:
            if (!spec.parts.empty())
                section = StoredForm(spec.parts[0]);
            break;
        default:
            break;
        }
        PutAt(bytes, table + static_cast<size_t>(i * entrySize), bytes.size(), width);
        PutAt(bytes, table + static_cast<size_t>(i * entrySize + width), section.size(), width);
        bytes.insert(bytes.end(), section.begin(), section.end());
    }
    return bytes;
}

// Writes the container and its part files ("<path>.part<k>" for positions k >= 1).
inline bool WriteContainer(const std::string &path, const ContainerSpec &spec)
{
    if (!WriteBytes(path, MakeContainer(spec)))
        return false;
    for (size_t k = 1; k < spec.parts.size(); ++k)
        if (!WriteBytes(path + ".part" + std::to_string(k), StoredForm(spec.parts[k])))
            return false;
    return true;
}

inline Bytes SomeBytes(size_t length, unsigned seed = 1)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 7) & 0xff);
    return bytes;
}

} // namespace ebooktest
