/*
 * Turns the fields of binary records into extend-data items and reports bad fields as CThrow. A
 * reader checks depth and lengths, makes an item with its id, sets the value, and passes the item
 * to an ItemSink, which puts it into an array or under a section. The order matters: SetTypedValue
 * reads number bytes without testing that enough of them exist, so the length check must come
 * before it.
 */
#include "BaseLib/Core/ExtendDataRecords.h"

#include <cstring>
#include <new>

#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/ByteOrder.h"

namespace extenddata::records
{
void ThrowPastEnd(std::int64_t length, std::int64_t remaining)
{
    // The casts make the arguments match %lld on platforms where std::int64_t is a plain long.
    throw CThrow(-1, FormatText(kPastEnd, static_cast<long long>(length), static_cast<long long>(remaining)));
}

void CheckDepth(int depth)
{
    // Top-level records count as depth 0, and a depth equal to the limit still passes.
    if (depth > kMaxNestingDepth)
        throw CThrow(-1, FormatText(kTooDeep, kMaxNestingDepth));
}

void CheckItemSize(std::int64_t length)
{
    const std::int64_t limit = GetItemLimit();
    if (length > limit)
        throw CThrow(-1, FormatText(kTooLarge, static_cast<long long>(length), static_cast<long long>(limit)));
}

void CheckTypeLength(unsigned char type, std::int32_t length)
{
    if (!CExtendData::IsValidLength(type, length))
        throw CThrow(-1, FormatText(kBadLength, CExtendData::GetTypeName(type).c_str(), length));
}

RefPtr<CExtendData> NewSimpleItem(int id)
{
    RefPtr<CExtendData> item;
    try
    {
        item = MakeRef<CExtendDataSimple>();
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, "不能创建新的简单数据存储区");
    }
    item->SetID(id);
    return item;
}

RefPtr<CExtendDataSection> NewSection(int id, std::int32_t length)
{
    RefPtr<CExtendDataSection> section;
    try
    {
        section = MakeRef<CExtendDataSection>();
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, "不能创建新的简单数据存储区");
    }
    section->SetID(id);
    // This is the byte length of the section's content as the record gives it, not the number of
    // children.
    section->SetValueLength(length);
    return section;
}

bool IsValueType(unsigned char type)
{
    switch (type)
    {
    case BaseType::Char:
    case BaseType::Int1:
    case BaseType::Int4:
    case BaseType::Real4:
    case BaseType::Real8:
    case BaseType::Bool:
    case BaseType::String:
    case BaseType::LongBinary:
    case BaseType::XML:
        return true;
    default:
        return false;
    }
}

void SetTypedValue(CExtendData *item, unsigned char type, const unsigned char *bytes, std::int32_t length)
{
    const char *text = reinterpret_cast<const char *>(bytes);
    // Text and binary types go first because a length of 0 is a value for them, which their
    // setters receive; for the types further down it leaves the item unset.
    switch (type)
    {
    case BaseType::String:
        item->SetTextValue(text, length);
        return;
    case BaseType::LongBinary:
        item->SetBinaryValue(bytes, length);
        return;
    case BaseType::XML:
        item->SetXmlText(text, length);
        return;
    default:
        break;
    }
    // Numbers and characters are set only when the record carries a value.
    if (length == 0)
        return;
    switch (type)
    {
    case BaseType::Char:
        item->SetCharValue(static_cast<char>(bytes[0]));
        return;
    case BaseType::Int1:
        item->SetInt1Value(static_cast<signed char>(bytes[0]));
        return;
    case BaseType::Bool:
        item->SetBoolValue(bytes[0]);
        return;
    case BaseType::Int4:
        item->SetIntValue(platform::LoadLittleEndian<std::int32_t>(bytes));
        return;
    case BaseType::Real4: {
        float value;
        // Copied rather than read through a cast pointer, because values follow a nine-byte record
        // head and may lie at any alignment.
        std::memcpy(&value, bytes, sizeof value);
        item->SetReal4Value(value);
        return;
    }
    case BaseType::Real8: {
        double value;
        std::memcpy(&value, bytes, sizeof value);
        item->SetReal8Value(value);
        return;
    }
    default:
        return;
    }
}

void ItemSink::Add(RefPtr<CExtendData> item)
{
    if (m_array != nullptr)
    {
        m_array->push_back(std::move(item));
        return;
    }
    // AddChild takes a reference of its own; item keeps the child alive until this method returns.
    CExtendData *child = item.Get();
    m_section->AddChild(child);
    // Undoes just the link to this section; a parent the child had before stays as it is.
    if (!m_linkParent && child->GetParent() == m_section)
        child->SetParent(nullptr);
}
} // namespace extenddata::records
