/*
 * Reads request blocks from the front of a body and builds the bytes of answers. For reading, the
 * length in the header bounds what is parsed; for writing, a root section is filled and serialised
 * by ReplyBytes, and a record stream puts one such block and its records between single-byte
 * marks. The functions share no state.
 */
#include "service/forms/FormsProtocol.h"

#include <algorithm>
#include <cstdint>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/ByteOrder.h"

namespace formsprotocol
{
namespace
{
constexpr std::size_t kHeaderSize = 12;
constexpr char kStreamStart = '\xF4';
constexpr char kRecordMark = '\xF5';
constexpr char kStreamEnd = '\xFE';
} // namespace

std::size_t RequestBlockSize(const std::string &body)
{
    if (body.size() < kHeaderSize)
        return body.size();
    // The length stands at offset 8. A length of 100 in a body of 150 bytes gives 112, so 38 bytes
    // follow the block; a negative length counts as 0, and one past the end is cut to the body.
    const auto length = platform::LoadLittleEndian<std::int32_t>(reinterpret_cast<const unsigned char *>(body.data()) + 8);
    return std::min(body.size(), kHeaderSize + static_cast<std::size_t>(std::max(length, 0)));
}

RefPtr<CExtendDataSection> ParseRequestBlock(const std::string &body)
{
    RefPtr<CExtendDataSection> block = NewReply();
    try
    {
        CExtendDataArray items;
        if (body.size() >= kHeaderSize)
            ParseVersioned(body.data(), RequestBlockSize(body), items);
        // Skipped when parsing throws, so the root then stays without children, as it does for a
        // body shorter than the header.
        block->AdoptChildren(items);
    }
    catch (const CThrow &)
    {
    }
    return block;
}

RefPtr<CExtendDataSection> NewReply()
{
    auto reply = MakeRef<CExtendDataSection>();
    reply->SetID(DataItem::RootSection);
    return reply;
}

RefPtr<CExtendDataSection> ErrorReply(const std::string &message)
{
    RefPtr<CExtendDataSection> reply = NewReply();
    reply->AddStringItem(DataItem::errorMessage, message.c_str());
    return reply;
}

std::string ReplyBytes(CExtendDataSection *root)
{
    if (root == nullptr)
        return EmptyReplyBlock();
    const std::vector<unsigned char> block = MakeReplyBlock(root);
    return std::string(block.begin(), block.end());
}

std::string EmptyReplyBlock()
{
    // The explicit size keeps the zero bytes, at which a plain C string would end; E7 03 is 999 in
    // little-endian order.
    return std::string("\xE7\x03\0\0\x03\0\0\0\0\0\0\0", kHeaderSize);
}

std::string FieldListBlock(const std::vector<StreamField> &fields)
{
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::FieldProperty);
    for (const auto &[name, type] : fields)
    {
        CExtendDataSection *field = root->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        field->AddCharItem(DataItem::fieldType, type);
    }
    return ReplyBytes(root.Get());
}

std::string StreamRecord(const FieldValues &values)
{
    std::string bytes(1, kRecordMark);
    for (const auto &value : values)
    {
        unsigned char length[4];
        // Null is length -1 without bytes, empty text is length 0: "ab" and a null make 1 + 6 + 4
        // = 11 bytes with the mark.
        platform::StoreLittleEndian<std::int32_t>(length, value ? static_cast<std::int32_t>(value->size()) : -1);
        bytes.append(reinterpret_cast<const char *>(length), 4);
        if (value)
            bytes += *value;
    }
    return bytes;
}

std::string RecordStream(const std::vector<StreamField> &fields, const std::vector<FieldValues> &records)
{
    // Values carry no names, so each record must follow the order of fields.
    std::string bytes = kStreamStart + FieldListBlock(fields);
    for (const FieldValues &record : records)
        bytes += StreamRecord(record);
    return bytes + kStreamEnd;
}
} // namespace formsprotocol
