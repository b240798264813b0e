#include "VBScript/BuiltinSupport.h"

// The byte forms of the text functions (LenB, LeftB, MidB, ...) see a text as the bytes of its
// UTF-16 characters, low byte first. They run the character forms over a text of one character per
// byte and put the bytes back together; a lone last byte becomes a character of its own.

namespace vbs
{

namespace
{
std::u16string OneCharacterPerByte(std::u16string_view text)
{
    std::u16string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text)
    {
        bytes.push_back(static_cast<char16_t>(c & 0xFF));
        bytes.push_back(static_cast<char16_t>(c >> 8));
    }
    return bytes;
}

std::u16string FromBytes(std::u16string_view bytes)
{
    std::u16string text;
    text.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2)
    {
        char16_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        text.push_back(static_cast<char16_t>(bytes[i] | (high << 8)));
    }
    return text;
}

// Calls the character form with the given text arguments turned into bytes.
Value OverBytes(Interpreter &in, Args a, std::u16string_view characterForm, std::initializer_list<std::size_t> texts)
{
    std::vector<Value> arguments(a.begin(), a.end());
    for (std::size_t i : texts)
        if (Given(a, i) && !a[i].Deref().IsNull())
            arguments[i] = Value::Text(OneCharacterPerByte(TextArg(a, i)));
    Value result = FindBuiltin(characterForm)->function(in, arguments);
    if (result.IsString())
        return Value::Text(FromBytes(result.Text()));
    return result;
}

Value LenB(Interpreter &in, Args a)
{
    return OverBytes(in, a, u"len", {0});
}
Value LeftB(Interpreter &in, Args a)
{
    return OverBytes(in, a, u"left", {0});
}
Value RightB(Interpreter &in, Args a)
{
    return OverBytes(in, a, u"right", {0});
}
Value MidB(Interpreter &in, Args a)
{
    return OverBytes(in, a, u"mid", {0});
}
Value InStrB(Interpreter &in, Args a)
{
    if (a.size() >= 3)
        return OverBytes(in, a, u"instr", {1, 2});
    return OverBytes(in, a, u"instr", {0, 1});
}
Value AscB(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0);
    if (text.empty())
        Throw(err::InvalidCall);
    return Value::Integer(static_cast<std::int16_t>(text[0] & 0xFF));
}
Value ChrB(Interpreter &, Args a)
{
    std::int32_t code = LongArg(a, 0);
    if (code < 0 || code > 255)
        Throw(err::InvalidCall);
    return Value::Text(std::u16string(1, static_cast<char16_t>(code)));
}
} // namespace

void AddByteBuiltins(std::vector<Builtin> &t)
{
    t.insert(t.end(), {
                          {u"lenb", LenB, 1, 1},
                          {u"leftb", LeftB, 2, 2},
                          {u"rightb", RightB, 2, 2},
                          {u"midb", MidB, 2, 3},
                          {u"instrb", InStrB, 2, 4},
                          {u"ascb", AscB, 1, 1},
                          {u"chrb", ChrB, 1, 1},
                      });
}

} // namespace vbs
