/*
 * Opens a book file, parses its header and section table, and hands out PDF parts and page-image
 * positions from the result. Open fills the members that the other methods read, so it has to run
 * first; for a .pdf it only records the path and extension. GetPartBuffer takes part 0 from the
 * container and later parts from files of their own, undoing the piece order while reading. Open
 * reports failure with 0 and GetPartBuffer with a null buffer.
 */
#include "EBookLib/EBook.h"

#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBookFile.h"
#include "EBookLib/EBookPieces.h"
#include "EBookLib/EntryOrder.h"
#include "Platform/AsciiCase.h"
#include "Platform/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace
{

using platform::LoadLittleEndian;

// The extension as the book keeps it: the text after the last '.' of the file name, or nothing.
bool TakeExtension(const std::string &path, std::string &extension)
{
    size_t dot = path.rfind('.');
    size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "dir.v2/book" has no extension. "book."
    // does have one, the empty text.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return false;
    extension = path.substr(dot + 1);
    return true;
}

} // namespace

namespace
{

// Reads the bytes of a section that lie inside the file; bytes beyond its end count as zero.
class SectionReader
{
public:
    // Keeps a reference to the file, so the file must outlive the reader. The length must not be
    // negative, since Read casts it to unsigned; Open has rejected anything below 6 bytes by then.
    SectionReader(const platform::File &file, int64_t fileLength) : m_file(file), m_fileLength(fileLength) {}

    // False on a read error; the bytes held are min(length, bytes left in the file from offset).
    bool Read(uint64_t offset, uint64_t length, std::vector<unsigned char> &bytes)
    {
        bytes.clear();
        uint64_t fileLength = static_cast<uint64_t>(m_fileLength);
        // Testing the offset first keeps the subtraction below from wrapping. In a 100-byte file,
        // offset 90 with length 20 gives 10 bytes, and offset 100 gives none; both count as
        // success.
        if (length == 0 || offset >= fileLength)
            return true;
        uint64_t available = std::min(length, fileLength - offset);
        bytes.resize(static_cast<size_t>(available));
        // The file held these bytes when it was opened; fewer now means it changed meanwhile.
        return m_file.ReadAt(offset, bytes.data(), bytes.size());
    }

    // The text of a section: its bytes up to the first zero byte.
    bool ReadText(uint64_t offset, uint64_t length, std::string &text)
    {
        std::vector<unsigned char> bytes;
        if (!Read(offset, length, bytes))
            return false;
        auto end = std::find(bytes.begin(), bytes.end(), 0);
        text.assign(bytes.begin(), end);
        return true;
    }

private:
    const platform::File &m_file;
    int64_t m_fileLength;
};

} // namespace

