// The value of a simple item: raw storage, typed getters and setters, text scanning.
#include <bit>
#include <cstring>
#include <new>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataScan.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"

// Load and the setters copy numbers between memory and the value byte for byte, and the binary
// writer passes those bytes on unchanged. On a big-endian machine the stored form would therefore
// differ.
static_assert(std::endian::native == std::endian::little, "values are kept little-endian as they are stored");

using namespace extenddata;

namespace
{
// Variables are found by the text of their name item; lookups that remember them must see it change.
void NoteNameChange(int id)
{
    if (id == callparam::kParamName)
        NoteExtendDataShapeChange();
}

const char kRefusedConversion[] = "不能将基本数据类型为 %s 的简单扩展数据转换成字符型数据";
const char kRefusedText[] = "不能将基本数据类型为 %s 的简单扩展数据转换成字符串型数据";
const char kSetChar[] = "不能为 %s 类型的简单扩展数据设置字符型数据";
const char kSetInt1[] = "不能为 %s 类型的简单扩展数据设置一个字节的整型数据";
// Also the message of SetObjectValue and SetObjectRefValue, which store a four-byte handle.
const char kSetInt[] = "不能为 %s 类型的简单扩展数据设置整型数据";
const char kSetReal4[] = "不能为 %s 类型的简单扩展数据设置浮点型数据";
const char kSetReal8[] = "不能为 %s 类型的简单扩展数据设置双精度的浮点型数据";
const char kSetBool[] = "不能为 %s 类型的简单扩展数据设置布尔型数据";
const char kSetBinary[] = "不能为 %s 类型的简单扩展数据设置长二进制型数据";
const char kSetXml[] = "不能为 %s 类型的简单扩展数据设置XML型数据";
const char kSetText[] = "不能为 %s 类型的简单扩展数据设置字符串型数据";
const char kAllocValue[] = "设置简单类型的扩展数据时分配内存错误";
const char kAllocLength[] = "分配存放数据的内存错误";

// Copies instead of casting the pointer, because a byte buffer promises no alignment for T. The
// caller must have checked that at least sizeof(T) bytes are there.
template <typename T> T Load(const unsigned char *data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// A negative length means zero-terminated text. Null text counts as length 0 whatever length was
// passed, so callers may use the result without testing text first.
int TextLength(const char *text, int length)
{
    if (text == nullptr)
        return 0;
    if (length < 0)
        return static_cast<int>(std::strlen(text));
    return length;
}

// Real values as text: "%g", trailing zeros after a decimal point removed.
std::string RealText(double value)
{
    std::string text = FormatG(value);
    // Text with an exponent is left alone because its last zeros belong to the exponent: "1.5e+10"
    // would turn into "1.5e+1". Without a decimal point the zeros are digits of the number, as in
    // "100".
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos)
    {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
    }
    return text;
}
} // namespace

// Raw storage.

const unsigned char *CExtendData::GetValueData() const
{
    // The cast only reaches the non-const AsSimple; nothing is changed. Sections and empty values
    // both give null, which the getters turn into length 0. The pointer holds only until the value
    // is next set or released.
    const CExtendDataSimple *simple = const_cast<CExtendData *>(this)->AsSimple();
    if (simple == nullptr || simple->m_value.empty())
        return nullptr;
    return simple->m_value.data();
}

// Empties the value and lets go of an owned object but keeps m_baseType. ClearValue is the variant
// that also resets the type.
void CExtendData::ReleaseValue()
{
    CExtendDataSimple *simple = AsSimple();
    if (simple == nullptr)
        return;
    // Released only after the value is cleared: the object's own destructor forgets its handle, and its
    // address must not be used after this.
    RefPtr<CBase> owned = std::move(simple->m_ownedObject);
    // A small buffer is kept for the next value: texts and numbers are set over and over.
    constexpr std::size_t kKeptCapacity = 32;
    // A buffer of up to 32 bytes is only cleared, so its memory is reused. A larger one is swapped
    // with an empty temporary, because clear() alone would keep its capacity.
    if (simple->m_value.capacity() <= kKeptCapacity)
        simple->m_value.clear();
    else
        std::vector<unsigned char>().swap(simple->m_value);
    m_valueLength = 0;
    NoteNameChange(m_id);
}

