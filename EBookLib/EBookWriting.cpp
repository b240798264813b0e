#include "EBookLib/EBook.h"

#include "EBookLib/EBookFile.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/ByteOrder.h"
#include "Platform/File.h"
#include "Quor/LogFile.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace
{

constexpr size_t kCopyBufferSize = 10485760;
constexpr int kOldPartFiles = 99;
// Sections, parts and offsets of a version-2 container stay below 2 GiB.
constexpr int64_t kLargestStored = INT_MAX;

// The length of the longest start of a text in the system code page that fits in limit bytes without
// splitting a character (one byte below 0x81, four for 0x81-0xFE followed by a digit, else two).
size_t CharacterBoundary(const std::string &text, size_t limit)
{
    size_t at = 0;
    while (at < text.size())
    {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t step = 1;
        if (lead >= 0x81 && lead <= 0xFE)
        {
            bool fourBytes = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
            step = fourBytes ? 4 : 2;
        }
        if (at + step > limit)
            break;
        at += step;
    }
    return std::min(at, text.size());
}

// The metadata text cut to what the section holds: whole pairs when possible, else at a character.
std::string FitMetadata(const std::string &text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t ampersand = text.rfind('&', limit);
    if (ampersand != std::string::npos && ampersand > 0)
        return text.substr(0, ampersand);
    return text.substr(0, CharacterBoundary(text, limit));
}

// Copies count bytes of the source into the container through a buffer of at most 10 MiB; readDone,
// when given, hears of every read.
bool CopyInto(ebookfile::FileCursor *container, ebookfile::FileCursor *source, int64_t count,
              const std::function<void(size_t)> &readDone = nullptr)
{
    std::vector<unsigned char> buffer(
        static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(count, kCopyBufferSize))));
    while (count > 0)
    {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
        if (!ebookfile::ReadExactly(source, buffer.data(), chunk))
            return false;
        if (readDone)
            readDone(chunk);
        if (!ebookfile::WriteExactly(container, buffer.data(), chunk))
            return false;
        count -= static_cast<int64_t>(chunk);
    }
    return true;
}

// Removes what a save that did not finish left behind, so that no damaged book stays on disk.
class UnfinishedSave
{
public:
    explicit UnfinishedSave(const std::string &path) : m_path(path) {}
    ~UnfinishedSave()
    {
        if (m_finished)
            return;
        ebookfile::DeleteFile(m_path);
        ebookfile::DeleteFile(m_path + ".temp");
        for (const std::string &file : m_files)
            ebookfile::DeleteFile(file);
    }
    UnfinishedSave(const UnfinishedSave &) = delete;
    UnfinishedSave &operator=(const UnfinishedSave &) = delete;

    std::vector<std::string> &Files() { return m_files; }
    void Finish() { m_finished = true; }

private:
    std::string m_path;
    std::vector<std::string> m_files;
    bool m_finished = false;
};

} // namespace

