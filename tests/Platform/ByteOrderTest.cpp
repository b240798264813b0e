/*
 * Checks little-endian loading and storing and the bounds rules of ByteReader and ByteWriter. One
 * nine-byte array feeds the reader tests, which try offsets up to and past its end. A read, skip
 * or seek that does not fit must return false and leave the position as it was, so a caller can
 * stop or try something smaller. The last test sends values of several widths through the writer
 * and reads them back in the same order.
 */
#include "Platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>

using platform::ByteReader;
using platform::ByteWriter;

namespace
{

// Distinct bytes make a wrong order or offset visible in the value, and the final 0xFF sets the
// sign bit of a load that ends there.
const std::array<uint8_t, 9> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};

TEST(ByteOrder, ReadsLittleEndianIntegersOfEveryWidthAndSign)
{
    ByteReader reader(kBytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    ASSERT_TRUE(reader.Read(u8));
    // Reads follow on without alignment: this one takes bytes 1 and 2, and the next takes 3 to 6,
    // which leaves the offset at 7.
    ASSERT_TRUE(reader.Read(u16));
    ASSERT_TRUE(reader.Read(i32));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(i32, 0x07060504);
    EXPECT_EQ(reader.Offset(), 7u);

    EXPECT_EQ(platform::LoadLittleEndian<uint64_t>(kBytes.data()), 0x0807060504030201u);
    EXPECT_EQ(platform::LoadLittleEndian<int16_t>(kBytes.data() + 7), static_cast<int16_t>(0xFF08));
    EXPECT_EQ(platform::LoadLittleEndian<int64_t>(
                  std::array<uint8_t, 8>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}.data()),
              -2);

    std::array<char16_t, 4> run = {u'x', u'x', u'x', u'x'};
    // The count is in units, not bytes: 3 units take bytes 1 to 6, and the fourth element must
    // keep its "x".
    platform::LoadLittleEndianRun(run.data(), kBytes.data() + 1, 3);
    EXPECT_EQ(run, (std::array<char16_t, 4>{0x0302, 0x0504, 0x0706, u'x'}));
}

// Every read of every width from every offset up to two past the end: it either takes its bytes or
// reports the end and leaves value and offset alone.
template <typename T> void CheckEveryEnd(const char *label)
{
    SCOPED_TRACE(label);
    for (size_t size = 0; size <= kBytes.size(); ++size)
    {
        const std::span<const uint8_t> bytes(kBytes.data(), size);
        for (size_t offset = 0; offset <= size + 2; ++offset)
        {
            // A reader may be constructed past the end of its data; its reads then have to fail.
            ByteReader reader(bytes, offset);
            T value = 42;
            // With size 9 and a 4-byte type, offset 5 is the last that fits, since 5 + 4 = 9.
            const bool fits = offset + sizeof(T) <= size;
            ASSERT_EQ(reader.Read(value), fits) << "size " << size << " offset " << offset;
            if (fits)
            {
                EXPECT_EQ(value, platform::LoadLittleEndian<T>(kBytes.data() + offset));
                EXPECT_EQ(reader.Offset(), offset + sizeof(T));
            }
            else
            {
                EXPECT_EQ(value, 42);
                EXPECT_EQ(reader.Offset(), offset);
            }
        }
    }
}

TEST(ByteOrder, EveryReadStopsAtTheEndOfTheData)
{
    CheckEveryEnd<uint8_t>("8 bits");
    CheckEveryEnd<int16_t>("16 bits");
    CheckEveryEnd<uint32_t>("32 bits");
    CheckEveryEnd<int64_t>("64 bits");
}

TEST(ByteOrder, ByteRunsSkipsAndSeeksStopAtTheEnd)
{
    struct Case
    {
        size_t offset;
        size_t count;
        bool fits;
    };
    // An empty run fits at offset 9, the end, but not at 10, beyond it. In the last two cases
    // offset plus count wraps to 0, so a check that simply added them would accept the run.
    const Case cases[] = {{0, 0, true},  {0, 9, true},   {0, 10, false}, {8, 1, true},         {9, 0, true},
                          {9, 1, false}, {10, 0, false}, {4, 6, false},  {1, SIZE_MAX, false}, {SIZE_MAX, 1, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        ByteReader reader(kBytes, c.offset);
        EXPECT_EQ(reader.Has(c.count), c.fits);
        EXPECT_EQ(reader.Skip(c.count), c.fits);
        EXPECT_EQ(reader.Offset(), c.fits ? c.offset + c.count : c.offset);
        std::span<const uint8_t> view;
        // Take and ReadBytes get fresh readers because Skip has already moved the first one.
        ByteReader taker(kBytes, c.offset);
        ASSERT_EQ(taker.Take(c.count, view), c.fits);
        if (c.fits)
        {
            EXPECT_EQ(view.size(), c.count);
            std::array<uint8_t, 16> copy{};
            ByteReader copier(kBytes, c.offset);
            ASSERT_TRUE(copier.ReadBytes(copy.data(), c.count));
            EXPECT_TRUE(std::equal(view.begin(), view.end(), copy.begin()));
        }
    }
    ByteReader reader(kBytes);
    EXPECT_TRUE(reader.Seek(9));
    EXPECT_EQ(reader.Remaining(), 0u);
    // Offset 9 is a valid position with nothing left to read; 10 is refused and the reader stays
    // at 9.
    EXPECT_FALSE(reader.Seek(10));
    EXPECT_EQ(reader.Offset(), 9u);
}

TEST(ByteOrder, TheWriterWritesWhatTheReaderReads)
{
    ByteWriter writer;
    writer.Write<uint8_t>(0xAB);
    writer.Write<int16_t>(-2);
    writer.Write<uint32_t>(0x11223344);
    writer.Write<int64_t>(-1234567890123);
    writer.WriteBytes("ebk", 3);
    writer.WriteZeros(2);
    EXPECT_EQ(writer.Size(), 1u + 2 + 4 + 8 + 3 + 2);
    // Patches the two bytes of the -2 written above, and the word that starts at byte 3 must
    // survive.
    EXPECT_TRUE(writer.WriteAt<uint16_t>(1, 0x0102));
    // The size is 20, so four bytes at 17 would end at 21. WriteAt refuses this instead of growing
    // the buffer.
    EXPECT_FALSE(writer.WriteAt<uint32_t>(writer.Size() - 3, 0));
    EXPECT_FALSE(writer.WriteAt<uint8_t>(writer.Size(), 0));

    const std::vector<uint8_t> bytes = writer.Release();
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[3], 0x44);
    ByteReader reader(bytes);
    uint8_t first = 0;
    uint16_t patched = 0;
    uint32_t word = 0;
    int64_t large = 0;
    char magic[3];
    // Starts at 1 so that the zero expected below must come from the data.
    uint16_t zeros = 1;
    // The && chain runs from left to right, which keeps the reads in the order of the writes.
    ASSERT_TRUE(reader.Read(first) && reader.Read(patched) && reader.Read(word) && reader.Read(large) &&
                reader.ReadBytes(magic, 3) && reader.Read(zeros));
    EXPECT_EQ(patched, 0x0102);
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(large, -1234567890123);
    EXPECT_EQ(zeros, 0);
    EXPECT_EQ(reader.Remaining(), 0u);

    std::array<uint8_t, 4> out{};
    platform::StoreLittleEndian<int32_t>(out.data(), -1);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