// Also returns the type to the one the dictionary gives for the id. An item of type Runtime that
// became String through its last value is Runtime again and can take a value of another type.
void CExtendData::ClearValue()
{
    if (AsSimple() == nullptr)
        return;
    ReleaseValue();
    m_baseType = GetBaseTypeOfID(m_id);
}

// Replaces only the bytes and their length. m_baseType and an owned object stay as they are, so
// callers release or clear first. bytes must not point into this item's own buffer, which is
// overwritten here. Null bytes or a length of 0 or less leave the value empty.
void CExtendData::StoreValue(const void *bytes, int length)
{
    CExtendDataSimple *simple = AsSimple();
    if (simple == nullptr)
        return;
    NoteNameChange(m_id);
    if (bytes == nullptr || length <= 0)
    {
        std::vector<unsigned char>().swap(simple->m_value);
        m_valueLength = 0;
        return;
    }
    try
    {
        const auto *begin = static_cast<const unsigned char *>(bytes);
        simple->m_value.assign(begin, begin + length);
    }
    catch (const std::bad_alloc &)
    {
        // Brings the length back in line with what the buffer really holds, so that readers do not
        // run past its end after the exception.
        m_valueLength = static_cast<std::int32_t>(simple->m_value.size());
        throw CThrow(-1, kAllocValue);
    }
    m_valueLength = length;
}

// The value itself is only the object's four-byte handle. With owned set, the item also holds a
// reference and keeps the object alive; without it, the object's lifetime is up to others.
void CExtendData::StoreObject(CBase *object, bool owned)
{
    CExtendDataSimple *simple = AsSimple();
    if (simple == nullptr)
        return;
    const std::int32_t handle = CHandleTable::HandleOf(object);
    StoreValue(&handle, sizeof handle);
    if (owned)
        simple->m_ownedObject = KeepRef(object);
}

// Does two different jobs. On a section it just records a number, which the binary writer uses for
// the size it has worked out. On a simple item it throws the old value away and puts length zero
// bytes in its place, keeping the type.
void CExtendData::SetValueLength(int length)
{
    CExtendDataSimple *simple = AsSimple();
    if (simple == nullptr)
    {
        // A section's length is the size of its serialised children.
        m_valueLength = length < 0 ? 0 : length;
        return;
    }
    // Tested before ReleaseValue, so a refused length leaves the old value in place.
    if (length < 0)
        throw CThrow(-1, kAllocLength);
    // This also sets m_valueLength to 0, so the item is consistently empty if the allocation below
    // fails.
    ReleaseValue();
    NoteNameChange(m_id);
    try
    {
        simple->m_value.assign(static_cast<std::size_t>(length), 0);
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, kAllocLength);
    }
    m_valueLength = length;
}

// The type is kept and the bytes are not checked against it. Three bytes stored in an Int4 item
// are accepted here, and GetIntValue then answers -1.
void CExtendData::SetRawValue(const void *bytes, int length)
{
    if (AsSimple() == nullptr)
        return;
    ReleaseValue();
    StoreValue(bytes, length);
}

// An owned object is returned directly; otherwise the stored handle is looked up for the types
// listed below. No reference is added for an owned object, so the pointer is good only while this
// item or someone else holds it.
CBase *CExtendData::GetReferencedObject()
{
    CExtendDataSimple *simple = AsSimple();
    if (simple == nullptr)
        return nullptr;
    if (simple->m_ownedObject != nullptr)
        return simple->m_ownedObject.Get();
    switch (m_baseType)
    {
    case BaseType::Section:
    case BaseType::BasePtr:
    case BaseType::HtmlBasePtr:
    case BaseType::Object:
        if (m_valueLength == 4 && GetValueData() != nullptr)
            return CHandleTable::ObjectOf(Load<std::int32_t>(GetValueData()));
        return nullptr;
    default:
        return nullptr;
    }
}

// The common ending for types a getter cannot convert. It also sets the error text, which the
// getters do not do when they return -1 for a length that does not fit.
int CExtendData::RefuseConversion()
{
    SetError(FormatMessageText(kRefusedConversion, GetTypeName(m_baseType)));
    return -1;
}

// Getters.

