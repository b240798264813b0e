#include "EBookLib/QvbfLaneSteps.h"

#include "Platform/ByteOrder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QVBF_LANE_STEPS 1
#include <immintrin.h>
#endif

// The bounds that keep every sum of a step below 2^31 (pens within +-2^28 as QvbfLanePens holds them):
// a block of at most kMostBlockCells cells on lines of at most kMostLineCells, an inline run whose width
// and text length are at most kMostRunField, illustrations of at most kMostImageSide pixels a side, and
// pages, indents and style values as checked below. The lines of a block and the cells left on a line
// are counted with a division in single precision, exact while the dividend and divisor together stay
// far below 2^24. Lanes outside these bounds are left to the layouts; their sums may wrap around (the
// file is built with -fwrapv) and are never used.
namespace
{

constexpr int32_t kMostBlockCells = (1 << 14) - 1;
constexpr int32_t kMostLineCells = 1 << 14;
constexpr int32_t kMostRunField = 1 << 13;
constexpr int64_t kMostPageSide = int64_t{1} << 20;
constexpr int32_t kMostImageSide = 1 << 24;

std::atomic<bool> g_allowed{true};
std::atomic<bool> g_allowWide{true};

enum class StepInstructions
{
    None,
    Avx2,
    Wide, // AVX-512 with 32-bit lanes, masks and double conversions
};

StepInstructions ProcessorSteps()
{
#if defined(QVBF_LANE_STEPS)
    static const StepInstructions has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                                                __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq")
                                            ? StepInstructions::Wide
                                        : __builtin_cpu_supports("avx2") ? StepInstructions::Avx2
                                                                         : StepInstructions::None;
    return has;
#else
    return StepInstructions::None;
#endif
}

// The instructions the steps use: the processor's best, unless the wide ones are turned off.
StepInstructions UsedSteps()
{
    const StepInstructions has = ProcessorSteps();
    return has == StepInstructions::Wide && !g_allowWide ? StepInstructions::Avx2 : has;
}

} // namespace

void AllowLaneSteps(bool allowed)
{
    g_allowed = allowed;
}

void AllowWideLaneSteps(bool allowed)
{
    g_allowWide = allowed;
}

QvbfLaneSteps::QvbfLaneSteps(const QvbfLayoutMetrics &metrics)
{
    bool small = metrics.W >= 1 && metrics.W <= kMostPageSide && metrics.H >= 1 && metrics.H <= kMostPageSide;
    for (int row = 0; row < kQvbfStyleCount; ++row)
    {
        const QvbfStyle &style = metrics.styles[row];
        for (const short value :
             {style.fullWidth, style.halfWidth, style.lineHeight, style.remarkWidth, style.remarkHeight})
            small = small && value >= 0;
        small = small && metrics.indentOf[row] >= 0 && metrics.indentOf[row] <= kMostPageSide;
        if (!small)
            break;
        m_tables.lineHeight[row] = style.lineHeight;
        m_tables.fullWidth[row] = style.fullWidth;
        m_tables.halfWidth[row] = style.halfWidth;
        m_tables.remarkWidth[row] = style.remarkWidth;
        m_tables.remarkHeight[row] = style.remarkHeight;
        m_tables.indent[row] = static_cast<int32_t>(metrics.indentOf[row]);
        for (int half = 0; half < 2; ++half)
        {
            const QvbfLayoutMetrics::Lines &lines = metrics.linesOf[row][half];
            const bool countable = lines.counted && lines.perLine >= 1 && lines.perLine <= kMostLineCells &&
                                   lines.afterIndent >= 0 && lines.afterIndent <= kMostLineCells;
            m_tables.countable[half][row] = countable ? -1 : 0;
            m_tables.perLine[half][row] = countable ? static_cast<int32_t>(lines.perLine) : 1;
            m_tables.afterIndent[half][row] = countable ? static_cast<int32_t>(lines.afterIndent) : 0;
        }
    }
    m_tables.width = small ? static_cast<int32_t>(metrics.W) : 0;
    m_tables.height = small ? static_cast<int32_t>(metrics.H) : 0;
    m_usable = small && g_allowed && UsedSteps() != StepInstructions::None;
}

namespace
{

bool NoDigit(uint8_t byte)
{
    return static_cast<uint8_t>(byte - '0') > 9;
}

// The offset's digits begin with one that is not zero and are fewer than the largest's, or as many
// and their first three are lower (the third byte of a shorter number is none): it lies in 1 .. largest.
bool HeldAtAGlance(const uint8_t *field, const QvbfHeldOffsets &held)
{
    if (held.digits == 0 || static_cast<uint8_t>(field[0] - '1') > 8)
        return false;
    const auto d = static_cast<size_t>(held.digits);
    const uint32_t leading = uint32_t{field[0]} << 16 | uint32_t{field[1]} << 8 | field[2];
    const uint32_t largest = uint32_t{held.first} << 16 | uint32_t{held.second} << 8 | held.third;
    return NoDigit(field[d - 1]) || (leading < largest && NoDigit(field[d]));
}

uint64_t DecodeLaneEntriesOneByOne(const uint8_t *entries, int from, int count, QvbfLaneRecords &records, int first,
                                   const QvbfHeldOffsets &held)
{
    uint64_t closer = 0;
    for (int k = from; k < count; ++k)
    {
        const uint8_t *entry = entries + static_cast<size_t>(k) * kQvbfParagraphEntrySize;
        const auto lane = static_cast<size_t>(first + k);
        const auto width = platform::LoadLittleEndian<int32_t>(entry + 4);
        const auto length = platform::LoadLittleEndian<int32_t>(entry + 8);
        const char kind = static_cast<char>(entry[0]);
        records.kind[lane] = kind;
        records.row[lane] = QVBF::StyleRow(static_cast<char>(entry[1]));
        records.beginsLine[lane] = entry[2] == '0' ? -1 : 0;
        records.width[lane] = width;
        records.length[lane] = length;
        const bool look =
            kind == kQvbfIllustration || (length > 0 && (length > held.mostLength || !HeldAtAGlance(entry + 12, held)));
        closer |= static_cast<uint64_t>(look) << k;
    }
    return closer;
}

} // namespace

