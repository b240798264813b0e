// The writer of the binary form: records of items, the block header, and the zip form.
#include <limits>
#include <new>

#include <zlib.h>

#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/ByteOrder.h"

using namespace extenddata;

namespace
{
const char kTooLarge[] = "扩展数据超过了二进制形式能容纳的大小";
const char kTooDeep[] = "扩展数据的嵌套层次超过了 %d 层";
const char kOutOfMemory[] = "分配存储扩展数据的内存错误";
const char kSectionReference[] = "引用数据段的简单扩展数据不能写成二进制形式";
const char kCompressFailed[] = "压缩扩展数据错误";

// Lengths are written as signed 32-bit numbers. Sums are kept in 64 bits and compared with this
// limit before they are narrowed, so they cannot wrap unnoticed.
constexpr std::int64_t kLargestLength = std::numeric_limits<std::int32_t>::max();

void AppendLittleEndian32(std::vector<unsigned char> &bytes, std::int32_t value)
{
    // Kept as an index because resize may move the buffer.
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    platform::StoreLittleEndian<std::int32_t>(bytes.data() + at, value);
}

// Bounds the recursion of both measuring and writing, which could otherwise exhaust the stack. The
// outermost level is 0, and a depth equal to the limit is still accepted.
void CheckDepth(int depth)
{
    if (depth > kMaxNestingDepth)
        throw CThrow(-1, FormatText(kTooDeep, kMaxNestingDepth));
}

// The children of a section, each held while they are written or measured.
CExtendDataArray ChildrenOf(CExtendData *section)
{
    CExtendDataArray children;
    section->CollectAllChildren(children);
    return children;
}

// Adds a head and the value length for each child, measuring nested sections first. With the
// nine-byte heads that Writer writes, an Int4 child (9 + 4) and an empty child (9) make 22, and
// the section itself then adds 31 to its parent. Each section's stored length is refreshed on the
// way.
std::int64_t MeasureSection(CExtendDataSection *section, int depth)
{
    CheckDepth(depth);
    std::lock_guard lock(section->GetLock());
    std::int64_t total = 0;
    for (const auto &child : ChildrenOf(section))
    {
        std::int64_t length = child->GetValueLength();
        if (CExtendDataSection *childSection = child->AsSection())
            length = MeasureSection(childSection, depth + 1);
        total += static_cast<std::int64_t>(kRecordHeadSize) + length;
        // Tested after each child, so the total that is narrowed to int below is known to fit.
        if (total > kLargestLength)
            throw CThrow(-1, kTooLarge);
    }
    section->SetValueLength(static_cast<int>(total));
    return total;
}

// Writes the tree depth first in a single pass. A section's size is not known when its head is
// written, so the head starts with length 0 and is patched once the content is there. Positions
// are kept as offsets because the buffer moves when it grows.
class Writer
{
public:
    explicit Writer(std::vector<unsigned char> &out) : m_out(out) {}

    void Records(const CExtendDataArray &items, int depth)
    {
        CheckDepth(depth);
        for (const auto &item : items)
        {
            if (item != nullptr)
                Record(item.Get(), depth);
        }
    }

private:
    void Record(CExtendData *item, int depth)
    {
        if (CExtendDataSection *section = item->AsSection())
        {
            // What a record is follows what the item is, so a section always comes back as a section.
            std::lock_guard lock(section->GetLock());
            const std::size_t head = Head(item->GetID(), BaseType::Section);
            const std::size_t start = m_out.size();
            Records(ChildrenOf(section), depth + 1);
            // Counts everything written since the head, including the heads and values of nested
            // sections.
            const std::int64_t length = static_cast<std::int64_t>(m_out.size() - start);
            // The length field starts at offset 5, after the four bytes of the id and the type
            // byte.
            platform::StoreLittleEndian<std::int32_t>(m_out.data() + head + 5, static_cast<std::int32_t>(length));
            // Writing a section thus also refreshes its stored length, as MeasureSection does.
            section->SetValueLength(static_cast<int>(length));
            return;
        }
        // Such an item is simple but typed as a section, and its value is a handle instead of
        // records. Written out, its bytes would pass for nested records.
        if (item->GetBaseType() == BaseType::Section)
            throw CThrow(-1, kSectionReference);
        const std::size_t head = Head(item->GetID(), item->GetBaseType());
        const int length = item->GetValueLength();
        const unsigned char *value = item->GetValueData();
        // An empty value is written as a head alone, with length 0. An Int4 item takes 13 bytes:
        // four for the id, one for the type, four for the length and four for the value.
        if (length > 0 && value != nullptr)
        {
            Grow(static_cast<std::size_t>(length));
            m_out.insert(m_out.end(), value, value + length);
            platform::StoreLittleEndian<std::int32_t>(m_out.data() + head + 5, length);
        }
    }

