// Conversions between items: assignment by the target's type, comparison, value texts.
#include <cstring>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataScan.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"

using namespace extenddata;

namespace
{
bool IsByteType(unsigned char type)
{
    return type == BaseType::Char || type == BaseType::Int1 || type == BaseType::Bool;
}

bool IsNumericType(unsigned char type)
{
    return IsByteType(type) || type == BaseType::Int4 || type == BaseType::Real4 || type == BaseType::Real8;
}

// A NaN is neither less nor greater than anything, so it comes out as Equal.
template <typename T> int Relate(T a, T b)
{
    if (a < b)
        return CExtendData::Less;
    if (b < a)
        return CExtendData::Greater;
    return CExtendData::Equal;
}

// The common form into which both values are read before they are compared.
enum class CompareAs
{
    Bytes,
    Ints,
    Floats,
    Doubles,
    Texts,
    Nothing
};

// How two values of these types are compared, by this item's type first.
CompareAs ChooseComparison(unsigned char mine, unsigned char other)
{
    // A String on the other side turns a numeric item into text: an Int4 of 10 and the String "9"
    // are compared as "10" and "9", not as numbers.
    if (other == BaseType::String && (IsNumericType(mine) || mine == BaseType::String))
        return CompareAs::Texts;
    // The choice is not symmetric: a String item compared with a Runtime one uses texts, but a
    // Runtime item compared with a String gives Nothing.
    if (mine == BaseType::String)
        return CompareAs::Texts;
    if (!IsNumericType(mine) || !IsNumericType(other))
        return CompareAs::Nothing;
    // Both types are numeric from here on, and the tests run from the widest type down. Int4 with
    // Real4 is compared as float, which cannot represent every whole number above 16777216.
    if (mine == BaseType::Real8 || other == BaseType::Real8)
        return CompareAs::Doubles;
    if (mine == BaseType::Real4 || other == BaseType::Real4)
        return CompareAs::Floats;
    if (mine == BaseType::Int4 || other == BaseType::Int4)
        return CompareAs::Ints;
    return CompareAs::Bytes;
}
} // namespace

// The dictionary type of this item's id decides which getter reads the source. For the fixed
// types, results 0 and 1 store the value, and any other result is returned with this item
// unchanged. A CThrow raised on the way becomes the error message and -1.
int CExtendData::AssignValue(CExtendData *source)
{
    if (source == nullptr)
        return -1;
    // Needed for the Runtime case, which clears this item before it reads the source and would
    // lose the value on self-assignment.
    if (source == this)
        return 0;
    try
    {
        int result = -1;
        switch (GetBaseTypeOfID(m_id))
        {
        case BaseType::Char:
        case BaseType::Int1:
        case BaseType::Bool: {
            char value = 0;
            // The three one-byte types share this read, and the same bits then go to the target's
            // own setter: 0xFF is passed to SetInt1Value as -1 and to SetBoolValue as 255.
            result = source->GetCharValue(value, 0);
            if (result == 0 || result == 1)
            {
                const unsigned char type = GetBaseTypeOfID(m_id);
                if (type == BaseType::Char)
                    SetCharValue(value);
                else if (type == BaseType::Int1)
                    SetInt1Value(static_cast<signed char>(value));
                else
                    SetBoolValue(static_cast<unsigned char>(value));
            }
            return result;
        }
        case BaseType::Int4: {
            int value = 0;
            result = source->GetIntValue(value, 0);
            if (result == 0 || result == 1)
                SetIntValue(value);
            return result;
        }
        case BaseType::Real4: {
            float value = 0;
            result = source->GetReal4Value(value, 0);
            if (result == 0 || result == 1)
                SetReal4Value(value);
            return result;
        }
        case BaseType::Real8: {
            double value = 0;
            result = source->GetReal8Value(value, 0);
            if (result == 0 || result == 1)
                SetReal8Value(value);
            return result;
        }
        case BaseType::String: {
            std::string value;
            result = source->GetText(value, std::string());
            if (result == 0 || result == 1)
                SetTextValue(value);
            return result;
        }
        case BaseType::Runtime: {
            // The item takes the source's type and a copy of its value; a held object is held again.
            if (AsSimple() == nullptr)
                return -1;
            CExtendDataSimple *from = source->AsSimple();
            ClearValue();
            // Only the held type changes. The dictionary type of m_id remains Runtime, so a later
            // assignment comes through this case again and may take on a different type.
            m_baseType = source->GetBaseType();
            if (from != nullptr && from->m_ownedObject != nullptr)
            {
                StoreObject(from->m_ownedObject.Get(), true);
                return 0;
            }
            StoreValue(source->GetValueData(), source->GetValueData() ? source->GetValueLength() : 0);
            return 0;
        }
        default:
            return -1;
        }
    }
    catch (const CThrow &failure)
    {
        SetErrorMessage(failure.GetErrorText());
        return -1;
    }
}

