// The string functions. Texts are the program's GBK bytes, so every position and length is a byte count.
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/UrlEncoding.h"

namespace textfamily
{
namespace
{
// Repetitions of ReplaceString stop here, and at this size, whatever the texts.
constexpr int kMaxReplacePasses = 10000;
constexpr std::size_t kMaxReplacedSize = 64u * 1024u * 1024u;

// Tests presence, not content: ParamText gives an empty text for a missing parameter too, and an
// empty text is a valid argument here.
bool HasThree(const FamilyCall &call)
{
    return HasParam(call, 0) && HasParam(call, 1) && HasParam(call, 2);
}

// The fallback covers a missing parameter, an empty text and a text that does not start with a
// number; "12ab" still counts as 12.
std::int32_t NumberOr(const FamilyCall &call, int position, std::int32_t fallback)
{
    std::int32_t value = fallback;
    return ReadNumber(ParamText(call, position), value) ? value : fallback;
}

// One pass from left to right into a new text, so what was just put in is not searched again
// within the pass. The searched text must not be empty: it would be found at the same place for
// ever.
std::string ReplaceOnce(const std::string &text, const std::string &what, const std::string &replacement,
                        bool &changed)
{
    changed = false;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from))
    {
        result.append(text, from, at - from);
        result += replacement;
        from = at + what.size();
        changed = true;
    }
    // Copies what follows the last match, or the whole text when there was none.
    result.append(text, from, std::string::npos);
    return result;
}
} // namespace

// A length of -1 means up to the end, another negative length gives an empty text, and a negative
// start counts as 0. For "abcdef", start 2 and length 3 give "cde", while start 4 and length 5
// reach past the end and give "ef".
std::string SubStringOf(const std::string &text, std::int32_t start, std::int32_t length)
{
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    if (size <= start)
        return {};
    // The sum is made in 64 bits, since a start of 1 with the largest 32-bit length would
    // overflow.
    if (length == -1 || static_cast<std::int64_t>(start) + length >= size)
        return start <= 0 ? text : text.substr(static_cast<std::size_t>(start));
    if (length < 0)
        return {};
    const std::int64_t from = start < 0 ? 0 : start;
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
}

// The result counts from the beginning of the text, not from start: "bc" in "abcabc" from 2 is
// found at 4.
std::int32_t FindSubStringIn(const std::string &text, const std::string &what, std::int32_t start)
{
    const std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
    // A start equal to the size is let through, so an empty searched text is found there.
    if (from > text.size())
        return -1;
    const std::size_t found = text.find(what, from);
    return found == std::string::npos ? -1 : static_cast<std::int32_t>(found);
}

std::string InsertSubStringInto(const std::string &text, std::int32_t position, const std::string &insert)
{
    std::size_t at = position < 0 ? 0 : static_cast<std::size_t>(position);
    // A position past the end appends, where insert itself would throw.
    if (at > text.size())
        at = text.size();
    std::string result = text;
    result.insert(at, insert);
    return result;
}

std::string RemoveSubStringFrom(const std::string &text, std::int32_t start, std::int32_t count)
{
    const std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (from >= text.size() || count <= 0)
        return text;
    std::string result = text;
    // Erase stops at the end of the text, so a count that is too large is harmless: "abcdef" from
    // 4 with count 10 leaves "abcd".
    result.erase(from, static_cast<std::size_t>(count));
    return result;
}

// Repeats the pass until nothing changes, so matches formed by an earlier replacement go as well:
// with "aa" replaced by "a", "aaaa" becomes "aa" and then "a".
std::string ReplaceAll(const std::string &text, const std::string &what, const std::string &replacement)
{
    if (what.empty())
        return text;
    bool changed = false;
    std::string result = ReplaceOnce(text, what, replacement, changed);
    // A replacement that holds the searched text would find it again for ever: one pass then.
    if (replacement.find(what) != std::string::npos)
        return result;
    // The limits are needed even when the replacement does not hold the searched text, because its
    // neighbours can complete a new match: with "ab" replaced by "bbaa", "aab" becomes "abbaa".
    // The size is tested before a pass, so the last pass may go beyond it.
    for (int pass = 1; changed && pass < kMaxReplacePasses && result.size() < kMaxReplacedSize; ++pass)
        result = ReplaceOnce(result, what, replacement, changed);
    return result;
}

