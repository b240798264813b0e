#pragma once

// The generic forms behind the narrow and wide string functions of the base utility module and of
// the e-book library's own helpers, so both behave the same by construction.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stringcore
{

// Every occurrence of the search text replaced, scanning left to right without overlap. An empty
// search text finds nothing.
template <typename Char>
std::basic_string<Char> ReplaceText(std::basic_string_view<Char> text, std::basic_string_view<Char> search,
                                    std::basic_string_view<Char> replacement)
{
    if (search.empty())
        return std::basic_string<Char>(text);
    std::basic_string<Char> result;
    size_t start = 0;
    size_t found = text.find(search);
    while (found != std::basic_string_view<Char>::npos)
    {
        result.append(text.substr(start, found - start));
        result.append(replacement);
        start = found + search.size();
        found = text.find(search, start);
    }
    if (start < text.size())
        result.append(text.substr(start));
    return result;
}

template <typename Char>
std::basic_string<Char> ReplaceChar(std::basic_string_view<Char> text, Char search, Char replacement)
{
    std::basic_string<Char> result(text);
    std::replace(result.begin(), result.end(), search, replacement);
    return result;
}

// Without the leading and/or trailing run of one character.
template <typename Char>
std::basic_string<Char> Trim(const std::basic_string<Char> &text, Char c, bool left, bool right)
{
    const size_t first = left ? text.find_first_not_of(c) : 0;
    if (first == std::basic_string<Char>::npos)
        return {};
    const size_t last = right ? text.find_last_not_of(c) : text.size() - 1;
    if (last == std::basic_string<Char>::npos || text.empty())
        return {};
    return text.substr(first, last - first + 1);
}

// The pieces one after the other, ending at the first zero unit of the joined text.
template <typename Char> std::basic_string<Char> Concat(const std::vector<std::basic_string<Char>> &pieces)
{
    std::basic_string<Char> result;
    size_t total = 0;
    for (const auto &piece : pieces)
        total += piece.size();
    result.reserve(total);
    for (const auto &piece : pieces)
    {
        const size_t zero = piece.find(Char(0));
        if (zero != std::basic_string<Char>::npos)
        {
            result.append(piece, 0, zero);
            return result;
        }
        result.append(piece);
    }
    return result;
}

// Pieces between the delimiters, empty ones included; the piece after the last delimiter is always
// there ("a&" gives "a" and ""; "" gives one empty piece). An empty delimiter gives the whole text.
template <typename Char>
std::vector<std::basic_string<Char>> SplitKeepingLast(std::basic_string<Char> text,
                                                      std::basic_string_view<Char> delimiter)
{
    std::vector<std::basic_string<Char>> pieces;
    if (delimiter.empty())
    {
        pieces.push_back(std::move(text));
        return pieces;
    }
    text.append(delimiter);
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        const size_t found = text.find(delimiter, i);
        if (found != std::basic_string<Char>::npos && found < n)
        {
            pieces.push_back(text.substr(i, found - i));
            i = found + delimiter.size() - 1;
        }
    }
    return pieces;
}

} // namespace stringcore