int CExtendData::GetCharValue(char &value, char defaultValue)
{
    // Set first, so each path that returns -1 leaves the default in place. The other results are 0
    // for a value read as it is stored and 1 for a converted one.
    value = defaultValue;
    const unsigned char *data = GetValueData();
    // Without data the length is taken as 0 whatever m_valueLength says, so the length checks
    // below fail before data is read.
    const int length = data ? m_valueLength : 0;
    switch (m_baseType)
    {
    case BaseType::Char:
    case BaseType::Int1:
    case BaseType::Bool:
        if (length != 1)
            return -1;
        value = static_cast<char>(data[0]);
        return 0;
    case BaseType::Int4:
        if (length != 4)
            return -1;
        // Only the low byte survives: 321 is 0x141 and gives 0x41, the character 'A'.
        value = static_cast<char>(Load<std::int32_t>(data) & 0xFF);
        return 1;
    case BaseType::Real4:
        if (length != 4)
            return -1;
        value = static_cast<char>(TruncateToInt(Load<float>(data)) & 0xFF);
        return 1;
    case BaseType::Real8:
        if (length != 8)
            return -1;
        value = static_cast<char>(TruncateToInt(Load<double>(data)) & 0xFF);
        return 1;
    case BaseType::String:
        // Text converts only when it is exactly one character long; longer text is not cut down.
        if (length != 1)
            return -1;
        value = static_cast<char>(data[0]);
        return 1;
    default:
        return RefuseConversion();
    }
}

int CExtendData::GetIntValue(int &value, int defaultValue)
{
    value = defaultValue;
    const unsigned char *data = GetValueData();
    const int length = data ? m_valueLength : 0;
    const char *text = reinterpret_cast<const char *>(data);
    switch (m_baseType)
    {
    case BaseType::Char: {
        // The scan goes into a local, so a failed one cannot disturb the default already in value.
        // A character is read as a digit here: '7' gives 7, while GetCharValueAsInt gives its
        // code, 55.
        int read = 0;
        if (length != 1 || !ScanInt(text, text + 1, read))
            return -1;
        value = read;
        return 1;
    }
    case BaseType::Int1:
    case BaseType::Bool:
        if (length != 1)
            return -1;
        // The byte is read as signed, so 0xFF gives -1 and not 255.
        value = static_cast<signed char>(data[0]);
        return 1;
    case BaseType::Int4:
    // Handles are handed out as plain numbers; GetObjectValue depends on this to get the handle it
    // looks up.
    case BaseType::BasePtr:
    case BaseType::HtmlBasePtr:
        if (length != 4)
            return -1;
        value = Load<std::int32_t>(data);
        return 0;
    case BaseType::Real4:
        if (length != 4)
            return -1;
        value = TruncateToInt(Load<float>(data));
        return 1;
    case BaseType::Real8:
        if (length != 8)
            return -1;
        value = TruncateToInt(Load<double>(data));
        return 0;
    case BaseType::String: {
        int read = 0;
        // An empty value has a null text pointer, so the length is tested before the scan.
        if (length == 0 || !ScanInt(text, text + length, read))
            return -1;
        value = read;
        return 1;
    }
    default:
        return RefuseConversion();
    }
}

// The shared reader behind GetReal4Value and GetReal8Value. The result is 0 when the item has
// exactType and 1 when it was converted. Text longer than longestText is refused: the seven
// characters "3.14159" are read with the limit of 8 that GetReal8Value passes and give -1 with the
// 4 of GetReal4Value.
int CExtendData::ReadReal(double &value, unsigned char exactType, int longestText)
{
    const unsigned char *data = GetValueData();
    const int length = data ? m_valueLength : 0;
    const char *text = reinterpret_cast<const char *>(data);
    const int result = m_baseType == exactType ? 0 : 1;
    // Collected apart from value, which is written only on success. This lets GetReal8Value pass
    // its own output, already set to the default.
    double read = 0;
    switch (m_baseType)
    {
    case BaseType::Char:
        if (length != 1 || !ScanDouble(text, text + 1, read))
            return -1;
        break;
    case BaseType::Int1:
    case BaseType::Bool:
        if (length != 1)
            return -1;
        read = static_cast<signed char>(data[0]);
        break;
    case BaseType::Int4:
        if (length != 4)
            return -1;
        read = Load<std::int32_t>(data);
        break;
    case BaseType::Real4:
        if (length != 4)
            return -1;
        read = Load<float>(data);
        break;
    case BaseType::Real8:
        if (length != 8)
            return -1;
        read = Load<double>(data);
        break;
    case BaseType::String:
        if (length < 1 || length > longestText || !ScanDouble(text, text + length, read))
            return -1;
        break;
    default:
        return RefuseConversion();
    }
    value = read;
    return result;
}

