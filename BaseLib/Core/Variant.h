#pragma once

// The one value type that crosses a script or automation boundary. Its tag uses the automation type
// numbers, because rules elsewhere are written against those numbers.

#include "BaseLib/Core/Automation.h"

#include <cstdint>
#include <string>

namespace automation
{

enum VarType : std::uint16_t
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_BYREF = 0x4000,
};

inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

// Objects are held with a reference of their own; a by-reference value (VT_BYREF | VT_VARIANT) points
// at a variant owned by the caller.
class Variant
{
public:
    Variant() = default;
    Variant(const Variant &other);
    Variant(Variant &&other) noexcept;
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept;
    ~Variant();

    static Variant FromShort(std::int16_t value);
    static Variant FromLong(std::int32_t value);
    static Variant FromFloat(float value);
    static Variant FromDouble(double value);
    static Variant FromBool(bool value);
    static Variant FromByte(std::uint8_t value);
    static Variant FromText(std::u16string value);
    static Variant FromDispatch(IDispatch *object); // adds a reference
    static Variant FromUnknown(IUnknown *object);   // adds a reference
    static Variant FromError(std::int32_t code);
    static Variant Null();
    static Variant Reference(Variant *target);

    std::uint16_t Type() const { return m_type; }
    bool IsEmpty() const { return m_type == VT_EMPTY; }
    void Clear();

    // Readers of the stored value; they do not convert, a value of another type reads as zero,
    // false, empty or null.
    std::int16_t GetShort() const { return m_type == VT_I2 ? static_cast<std::int16_t>(m_integer) : 0; }
    std::int32_t GetLong() const { return m_type == VT_I4 || m_type == VT_ERROR ? m_integer : 0; }
    float GetFloat() const { return m_type == VT_R4 ? static_cast<float>(m_real) : 0.0f; }
    double GetDouble() const { return m_type == VT_R8 ? m_real : 0.0; }
    bool GetBool() const { return m_type == VT_BOOL && m_integer != 0; }
    std::uint8_t GetByte() const { return m_type == VT_UI1 ? static_cast<std::uint8_t>(m_integer) : 0; }
    // The automation form of a Boolean: VARIANT_TRUE or VARIANT_FALSE.
    std::int16_t GetBoolValue() const { return GetBool() ? VARIANT_TRUE : VARIANT_FALSE; }
    const std::u16string &GetText() const { return m_text; }
    IDispatch *GetDispatch() const { return m_type == VT_DISPATCH ? m_dispatch : nullptr; } // no reference added
    IUnknown *GetUnknown() const;                                                           // no reference added
    Variant *GetReference() const { return m_type == (VT_BYREF | VT_VARIANT) ? m_reference : nullptr; }
    // The value itself, looking through one by-reference level.
    const Variant &Dereference() const;

private:
    void CopyFrom(const Variant &other);
    void MoveFrom(Variant &other) noexcept;

    std::uint16_t m_type = VT_EMPTY;
    std::int32_t m_integer = 0;
    double m_real = 0.0;
    std::u16string m_text;
    IDispatch *m_dispatch = nullptr;
    IUnknown *m_unknown = nullptr;
    Variant *m_reference = nullptr;
};

} // namespace automation
