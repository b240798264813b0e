#pragma once

// Tests of QVBF files: books written exactly as described, and helpers that reach into the bytes of a
// written book (its section table and fields).

#include "EBookLib/EntryOrder.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfWriter.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QvbfTestBook.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvbftest
{

class QvbfFileTest : public testsupport::IsolatedTest
{
protected:
    // Writes the book exactly as described (no printed-page record added) and answers its path.
    std::string BookFile(const QvbfBookContent &content, const std::string &name = "book.qvbf")
    {
        const std::string path = WorkPath(name);
        QvbfWriter writer;
        EXPECT_TRUE(writer.Write(path, content)) << writer.LastError();
        return path;
    }
};

// Where the slot of a section kind stands in a book whose header holds this printed-page count.
inline size_t SlotOffset(int16_t pageNumberCount, int kind)
{
    size_t at = static_cast<size_t>(kQvbfSectionTableOffset);
    for (const int32_t slotKind : MapEntryIndex(pageNumberCount, kQvbfSectionKinds))
    {
        if (slotKind == kind)
            return at;
        at += static_cast<size_t>(QvbfSlotSize(slotKind));
    }
    return at;
}

inline int16_t HeaderPageNumberCount(const std::string &bytes)
{
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[4]) | (static_cast<uint8_t>(bytes[5]) << 8));
}

inline QvbfSectionDescriptor ReadDescriptor(const std::string &bytes, int kind)
{
    const size_t at = SlotOffset(HeaderPageNumberCount(bytes), kind);
    return QvbfSectionDescriptor::Decode(reinterpret_cast<const uint8_t *>(bytes.data()) + at);
}

inline void WriteDescriptor(std::string &bytes, int kind, const QvbfSectionDescriptor &descriptor)
{
    const size_t at = SlotOffset(HeaderPageNumberCount(bytes), kind);
    descriptor.Encode(reinterpret_cast<uint8_t *>(bytes.data()) + at);
}

inline void PutInt32(std::string &bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

} // namespace qvbftest
