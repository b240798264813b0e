// The memory reader of the binary form: the current form, the old form without header, and the zip form.
#include <new>
#include <span>
#include <vector>

#include <zlib.h>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataRecords.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/ByteOrder.h"

using namespace extenddata;
using namespace extenddata::records;

namespace
{
const char kUnknownType[] = "通过内存区域解析扩展数据时，出现不能解析的基本数据类型：%s";
// The old form tells its failures apart by text: this one covers a section's length field or
// content, kOldLength an id or a value's length field, and kOldValueLength a value's content.
const char kOldSectionLength[] = "扩展数据的长度不正确2";
const char kOldLength[] = "扩展数据的长度不正确";
const char kOldValueLength[] = "扩展数据的长度不正确1";

// Tests no length itself; the callers make sure first that four bytes exist at the address.
std::int32_t Int32(const unsigned char *bytes)
{
    return platform::LoadLittleEndian<std::int32_t>(bytes);
}

// The records of a block; a section's children are read by a reader over the section's own bytes, so no
// record can reach beyond the section that holds it.
class MemoryReader
{
public:
    void Current(platform::ByteReader reader, ItemSink &sink, int depth)
    {
        // Each nested section takes the recursion one level deeper, so the depth is tested before
        // any record is read.
        CheckDepth(depth);
        while (reader.Remaining() > 0)
        {
            std::int32_t id = 0;
            std::uint8_t type = 0;
            std::int32_t length = 0;
            // Taken before the head is read, since the fields ahead of a failing one have already
            // moved the reader. With 6 bytes left, id and type succeed and the length fails; the
            // message then says 6, not 1.
            const std::size_t remaining = reader.Remaining();
            if (!reader.Read(id) || !reader.Read(type) || !reader.Read(length))
                ThrowPastEnd(kRecordHeadSize, static_cast<std::int64_t>(remaining));
            std::span<const std::uint8_t> value;
            // The sign is tested before the cast, because a negative length would turn into a huge
            // size_t.
            if (length < 0 || !reader.Take(static_cast<std::size_t>(length), value))
                ThrowPastEnd(length, static_cast<std::int64_t>(reader.Remaining()));
            // Runtime is tested here although no branch below takes it: a wrong length gives the
            // length error, a right one ends in the unknown-type error.
            if (type == BaseType::Section || type == BaseType::Runtime || IsValueType(type))
                CheckTypeLength(type, length);
            if (type == BaseType::Section)
            {
                RefPtr<CExtendDataSection> section = NewSection(id, length);
                // The sink holds a plain pointer, and the local reference keeps the section alive
                // while its children are read. The section is handed on only when complete, so a
                // failure inside it drops it as a whole.
                ItemSink children(section.Get(), true);
                Current(platform::ByteReader(value), children, depth + 1);
                sink.Add(std::move(section));
            }
            else if (IsValueType(type))
            {
                // The item limit applies to single values; a section may be longer, as its bytes
                // are divided among its children.
                CheckItemSize(length);
                RefPtr<CExtendData> item = NewSimpleItem(id);
                SetTypedValue(item.Get(), type, value.data(), length);
                sink.Add(std::move(item));
            }
            else
                throw CThrow(-1, FormatText(kUnknownType, CExtendData::GetTypeName(type).c_str()));
        }
    }

    // The old form: the dictionary tells sections from values.
    void Old(platform::ByteReader reader, ItemSink &sink, int depth)
    {
        CheckDepth(depth);
        while (reader.Remaining() > 0)
        {
            std::int32_t id = 0;
            // The loop runs while any byte is left, so a tail of one to three bytes fails here
            // instead of being ignored.
            if (!reader.Read(id))
                throw CThrow(-1, kOldLength);
            // Records of this form carry no type byte, just id, length and value, so the same
            // bytes can read differently under another dictionary.
            const bool isSection = GetBaseTypeOfID(id) == BaseType::Section;
            std::int32_t length = 0;
            if (!reader.Read(length))
                throw CThrow(-1, isSection ? kOldSectionLength : kOldLength);
            std::span<const std::uint8_t> value;
            if (length < 0 || !reader.Take(static_cast<std::size_t>(length), value))
                throw CThrow(-1, isSection ? kOldSectionLength : kOldValueLength);
            if (isSection)
            {
                RefPtr<CExtendDataSection> section = NewSection(id, length);
                // False makes the sink take back the parent link that AddChild sets; the children
                // are listed in the section but do not point to it.
                ItemSink children(section.Get(), false);
                Old(platform::ByteReader(value), children, depth + 1);
                sink.Add(std::move(section));
            }
            else
            {
                CheckItemSize(length);
                RefPtr<CExtendData> item = NewSimpleItem(id);
                // The bytes are stored as they are, without CheckTypeLength, because the record
                // names no type to test them against.
                item->SetRawValue(value.data(), length);
                sink.Add(std::move(item));
            }
        }
    }
};

// A current-form block with its header.
void ParseCurrentBlock(const unsigned char *data, std::size_t length, CExtendDataArray &items)
{
    // The marker lies at offset 0, the version at 4, the length of the records at 8. The callers
    // have tested the marker and that the header is complete, so the subtraction of kHeaderSize
    // below cannot wrap.
    const std::int32_t version = Int32(data + 4);
    if (version != kBlockVersion)
        throw CThrow(-1, FormatText(kUnknownVersion, version));
    const std::int32_t recordsLength = Int32(data + 8);
    if (recordsLength < 0 || static_cast<std::size_t>(recordsLength) > length - kHeaderSize)
        ThrowPastEnd(recordsLength, static_cast<std::int64_t>(length - kHeaderSize));
    // Items go straight into the caller's array, so those read before a failing record stay there
    // when the error is thrown.
    ItemSink sink(items);
    MemoryReader().Current(platform::ByteReader(data + kHeaderSize, static_cast<std::size_t>(recordsLength)), sink, 0);
}

bool IsZipTag(const unsigned char *data)
{
    return Int32(data) == kZipTag[0] && Int32(data + 4) == kZipTag[1] && Int32(data + 8) == kZipTag[2];
}
} // namespace