int CEBook::Open(const std::string &path)
{
    // Reset before anything can fail, so a container kept from an earlier book is not reused. A
    // .pdf returns early and keeps the part count of 1.
    m_partCount = 1;
    m_container.reset();
    WriteLog("打开电子书文件：%s", path.c_str());
    std::string extension;
    if (TakeExtension(path, extension))
    {
        WriteLog("扩展名：%s", extension.c_str());
        // A backup copy is handled as an ordinary book, so "bak" is recorded as "ebk".
        if (platform::EqualsAsciiNoCase(extension, "bak"))
            extension = "ebk";
        m_extension = platform::LowerAscii(extension);
    }
    if (m_extension == "pdf")
    {
        m_path = path;
        return 1;
    }

    int error = 0;
    ebookfile::FilePtr file = ebookfile::OpenForReading(path, error);
    if (!file)
    {
        Fail("打开电子书文件：%s读错误：%d", path.c_str(), error);
        return 0;
    }
    int64_t fileLength = ebookfile::OpenFileLength(file.get());

    int result = 0;
    std::vector<uint32_t> partSizes;
    // The header and the allocation table come in one read; the version says how much of it is the table.
    unsigned char start[6 + kTableEntries * 16];
    // A short read is not an error yet: the buffer is sized for the 16-byte entries of version 4,
    // and a small version 2 file may end before filling it. The checks below compare started with
    // what the version really needs.
    const size_t started = fileLength < 6 ? 0 : ebookfile::ReadSome(file.get(), start, sizeof start);
    const unsigned char *header = start;
    if (started < 6 || std::memcmp(header, "ebk", 3) != 0)
    {
        Fail("头部标识错误");
    }
    else if (header[3] != 2 && header[3] != 4)
    {
        Fail("不认识的版本号：%d", header[3]);
    }
    else
    {
        m_version = header[3];
        WriteLog(m_version == 2 ? "版本2" : "版本4");
        // Read as a signed 16-bit value, so stored counts from 32768 up become negative and are
        // refused below, before the count is used to derive the section order.
        m_pageCount = static_cast<int16_t>(LoadLittleEndian<uint16_t>(header + 4));
        size_t entrySize = m_version == 2 ? 8 : 16;
        const unsigned char *table = start + 6;
        if (m_pageCount < 0)
        {
            Fail("页数错误：%d", m_pageCount);
        }
        else if (started < 6 + kTableEntries * entrySize)
        {
            Fail("电子书文件分配表不完整");
        }
        else
        {
            result = 1;
            SectionReader reader(file->file, fileLength);
            std::vector<int32_t> order = MapEntryIndex(m_pageCount, kSectionCount);
            for (int i = 0; i < kSectionCount && result; ++i)
            {
                // Slot i of the table describes section order[i], a sequence that depends on the
                // page count. Entries are therefore filed by kind, and later lookups need not know
                // the slot.
                int kind = order[static_cast<size_t>(i)];
                const unsigned char *entry = table + static_cast<size_t>(i) * entrySize;
                uint64_t offset;
                uint64_t length;
                if (m_version == 2)
                {
                    m_table32[kind].offset = LoadLittleEndian<uint32_t>(entry);
                    m_table32[kind].length = LoadLittleEndian<uint32_t>(entry + 4);
                    offset = m_table32[kind].offset;
                    length = m_table32[kind].length;
                }
                else
                {
                    m_table64[kind].offset = LoadLittleEndian<uint64_t>(entry);
                    m_table64[kind].length = LoadLittleEndian<uint64_t>(entry + 8);
                    offset = m_table64[kind].offset;
                    length = m_table64[kind].length;
                }

                bool read = true;
                switch (kind)
                {
                case kMetadata: {
                    std::string text;
                    read = reader.ReadText(offset, length, text);
                    m_metadata->ParseText(text);
                    break;
                }
                case kPageImageTable:
                    if (length > 0)
                    {
                        m_hasPageImageTable = true;
                        // The declared length is kept apart from the bytes, because a file that
                        // ends early yields a shorter vector. FindPageImage checks against the
                        // declared length, and TableValue fills in the missing bytes.
                        m_pageImageTableLength = length;
                        read = reader.Read(offset, length, m_pageImageTable);
                    }
                    break;
                case kCatalogue:
                    WriteLog("读取目录开始");
                    read = reader.ReadText(offset, length, m_catalogue);
                    WriteLog("读取目录结束：%s", m_catalogue.c_str());
                    break;
                case kBlockTable: {
                    WriteLog("读取分段信息");
                    std::vector<unsigned char> bytes;
                    read = reader.Read(offset, length, bytes);
                    // Bytes the file lacks read as zero; sizes the section cannot hold are not taken.
                    bytes.resize(static_cast<size_t>(std::min<uint64_t>(length, 2 + 4 * 32767)), 0);
                    // Two layouts: a section of exactly 4 bytes is a single part size without a
                    // count, while a longer one starts with a 16-bit count followed by 32-bit
                    // sizes.
                    if (length == 4)
                    {
                        partSizes.push_back(LoadLittleEndian<uint32_t>(bytes.data()));
                    }
                    else if (length >= 2)
                    {
                        int count = static_cast<int16_t>(LoadLittleEndian<uint16_t>(bytes.data()));
                        // The section length limits the count. With length 10 and count 3, k = 0
                        // ends at 6 and k = 1 at 10, but k = 2 would end at 14, so two sizes are
                        // taken. A negative count takes none.
                        for (int k = 0; k < count && 2 + 4 * static_cast<uint64_t>(k) + 4 <= length; ++k)
                            partSizes.push_back(LoadLittleEndian<uint32_t>(bytes.data() + 2 + 4 * k));
                    }
                    WriteLog("读取分段信息结束");
                    break;
                }
                default:
                    break;
                }
                if (!read)
                {
                    Fail("读取电子书文件错误：%d", errno);
                    result = 0;
                }
            }
        }
    }
    // Replaced on failure too, so sizes from an earlier book do not linger.
    m_partSizes = std::move(partSizes);
    if (result)
    {
        m_path = path;
        m_partCount = static_cast<int>(m_partSizes.size());
        // The open file is handed over only on success; GetPartBuffer reads part 0 through it
        // without opening the path again.
        m_container = std::move(file);
    }
    WriteLog("打开电子书文件完成：%d", result);
    return result;
}