// Reads as double and narrows afterwards; after -1 the narrowing is skipped and the default stays.
int CExtendData::GetReal4Value(float &value, float defaultValue)
{
    value = defaultValue;
    double read = 0;
    const int result = ReadReal(read, BaseType::Real4, 4);
    if (result != -1)
        value = NarrowToFloat(read);
    return result;
}

int CExtendData::GetReal8Value(double &value, double defaultValue)
{
    value = defaultValue;
    return ReadReal(value, BaseType::Real8, 8);
}

int CExtendData::GetText(std::string &text, const std::string &defaultText)
{
    const unsigned char *data = GetValueData();
    const int length = data ? m_valueLength : 0;
    // An empty value gives the default text and 1 for each type, even those refused below. Callers
    // can so tell "nothing stored" (1) from "not readable as text" (-1).
    if (length == 0)
    {
        text = defaultText;
        return 1;
    }
    switch (m_baseType)
    {
    case BaseType::Char:
        if (length != 1)
            break;
        text.assign(1, static_cast<char>(data[0]));
        return 0;
    case BaseType::Int1:
    case BaseType::Bool:
        if (length != 1)
            break;
        text = FormatInt(static_cast<signed char>(data[0]));
        return 0;
    case BaseType::Int4:
    case BaseType::BasePtr:
    case BaseType::HtmlBasePtr:
        if (length != 4)
            break;
        text = FormatInt(Load<std::int32_t>(data));
        return 0;
    case BaseType::Real4:
        if (length != 4)
            break;
        text = RealText(Load<float>(data));
        return 0;
    case BaseType::Real8:
        if (length != 8)
            break;
        text = RealText(Load<double>(data));
        return 0;
    case BaseType::String:
        // Built from the stored length, not up to a terminator, so zero bytes inside the text are
        // kept.
        text.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
        return 0;
    default:
        text = defaultText;
        SetError(FormatMessageText(kRefusedText, GetTypeName(m_baseType)));
        return -1;
    }
    // A length that does not fit the type: nothing to read.
    text = defaultText;
    return -1;
}

// Works through GetIntValue, so digits stored as text are also taken as a handle. Items of type
// Object are refused there; GetReferencedObject is the call that resolves them.
int CExtendData::GetObjectValue(CBase *&object, CBase *defaultObject)
{
    object = defaultObject;
    int handle = 0;
    int result = GetIntValue(handle, 0);
    if (result != -1)
        object = CHandleTable::ObjectOf(handle);
    return result;
}

int CExtendData::GetCharValueAsInt(int &value, int defaultValue)
{
    char read = 0;
    int result = GetCharValue(read, 0);
    // The code is sign-extended: the byte 0xC8 gives -56, not 200.
    value = result == -1 ? defaultValue : static_cast<int>(static_cast<signed char>(read));
    return result;
}

int CExtendData::GetDateTimeValue(SYSTEMTIME &value)
{
    value = SYSTEMTIME{};
    std::string text;
    // Only result 0 is accepted, so an empty value ends here with -1 and an all-zero time.
    if (GetText(text) != 0 || text.empty())
        return -1;
    int numbers[7] = {};
    const int conversions = ScanNumberList(text.data(), text.data() + text.size(), numbers, 7);
    // The count covers the separators between numbers as well. Three numbers with two separators
    // make 5, and (5 + 1) / 2 gives back 3.
    const int read = (conversions + 1) / 2;
    // The order matches the order of numbers in the text. The day of the week is not among them
    // and stays 0.
    std::uint16_t *fields[7] = {&value.wYear,   &value.wMonth,  &value.wDay,         &value.wHour,
                                &value.wMinute, &value.wSecond, &value.wMilliseconds};
    for (int i = 0; i < read; ++i)
        *fields[i] = static_cast<std::uint16_t>(numbers[i]);
    // 5 conversions mean year, month and day were all read, which is enough for 0. With fewer the
    // result is 1, and the fields that were not reached stay 0.
    return conversions >= 5 ? 0 : 1;
}

