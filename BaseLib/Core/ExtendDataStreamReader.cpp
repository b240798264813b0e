// The stream reader of the binary form: reads records from a data provider, asking for exact counts.
#include <algorithm>
#include <deque>
#include <new>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataProvider.h"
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
// Fail fills the %s of the read messages with the provider's own error text. The unknown-type
// message takes a type name instead, and the allocation message takes the length asked for.
const char kReadId[] = "通过数据提供者解析扩展数据时，提取扩展数据类型时发生错误：%s";
const char kReadType[] = "通过数据提供者解析扩展数据时，提取扩展数据类型的基本数据类型时发生错误：%s";
const char kReadLength[] = "通过数据提供者解析扩展数据时，提取扩展数据长度时发生错误：%s";
const char kReadValue[] = "通过数据提供者解析扩展数据时，提取扩展数据内容时发生错误：%s";
const char kUnknownType[] = "通过数据提供者解析扩展数据时，出现不能解析的基本数据类型：%s";
const char kReadMarker[] = "通过数据提供者解析扩展数据时，获取扩展数据是否具有版本信息时发生错误：%s";
const char kReadVersion[] = "通过数据提供者解析扩展数据时，获取扩展数据的版本号时发生错误：%s";
const char kReadBlockLength[] = "通过数据提供者解析扩展数据时，获取扩展数据的长度时发生错误：%s";
const char kAllocValue[] = "分配存储数据内容的内存（%d）错误";

// Values are read in steps, so a length that the stream does not back never sizes a buffer at once.
constexpr std::size_t kReadStep = 1 << 20;

// Reads on three levels: ReadSome gathers bytes, Exact turns a short read into CThrow, and Current
// and Old build items from records. The two record loops count a byte budget down to zero, so a
// nested section cannot read past the length its parent's record gave it. The pushed-back bytes
// let the caller look ahead in a stream that is only read forwards.
class StreamReader
{
public:
    explicit StreamReader(CDataProvider &provider) : m_provider(provider) {}

    bool HasMore() { return !m_pushedBack.empty() || m_provider.HasMoreData() != 0; }

    // Returned bytes go behind those already waiting, so this keeps stream order only when the
    // queue is empty, as it is after a ReadSome that reached the provider.
    void PushBack(const unsigned char *bytes, std::size_t count)
    {
        m_pushedBack.insert(m_pushedBack.end(), bytes, bytes + count);
    }

    // Up to count bytes; fewer only when the provider has no more.
    std::size_t ReadSome(unsigned char *buffer, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count && !m_pushedBack.empty())
        {
            buffer[done++] = m_pushedBack.front();
            m_pushedBack.pop_front();
        }
        while (done < count)
        {
            // The provider's Read takes a signed 32-bit count, so a larger request is split over
            // several turns of the loop.
            const std::size_t asked = std::min<std::size_t>(count - done, 0x7FFFFFFF);
            const std::int32_t got = m_provider.Read(buffer + done, static_cast<std::int32_t>(asked));
            // End of data and a failed read both stop here. Exact notices the shortfall, and Fail
            // then asks the provider for the reason.
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(got), asked));
        }
        return done;
    }

    [[noreturn]] void Fail(const char *message)
    {
        // A stream that merely ends early may leave no error code, and -1 keeps the exception from
        // carrying 0.
        const std::int32_t code = m_provider.GetErrorCode();
        throw CThrow(code != 0 ? code : -1, FormatText(message, m_provider.GetErrorMessage().c_str()));
    }

    void Exact(unsigned char *buffer, std::size_t count, const char *message)
    {
        if (ReadSome(buffer, count) != count)
            Fail(message);
    }

    std::int32_t Int(const char *message)
    {
        unsigned char bytes[4];
        Exact(bytes, 4, message);
        return platform::LoadLittleEndian<std::int32_t>(bytes);
    }

    // The length must not be negative, since the cast would make it huge; callers check it first.
    // The buffer grows only as data arrives: 2,500,000 bytes are read as 1,048,576, 1,048,576 and
    // 402,848, so a false length fails after at most one unbacked step.
    void Value(std::vector<unsigned char> &value, std::int32_t length)
    {
        try
        {
            value.clear();
            value.reserve(std::min<std::size_t>(static_cast<std::size_t>(length), kReadStep));
            while (value.size() < static_cast<std::size_t>(length))
            {
                const std::size_t step = std::min(kReadStep, static_cast<std::size_t>(length) - value.size());
                const std::size_t at = value.size();
                value.resize(at + step);
                Exact(value.data() + at, step, kReadValue);
            }
        }
        catch (const std::bad_alloc &)
        {
            throw CThrow(-1, FormatText(kAllocValue, length));
        }
    }

    // The bytes are read and dropped rather than ignored, because the next record's id begins
    // right after them.
    void Skip(std::int32_t length)
    {
        unsigned char scratch[4096];
        std::size_t left = static_cast<std::size_t>(length);
        while (left > 0)
        {
            const std::size_t step = std::min(left, sizeof scratch);
            Exact(scratch, step, kReadValue);
            left -= step;
        }
    }

    // Current-form records filling a budget of bytes.
    void Current(std::int64_t budget, ItemSink &sink, int depth)
    {
        CheckDepth(depth);
        std::vector<unsigned char> value;
        while (budget != 0)
        {
            // Tested before the head is read, so a head is never completed with bytes that belong
            // to the enclosing section's next record.
            if (budget < static_cast<std::int64_t>(kRecordHeadSize))
                ThrowPastEnd(kRecordHeadSize, budget);
            const int id = Int(kReadId);
            unsigned char type = 0;
            Exact(&type, 1, kReadType);
            const std::int32_t length = Int(kReadLength);
            budget -= kRecordHeadSize;
            // The budget no longer includes the head here, so it is exactly the room left for the
            // value. With a budget of 13, a 4-byte value leaves 13 - 9 - 4 = 0 and the loop ends;
            // a length of 5 is refused.
            if (length < 0 || length > budget)
                ThrowPastEnd(length, budget);
            if (type == BaseType::Section || type == BaseType::Runtime || IsValueType(type))
                CheckTypeLength(type, length);
            if (type == BaseType::Section)
            {
                RefPtr<CExtendDataSection> section = NewSection(id, length);
                ItemSink children(section.Get(), true);
                // The nested call returns only after using exactly length bytes, which keeps the
                // subtraction below in step with the stream. The section joins its parent
                // afterwards, so an error among its children drops it whole.
                Current(length, children, depth + 1);
                sink.Add(std::move(section));
            }
            else if (IsValueType(type))
            {
                CheckItemSize(length);
                Value(value, length);
                RefPtr<CExtendData> item = NewSimpleItem(id);
                SetTypedValue(item.Get(), type, value.data(), length);
                sink.Add(std::move(item));
            }
            else if (type == BaseType::Runtime)
                Skip(length); // such records make no item
            else
                throw CThrow(-1, FormatText(kUnknownType, CExtendData::GetTypeName(type).c_str()));
            budget -= length;
        }
    }

    // One old-form record whose id was read; answers its length.
    std::int32_t OldRecord(int id, std::int64_t budget, ItemSink &sink, int depth)
    {
        // The caller has already read the id, because ParseFromProvider needs the first number to
        // tell the form. The budget passed in covers the value alone.
        const std::int32_t length = Int(kReadLength);
        if (length < 0 || length > budget)
            ThrowPastEnd(length, budget);
        // Old records carry no type byte, so the id alone decides between a section and a simple
        // value.
        if (GetBaseTypeOfID(id) == BaseType::Section)
        {
            RefPtr<CExtendDataSection> section = NewSection(id, length);
            ItemSink children(section.Get(), false);
            Old(length, children, depth + 1);
            sink.Add(std::move(section));
            return length;
        }
        CheckItemSize(length);
        std::vector<unsigned char> value;
        Value(value, length);
        RefPtr<CExtendData> item = NewSimpleItem(id);
        item->SetRawValue(value.data(), length);
        sink.Add(std::move(item));
        return length;
    }

    // Old-form records filling a budget of bytes.
    void Old(std::int64_t budget, ItemSink &sink, int depth)
    {
        CheckDepth(depth);
        while (budget != 0)
        {
            if (budget < 8)
                ThrowPastEnd(8, budget);
            const int id = Int(kReadId);
            // The whole 8-byte head is taken off although OldRecord has yet to read the length
            // half. A budget of 20 leaves 12, and a record of length 12 ends the loop.
            budget -= 8;
            budget -= OldRecord(id, budget, sink, depth);
        }
    }

