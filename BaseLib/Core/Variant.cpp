/*
 * Implements a tagged value that keeps integers, reals, text, objects and a reference in separate
 * members, with the type tag telling which one counts. Copying adds object references, moving
 * takes them over and Clear gives them up, which keeps the counts balanced. The From functions
 * start with an empty value and set the tag together with the matching member.
 */
#include "BaseLib/Core/Variant.h"

#include <utility>

namespace automation
{

Variant::Variant(const Variant &other)
{
    CopyFrom(other);
}

Variant::Variant(Variant &&other) noexcept
{
    MoveFrom(other);
}

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other)
    {
        // Copied before Clear, because releasing the old object could destroy the holder of other.
        // If the copy throws, this value is still unchanged.
        Variant copy(other);
        Clear();
        MoveFrom(copy);
    }
    return *this;
}

Variant &Variant::operator=(Variant &&other) noexcept
{
    if (this != &other)
    {
        Clear();
        MoveFrom(other);
    }
    return *this;
}

Variant::~Variant()
{
    Clear();
}

// Expects a target that holds no objects, since old pointers are overwritten without a release.
// The references are added last, after the text copy, which may throw.
void Variant::CopyFrom(const Variant &other)
{
    m_type = other.m_type;
    m_integer = other.m_integer;
    m_real = other.m_real;
    m_text = other.m_text;
    m_dispatch = other.m_dispatch;
    m_unknown = other.m_unknown;
    m_reference = other.m_reference;
    if (m_dispatch != nullptr)
        m_dispatch->AddRef();
    if (m_unknown != nullptr)
        m_unknown->AddRef();
}

// Takes the references over without changing their counts and leaves other empty, so its
// destructor releases nothing. The target must hold no objects; the assignments call Clear first.
void Variant::MoveFrom(Variant &other) noexcept
{
    m_type = std::exchange(other.m_type, VT_EMPTY);
    m_integer = std::exchange(other.m_integer, 0);
    m_real = std::exchange(other.m_real, 0.0);
    m_text = std::move(other.m_text);
    // A moved-from string has an unspecified value, and GetText returns m_text whatever the type
    // is.
    other.m_text.clear();
    m_dispatch = std::exchange(other.m_dispatch, nullptr);
    m_unknown = std::exchange(other.m_unknown, nullptr);
    m_reference = std::exchange(other.m_reference, nullptr);
}

void Variant::Clear()
{
    IDispatch *dispatch = std::exchange(m_dispatch, nullptr);
    IUnknown *unknown = std::exchange(m_unknown, nullptr);
    m_type = VT_EMPTY;
    m_integer = 0;
    m_real = 0.0;
    m_text.clear();
    m_reference = nullptr;
    // Released last: a release may destroy an object whose destructor looks at this value.
    if (dispatch != nullptr)
        dispatch->Release();
    if (unknown != nullptr)
        unknown->Release();
}

Variant Variant::FromShort(std::int16_t value)
{
    Variant v;
    v.m_type = VT_I2;
    v.m_integer = value;
    return v;
}

Variant Variant::FromLong(std::int32_t value)
{
    Variant v;
    v.m_type = VT_I4;
    v.m_integer = value;
    return v;
}

Variant Variant::FromFloat(float value)
{
    Variant v;
    v.m_type = VT_R4;
    v.m_real = value;
    return v;
}

Variant Variant::FromDouble(double value)
{
    Variant v;
    v.m_type = VT_R8;
    v.m_real = value;
    return v;
}

Variant Variant::FromBool(bool value)
{
    Variant v;
    v.m_type = VT_BOOL;
    // True is stored as -1, not 1; GetBool accepts any non-zero integer.
    v.m_integer = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::FromByte(std::uint8_t value)
{
    Variant v;
    v.m_type = VT_UI1;
    v.m_integer = value;
    return v;
}

Variant Variant::FromText(std::u16string value)
{
    Variant v;
    v.m_type = VT_BSTR;
    v.m_text = std::move(value);
    return v;
}

Variant Variant::FromDispatch(IDispatch *object)
{
    Variant v;
    v.m_type = VT_DISPATCH;
    v.m_dispatch = object;
    if (object != nullptr)
        object->AddRef();
    return v;
}

Variant Variant::FromUnknown(IUnknown *object)
{
    Variant v;
    v.m_type = VT_UNKNOWN;
    v.m_unknown = object;
    if (object != nullptr)
        object->AddRef();
    return v;
}

Variant Variant::FromError(std::int32_t code)
{
    Variant v;
    v.m_type = VT_ERROR;
    v.m_integer = code;
    return v;
}

Variant Variant::Null()
{
    Variant v;
    v.m_type = VT_NULL;
    return v;
}

Variant Variant::Reference(Variant *target)
{
    Variant v;
    v.m_type = VT_BYREF | VT_VARIANT;
    // Only the address is kept, so the target must outlive this value and its copies.
    v.m_reference = target;
    return v;
}

IUnknown *Variant::GetUnknown() const
{
    if (m_type == VT_UNKNOWN)
        return m_unknown;
    if (m_type == VT_DISPATCH)
        return m_dispatch;
    return nullptr;
}

// A null target yields this value itself. A reference to a reference yields the inner reference,
// not what that one points at.
const Variant &Variant::Dereference() const
{
    return m_type == (VT_BYREF | VT_VARIANT) && m_reference != nullptr ? *m_reference : *this;
}

} // namespace automation