#if defined(QVBF_LANE_STEPS)

namespace avx2
{
#define QVBF_LANES 8
#define QVBF_TARGET "avx2"
#include "EBookLib/QvbfLaneStepBody.inc"
#undef QVBF_LANES
#undef QVBF_TARGET
} // namespace avx2

namespace avx512
{
#define QVBF_LANES 16
#define QVBF_TARGET "avx512f,avx512vl,avx512bw,avx512dq,avx2"
#include "EBookLib/QvbfLaneStepBody.inc"
#undef QVBF_LANES
#undef QVBF_TARGET
} // namespace avx512

namespace
{

template <typename Width>
QvbfStepLeft StepInWidth(const QvbfLaneSteps::Tables &tables, const QvbfLaneRecords &placed,
                         const QvbfLaneRecords &next, QvbfLanePens &pens, QvbfLanePages &pages, uint64_t lanes,
                         uint64_t breaksSeen)
{
    constexpr int width = Width::kLanes;
    constexpr uint64_t all = (uint64_t{1} << width) - 1;
    QvbfStepLeft left;
    for (int first = 0; first < kQvbfStepLanes; first += width)
    {
        const auto active = static_cast<uint32_t>((lanes >> first) & all);
        if (active == 0)
            continue;
        typename Width::LanesLeft part;
        Width::StepLanes(tables, placed, next, pens, pages, first, active,
                         static_cast<uint32_t>((breaksSeen >> first) & all), part);
        left.lanes |= uint64_t{part.left} << first;
        left.opened |= uint64_t{part.opened} << first;
        left.openedTwice |= uint64_t{part.openedTwice} << first;
    }
    return left;
}

template <typename Width>
uint64_t DecodeInWidth(const uint8_t *entries, int count, QvbfLaneRecords &records, int first,
                       const QvbfHeldOffsets &held)
{
    constexpr int width = Width::kLanes;
    uint64_t closer = 0;
    int k = 0;
    for (; k + width <= count; k += width)
        closer |= static_cast<uint64_t>(Width::DecodeLanes(entries + static_cast<size_t>(k) * kQvbfParagraphEntrySize,
                                                           records, static_cast<size_t>(first + k), held))
                  << k;
    return closer | DecodeLaneEntriesOneByOne(entries, k, count, records, first, held);
}

struct Avx2
{
    static constexpr int kLanes = avx2::kLanes;
    using LanesLeft = avx2::LanesLeft;
    static constexpr auto StepLanes = avx2::StepLanes;
    static constexpr auto DecodeLanes = avx2::DecodeLanes;
};

struct Avx512
{
    static constexpr int kLanes = avx512::kLanes;
    using LanesLeft = avx512::LanesLeft;
    static constexpr auto StepLanes = avx512::StepLanes;
    static constexpr auto DecodeLanes = avx512::DecodeLanes;
};

} // namespace

QvbfStepLeft QvbfLaneSteps::Step(const QvbfLaneRecords &placed, const QvbfLaneRecords &next, QvbfLanePens &pens,
                                 QvbfLanePages &pages, uint64_t lanes, uint64_t breaksSeen) const
{
    if (UsedSteps() == StepInstructions::Wide)
        return StepInWidth<Avx512>(m_tables, placed, next, pens, pages, lanes, breaksSeen);
    return StepInWidth<Avx2>(m_tables, placed, next, pens, pages, lanes, breaksSeen);
}

uint64_t DecodeLaneEntries(const uint8_t *entries, int count, QvbfLaneRecords &records, int first,
                           const QvbfHeldOffsets &held)
{
    if (!g_allowed || UsedSteps() == StepInstructions::None)
        return DecodeLaneEntriesOneByOne(entries, 0, count, records, first, held);
    if (UsedSteps() == StepInstructions::Wide)
        return DecodeInWidth<Avx512>(entries, count, records, first, held);
    return DecodeInWidth<Avx2>(entries, count, records, first, held);
}

#else

uint64_t DecodeLaneEntries(const uint8_t *entries, int count, QvbfLaneRecords &records, int first,
                           const QvbfHeldOffsets &held)
{
    return DecodeLaneEntriesOneByOne(entries, 0, count, records, first, held);
}

QvbfStepLeft QvbfLaneSteps::Step(const QvbfLaneRecords &, const QvbfLaneRecords &, QvbfLanePens &, QvbfLanePages &,
                                 uint64_t lanes, uint64_t) const
{
    return {lanes, 0};
}

#endif