// Two unset items are Equal, and one unset item makes the pair NotComparable. Otherwise the held
// types, not the dictionary types, choose the common form. A failed read returns -1, so callers
// test for that as well as for NotComparable.
int CExtendData::Compare(CExtendData *other)
{
    if (other == nullptr)
        return NotComparable;
    const bool mineSet = GetValueData() != nullptr;
    const bool otherSet = other->GetValueData() != nullptr;
    if (!mineSet && !otherSet)
        return Equal;
    if (!mineSet || !otherSet)
        return NotComparable;

    switch (ChooseComparison(m_baseType, other->m_baseType))
    {
    case CompareAs::Bytes: {
        char a = 0;
        char b = 0;
        if (GetCharValue(a, 0) == -1 || other->GetCharValue(b, 0) == -1)
            return -1;
        // Bytes are compared as signed whatever the two types are, so 0xC8 counts as -56 and is
        // Less than 1.
        return Relate(static_cast<signed char>(a), static_cast<signed char>(b));
    }
    case CompareAs::Ints: {
        int a = 0;
        int b = 0;
        if (GetIntValue(a, 0) == -1 || other->GetIntValue(b, 0) == -1)
            return -1;
        return Relate(a, b);
    }
    case CompareAs::Floats: {
        float a = 0;
        float b = 0;
        if (GetReal4Value(a, 0) == -1 || other->GetReal4Value(b, 0) == -1)
            return -1;
        return Relate(a, b);
    }
    case CompareAs::Doubles: {
        double a = 0;
        double b = 0;
        if (GetReal8Value(a, 0) == -1 || other->GetReal8Value(b, 0) == -1)
            return -1;
        return Relate(a, b);
    }
    case CompareAs::Texts: {
        std::string a;
        std::string b;
        if (GetText(a) == -1 || other->GetText(b) == -1)
            return -1;
        // CompareNoCase reports order by sign, and relating that to 0 turns it into Less, Equal or
        // Greater.
        return Relate(CompareNoCase(a, b), 0);
    }
    case CompareAs::Nothing:
        break;
    }
    return NotComparable;
}

// Missing bytes or a length of zero or less give an empty text. A type outside the range Char to
// Bool, or a length that does not fit the type, leaves the caller's text untouched, so it should
// not hold stale content.
void CExtendData::ValueToText(std::string &text, unsigned char type, const void *bytes, int length)
{
    if (bytes == nullptr || length <= 0)
    {
        text.clear();
        return;
    }
    if (type < BaseType::Char || type > BaseType::Bool || !IsValidLength(type, length))
        return;
    const auto *data = static_cast<const unsigned char *>(bytes);
    switch (type)
    {
    case BaseType::Char:
        text.assign(1, static_cast<char>(data[0]));
        break;
    case BaseType::Int1:
    case BaseType::Bool:
        // The byte is read as unsigned, so an Int1 holding -1 is written as 255.
        text = FormatInt(data[0]);
        break;
    case BaseType::Int4: {
        std::int32_t value;
        // Copied instead of read through a cast pointer, because the bytes may lie at any address
        // and a misaligned read is undefined.
        std::memcpy(&value, data, 4);
        text = FormatInt(value);
        break;
    }
    case BaseType::Real4: {
        float value;
        std::memcpy(&value, data, 4);
        text = FormatG(value);
        break;
    }
    case BaseType::Real8: {
        double value;
        std::memcpy(&value, data, 8);
        text = FormatG(value);
        break;
    }
    case BaseType::String:
        text.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
        break;
    default:
        break;
    }
}

void CExtendData::GetValueText(std::string &text)
{
    // This is the dictionary type, not m_baseType. For a section the text is the name that
    // GetFullName writes, not a value.
    const unsigned char type = GetBaseTypeOfID(m_id);
    if (type == BaseType::Section)
    {
        ::GetFullName(m_id, text, true);
        return;
    }
    ValueToText(text, type, GetValueData(), m_valueLength);
}