    // Appends a record head with length 0; answers where it starts.
    std::size_t Head(int id, unsigned char type)
    {
        Grow(kRecordHeadSize);
        const std::size_t at = m_out.size();
        AppendLittleEndian32(m_out, id);
        m_out.push_back(type);
        AppendLittleEndian32(m_out, 0);
        return at;
    }

    // Must be called before anything is appended, so that both the size limit and a failed
    // allocation are reported as CThrow.
    void Grow(std::size_t more)
    {
        if (static_cast<std::int64_t>(m_out.size() + more) > kLargestLength + static_cast<std::int64_t>(kHeaderSize))
            throw CThrow(-1, kTooLarge);
        if (m_out.capacity() - m_out.size() < more)
        {
            try
            {
                // At least doubling the capacity keeps many small records from each moving the
                // buffer. With 250 of 256 bytes used and 9 more needed, 512 are reserved.
                m_out.reserve(std::max(m_out.size() + more, m_out.capacity() * 2));
            }
            catch (const std::bad_alloc &)
            {
                throw CThrow(-1, kOutOfMemory);
            }
        }
    }

    std::vector<unsigned char> &m_out;
};
} // namespace

// A simple item answers its value length without a record head. A section is measured afresh each
// time, which updates the stored lengths below it and throws when the tree is too deep or too
// large.
std::int32_t CExtendData::CalcSize()
{
    CExtendDataSection *section = AsSection();
    if (section == nullptr)
        return m_valueLength;
    return static_cast<std::int32_t>(MeasureSection(section, 0));
}

void SerializeToBuffer(const CExtendDataArray &items, std::vector<unsigned char> &buffer)
{
    try
    {
        // Only an empty buffer gets a block header. If the buffer already holds bytes, the records
        // are appended bare and the earlier bytes are left alone.
        const bool withHeader = buffer.empty();
        if (withHeader)
        {
            buffer.reserve(256);
            AppendLittleEndian32(buffer, kBlockMarker);
            AppendLittleEndian32(buffer, kBlockVersion);
            // Holds the place of the content length, which is known only after the records are
            // written.
            AppendLittleEndian32(buffer, 0);
        }
        const std::size_t start = buffer.size();
        Writer(buffer).Records(items, 0);
        if (withHeader)
            platform::StoreLittleEndian<std::int32_t>(buffer.data() + 8,
                                                      static_cast<std::int32_t>(buffer.size() - start));
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, kOutOfMemory);
    }
}

std::vector<unsigned char> SerializeChildren(CExtendData *section)
{
    std::vector<unsigned char> buffer;
    CExtendDataArray none;
    CExtendDataSection *asSection = section != nullptr ? section->AsSection() : nullptr;
    // Null or a simple item is no error; the result is a valid block with a header and no records.
    if (asSection == nullptr)
    {
        SerializeToBuffer(none, buffer);
        return buffer;
    }
    std::lock_guard lock(asSection->GetLock());
    SerializeToBuffer(ChildrenOf(asSection), buffer);
    return buffer;
}

std::vector<unsigned char> SerializeCompressed(const CExtendDataArray &items)
{
    std::vector<unsigned char> block;
    SerializeToBuffer(items, block);
    // The worst-case size, so the output needs no second try. compress2 takes this variable as the
    // room available and replaces it with the size really used.
    uLongf compressedLength = compressBound(static_cast<uLong>(block.size()));
    std::vector<unsigned char> out;
    try
    {
        out.resize(kHeaderSize + 8 + compressedLength);
    }
    catch (const std::bad_alloc &)
    {
        throw CThrow(-1, kOutOfMemory);
    }
    if (compress2(out.data() + kHeaderSize + 8, &compressedLength, block.data(), static_cast<uLong>(block.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK ||
        compressedLength > static_cast<uLongf>(kLargestLength))
        throw CThrow(-1, kCompressFailed);
    // Cuts off the unused part of the worst-case room, so that the vector's size is the exact
    // block size.
    out.resize(kHeaderSize + 8 + compressedLength);
    for (int i = 0; i < 3; ++i)
        platform::StoreLittleEndian<std::int32_t>(out.data() + 4 * i, kZipTag[i]);
    // The size before compression. It includes the plain block's own header, because the whole
    // block is compressed.
    platform::StoreLittleEndian<std::int32_t>(out.data() + 12, static_cast<std::int32_t>(block.size()));
    platform::StoreLittleEndian<std::int32_t>(out.data() + 16, static_cast<std::int32_t>(compressedLength));
    return out;
}

void WriteZipTag(const CExtendDataArray &items, CDataReceiver &receiver)
{
    // The whole block is built before the receiver gets a byte, so a failure while serialising or
    // compressing writes nothing.
    const std::vector<unsigned char> bytes = SerializeCompressed(items);
    if (receiver.Write(bytes.data(), static_cast<std::int32_t>(bytes.size())) != 0)
        throw CThrow(-1, receiver.GetErrorMessage());
}