// Like the other short forms below, this drops the result code, so a stored 0 and an unreadable
// value look the same. Use the full getter where the difference matters.
char CExtendData::AsChar()
{
    char value = 0;
    GetCharValue(value, 0);
    return value;
}

int CExtendData::AsInt()
{
    int value = 0;
    GetIntValue(value, 0);
    return value;
}

int CExtendData::AsCharInt()
{
    int value = 0;
    GetCharValueAsInt(value, 0);
    return value;
}

float CExtendData::AsReal4()
{
    float value = 0;
    GetReal4Value(value, 0);
    return value;
}

double CExtendData::AsReal8()
{
    double value = 0;
    GetReal8Value(value, 0);
    return value;
}

std::string CExtendData::AsText()
{
    std::string text;
    GetText(text);
    return text;
}

// Setters.

void CExtendData::PrepareTypedSet(unsigned char setterType, const char *message)
{
    // Clearing comes first because it restores the dictionary type that the test below needs. The
    // old value is therefore gone even when the setter is then refused.
    ClearValue();
    if (AsSimple() == nullptr || (m_baseType != setterType && m_baseType != BaseType::Runtime))
        throw CThrow(-1, FormatMessageText(message, GetTypeName(m_baseType)));
    // For a Runtime item this fixes the setter's type until the next clear; for the others it
    // changes nothing.
    m_baseType = setterType;
}

void CExtendData::SetCharValue(char value)
{
    PrepareTypedSet(BaseType::Char, kSetChar);
    StoreValue(&value, 1);
}

void CExtendData::SetInt1Value(signed char value)
{
    PrepareTypedSet(BaseType::Int1, kSetInt1);
    StoreValue(&value, 1);
}

void CExtendData::SetIntValue(int value)
{
    PrepareTypedSet(BaseType::Int4, kSetInt);
    const std::int32_t stored = value;
    StoreValue(&stored, 4);
}

void CExtendData::SetReal4Value(float value)
{
    PrepareTypedSet(BaseType::Real4, kSetReal4);
    StoreValue(&value, 4);
}

void CExtendData::SetReal8Value(double value)
{
    PrepareTypedSet(BaseType::Real8, kSetReal8);
    StoreValue(&value, 8);
}

void CExtendData::SetBoolValue(unsigned char value)
{
    PrepareTypedSet(BaseType::Bool, kSetBool);
    StoreValue(&value, 1);
}

// Null bytes or a length of 0 leave the item empty but typed as LongBinary.
void CExtendData::SetBinaryValue(const void *bytes, int length)
{
    PrepareTypedSet(BaseType::LongBinary, kSetBinary);
    StoreValue(bytes, length);
}

// The item shares ownership of the object. The old value is released before the new one is stored,
// so a caller passing the object this item already owns must hold a reference of its own.
void CExtendData::SetObjectValue(CBase *object)
{
    PrepareTypedSet(BaseType::BasePtr, kSetInt);
    StoreObject(object, true);
}

// Stores the handle only. The item does not keep the object alive, so whoever sets it must see to
// its lifetime.
void CExtendData::SetObjectRefValue(CBase *object)
{
    PrepareTypedSet(BaseType::Object, kSetInt);
    StoreObject(object, false);
}

void CExtendData::SetXmlText(const char *text, int length)
{
    PrepareTypedSet(BaseType::XML, kSetXml);
    length = TextLength(text, length);
    // Text of a single character is treated like none: the item keeps the XML type with an empty
    // value.
    if (length > 1)
        StoreValue(text, length);
}

