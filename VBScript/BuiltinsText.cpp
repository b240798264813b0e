/*
 * Implements the text functions that scripts call and registers them, with their argument limits,
 * in the table of builtins. A builtin takes its arguments as a span, converts them, throws a
 * script error for values out of range and gives back a new Value. Script positions start at 1
 * while string offsets start at 0, so the search and slice functions shift by one on the way in
 * and out. Searches share helpers that lower both texts when case is ignored. Functions that can
 * build long results ask the current memory budget first, counting two bytes for a UTF-16 unit.
 */
#include "VBScript/BuiltinSupport.h"
#include "VBScript/Operators.h"

#include <algorithm>
#include <cstdio>

namespace vbs
{

namespace
{
// vbBinaryCompare (0) or vbTextCompare (1); anything else is an invalid argument.
bool TextCompareMode(Args args, std::size_t i)
{
    // An omitted mode means exact comparison. Callers pass the index of their compare argument
    // even when the script gave fewer arguments, so this test has to come before the value is
    // read.
    if (!Given(args, i))
        return false;
    std::int32_t mode = LongArg(args, i);
    if (mode != 0 && mode != 1)
        Throw(err::InvalidCall);
    return mode == 1;
}

// Gives a zero-based offset or npos. When case is ignored the search runs on lowered copies, yet
// callers use the offset to cut the original text, so this relies on Lower keeping the number of
// UTF-16 units.
std::size_t Find(std::u16string_view haystack, std::u16string_view needle, std::size_t from, bool ignoreCase)
{
    if (!ignoreCase)
        return haystack.find(needle, from);
    std::u16string h = Lower(haystack), n = Lower(needle);
    return h.find(n, from);
}

std::size_t FindLast(std::u16string_view haystack, std::u16string_view needle, std::size_t from, bool ignoreCase)
{
    if (!ignoreCase)
        return haystack.rfind(needle, from);
    std::u16string h = Lower(haystack), n = Lower(needle);
    return h.rfind(n, from);
}

Value Len(Interpreter &, Args a)
{
    if (AnyNull(a, 1))
        return Value::Null();
    return Value::Long(static_cast<std::int32_t>(TextArg(a, 0).size()));
}

Value Mid(Interpreter &, Args a)
{
    if (AnyNull(a, 1))
        return Value::Null();
    std::u16string text = TextArg(a, 0);
    std::int32_t start = LongArg(a, 1);
    if (start < 1)
        Throw(err::InvalidCall);
    // Without a length the whole text size is used, which is more than is left after start; substr
    // cuts it at the end. Mid("hello", 2, 3) becomes substr(1, 3) and gives "ell".
    std::int32_t length = LongArg(a, 2, static_cast<std::int32_t>(text.size()));
    if (length < 0)
        Throw(err::InvalidCall);
    // A start past the end gives an empty text instead of an error. The test also keeps substr
    // from throwing out_of_range for an offset beyond the size.
    if (static_cast<std::size_t>(start) > text.size())
        return Value::Text(u"");
    return Value::Text(text.substr(start - 1, length));
}

Value Left(Interpreter &, Args a)
{
    if (AnyNull(a, 1))
        return Value::Null();
    std::int32_t n = LongArg(a, 1);
    if (n < 0)
        Throw(err::InvalidCall);
    return Value::Text(TextArg(a, 0).substr(0, n));
}

Value Right(Interpreter &, Args a)
{
    if (AnyNull(a, 1))
        return Value::Null();
    std::u16string text = TextArg(a, 0);
    std::int32_t n = LongArg(a, 1);
    if (n < 0)
        Throw(err::InvalidCall);
    // The count is held to the text size before the subtraction below, which is unsigned and would
    // wrap. Right("abc", 5) takes 3 and starts at offset 0.
    std::size_t count = std::min<std::size_t>(n, text.size());
    return Value::Text(text.substr(text.size() - count));
}

Value InStr(Interpreter &, Args a)
{
    // InStr([start,] haystack, needle [, compare])
    std::size_t first = 0;
    std::int32_t start = 1;
    // The start comes first in the argument list but is optional, so the number of arguments
    // decides the layout: with three or more, the first one is the start and the texts move up by
    // one. A compare mode can therefore be given only together with a start.
    if (a.size() >= 3)
    {
        if (a[0].Deref().IsNull())
            Throw(err::InvalidUseOfNull);
        start = LongArg(a, 0);
        if (start < 1)
            Throw(err::InvalidCall);
        first = 1;
    }
    if (AnyNull(a.subspan(first), 2))
        return Value::Null();
    std::u16string haystack = TextArg(a, first), needle = TextArg(a, first + 1);
    bool ignoreCase = TextCompareMode(a, first + 2);
    // An empty needle may sit one place past the last character, any other needle may not. In
    // "abc" an empty needle from 4 gives 4 and from 5 gives 0, while "c" from 4 gives 0.
    if (static_cast<std::size_t>(start) > haystack.size() + (needle.empty() ? 1 : 0))
        return Value::Long(0);
    if (needle.empty())
        return Value::Long(start);
    std::size_t at = Find(haystack, needle, start - 1, ignoreCase);
    return Value::Long(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at) + 1);
}

Value InStrRev(Interpreter &, Args a)
{
    if (AnyNull(a, 2))
        return Value::Null();
    std::u16string haystack = TextArg(a, 0), needle = TextArg(a, 1);
    std::int32_t start = LongArg(a, 2, -1);
    // -1 stands for the end of the text and is also the default; zero and other negative starts
    // are refused.
    if (start == 0 || start < -1)
        Throw(err::InvalidCall);
    bool ignoreCase = TextCompareMode(a, 3);
    if (start == -1)
        start = static_cast<std::int32_t>(haystack.size());
    if (static_cast<std::size_t>(start) > haystack.size())
        return Value::Long(0);
    if (needle.empty())
        return Value::Long(start);
    if (needle.size() > static_cast<std::size_t>(start))
        return Value::Long(0);
    // The whole match has to lie within the first start characters, so the haystack is cut there
    // before searching backwards. InStrRev("abcabc", "bc", 5) searches "abcab", finds offset 1 and
    // gives 2; the later "bc" ends at 6 and does not count.
    std::size_t at = FindLast(haystack.substr(0, start), needle, std::u16string::npos, ignoreCase);
    return Value::Long(at == std::u16string::npos ? 0 : static_cast<std::int32_t>(at) + 1);
}

Value Replace(Interpreter &, Args a)
{
    if (AnyNull(a, 3))
        Throw(err::InvalidUseOfNull);
    std::u16string text = TextArg(a, 0), find = TextArg(a, 1), with = TextArg(a, 2);
    std::int32_t start = LongArg(a, 3, 1);
    std::int32_t count = LongArg(a, 4, -1);
    bool ignoreCase = TextCompareMode(a, 5);
    if (start < 1 || count < -1)
        Throw(err::InvalidCall);
    if (static_cast<std::size_t>(start) > text.size())
        return Value::Text(u"");
    // Text before start is left out of the result, not copied unchanged: Replace("abcabc", "b",
    // "x", 3) works on "cabc" and gives "caxc".
    std::u16string_view source = std::u16string_view(text).substr(start - 1);
    if (find.empty() || count == 0)
        return Value::Text(source);
    std::u16string folded = ignoreCase ? Lower(source) : std::u16string();
    std::u16string foldedFind = ignoreCase ? Lower(find) : std::u16string();
    // Matches are looked for in the lowered copies, folded once for both passes, but the output is
    // cut from source at the same offsets, so text between matches keeps its case.
    std::u16string_view haystack = ignoreCase ? std::u16string_view(folded) : source;
    std::u16string_view needle = ignoreCase ? std::u16string_view(foldedFind) : std::u16string_view(find);
    // Calls onMatch(from, at) for each replaced match; gives where the unchanged tail starts.
    auto eachMatch = [&](auto onMatch) {
        std::size_t position = 0;
        // A count of -1 stays as it is and the loop ends when no match is left; a positive count
        // goes down to zero. The search goes on behind each match, so matches do not overlap:
        // "aaa" holds "aa" once.
        for (std::int32_t left = count; left != 0; left = left > 0 ? left - 1 : left)
        {
            std::size_t at = haystack.find(needle, position);
            if (at == std::u16string_view::npos)
                break;
            onMatch(position, at);
            position = at + needle.size();
        }
        return position;
    };
    // The result is made once at its size, checked against the memory limit before it is made.
    std::size_t matches = 0;
    eachMatch([&](std::size_t, std::size_t) { ++matches; });
    // Replacing "an" by "x" in "banana" gives 6 - 2 * 2 + 2 * 1 = 4. The matches are separate
    // pieces of source, so the subtraction cannot go below zero.
    std::size_t size = source.size() - matches * find.size() + matches * with.size();
    if (MemoryBudget::Current())
        MemoryBudget::Current()->Check(size * 2);
    std::u16string out;
    out.reserve(size);
    std::size_t tail = eachMatch([&](std::size_t from, std::size_t at) {
        out.append(source.substr(from, at - from));
        out.append(with);
    });
    out.append(source.substr(tail));
    return Value::Text(std::move(out));
}

Value Split(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0);
    std::u16string delimiter = Given(a, 1) ? TextArg(a, 1) : std::u16string(u" ");
    std::int32_t limit = LongArg(a, 2, -1);
    bool ignoreCase = TextCompareMode(a, 3);
    if (limit < -1)
        Throw(err::InvalidCall);
    std::vector<Value> parts;
    if (limit == 0)
        return ArrayOf({});
    // An empty text splits into an array with no elements, not into one empty element.
    if (text.empty())
        return ArrayOf({});
    if (delimiter.empty() || limit == 1)
        return ArrayOf({Value::Text(text)});
    std::size_t position = 0;
    for (;;)
    {
        // One place is kept for the rest of the text: with limit 2, "a,b,c" gives "a" and then
        // "b,c" unsplit.
        if (limit > 0 && static_cast<std::int32_t>(parts.size()) == limit - 1)
            break;
        std::size_t at = Find(text, delimiter, position, ignoreCase);
        if (at == std::u16string::npos)
            break;
        parts.push_back(Value::Text(text.substr(position, at - position)));
        position = at + delimiter.size();
        // The parts are copied into the array at the end: both count while it is made.
        if ((parts.size() & 4095) == 0 && MemoryBudget::Current())
            MemoryBudget::Current()->Check(parts.size() * sizeof(Value) * 2);
    }
    parts.push_back(Value::Text(text.substr(position)));
    return ArrayOf(std::move(parts));
}