private:
    CDataProvider &m_provider;
    std::deque<unsigned char> m_pushedBack;
};

// No record of a stream can be longer than the form's 32-bit lengths.
constexpr std::int64_t kUnbounded = 0x7FFFFFFF;
} // namespace

void ParseFromProvider(CDataProvider &provider, CExtendDataArray &items)
{
    StreamReader reader(provider);
    if (!reader.HasMore())
        return;
    ItemSink sink(items);
    const std::int32_t first = reader.Int(kReadMarker);
    if (first == kBlockMarker)
    {
        const std::int32_t version = reader.Int(kReadVersion);
        if (version != kBlockVersion)
            throw CThrow(-1, FormatText(kUnknownVersion, version));
        const std::int32_t length = reader.Int(kReadBlockLength);
        if (length < 0)
            ThrowPastEnd(length, 0);
        // Reading stops at the block's length; whatever follows stays in the provider.
        reader.Current(length, sink, 0);
        return;
    }
    if (first == kZipTag[0])
    {
        unsigned char rest[8];
        // ReadSome rather than Exact, since a short answer is legal here: an old-form record with
        // id 122 and an empty value has only 4 bytes after its id.
        const std::size_t got = reader.ReadSome(rest, sizeof rest);
        if (got == sizeof rest && platform::LoadLittleEndian<std::int32_t>(rest) == kZipTag[1] &&
            platform::LoadLittleEndian<std::int32_t>(rest + 4) == kZipTag[2])
        {
            if (!reader.HasMore())
                return;
            const std::int32_t blockLength = reader.Int(kBadZip);
            const std::int32_t streamLength = reader.Int(kBadZip);
            if (streamLength < 0 || blockLength < 0)
                throw CThrow(-1, kBadZip);
            CheckItemSize(streamLength);
            std::vector<unsigned char> stream;
            reader.Value(stream, streamLength);
            ParseInflatedBlock(Inflate(stream.data(), stream.size(), blockLength), items);
            return;
        }
        // An old-form record whose id happens to be the tag's first number.
        reader.PushBack(rest, got);
    }
    // The old form: the first number was the first record's id; records follow until the stream ends.
    int id = first;
    for (;;)
    {
        reader.OldRecord(id, kUnbounded, sink, 0);
        // The stream may end only between records; an end inside one makes Exact raise an error.
        if (!reader.HasMore())
            return;
        id = reader.Int(kReadId);
    }
}