void CExtendData::SetTextValue(const char *text, int length)
{
    length = TextLength(text, length);
    // The old value goes before text is read, so text must not point into this item's own value.
    // Clearing also means that the switch below works on the dictionary type, not on the type left
    // by an earlier set.
    ClearValue();
    const unsigned char type = m_baseType;
    if (AsSimple() == nullptr)
        throw CThrow(-1, FormatMessageText(kSetText, GetTypeName(type)));
    switch (type)
    {
    case BaseType::String:
        StoreValue(text, length);
        return;
    case BaseType::Runtime:
        // The item counts as String until it is next cleared, so the getters can read the text
        // back.
        m_baseType = BaseType::String;
        StoreValue(text, length);
        return;
    case BaseType::Char:
        // Only the first character is kept; empty text leaves the item empty.
        StoreValue(text, length > 0 ? 1 : 0);
        return;
    case BaseType::Int1:
    case BaseType::Int4: {
        int value = 0;
        // Text that is no number is stored as 0 without an error. ScanText is the strict
        // counterpart and throws.
        if (!ScanInt(text, text + length, value))
            value = 0;
        if (type == BaseType::Int1)
            SetInt1Value(static_cast<signed char>(value));
        else
            SetIntValue(value);
        return;
    }
    case BaseType::Real4:
    case BaseType::Real8: {
        double value = 0;
        if (!ScanDouble(text, text + length, value))
            value = 0;
        if (type == BaseType::Real4)
            SetReal4Value(NarrowToFloat(value));
        else
            SetReal8Value(value);
        return;
    }
    case BaseType::Bool:
        // Only the first character counts: '0' or empty text gives 0, anything else gives 1.
        SetBoolValue(length >= 1 && text[0] != '0' && text[0] != '\0' ? 1 : 0);
        return;
    case BaseType::BasePtr: {
        // The number is a handle: only a live framework object can be reached from text.
        int handle = 0;
        if (!ScanInt(text, text + length, handle))
            handle = 0;
        SetObjectValue(CHandleTable::ObjectOf(handle));
        return;
    }
    default:
        throw CThrow(-1, FormatMessageText(kSetText, GetTypeName(type)));
    }
}

// Converts text to the type the item has now, without going back to the dictionary type as
// SetTextValue does. Sections are silently ignored, while SetTextValue throws for them.
void CExtendData::ScanText(const char *text, int length)
{
    length = TextLength(text, length);
    if (AsSimple() == nullptr)
        return;
    if (text == nullptr || length == 0)
    {
        ReleaseValue();
        return;
    }

    // A terminated copy for the messages, since text may be followed by other characters.
    const std::string shown(text, static_cast<std::size_t>(length));
    const char *end = text + length;
    std::string failure;
    switch (m_baseType)
    {
    case BaseType::Char:
        ReleaseValue();
        StoreValue(text, 1);
        return;
    case BaseType::Int1:
    case BaseType::Bool: {
        int value = 0;
        // Numbers are scanned before ReleaseValue in this and the following cases, so text that
        // cannot be read leaves the old value untouched.
        if (ScanInt(text, end, value))
        {
            // The low byte is stored as scanned, for Bool as well: "2" is kept as 2 and "300" as
            // 44.
            const unsigned char low = static_cast<unsigned char>(value & 0xFF);
            ReleaseValue();
            StoreValue(&low, 1);
            return;
        }
        failure = FormatMessageText("不能将 %s 转换成字符数据！", shown);
        break;
    }
    case BaseType::Int4: {
        int value = 0;
        if (ScanInt(text, end, value))
        {
            const std::int32_t stored = value;
            ReleaseValue();
            StoreValue(&stored, 4);
            return;
        }
        failure = FormatMessageText("不能将 %s 转换成整型数据！", shown);
        break;
    }
    case BaseType::Real4: {
        double value = 0;
        if (ScanDouble(text, end, value))
        {
            const float stored = NarrowToFloat(value);
            ReleaseValue();
            StoreValue(&stored, 4);
            return;
        }
        failure = FormatMessageText("不能将 %s 转换成浮点数据！", shown);
        break;
    }
    case BaseType::Real8: {
        double value = 0;
        if (ScanDouble(text, end, value))
        {
            ReleaseValue();
            StoreValue(&value, 8);
            return;
        }
        failure = FormatMessageText("不能将 %s 转换成双精度浮点型数据！", shown);
        break;
    }
    case BaseType::String:
    case BaseType::LongBinary:
        ReleaseValue();
        StoreValue(text, length);
        return;
    default:
        failure = FormatMessageText("简单扩展数据类型 %d 不能通过扫描字符串的方式赋值", FormatInt(m_baseType));
        break;
    }
    // The message is left on the item as well as thrown, so it can still be read there after the
    // exception is caught.
    SetError(failure);
    throw CThrow(-1, failure);
}
