/*
 * Compares dotted version texts part by part as digit strings, so a long number cannot overflow.
 * Parts cuts the text, Number strips each part to bare digits, and the first differing pair
 * decides. Parts after that pair, or beyond the shorter text, are not checked: "2.x" against "1.0"
 * gives 1.
 */
#include "Platform/VersionText.h"

#include <vector>

namespace platform
{

namespace
{
// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part,
// which Number then refuses.
std::vector<std::string> Parts(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = text.find('.', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Leading and trailing blanks are allowed around the digits, as number parsing allows them.
bool Number(const std::string &part, std::string &digits)
{
    std::size_t begin = part.find_first_not_of(" \t");
    std::size_t end = part.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    digits = part.substr(begin, end - begin + 1);
    if (!digits.empty() && digits.front() == '+')
        digits.erase(0, 1);
    if (digits.empty())
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    // The length comparison relies on this: unstripped, "007" would rank above "10". A part of
    // zeros only becomes "0".
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    return true;
}
} // namespace

int CompareVersionText(const std::string &a, const std::string &b)
{
    const std::vector<std::string> left = Parts(a);
    const std::vector<std::string> right = Parts(b);
    const std::size_t common = std::min(left.size(), right.size());
    // "1.10" against "1.9": the first parts are equal, then "10" is longer than "9", so the result
    // is 1.
    for (std::size_t i = 0; i < common; ++i)
    {
        std::string l;
        std::string r;
        if (!Number(left[i], l) || !Number(right[i], r))
            return -2;
        // Digits without leading zeros: the longer is the larger, else the texts order as the numbers.
        if (l.size() != r.size())
            return l.size() < r.size() ? -1 : 1;
        if (l != r)
            return l < r ? -1 : 1;
    }
    // Trailing zeros count, so "1.0" is newer than "1".
    if (left.size() == right.size())
        return 0;
    return right.size() < left.size() ? 1 : -1;
}

} // namespace platform