int CEBook::Save(CPdfDocument &document, const std::string &path)
{
    WriteLog("保存电子书到：%s", path.c_str());
    int pageCount = document.GetPageCount();
    m_pageCount = pageCount;
    if (pageCount > SHRT_MAX)
    {
        Fail("页数超出电子书格式的范围：%d", pageCount);
        return -2;
    }
    if (m_partCount < 1 || m_partCount > SHRT_MAX || (m_partCount > 1 && pageCount < m_partCount))
    {
        Fail("分块数错误：%d，页数：%d", m_partCount, pageCount);
        return -2;
    }
    std::string metadata;
    m_metadata.FormatText(metadata);
    std::string fitted = FitMetadata(metadata, kMetadataSize - 1);
    if (fitted.size() != metadata.size())
        WriteLog("元数据过长（%d字节），只保存前%d字节", static_cast<int>(metadata.size()),
                 static_cast<int>(fitted.size()));
    if (m_catalogue.size() > static_cast<size_t>(kLargestStored))
    {
        Fail("目录过长：%llu", static_cast<unsigned long long>(m_catalogue.size()));
        return -2;
    }

    // The book replaces an earlier one only once it is complete, so a crash never leaves half a book.
    platform::AtomicFileWriter output(platform::FilePath::Ansi(path), 0666);
    if (!output.IsOpen())
    {
        Fail("打开电子书文件进行写错误");
        return -2;
    }
    UnfinishedSave unfinished(path);
    ebookfile::FileCursor container(&output.Output());
    ebookfile::FileCursor *file = &container;

    WriteLog("在文件%d处写头信息", static_cast<int>(ebookfile::Tell(file)));
    std::vector<unsigned char> header{'e', 'b', 'k', 2, 0, 0};
    platform::StoreLittleEndian(header.data() + 4, static_cast<uint16_t>(pageCount));
    bool written = ebookfile::WriteExactly(file, header.data(), header.size());

    int64_t tablePosition = ebookfile::Tell(file);
    WriteLog("在文件%d处写分配表", static_cast<int>(tablePosition));
    std::vector<unsigned char> table(kTableEntries * 8, 0);
    written = written && ebookfile::WriteExactly(file, table.data(), table.size());
    std::vector<int32_t> order = MapEntryIndex(pageCount, kSectionCount);

    std::vector<unsigned char> blockTable(2 + 4 * static_cast<size_t>(m_partCount), 0);
    platform::StoreLittleEndian(blockTable.data(), static_cast<uint16_t>(m_partCount));
    std::vector<uint32_t> blockSizes(static_cast<size_t>(m_partCount), 0);
    int64_t blockTablePosition = -1;
    int result = 1;

    for (int i = 0; i < kSectionCount && written && result == 1; ++i)
    {
        int kind = order[static_cast<size_t>(i)];
        int64_t position = ebookfile::Tell(file);
        if (position < 0 || position > kLargestStored)
        {
            Fail("电子书文件过大：%lld", static_cast<long long>(position));
            result = -2;
            break;
        }
        EBookEntry32 &entry = m_table32[kind];
        entry.offset = static_cast<uint32_t>(position);
        entry.length = 0;
        switch (kind)
        {
        case kReservedBlock:
        case kReservedBlock2: {
            std::vector<unsigned char> zeros(kind == kReservedBlock ? kReservedBlockSize : kReservedBlock2Size, 0);
            written = ebookfile::WriteExactly(file, zeros.data(), zeros.size());
            entry.length = static_cast<uint32_t>(zeros.size());
            break;
        }
        case kMetadata: {
            WriteLog("在文件%d处写元数据信息", static_cast<int>(position));
            std::vector<unsigned char> section(kMetadataSize, 0);
            std::copy(fitted.begin(), fitted.end(), section.begin());
            written = ebookfile::WriteExactly(file, section.data(), section.size());
            entry.length = kMetadataSize;
            break;
        }
        case kCatalogue:
            if (!m_catalogue.empty())
            {
                WriteLog("在文件%d处写目录，长度：%d", static_cast<int>(position),
                         static_cast<int>(m_catalogue.size()));
                written = ebookfile::WriteExactly(file, m_catalogue.data(), m_catalogue.size());
                entry.length = static_cast<uint32_t>(m_catalogue.size());
                WriteLog("写目录完成");
            }
            break;
        case kBlockTable:
            WriteLog("在文件%d处写分块信息", static_cast<int>(position));
            blockTablePosition = position;
            written = ebookfile::WriteExactly(file, blockTable.data(), blockTable.size());
            entry.length = static_cast<uint32_t>(blockTable.size());
            break;
        case kFirstPart:
            result = SaveParts(document, path, file, blockSizes, entry, unfinished.Files());
            break;
        default:
            break;
        }
    }
    if (!written && result == 1)
    {
        Fail("写电子书文件错误：%s", path.c_str());
        result = -2;
    }
    if (result != 1)
        return result;

    for (int i = 0; i < kSectionCount; ++i)
    {
        const EBookEntry32 &entry = m_table32[order[static_cast<size_t>(i)]];
        platform::StoreLittleEndian(table.data() + static_cast<size_t>(i) * 8, entry.offset);
        platform::StoreLittleEndian(table.data() + static_cast<size_t>(i) * 8 + 4, entry.length);
    }
    WriteLog("在文件%d处重写分配表", static_cast<int>(tablePosition));
    written = ebookfile::SeekTo(file, tablePosition) && ebookfile::WriteExactly(file, table.data(), table.size());

    for (size_t k = 0; k < blockSizes.size(); ++k)
        platform::StoreLittleEndian(blockTable.data() + 2 + 4 * k, blockSizes[k]);
    WriteLog("在文件%d处重写分块信息,%d，%d，长度：%d", static_cast<int>(blockTablePosition), m_partCount,
             static_cast<int>(blockSizes[0]), static_cast<int>(blockTable.size()));
    written = written && ebookfile::SeekTo(file, blockTablePosition) &&
              ebookfile::WriteExactly(file, blockTable.data(), blockTable.size());

    WriteLog("写分块信息完成，关闭电子书文件");
    if (!output.Commit())
        written = false;
    if (!written)
    {
        Fail("写电子书文件错误：%s", path.c_str());
        return -2;
    }
    unfinished.Finish();
    WriteLog("保存电子书完成，结果：%d", result);
    return result;
}

