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

// Unicode's general categories Cc and Cf, with Zl and Zp, in order.
constexpr Range kInvisible[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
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