EBookBuffer CEBook::GetPartBuffer(int part, int &length)
{
    WriteLog("电子书转pdf到内存：%d", part);
    if (part < 0)
        return nullptr;

    int error = 0;
    ebookfile::FilePtr file;
    ebookfile::FileCursor *source = nullptr;
    uint64_t offset = 0;
    uint64_t partLength = 0;
    if (part == 0)
    {
        // Opened on demand if Open left no container, then kept for later calls. The raw pointer
        // source only borrows: m_container owns the file here, and the local file pointer owns it
        // for other parts.
        if (!m_container)
            m_container = ebookfile::OpenForReading(m_path, error);
        source = m_container.get();
        if (!source)
        {
            Fail("打开文件错误");
            return nullptr;
        }
        WriteLog("打开文件成功");
        offset = m_table32[kFirstPart].offset;
        partLength = m_table32[kFirstPart].length;
        // Checked before allocating, so a bad table entry cannot cause a large allocation for
        // bytes the file does not have.
        if (!source->file.HoldsRange(offset, partLength))
        {
            Fail("第一块PDF内容超出电子书文件：位置%llu，长度%llu，文件长度%lld",
                 static_cast<unsigned long long>(offset), static_cast<unsigned long long>(partLength),
                 static_cast<long long>(ebookfile::OpenFileLength(source)));
            return nullptr;
        }
    }
    else
    {
        // Translates the part number into an index that serves both the file name and m_partSizes;
        // a negative result means there is no such part.
        int position = GetPartPosition(part);
        if (position < 0)
        {
            Fail("分块号超出范围：%d，分块数：%d", part, m_partCount);
            return nullptr;
        }
        std::string name = GetPartFileName(position);
        WriteLog("电子书文件：%s", name.c_str());
        file = ebookfile::OpenForReading(name, error);
        source = file.get();
        if (!source)
        {
            Fail("打开文件失败");
            return nullptr;
        }
        WriteLog("打开文件成功");
        int64_t fileLength = ebookfile::OpenFileLength(file.get());
        if (fileLength < 0)
        {
            Fail("打开文件失败");
            return nullptr;
        }
        partLength = static_cast<uint64_t>(fileLength);
        // A part file of another length than the block table gives is incomplete or damaged.
        if (static_cast<size_t>(position) < m_partSizes.size() &&
            m_partSizes[static_cast<size_t>(position)] != partLength)
        {
            Fail("分块文件长度错误：%s，长度%llu，应为%u", name.c_str(), static_cast<unsigned long long>(partLength),
                 m_partSizes[static_cast<size_t>(position)]);
            return nullptr;
        }
    }
    // The size is returned through an int, so anything above INT_MAX could not be reported.
    if (partLength > static_cast<uint64_t>(INT_MAX))
    {
        Fail("PDF内容过大：%llu", static_cast<unsigned long long>(partLength));
        return nullptr;
    }

    size_t size = static_cast<size_t>(partLength);
    // At least one byte is requested, so that a null result means lack of memory and not an empty
    // part. The buffer carries the release function of the same allocator, which lets it free
    // itself on the error returns below.
    EBookBuffer buffer(static_cast<unsigned char *>(m_allocator.allocate(size > 0 ? size : 1)),
                       EBookBufferRelease{m_allocator.release});
    if (!buffer)
    {
        Fail("内存不足：%llu", static_cast<unsigned long long>(partLength));
        return nullptr;
    }
    if (!ebookfile::SeekTo(source, static_cast<int64_t>(offset)) ||
        !ebookpieces::ReadStoredForm(source, buffer.get(), size))
    {
        Fail("读取PDF内容错误");
        return nullptr;
    }
    // Set only on success; on every earlier return the caller's value is untouched.
    length = static_cast<int>(size);
    if (part == 0)
        WriteLog("pdf内容=%lld,内容大小=%d", static_cast<long long>(reinterpret_cast<intptr_t>(buffer.get())), length);
    return buffer;
}