std::int32_t EncodeUTF8(FamilyCall &call)
{
    std::string encoded;
    UrlEncodeUtf8(ParamText(call, 0).c_str(), encoded);
    DeliverText(call, encoded);
    return 0;
}

// Runs the flow once per piece, in order, with the piece as "subString". A run that returns -1
// stops the rest; otherwise the last run's result is returned.
std::int32_t SplitString(FamilyCall &call)
{
    const std::string source = ParamText(call, 0);
    if (source.empty())
        return Fail(call, "分割字符串必须提供源字符串");
    const std::string separator = ParamText(call, 1);
    if (separator.empty())
        return Fail(call, "分割字符串必须提供分割符");
    const RefPtr<CExtendData> flow = ParamFlow(call, 2);
    if (!flow)
        return 0;
    std::vector<std::string> pieces;
    SplitStringByText(source.data(), static_cast<int>(source.size()), separator.c_str(), pieces);
    std::int32_t result = 0;
    for (const std::string &piece : pieces)
    {
        // A new section for each piece keeps one run's parameters out of the next.
        const RefPtr<CExtendData> parameters = NewFlowParameters();
        AddFlowParameter(parameters.Get(), "subString", piece);
        result = RunFlowWith(call, flow.Get(), parameters.Get());
        if (result == -1)
            break;
    }
    return result;
}

std::int32_t SubString(FamilyCall &call)
{
    if (!HasThree(call))
        return Fail(call, "获取字符串一部分的系统函数必须提供三个参数");
    std::int32_t start = 0;
    if (!ReadNumber(ParamText(call, 1), start))
        return Fail(call, "获取字符串一部分的系统函数的第2个参数为要获取子串的开始位置，必须为数值型");
    // An empty or non-numeric length is an error, so a caller that wants the rest of the text must
    // pass -1.
    std::int32_t length = -1;
    if (!ReadNumber(ParamText(call, 2), length))
        return Fail(call, "获取字符串一部分的系统函数的第3个参数为要获取子串的长度，必须为数值型");
    DeliverText(call, SubStringOf(ParamText(call, 0), start, length));
    return 0;
}

std::int32_t FindSubString(FamilyCall &call)
{
    if (!HasThree(call))
        return Fail(call, "获取字符串一部分的系统函数必须提供三个参数");
    // The start must be present, but one that is no number counts as 0. Finding nothing delivers
    // "-1" as text and is still a success.
    const std::int32_t found = FindSubStringIn(ParamText(call, 0), ParamText(call, 1), NumberOr(call, 2, 0));
    DeliverText(call, FormatText("%d", found));
    return 0;
}

std::int32_t InsertSubString(FamilyCall &call)
{
    if (!HasThree(call))
        return Fail(call, "向字符串插入子串必须提供三个参数");
    DeliverText(call, InsertSubStringInto(ParamText(call, 0), NumberOr(call, 1, 0), ParamText(call, 2)));
    return 0;
}

std::int32_t RemoveSubString(FamilyCall &call)
{
    if (!HasThree(call))
        return Fail(call, "删除字符串一部分的系统函数必须提供三个参数");
    // An unreadable start counts as 0 and an unreadable count as 1, so a single byte is removed.
    DeliverText(call, RemoveSubStringFrom(ParamText(call, 0), NumberOr(call, 1, 0), NumberOr(call, 2, 1)));
    return 0;
}

std::int32_t ReplaceString(FamilyCall &call)
{
    if (!HasThree(call))
        return Fail(call, "替换字符串的系统函数必须提供三个参数");
    DeliverText(call, ReplaceAll(ParamText(call, 0), ParamText(call, 1), ParamText(call, 2)));
    return 0;
}
} // namespace textfamily