// Gives a reference to the array inside the argument, so it may be used only while that argument
// lives. A live object raises a different error from other values that are not arrays; an object
// value holding nothing falls through to the type mismatch, as do arrays of more than one
// dimension.
const Array &ArrayArg(Args a, std::size_t i)
{
    const Value &v = a[i].Deref();
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    if (v.IsObject() && v.AsObject())
        Throw(err::NoSuchMember);
    if (!v.IsArray() || v.AsArray()->bounds.size() > 1)
        Throw(err::TypeMismatch);
    return *v.AsArray();
}

Value Join(Interpreter &, Args a)
{
    const Array &array = ArrayArg(a, 0);
    std::u16string delimiter = Given(a, 1) ? TextArg(a, 1) : std::u16string(u" ");
    std::u16string out;
    for (std::size_t i = 0; i < array.items.size(); ++i)
    {
        if (MemoryBudget::Current())
            MemoryBudget::Current()->Check((out.size() + delimiter.size()) * 2);
        if (i)
            out += delimiter;
        const Value &item = array.items[i];
        if (item.IsNull())
            Throw(err::TypeMismatch);
        out += ToText(item);
    }
    return Value::Text(std::move(out));
}

Value Filter(Interpreter &, Args a)
{
    const Array &array = ArrayArg(a, 0);
    std::u16string match = TextArg(a, 1);
    bool include = Given(a, 2) ? ToBool(Arg(a, 2)) : true;
    bool ignoreCase = TextCompareMode(a, 3);
    std::vector<Value> out;
    for (const Value &item : array.items)
    {
        // A Null element is matched as an empty text here, where Join refuses it.
        std::u16string text = item.IsNull() ? std::u16string() : ToText(item);
        bool found = Find(text, match, 0, ignoreCase) != std::u16string::npos;
        // With include false the elements that lack the match are kept. An empty match is found in
        // every text, so it keeps all elements or none.
        if (found == include)
            out.push_back(Value::Text(text));
    }
    return ArrayOf(std::move(out));
}

