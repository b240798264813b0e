/*
 * Implements the script's Err object: readable and writable error fields, Clear, and Raise.
 * FindMember maps a lower-case name to a number and Invoke acts on it. Raise does not store the
 * number or description here; it throws a ScriptError that carries them to whoever handles the
 * error.
 */
#include "VBScript/ErrObject.h"

#include "VBScript/Convert.h"
#include "VBScript/Errors.h"

namespace vbs
{

namespace
{
enum Member
{
    mNumber = 1,
    mDescription,
    mSource,
    mClear,
    mRaise,
    mHelpFile,
    mHelpContext,
};

// An argument left out, at the end or in the middle, comes back as Empty. Raise relies on this and
// tests IsEmpty to learn whether a value was given.
Value Argument(std::span<Value> arguments, std::size_t i)
{
    if (i >= arguments.size() || arguments[i].Deref().Type() == vtMissing)
        return Value();
    return ToPrimitive(arguments[i]);
}
} // namespace

int ErrObject::FindMember(std::u16string_view name)
{
    if (name == u"number")
        return mNumber;
    if (name == u"description")
        return mDescription;
    if (name == u"source")
        return mSource;
    if (name == u"clear")
        return mClear;
    if (name == u"raise")
        return mRaise;
    if (name == u"helpfile")
        return mHelpFile;
    if (name == u"helpcontext")
        return mHelpContext;
    return kNoMember;
}

// Leaves the help file and help context as they are; Clear resets those too.
void ErrObject::Set(int number, std::u16string description, std::u16string source)
{
    m_number = number;
    m_description = std::move(description);
    m_source = std::move(source);
}

void ErrObject::Clear()
{
    m_number = 0;
    m_description.clear();
    m_source.clear();
    m_helpFile.clear();
    m_helpContext = 0;
}

Value ErrObject::Invoke(int member, int kind, std::span<Value> arguments)
{
    if (member == kDefaultMember)
        member = mNumber;
    // An assigned value is the last argument. It is converted before it is stored, so a failed
    // conversion keeps the old field, and the property cases then return the current value.
    bool assign = kind & (kLet | kSet);
    switch (member)
    {
    case mNumber:
        if (assign)
            m_number = ToLong(arguments.back());
        return Value::Long(m_number);
    case mDescription:
        if (assign)
            m_description = ToText(arguments.back());
        return Value::Text(m_description);
    case mSource:
        if (assign)
            m_source = ToText(arguments.back());
        return Value::Text(m_source);
    case mHelpFile:
        if (assign)
            m_helpFile = ToText(arguments.back());
        return Value::Text(m_helpFile);
    case mHelpContext:
        if (assign)
            m_helpContext = ToLong(arguments.back());
        return Value::Long(m_helpContext);
    case mClear:
        Clear();
        return Value();
    // Numbers are normalised first: 0x800A01B6 keeps its low 16 bits and becomes 438, and
    // 0x8007000E becomes 7. Of the rest, 0 and values above 65535 are refused, while other
    // negative numbers pass unchanged.
    case mRaise: {
        if (arguments.empty())
            Throw(err::WrongArguments);
        std::int32_t number = ToLong(arguments[0]);
        // Error results of the component model carry the language's numbers inside them.
        if ((static_cast<std::uint32_t>(number) & 0xFFFF0000u) == 0x800A0000u)
            number &= 0xFFFF;
        else if (static_cast<std::uint32_t>(number) == 0x8007000Eu)
            number = err::OutOfMemory;
        else if (number == 0 || number > 0xFFFF)
            Throw(err::InvalidCall);
        Value source = Argument(arguments, 1), description = Argument(arguments, 2);
        Value helpFile = Argument(arguments, 3), helpContext = Argument(arguments, 4);
        // What the script set on Err before raising stays unless the call gives it anew.
        std::u16string text = !description.IsEmpty() ? ToText(description) : m_description;
        // The text falls back in steps: the argument, then Err's description, then the table's
        // text for the number, then a general phrase.
        if (text.empty())
            text = ErrorText(number);
        if (text.empty())
            text = u"Unknown runtime error";
        // These go straight into Err because ScriptError has no fields for them.
        if (!helpFile.IsEmpty())
            m_helpFile = ToText(helpFile);
        if (!helpContext.IsEmpty())
            m_helpContext = ToLong(helpContext);
        ScriptError error(number, std::move(text), !source.IsEmpty() ? ToText(source) : m_source);
        // Tells a source given as an empty string from one left out, which the text alone cannot
        // show.
        error.sourceGiven = !source.IsEmpty();
        throw error;
    }
    default:
        Throw(err::NoSuchMember);
    }
}

} // namespace vbs