namespace extenddata::records
{
// Inflates a zlib stream that must give exactly blockLength bytes; memory grows with what really comes out.
std::vector<unsigned char> Inflate(const unsigned char *stream, std::size_t streamLength, std::int32_t blockLength)
{
    // Also turns away negative lengths, which the casts to size_t below would make huge.
    if (blockLength < static_cast<std::int32_t>(kHeaderSize))
        throw CThrow(-1, kBadZip);
    CheckItemSize(blockLength);
    std::vector<unsigned char> block;
    z_stream inflater{};
    if (inflateInit(&inflater) != Z_OK)
        throw CThrow(-1, kBadZip);
    inflater.next_in = const_cast<unsigned char *>(stream);
    inflater.avail_in = static_cast<uInt>(streamLength);
    int status = Z_OK;
    try
    {
        constexpr std::size_t kStep = 1 << 20;
        while (status == Z_OK)
        {
            const std::size_t produced = block.size();
            // One byte more than is missing is offered, so that an overlong stream shows itself:
            // with blockLength 100 and 100 bytes produced, room is 1, and a 101st byte sets
            // Z_DATA_ERROR. It also keeps room above zero while zlib has yet to report the end.
            const std::size_t room = std::min<std::size_t>(kStep, static_cast<std::size_t>(blockLength) - produced + 1);
            block.resize(produced + room);
            inflater.next_out = block.data() + produced;
            inflater.avail_out = static_cast<uInt>(room);
            // When the input is used up before the stream ends, zlib answers Z_BUF_ERROR, which
            // ends the loop.
            status = inflate(&inflater, Z_NO_FLUSH);
            block.resize(produced + (room - inflater.avail_out));
            if (block.size() > static_cast<std::size_t>(blockLength))
                status = Z_DATA_ERROR;
        }
    }
    catch (const std::bad_alloc &)
    {
        // Growing the vector can throw while zlib holds its own memory, so that is freed on this
        // path too.
        inflateEnd(&inflater);
        throw CThrow(-1, "分配解压缩扩展数据的内存错误");
    }
    inflateEnd(&inflater);
    // Both tests are needed: a stream may end properly and still give fewer bytes than announced.
    if (status != Z_STREAM_END || block.size() != static_cast<std::size_t>(blockLength))
        throw CThrow(-1, kBadZip);
    return block;
}

// Size and marker are tested here because ParseCurrentBlock takes both for granted.
void ParseInflatedBlock(const std::vector<unsigned char> &block, CExtendDataArray &items)
{
    // The zip form carries a current-form block, never another zip block.
    if (block.size() < kHeaderSize || Int32(block.data()) != kBlockMarker)
        throw CThrow(-1, kBadZip);
    ParseCurrentBlock(block.data(), block.size(), items);
}
} // namespace extenddata::records

// Chooses the form by the first bytes and appends the items to the array; empty input adds
// nothing.
void ParseVersioned(const void *bytes, std::size_t length, CExtendDataArray &items)
{
    const auto *data = static_cast<const unsigned char *>(bytes);
    if (data == nullptr || length == 0)
        return;
    if (length >= kHeaderSize && Int32(data) == kBlockMarker)
    {
        ParseCurrentBlock(data, length, items);
        return;
    }
    if (length >= kHeaderSize && IsZipTag(data))
    {
        // The tag alone carries nothing.
        if (length == kHeaderSize)
            return;
        if (length < kHeaderSize + 8)
            throw CThrow(-1, kBadZip);
        // Two lengths follow the tag: the inflated size, then the size of the zlib stream. Bytes
        // after the stream are ignored.
        const std::int32_t blockLength = Int32(data + 12);
        const std::int32_t streamLength = Int32(data + 16);
        if (streamLength < 0 || static_cast<std::size_t>(streamLength) > length - kHeaderSize - 8)
            throw CThrow(-1, kBadZip);
        ParseInflatedBlock(Inflate(data + kHeaderSize + 8, static_cast<std::size_t>(streamLength), blockLength), items);
        return;
    }
    // The old form has no mark of its own, so whatever matches neither header is read as such, and
    // its errors carry the old texts.
    ItemSink sink(items);
    MemoryReader().Old(platform::ByteReader(data, length), sink, 0);
}
