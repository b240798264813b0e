#include "EBookLib/QvbfParagraphTable.h"

#include "Platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Entries are decoded here, next to the walk that reads them, so that the compiler can make one step of
// the walk a single call.

namespace
{

// Reads a decimal number the way "%d" does on the text from p up to end or a zero byte: leading white
// space, an optional sign, digits. Values beyond 32 bits keep their low 32 bits. False when no digit
// follows.
inline bool ParseDecimal(const uint8_t *&p, const uint8_t *end, int32_t &value)
{
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9')
        return false;
    uint32_t magnitude = 0;
    while (p != end && *p >= '0' && *p <= '9')
        magnitude = magnitude * 10u + static_cast<uint32_t>(*p++ - '0');
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

// Eight digit values (0 to 9), the first in the lowest byte, as one number.
inline uint64_t EightDigits(uint64_t v)
{
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

// The usual place text, digits from its first byte on, read as ParseDecimal does without a step per
// digit; false when the field does not begin with a digit (ParseDecimal reads it then).
inline bool ParseLeadingDigits(const uint8_t *field, int32_t &value)
{
#if defined(__SSE2__) && defined(__SIZEOF_INT128__)
    const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(field)), _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & 0xFFFFu;
    const int count = others == 0 ? kQvbfPlaceSize : __builtin_ctz(others);
    if (count == 0)
        return false;
    unsigned __int128 wide = 0;
    std::memcpy(&wide, &digits, sizeof wide);
    // The digits moved to the end of the field, zeros before them and whatever followed them gone.
    wide <<= 8 * (kQvbfPlaceSize - count);
    const uint64_t number =
        EightDigits(static_cast<uint64_t>(wide)) * 100000000ULL + EightDigits(static_cast<uint64_t>(wide >> 64));
    value = static_cast<int32_t>(static_cast<uint32_t>(number));
    return true;
#else
    (void)field;
    (void)value;
    return false;
#endif
}

// The body of QvbfParagraphRecord::FromEntry, inline here for the table's walks.
inline QvbfParagraphRecord RecordOfEntry(const uint8_t *entry)
{
    QvbfParagraphRecord record;
    record.kind = static_cast<char>(entry[0]);
    record.style = static_cast<char>(entry[1]);
    record.lineStart = static_cast<char>(entry[2]);
    record.widthOrImage = platform::LoadLittleEndian<int32_t>(entry + 4);
    record.textLength = platform::LoadLittleEndian<int32_t>(entry + 8);

    // The place is a text of up to 16 bytes, ending early at a zero byte (which no number contains).
    const uint8_t *cursor = entry + 12;
    const uint8_t *const end = cursor + kQvbfPlaceSize;
    int32_t first = 0;
    if (record.kind == kQvbfIllustration)
    {
        int32_t width = 0, height = 0;
        if (ParseDecimal(cursor, end, first))
        {
            width = first;
            if (cursor != end && *cursor == ',')
            {
                ++cursor;
                ParseDecimal(cursor, end, height);
            }
        }
        record.SetImageSize(width, height);
    }
    else if (ParseLeadingDigits(cursor, first) || ParseDecimal(cursor, end, first))
    {
        record.place = static_cast<int64_t>(static_cast<uint32_t>(first));
    }
    return record;
}

} // namespace

QvbfParagraphRecord QvbfParagraphRecord::FromEntry(const uint8_t *entry)
{
    return RecordOfEntry(entry);
}

QvbfParagraphTable::QvbfParagraphTable(std::span<const uint8_t> entries, int32_t count, int64_t fileSize)
    : m_entries(entries.data()), m_count(std::max<int32_t>(count, 0)), m_fileSize(fileSize),
      m_runs((static_cast<size_t>(m_count) + kRunRecords - 1) / kRunRecords)
{
}

void QvbfParagraphTable::DecodeStored(int32_t position, int32_t count, QvbfParagraphRecord *records) const
{
    for (int32_t k = 0; k < count; ++k)
        Decode(Entry(position + k), records[k]);
}

void QvbfParagraphTable::Decode(const uint8_t *entry, QvbfParagraphRecord &record) const
{
    record = RecordOfEntry(entry);
    // A text cannot run past the end of the file, so a longer length (or a text offset outside the
    // file) only comes from damage and would let layout widths grow far beyond the characters the book
    // has.
    if (record.kind == kQvbfIllustration || record.textLength <= 0)
        return;
    const int64_t position = QvbfFilePosition(record.TextOffset());
    const int64_t available = position > 0 && position < m_fileSize ? m_fileSize - position : 0;
    record.textLength = static_cast<int32_t>(std::min<int64_t>(record.textLength, available));
}

const QvbfParagraphRecord &QvbfParagraphTable::At(int32_t index)
{
    const size_t run = static_cast<size_t>(index) / kRunRecords;
    std::unique_ptr<QvbfParagraphRecord[]> &records = m_runs[run];
    if (!records)
    {
        const auto first = static_cast<int32_t>(run * kRunRecords);
        const int32_t count = std::min<int32_t>(static_cast<int32_t>(kRunRecords), m_count - first);
        auto fresh = std::make_unique<QvbfParagraphRecord[]>(static_cast<size_t>(count));
        Walk walk(*this, first);
        for (int32_t k = 0; k < count; ++k)
            fresh[static_cast<size_t>(k)] = walk.Next();
        records = std::move(fresh);
    }
    return records[static_cast<size_t>(index) % kRunRecords];
}

QvbfParagraphTable::Walk::Walk(const QvbfParagraphTable &table, int32_t first)
    : m_table(table), m_cursor(table.m_count, first),
      m_ahead(table.m_count,
              static_cast<int32_t>(std::min<int64_t>(int64_t{first} + kAhead, std::max(table.m_count - 1, 0)))),
      m_fillIndex(first)
{
}

bool QvbfParagraphTable::Walk::Fill()
{
    const int64_t left = static_cast<int64_t>(m_table.m_count) - m_fillIndex;
    if (left <= 0)
        return false;
    const int count = static_cast<int>(std::min<int64_t>(kBatch, left));
    for (int k = 0; k < count; ++k)
    {
        if (m_fillIndex + k + kAhead < m_table.m_count)
        {
            // Both lines of an entry that straddles two.
            const uint8_t *coming = m_table.Entry(m_ahead.Next());
            __builtin_prefetch(coming);
            __builtin_prefetch(coming + kQvbfParagraphEntrySize - 1);
        }
        std::memcpy(m_batch[static_cast<size_t>(k)].data(), m_table.Entry(m_cursor.Next()), kQvbfParagraphEntrySize);
    }
    m_fillIndex += count;
    m_next = 0;
    m_filled = count;
    return true;
}
