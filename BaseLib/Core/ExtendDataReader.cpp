// The memory reader of the binary form: the current form, the old form without header, and the zip form.
#include <new>
#include <vector>

#include <zlib.h>

#include "BaseLib/Core/ExtendDataBytes.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataRecords.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"

using namespace extenddata;
using namespace extenddata::records;

namespace
{
const char kUnknownType[] = "通过内存区域解析扩展数据时，出现不能解析的基本数据类型：%s";
const char kOldSectionLength[] = "扩展数据的长度不正确2";
const char kOldLength[] = "扩展数据的长度不正确";
const char kOldValueLength[] = "扩展数据的长度不正确1";

class MemoryReader
{
public:
    explicit MemoryReader(const unsigned char *data) : m_data(data) {}

    // Records of the current form in [begin, end).
    void Current(std::size_t begin, std::size_t end, ItemSink &sink, int depth)
    {
        CheckDepth(depth);
        std::size_t at = begin;
        while (at < end)
        {
            if (end - at < kRecordHeadSize)
                ThrowPastEnd(kRecordHeadSize, static_cast<std::int64_t>(end - at));
            const int id = LoadInt32(m_data + at);
            const unsigned char type = m_data[at + 4];
            const std::int32_t length = LoadInt32(m_data + at + 5);
            at += kRecordHeadSize;
            if (length < 0 || static_cast<std::size_t>(length) > end - at)
                ThrowPastEnd(length, static_cast<std::int64_t>(end - at));
            if (type == BaseType::Section || type == BaseType::Runtime || IsValueType(type))
                CheckTypeLength(type, length);
            if (type == BaseType::Section)
            {
                RefPtr<CExtendDataSection> section = NewSection(id, length);
                ItemSink children(section.Get(), true);
                Current(at, at + static_cast<std::size_t>(length), children, depth + 1);
                sink.Add(std::move(section));
            }
            else if (IsValueType(type))
            {
                CheckItemSize(length);
                RefPtr<CExtendData> item = NewSimpleItem(id);
                SetTypedValue(item.Get(), type, m_data + at, length);
                sink.Add(std::move(item));
            }
            else
                throw CThrow(-1, FormatText(kUnknownType, CExtendData::GetTypeName(type).c_str()));
            at += static_cast<std::size_t>(length);
        }
    }

    // Records of the old form in [begin, end): the dictionary tells sections from values.
    void Old(std::size_t begin, std::size_t end, ItemSink &sink, int depth)
    {
        CheckDepth(depth);
        std::size_t at = begin;
        while (at < end)
        {
            if (end - at < 4)
                throw CThrow(-1, kOldLength);
            const int id = LoadInt32(m_data + at);
            at += 4;
            const bool isSection = GetBaseTypeOfID(id) == BaseType::Section;
            if (end - at < 4)
                throw CThrow(-1, isSection ? kOldSectionLength : kOldLength);
            const std::int32_t length = LoadInt32(m_data + at);
            at += 4;
            if (length < 0 || static_cast<std::size_t>(length) > end - at)
                throw CThrow(-1, isSection ? kOldSectionLength : kOldValueLength);
            if (isSection)
            {
                RefPtr<CExtendDataSection> section = NewSection(id, length);
                ItemSink children(section.Get(), false);
                Old(at, at + static_cast<std::size_t>(length), children, depth + 1);
                sink.Add(std::move(section));
            }
            else
            {
                CheckItemSize(length);
                RefPtr<CExtendData> item = NewSimpleItem(id);
                item->SetRawValue(m_data + at, length);
                sink.Add(std::move(item));
            }
            at += static_cast<std::size_t>(length);
        }
    }

private:
    const unsigned char *m_data;
};

// A current-form block with its header.
void ParseCurrentBlock(const unsigned char *data, std::size_t length, CExtendDataArray &items)
{
    const std::int32_t version = LoadInt32(data + 4);
    if (version != kBlockVersion)
        throw CThrow(-1, FormatText(kUnknownVersion, version));
    const std::int32_t recordsLength = LoadInt32(data + 8);
    if (recordsLength < 0 || static_cast<std::size_t>(recordsLength) > length - kHeaderSize)
        ThrowPastEnd(recordsLength, static_cast<std::int64_t>(length - kHeaderSize));
    ItemSink sink(items);
    MemoryReader(data).Current(kHeaderSize, kHeaderSize + static_cast<std::size_t>(recordsLength), sink, 0);
}

bool IsZipTag(const unsigned char *data)
{
    return LoadInt32(data) == kZipTag[0] && LoadInt32(data + 4) == kZipTag[1] && LoadInt32(data + 8) == kZipTag[2];
}
} // namespace

namespace extenddata::records
{
// Inflates a zlib stream that must give exactly blockLength bytes; memory grows with what really comes out.
std::vector<unsigned char> Inflate(const unsigned char *stream, std::size_t streamLength, std::int32_t blockLength)
{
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
            const std::size_t room = std::min<std::size_t>(kStep, static_cast<std::size_t>(blockLength) - produced + 1);
            block.resize(produced + room);
            inflater.next_out = block.data() + produced;
            inflater.avail_out = static_cast<uInt>(room);
            status = inflate(&inflater, Z_NO_FLUSH);
            block.resize(produced + (room - inflater.avail_out));
            if (block.size() > static_cast<std::size_t>(blockLength))
                status = Z_DATA_ERROR;
        }
    }
    catch (const std::bad_alloc &)
    {
        inflateEnd(&inflater);
        throw CThrow(-1, "分配解压缩扩展数据的内存错误");
    }
    inflateEnd(&inflater);
    if (status != Z_STREAM_END || block.size() != static_cast<std::size_t>(blockLength))
        throw CThrow(-1, kBadZip);
    return block;
}

void ParseInflatedBlock(const std::vector<unsigned char> &block, CExtendDataArray &items)
{
    // The zip form carries a current-form block, never another zip block.
    if (block.size() < kHeaderSize || LoadInt32(block.data()) != kBlockMarker)
        throw CThrow(-1, kBadZip);
    ParseCurrentBlock(block.data(), block.size(), items);
}
} // namespace extenddata::records

void ParseVersioned(const void *bytes, std::size_t length, CExtendDataArray &items)
{
    const auto *data = static_cast<const unsigned char *>(bytes);
    if (data == nullptr || length == 0)
        return;
    if (length >= kHeaderSize && LoadInt32(data) == kBlockMarker)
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
        const std::int32_t blockLength = LoadInt32(data + 12);
        const std::int32_t streamLength = LoadInt32(data + 16);
        if (streamLength < 0 || static_cast<std::size_t>(streamLength) > length - kHeaderSize - 8)
            throw CThrow(-1, kBadZip);
        ParseInflatedBlock(Inflate(data + kHeaderSize + 8, static_cast<std::size_t>(streamLength), blockLength), items);
        return;
    }
    ItemSink sink(items);
    MemoryReader(data).Old(0, length, sink, 0);
}
