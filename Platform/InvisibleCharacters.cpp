#include "Platform/InvisibleCharacters.h"

#include <algorithm>
#include <iterator>

namespace platform
{
namespace
{

struct Range
{
    char32_t first;
    char32_t last;
};

// Unicode's general categories Cc and Cf, Zl and Zp; every default-ignorable code point (variation
// selectors, the combining grapheme joiner, the Khmer inherent vowels, the Hangul fillers); the fillers
// that draw as nothing without being ignorable (the blank Braille pattern); and every space but the plain
// one (no-break, en, em, thin, hair, narrow, ideographic...), in order.
constexpr Range kInvisible[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};
} // namespace

bool IsControlOrFormatCharacter(char32_t character)
{
    const auto after = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), character,
                                        [](char32_t value, const Range &range) { return value < range.first; });
    return after != std::begin(kInvisible) && character <= std::prev(after)->last;
}

bool HoldsControlOrFormatCharacter(std::u16string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        char32_t character = text[at];
        if (character >= 0xD800 && character <= 0xDFFF)
        {
            const bool paired =
                character <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
            if (!paired)
                return true;
            character = 0x10000 + ((character - 0xD800) << 10) + (text[++at] - 0xDC00);
        }
        if (IsControlOrFormatCharacter(character))
            return true;
    }
    return false;
}

} // namespace platform
