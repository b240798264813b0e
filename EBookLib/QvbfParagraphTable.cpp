#include "EBookLib/QvbfParagraphTable.h"

#include "Platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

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

// The inverse of 5^k modulo 2^64 (5 is odd, so it has one), by Newton's iteration: each step doubles the
// low bits that are right.
constexpr uint64_t InverseOfFivePower(int k)
{
    uint64_t power = 1;
    for (int i = 0; i < k; ++i)
        power *= 5;
    uint64_t inverse = power; // right in its low 3 bits
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - power * inverse;
    return inverse;
}

constexpr std::array<uint64_t, kQvbfPlaceSize> MakeInversesOfFivePowers()
{
    std::array<uint64_t, kQvbfPlaceSize> inverses{};
    for (int k = 0; k < kQvbfPlaceSize; ++k)
        inverses[static_cast<size_t>(k)] = InverseOfFivePower(k);
    return inverses;
}

constexpr std::array<uint64_t, kQvbfPlaceSize> kInversesOfFivePowers = MakeInversesOfFivePowers();
static_assert(kInversesOfFivePowers[15] * 30517578125ULL == 1, "5^15 times its inverse");

// The usual place text: the digits from byte from of the field on, read as ParseDecimal does from there
// without a step per digit; false when that byte is no digit (ParseDecimal reads it then). After the
// call, from is the byte after the digits.
inline bool ParseLeadingDigits(const uint8_t *field, int &from, int32_t &value)
{
#if defined(__SSE2__)
    const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(field)), _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    // A bit past the field's end stops the digits there.
    const unsigned others = (~static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & 0xFFFFu) | 0x10000u;
    const int end = __builtin_ctz(others >> from) + from;
    if (end == from)
        return false;
    // The field read as 16 digits, all but the number's made zeros: the number times 10^(16 - end).
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inNumber = _mm_andnot_si128(_mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(from)), positions),
                                              _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(end)), positions));
    const __m128i kept = _mm_and_si128(digits, inNumber);
    // Pairs of digits, then groups of four and of eight: the first digit stands in the lowest byte.
    // The multipliers of pmaddwd go in pairs of 16-bit halves: 100 and 1, then 10000 and 1.
    const __m128i tens = _mm_mullo_epi16(_mm_and_si128(kept, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10));
    const __m128i pairs = _mm_add_epi16(tens, _mm_srli_epi16(kept, 8));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const uint64_t scaled = static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(eights))) * 100000000ULL +
                            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    // Divided by 10^k exactly: by 2^k with a shift, by 5^k with a multiplication by its inverse.
    const int k = kQvbfPlaceSize - end;
    const uint64_t number = (scaled >> k) * kInversesOfFivePowers[static_cast<size_t>(k)];
    value = static_cast<int32_t>(static_cast<uint32_t>(number));
    from = end;
    return true;
#else
    (void)field;
    (void)from;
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
    const uint8_t *const field = entry + 12;
    const uint8_t *const end = field + kQvbfPlaceSize;
    // Reads a number at cursor, which moves past it.
    const auto parse = [field, end](const uint8_t *&cursor, int32_t &value) {
        int from = static_cast<int>(cursor - field);
        if (from < kQvbfPlaceSize && ParseLeadingDigits(field, from, value))
        {
            cursor = field + from;
            return true;
        }
        return ParseDecimal(cursor, end, value);
    };
    const uint8_t *cursor = field;
    int32_t first = 0;
    if (record.kind == kQvbfIllustration)
    {
        int32_t width = 0, height = 0;
        if (parse(cursor, first))
        {
            width = first;
            if (cursor != end && *cursor == ',')
            {
                ++cursor;
                parse(cursor, height);
            }
        }
        record.SetImageSize(width, height);
    }
    else if (parse(cursor, first))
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
    // An offset read from a place is its low 32 bits taken as a signed number: one below 2^31 is read
    // as it stands.
    const int64_t largest = std::min<int64_t>(fileSize - kSurelyHeldLength, INT32_MAX);
    if (largest > 0)
    {
        const std::string digits = std::to_string(largest);
        m_surelyHeldDigits = static_cast<int>(digits.size());
        for (size_t k = 0; k < digits.size(); ++k)
            m_surelyHeld[k] = static_cast<uint8_t>(digits[k] - '0');
        if (digits.size() >= 2)
            m_heldAtAGlance = {static_cast<int>(digits.size()), static_cast<uint8_t>(digits[0]),
                               static_cast<uint8_t>(digits[1]),
                               static_cast<uint8_t>(digits.size() >= 3 ? digits[2] : 0), kSurelyHeldLength};
    }
}

inline bool QvbfParagraphTable::SurelyHeld(const uint8_t *field) const
{
#if defined(__SSE2__)
    // The offset ParseLeadingDigits reads: the digits from the first byte on. It lies in 1 .. largest when
    // one of them is not zero and they are fewer than largest's, or as many and not above them, read as
    // text.
    const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(field)), _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    const unsigned others = (~static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & 0xFFFFu) | 0x10000u;
    const int count = __builtin_ctz(others);
    const unsigned inNumber = (1u << count) - 1;
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    const __m128i largest = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_surelyHeld.data()));
    // Digit values compare as signed bytes.
    const unsigned below = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(digits, largest))) & inNumber;
    const unsigned above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(digits, largest))) & inNumber;
    // Not above: no digit above largest's, or one below it before the first one above.
    const bool notAbove = above == 0 || (below & ((above & (0u - above)) - 1)) != 0;
    const bool someDigitSet = (zeros & inNumber) != inNumber;
    return someDigitSet && (count < m_surelyHeldDigits || (count == m_surelyHeldDigits && notAbove));
#else
    (void)field;
    return false;
#endif
}

void QvbfParagraphTable::DecodeStoredForLanes(int32_t position, int32_t count, QvbfLaneRecords &records,
                                              int32_t first) const
{
    for (uint64_t closer = DecodeLaneEntries(Entry(position), count, records, first, m_heldAtAGlance); closer != 0;
         closer &= closer - 1)
    {
        const int k = __builtin_ctzll(closer);
        const uint8_t *entry = Entry(position + k);
        const auto lane = static_cast<size_t>(first + k);
        // An illustration's size is its place; a text that is surely inside the file keeps its length.
        if (records.kind[lane] == kQvbfIllustration)
        {
            const QvbfParagraphRecord record = RecordOfEntry(entry);
            records.imageWidth[lane] = record.ImageWidth();
            records.imageHeight[lane] = record.ImageHeight();
        }
        else if (records.length[lane] > kSurelyHeldLength || !SurelyHeld(entry + 12))
        {
            QvbfParagraphRecord record;
            Decode(entry, record);
            records.length[lane] = record.textLength;
        }
    }
}

void QvbfParagraphTable::Decode(const uint8_t *entry, QvbfParagraphRecord &record) const
{
    record = RecordOfEntry(entry);
    // A text cannot run past the end of the file, so a longer length (or a text offset outside the
    // file) only comes from damage and would let layout widths grow far beyond the characters the book
    // has. A picture has no text, but its length is held to the file all the same.
    if (record.textLength <= 0)
        return;
    if (record.kind == kQvbfIllustration)
    {
        record.textLength = static_cast<int32_t>(std::min<int64_t>(record.textLength, m_fileSize));
        return;
    }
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