Value StrComp(Interpreter &, Args a)
{
    if (AnyNull(a, 2))
        return Value::Null();
    int c = CompareText(TextArg(a, 0), TextArg(a, 1), TextCompareMode(a, 2));
    return Value::Integer(static_cast<std::int16_t>(c));
}

Value LCase(Interpreter &, Args a)
{
    if (AnyNull(a, 1))
        return Value::Null();
    return Value::Text(Lower(TextArg(a, 0)));
}

Value UCase(Interpreter &, Args a)
{
    if (AnyNull(a, 1))
        return Value::Null();
    return Value::Text(Upper(TextArg(a, 0)));
}

// Strips spaces only; tabs and line breaks stay. Both loops stop where begin meets end, so a text
// made of spaces alone ends up empty.
Value TrimSides(Args a, bool left, bool right)
{
    if (AnyNull(a, 1))
        return Value::Null();
    std::u16string text = TextArg(a, 0);
    std::size_t begin = 0, end = text.size();
    if (left)
        while (begin < end && text[begin] == u' ')
            ++begin;
    if (right)
        while (end > begin && text[end - 1] == u' ')
            --end;
    return Value::Text(text.substr(begin, end - begin));
}

Value Trim(Interpreter &, Args a)
{
    return TrimSides(a, true, true);
}
Value LTrim(Interpreter &, Args a)
{
    return TrimSides(a, true, false);
}
Value RTrim(Interpreter &, Args a)
{
    return TrimSides(a, false, true);
}

