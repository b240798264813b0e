#pragma once

// What the memory and stream readers of the binary form share: the items they make, how a record's
// value is set, where finished items go, and the messages of their checks.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/ExtendData.h"

class CExtendDataSection;

namespace extenddata::records
{
// Messages.
inline constexpr char kBadLength[] = "通过数据提供者解析扩展数据时，数据中有数据长度错误：%s 长度不应为 %d";
inline constexpr char kPastEnd[] = "解析扩展数据时，记录的长度（%lld）超出了剩余的数据（%lld）";
inline constexpr char kTooLarge[] = "解析扩展数据时，数据项的长度（%lld）超过了允许的最大长度（%lld）";
inline constexpr char kTooDeep[] = "解析扩展数据时，数据段的嵌套层次超过了 %d 层";
inline constexpr char kUnknownVersion[] = "不认识的扩展数据版本号 %d ";
inline constexpr char kBadZip[] = "压缩的扩展数据已损坏";

[[noreturn]] void ThrowPastEnd(std::int64_t length, std::int64_t remaining);
// Raises kTooDeep when depth passes the limit.
void CheckDepth(int depth);
// Raises kTooLarge when a value or block of that many bytes passes the item limit.
void CheckItemSize(std::int64_t length);
// Raises kBadLength when the length does not fit the type.
void CheckTypeLength(unsigned char type, std::int32_t length);

// New items with the id, held for the reader.
RefPtr<CExtendData> NewSimpleItem(int id);
RefPtr<CExtendDataSection> NewSection(int id, std::int32_t length);

// Whether the reader of the current form takes values of the type (Section apart).
bool IsValueType(unsigned char type);
// Sets a current-form value through the typed setter of its type (which refuses ids of another type).
void SetTypedValue(CExtendData *item, unsigned char type, const unsigned char *bytes, std::int32_t length);

// Where finished items go: the caller's array (no parent link), or a section's children, linked to the
// section or not.
class ItemSink
{
public:
    explicit ItemSink(CExtendDataArray &array) : m_array(&array) {}
    ItemSink(CExtendDataSection *section, bool linkParent) : m_section(section), m_linkParent(linkParent) {}
    void Add(RefPtr<CExtendData> item);

private:
    CExtendDataArray *m_array = nullptr;
    CExtendDataSection *m_section = nullptr;
    bool m_linkParent = false;
};
} // namespace extenddata::records

namespace extenddata::records
{
// The zip form's payload: the zlib stream inflated to exactly blockLength bytes (bounded by the item
// limit), and the current-form block it must hold.
std::vector<unsigned char> Inflate(const unsigned char *stream, std::size_t streamLength, std::int32_t blockLength);
void ParseInflatedBlock(const std::vector<unsigned char> &block, CExtendDataArray &items);
} // namespace extenddata::records