int CEBook::SaveParts(CPdfDocument &document, const std::string &path, ebookfile::FileCursor *container,
                      std::vector<uint32_t> &blockSizes, EBookEntry32 &firstPart,
                      std::vector<std::string> &writtenFiles)
{
    WriteLog("删除原有分块文件");
    for (int j = 1; j <= kOldPartFiles; ++j)
    {
        std::string name = path + ".part" + std::to_string(j);
        ebookfile::DeleteFile(name);
        ebookfile::DeleteFile(name + ".temp");
    }
    std::string temporary = path + ".temp";

    // Copies the stored form in the temporary file into the container as the first part.
    auto copyTemporary = [&](int64_t &length, bool logReads) {
        int error = 0;
        ebookfile::FilePtr input = ebookfile::OpenForReading(temporary, error);
        if (!input)
        {
            Fail("打开电子书临时文件%s读错误", temporary.c_str());
            return false;
        }
        length = ebookfile::OpenFileLength(input.get());
        if (length < 0 || length > kLargestStored)
        {
            Fail("第一块PDF内容过大：%lld", static_cast<long long>(length));
            return false;
        }
        auto readDone = [&](size_t count) { WriteLog("读取内容：%d", static_cast<int>(count)); };
        if (!CopyInto(container, input.get(), length, logReads ? readDone : std::function<void(size_t)>()))
        {
            Fail("写电子书文件错误：%s", path.c_str());
            return false;
        }
        return true;
    };

    if (m_partCount == 1)
    {
        WriteLog("将PDF文件写入临时文件");
        if (!SavePDFToFile(document, temporary, m_log, m_logTitle))
        {
            ebookfile::DeleteFile(temporary);
            Fail("PDF文件写入临时文件错误：%s", temporary.c_str());
            return -2;
        }
        int64_t length = 0;
        WriteLog("在文件%d处写PDF文件内容（只有一块），pdf文件长度：%d", static_cast<int>(ebookfile::Tell(container)),
                 static_cast<int>(ebookfile::FileLength(temporary)));
        if (!copyTemporary(length, true))
            return -2;
        WriteLog("关闭文件");
        WriteLog("修改块大小");
        firstPart.length = static_cast<uint32_t>(length);
        blockSizes[0] = static_cast<uint32_t>(length);
        WriteLog("删除临时文件：%s", temporary.c_str());
        ebookfile::DeleteFile(temporary);
        WriteLog("pdf文件写完成，删除临时pdf文件");
        return 1;
    }

    WriteLog("加密数组顺序");
    std::vector<int32_t> blocks = MapEntryIndex(m_pageCount, m_partCount);
    int perPart = m_pageCount / m_partCount;
    int rest = m_pageCount % m_partCount;
    for (int k = 0; k < m_partCount; ++k)
    {
        int block = blocks[static_cast<size_t>(k)];
        CPdfDocument part;
        WriteLog("保存第%d部分", k + 1);
        int first = block * perPart + 1;
        int last = first + perPart - 1;
        if (block == m_partCount - 1)
            last += rest;
        WriteLog("生成第%d部分的文档，起始页码=%d，终止页码=%d", k + 1, first, last + 1);
        part.AppendPages(document, first, last);
        WriteLog("生成第%d部分的文档正确", k + 1);
        WriteLog("优化第%d块PDF内容", block);
        try
        {
            part.Optimize();
        }
        catch (const std::exception &)
        {
            WriteLog("优化第%d块PDF内容时出现异常", block);
        }

        if (block == 0)
        {
            bool inMemory = false;
            try
            {
                EBookBuffer stored;
                int length = 0;
                PDFToMemory(part, stored, length, m_log, m_logTitle);
                inMemory = true;
                WriteLog("在文件%d处写第一块PDF内容", static_cast<int>(ebookfile::Tell(container)));
                if (!ebookfile::WriteExactly(container, stored.get(), static_cast<size_t>(length)))
                {
                    Fail("写电子书文件错误：%s", path.c_str());
                    return -2;
                }
                firstPart.length = static_cast<uint32_t>(length);
                blockSizes[static_cast<size_t>(k)] = static_cast<uint32_t>(length);
            }
            catch (const std::exception &)
            {
                if (inMemory)
                    throw;
            }
            if (!inMemory)
            {
                WriteLog("先保存第%d块PDF到%s", block, temporary.c_str());
                int64_t length = 0;
                if (!SavePDFToFile(part, temporary, m_log, m_logTitle) || !copyTemporary(length, false))
                {
                    ebookfile::DeleteFile(temporary);
                    Fail("第%d块PDF内容写入电子书错误", block);
                    return -2;
                }
                firstPart.length = static_cast<uint32_t>(length);
                blockSizes[static_cast<size_t>(k)] = static_cast<uint32_t>(length);
                ebookfile::DeleteFile(temporary);
                WriteLog("将电子书临时文件%s内容转入电子书正确", temporary.c_str());
            }
        }
        else
        {
            std::string name = path + ".part" + std::to_string(k);
            WriteLog("保存第%d块PDF到%s", block, name.c_str());
            writtenFiles.push_back(name);
            if (!SavePDFToFile(part, name, m_log, m_logTitle))
            {
                Fail("保存第%d块PDF到%s错误", block, name.c_str());
                return -2;
            }
            WriteLog("保存第%d块PDF到%s成功", block, name.c_str());
            int64_t length = ebookfile::FileLength(name);
            if (length < 0 || length > kLargestStored)
            {
                Fail("保存第%d块PDF到%s错误", block, name.c_str());
                return -2;
            }
            blockSizes[static_cast<size_t>(k)] = static_cast<uint32_t>(length);
        }
    }
    return 1;
}