Value Space(Interpreter &, Args a)
{
    std::int32_t n = LongArg(a, 0);
    if (n < 0)
        Throw(err::InvalidCall);
    if (MemoryBudget::Current())
        MemoryBudget::Current()->Check(static_cast<std::size_t>(n) * 2);
    return Value::Text(std::u16string(static_cast<std::size_t>(n), u' '));
}

Value StringFunction(Interpreter &, Args a)
{
    if (AnyNull(a, 2))
        return Value::Null();
    std::int32_t n = LongArg(a, 0);
    if (n < 0)
        Throw(err::InvalidCall);
    if (MemoryBudget::Current())
        MemoryBudget::Current()->Check(static_cast<std::size_t>(n) * 2);
    Value c = Arg(a, 1);
    char16_t ch;
    if (c.IsString())
    {
        if (c.Text().empty())
            Throw(err::InvalidCall);
        ch = c.Text()[0];
    }
    else
        ch = static_cast<char16_t>(ToLong(c) & 0xFF); // a character code past 255 is taken modulo 256
    return Value::Text(std::u16string(static_cast<std::size_t>(n), ch));
}

Value Chr(Interpreter &, Args a)
{
    std::int32_t code = LongArg(a, 0);
    if (code < 0 || code > 255)
        Throw(err::InvalidCall);
    return Value::Text(std::u16string(1, static_cast<char16_t>(code)));
}

Value ChrW(Interpreter &, Args a)
{
    std::int32_t code = LongArg(a, 0);
    // Negative codes are allowed because AscW gives units from 0x8000 up as negative Integers; the
    // mask maps them back, so -1 becomes 0xFFFF.
    if (code < -32768 || code > 65535)
        Throw(err::InvalidCall);
    return Value::Text(std::u16string(1, static_cast<char16_t>(code & 0xFFFF)));
}

Value Asc(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0);
    if (text.empty())
        Throw(err::InvalidCall);
    return Value::Integer(static_cast<std::int16_t>(text[0]));
}

Value AscW(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0);
    if (text.empty())
        Throw(err::InvalidCall);
    return Value::Integer(static_cast<std::int16_t>(text[0]));
}

Value StrReverse(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0);
    std::reverse(text.begin(), text.end());
    return Value::Text(std::move(text));
}

Value Radix(Args a, const char *format)
{
    if (AnyNull(a, 1))
        return Value::Null();
    Value v = Arg(a, 0);
    std::int32_t n = ToLong(v);
    std::uint32_t bits = static_cast<std::uint32_t>(n);
    // A negative value of a 16-bit or smaller type shows 16 bits, not the 32 it was widened to:
    // Hex of the Integer -1 gives FFFF, of the Long -1 FFFFFFFF.
    if (n < 0 && n >= -32768 && (v.Type() == vtInteger || v.Type() == vtByte || v.Type() == vtBoolean))
        bits &= 0xFFFF;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, bits);
    return Value::Text(FromAscii(buffer));
}

Value Hex(Interpreter &, Args a)
{
    return Radix(a, "%X");
}

Value Oct(Interpreter &, Args a)
{
    return Radix(a, "%o");
}
} // namespace

// The two numbers are the least and greatest argument counts. The compiler checks calls against
// them and raises an error instead of calling, so the functions read their required arguments
// without testing that they are there. Names are listed in lower case.
void AddTextBuiltins(std::vector<Builtin> &t)
{
    t.insert(t.end(), {
                          {u"len", Len, 1, 1},
                          {u"mid", Mid, 2, 3},
                          {u"left", Left, 2, 2},
                          {u"right", Right, 2, 2},
                          {u"instr", InStr, 2, 4},
                          {u"instrrev", InStrRev, 2, 4},
                          {u"replace", Replace, 3, 6},
                          {u"split", Split, 1, 4},
                          {u"join", Join, 1, 2},
                          {u"filter", Filter, 2, 4},
                          {u"strcomp", StrComp, 2, 3},
                          {u"lcase", LCase, 1, 1},
                          {u"ucase", UCase, 1, 1},
                          {u"trim", Trim, 1, 1},
                          {u"ltrim", LTrim, 1, 1},
                          {u"rtrim", RTrim, 1, 1},
                          {u"space", Space, 1, 1},
                          {u"string", StringFunction, 2, 2},
                          {u"chr", Chr, 1, 1},
                          {u"chrw", ChrW, 1, 1},
                          {u"asc", Asc, 1, 1},
                          {u"ascw", AscW, 1, 1},
                          {u"strreverse", StrReverse, 1, 1},
                          {u"hex", Hex, 1, 1},
                          {u"oct", Oct, 1, 1},
                      });
}

} // namespace vbs