namespace
{

// Reads a little-endian value of the page-image table; bytes the file did not hold count as zero.
template <typename T> T TableValue(const std::vector<unsigned char> &table, uint64_t at)
{
    // Starting from zeros makes a value cut off by the end of the table keep its low bytes: if 2
    // of 4 bytes are present, the upper 16 bits are 0.
    uint8_t bytes[sizeof(T)] = {};
    if (at < table.size())
        std::memcpy(bytes, table.data() + at, static_cast<size_t>(std::min<uint64_t>(sizeof(T), table.size() - at)));
    return LoadLittleEndian<T>(bytes);
}

} // namespace

bool CEBook::FindPageImage(int page, uint64_t &offset, uint32_t &length) const
{
    if (!m_hasPageImageTable || page < 0 || page >= m_pageCount)
        return false;
    // Entries are not stored in page order, so the page number is first turned into its place in
    // the table.
    int position = EntryPosition(m_pageCount, page);
    if (position < 0)
        return false;
    uint64_t entrySize = m_version == 4 ? 13 : 9;
    // Skips the 4 bytes of width and height. At position 2, a version 2 entry starts at 4 + 2 * 9
    // = 22, with the offset at 22 and the length at 26; a version 4 entry starts at 30, with the
    // length at 38.
    uint64_t start = 4 + static_cast<uint64_t>(position) * entrySize;
    uint64_t offsetWidth = m_version == 4 ? 8 : 4;
    // Only the offset and length fields have to fit; the last byte of an entry is neither read nor
    // required.
    if (start + offsetWidth + 4 > m_pageImageTableLength)
        return false;
    offset =
        m_version == 4 ? TableValue<uint64_t>(m_pageImageTable, start) : TableValue<uint32_t>(m_pageImageTable, start);
    length = TableValue<uint32_t>(m_pageImageTable, start + offsetWidth);
    return true;
}

void CEBook::GetPageImagePosition64(int page, int64_t &offset, int &length)
{
    uint64_t found = 0;
    uint32_t foundLength = 0;
    // Nothing is reported for an unknown page and both arguments stay as they were, so the caller
    // should preset them to values it can recognise.
    if (!FindPageImage(page, found, foundLength))
        return;
    offset = static_cast<int64_t>(found);
    length = static_cast<int>(foundLength);
}

void CEBook::GetPageImagePosition(int page, int &offset, int &length)
{
    uint64_t found = 0;
    uint32_t foundLength = 0;
    if (!FindPageImage(page, found, foundLength))
        return;
    // Keeps the low 32 bits: an offset of 0x100000010 comes out as 16. GetPageImagePosition64
    // returns the full value that version 4 can hold.
    offset = static_cast<int>(static_cast<uint32_t>(found));
    length = static_cast<int>(foundLength);
}

int CEBook::GetPageImageWidth() const
{
    // One width and one height, each a signed 16-bit value at the head of the table, serve the
    // whole book. Without a table both are 0.
    return m_hasPageImageTable ? TableValue<int16_t>(m_pageImageTable, 0) : 0;
}

int CEBook::GetPageImageHeight() const
{
    return m_hasPageImageTable ? TableValue<int16_t>(m_pageImageTable, 2) : 0;
}
