/*
 * Saves a PDF document as a book: one container file, plus .part files when the book is split.
 * Save checks the limits, writes the header and zero-filled tables, then the sections in an order
 * derived from the page count; SaveParts supplies the PDF content, through CopySinglePart when
 * there is one part. Offsets and sizes gathered on the way in m_table32 and blockSizes are then
 * written over the zero-filled tables. The output goes to AtomicFileWriter objects that are
 * finished and committed at the end. Success returns 1, a failure is reported through Fail and
 * returns -2.
 */
#include "EBookLib/EBook.h"

#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBookFile.h"
#include "EBookLib/EBookPieces.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/ByteOrder.h"
#include "Platform/PlatformFile.h"
#include "Quor/LogFile.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace
{

constexpr int kOldPartFiles = 99;
// Sections, parts and offsets of a version-2 container stay below 2 GiB.
constexpr int64_t kLargestStored = INT_MAX;
constexpr size_t kCopyBuffer = 10 * 1024 * 1024;

// The length of the longest start of a text in the system code page that fits in limit bytes without
// splitting a character (one byte below 0x81, four for 0x81-0xFE followed by a digit, else two).
size_t CharacterBoundary(const std::string &text, size_t limit)
{
    // For two two-byte characters and a limit of 3, at stops at 2, since the second character
    // would end at 4.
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
    // A text that breaks off inside its last character can push at past the end, hence the cap.
    return std::min(at, text.size());
}

// The metadata text cut to what the section holds: whole pairs when possible, else at a character.
std::string FitMetadata(const std::string &text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // The search includes position limit itself, because the ampersand is dropped and only the
    // bytes before it count. With limit 5, a=1&b=22 is cut at 3 to a=1.
    size_t ampersand = text.rfind('&', limit);
    if (ampersand != std::string::npos && ampersand > 0)
        return text.substr(0, ampersand);
    return text.substr(0, CharacterBoundary(text, limit));
}

// Writes a PDF file's bytes in the stored piece order of a container part, piece by piece from the one
// copy of the file in memory.
template <typename WriteBytes> bool WriteStoredForm(const std::vector<unsigned char> &bytes, WriteBytes &&write)
{
    // Piece i names a range of the plain file, so writing the ranges in index order puts them in
    // stored order. Empty pieces are skipped, and the first failed write ends the loop.
    for (int i = 0; i < CEBook::kPieceCount; ++i)
    {
        const ebookpieces::Piece piece = ebookpieces::StoredPiece(bytes.size(), i);
        if (piece.length > 0 && !write(bytes.data() + piece.start, piece.length))
            return false;
    }
    return true;
}

} // namespace

int CEBook::Save(CPdfDocument &document, const std::string &path)
{
    return Save(document, path, {});
}

// documentDone runs once the save has read the document for the last time. That is before the
// files are committed, so the call is no sign of success. A failure before that point returns
// without calling it.
int CEBook::Save(CPdfDocument &document, const std::string &path, const std::function<void()> &documentDone)
{
    WriteLog("保存电子书到：%s", path.c_str());
    int pageCount = document.GetPageCount();
    m_pageCount = pageCount;
    if (pageCount > SHRT_MAX)
    {
        Fail("页数超出电子书格式的范围：%d", pageCount);
        return -2;
    }
    // A split book needs at least one page per part, or perPart in SaveParts would be 0 and its
    // page ranges empty.
    if (m_partCount < 1 || m_partCount > SHRT_MAX || (m_partCount > 1 && pageCount < m_partCount))
    {
        Fail("分块数错误：%d，页数：%d", m_partCount, pageCount);
        return -2;
    }
    std::string metadata;
    m_metadata->FormatText(metadata);
    // The limit is one byte less than the section, so at least one zero byte follows the text.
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
    // Part files are prepared beside their targets and replace them together with the container.
    std::vector<std::unique_ptr<platform::AtomicFileWriter>> partFiles;
    ebookfile::FileCursor container(&output.Output());
    ebookfile::FileCursor *file = &container;

    WriteLog("在文件%d处写头信息", static_cast<int>(ebookfile::Tell(file)));
    std::vector<unsigned char> header{'e', 'b', 'k', 2, 0, 0};
    // Bytes 4 and 5 take the count low byte first: 300 pages give 2C 01.
    platform::StoreLittleEndian(header.data() + 4, static_cast<uint16_t>(pageCount));
    bool written = ebookfile::WriteExactly(file, header.data(), header.size());

    int64_t tablePosition = ebookfile::Tell(file);
    WriteLog("在文件%d处写分配表", static_cast<int>(tablePosition));
    // Zeros hold the table's place, because offsets and lengths are known only after the sections
    // are written.
    std::vector<unsigned char> table(kTableEntries * 8, 0);
    written = written && ebookfile::WriteExactly(file, table.data(), table.size());
    // order[i] is the kind of the section written at place i. It follows from the page count,
    // which the header carries, and the fixed number of sections, so it can be worked out again
    // from the file.
    std::vector<int32_t> order = MapEntryIndex(pageCount, kSectionCount);

    // Two bytes of part count, then four per part: 14 bytes for 3 parts.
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
        // The offset is set whether or not the section has content, so an empty catalogue keeps
        // its position with length 0.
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
            // SaveParts fills entry.length and blockSizes itself and reports its own errors, so
            // the check after the loop adds a message only while result is still 1.
            result = SaveParts(document, path, file, blockSizes, entry, partFiles, documentDone);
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
        // m_table32 is indexed by kind, the stored table by place: slot 2 takes bytes 16 to 23 and
        // describes the section of kind order[2].
        const EBookEntry32 &entry = m_table32[order[static_cast<size_t>(i)]];
        platform::StoreLittleEndian(table.data() + static_cast<size_t>(i) * 8, entry.offset);
        platform::StoreLittleEndian(table.data() + static_cast<size_t>(i) * 8 + 4, entry.length);
    }
    WriteLog("在文件%d处重写分配表", static_cast<int>(tablePosition));
    written = ebookfile::SeekTo(file, tablePosition) && ebookfile::WriteExactly(file, table.data(), table.size());

    // Place k has its size at byte 2 + 4k, so place 1 at byte 6. k is the storage place, not the
    // page block.
    for (size_t k = 0; k < blockSizes.size(); ++k)
        platform::StoreLittleEndian(blockTable.data() + 2 + 4 * k, blockSizes[k]);
    WriteLog("在文件%d处重写分块信息,%d，%d，长度：%d", static_cast<int>(blockTablePosition), m_partCount,
             static_cast<int>(blockSizes[0]), static_cast<int>(blockTable.size()));
    written = written && ebookfile::SeekTo(file, blockTablePosition) &&
              ebookfile::WriteExactly(file, blockTable.data(), blockTable.size());

    WriteLog("写分块信息完成，关闭电子书文件");
    // Every file of the new set is complete on disk before the first of them replaces an old one.
    written = written && output.Finish();
    for (const auto &partFile : partFiles)
        written = written && partFile->Finish();
    // The parts are committed before the container, and the first failure stops the chain, so the
    // container is replaced only after all its parts have been.
    for (const auto &partFile : partFiles)
        written = written && partFile->Commit();
    written = written && output.Commit();
    if (!written)
    {
        Fail("写电子书文件错误：%s", path.c_str());
        return -2;
    }
    // Part files of an earlier book that the new set does not replace go only now that it is in place.
    WriteLog("删除原有分块文件");
    // With 3 parts, .part1 and .part2 belong to the new set and stay, while .part3 to .part99 are
    // deleted. A one-part book has no part files, so all 99 names go.
    for (int j = 1; j <= kOldPartFiles; ++j)
    {
        const std::string name = path + ".part" + std::to_string(j);
        if (std::none_of(partFiles.begin(), partFiles.end(), [&name](const auto &partFile) {
                return partFile->TargetPath() == platform::FilePath::Ansi(name).Native();
            }))
            ebookfile::DeleteFile(name);
    }
    WriteLog("保存电子书完成，结果：%d", result);
    return result;
}

// One part: the stored form goes through a file and into the container 10 MiB at a time, so the book is
// never held in memory twice.
int CEBook::CopySinglePart(CPdfDocument &document, const std::string &path, ebookfile::FileCursor *container,
                           std::vector<uint32_t> &blockSizes, EBookEntry32 &firstPart,
                           const std::function<void()> &documentDone)
{
    WriteLog("将PDF文件写入临时文件");
    const std::string temporary = path + ".temp";
    // The copy below takes the bytes as they are, without WriteStoredForm, so this file must
    // already be in stored piece order.
    const bool saved = SavePDFToFile(document, temporary, m_log, m_logTitle);
    // Called even when saving failed, because the document is not used again either way.
    if (documentDone)
        documentDone();
    int error = 0;
    ebookfile::FilePtr source = saved ? ebookfile::OpenForReading(temporary, error) : nullptr;
    if (!source)
    {
        Fail("打开电子书临时文件%s读错误", temporary.c_str());
        return -2;
    }
    const int64_t length = ebookfile::OpenFileLength(source.get());
    WriteLog("在文件%d处写PDF文件内容（只有一块），pdf文件长度：%d", static_cast<int>(ebookfile::Tell(container)),
             static_cast<int>(length));
    bool copied = length >= 0 && length <= kLargestStored;
    // A book shorter than the buffer takes one read of its length and a byte, which ends the copy just as
    // a read into the whole buffer would, without fresh memory beyond the book's. Left unfilled: the reads
    // fill it.
    const size_t bufferSize =
        copied && length < static_cast<int64_t>(kCopyBuffer) ? static_cast<size_t>(length) + 1 : kCopyBuffer;
    const std::unique_ptr<unsigned char[]> buffer = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
    int64_t total = 0;
    while (copied)
    {
        const size_t got = ebookfile::ReadSome(source.get(), buffer.get(), bufferSize);
        WriteLog("读取内容：%d", static_cast<int>(got));
        copied = ebookfile::WriteExactly(container, buffer.get(), got);
        total += static_cast<int64_t>(got);
        // A read that does not fill the buffer is the last: 25 MiB take reads of 10, 10 and 5 MiB.
        // A length that is an exact multiple of the buffer takes one more read, of 0 bytes.
        if (got < bufferSize)
            break;
    }
    WriteLog("关闭文件");
    ebookfile::Close(source);
    WriteLog("删除临时文件：%s", temporary.c_str());
    ebookfile::DeleteFile(temporary);
    // A read that fails part way also comes back short and ends the loop, so the byte count is
    // what reveals it.
    if (!copied || total != length)
    {
        Fail("写电子书文件错误：%s", path.c_str());
        return -2;
    }
    WriteLog("修改块大小");
    firstPart.length = static_cast<uint32_t>(length);
    blockSizes[0] = static_cast<uint32_t>(length);
    WriteLog("pdf文件写完成，删除临时pdf文件");
    return 1;
}

int CEBook::SaveParts(CPdfDocument &document, const std::string &path, ebookfile::FileCursor *container,
                      std::vector<uint32_t> &blockSizes, EBookEntry32 &firstPart,
                      std::vector<std::unique_ptr<platform::AtomicFileWriter>> &partFiles,
                      const std::function<void()> &documentDone)
{
    // Block 0 goes straight into the container at its current position, which Save has already
    // recorded as the section's offset.
    auto storeFirstPart = [&](const std::vector<unsigned char> &pdf) {
        auto writeToContainer = [container](const unsigned char *data, size_t size) {
            return ebookfile::WriteExactly(container, data, size);
        };
        if (pdf.size() > static_cast<size_t>(kLargestStored))
        {
            Fail("第一块PDF内容过大：%lld", static_cast<long long>(pdf.size()));
            return false;
        }
        WriteLog("在文件%d处写第一块PDF内容", static_cast<int>(ebookfile::Tell(container)));
        if (!WriteStoredForm(pdf, writeToContainer))
        {
            Fail("写电子书文件错误：%s", path.c_str());
            return false;
        }
        firstPart.length = static_cast<uint32_t>(pdf.size());
        blockSizes[0] = static_cast<uint32_t>(pdf.size());
        return true;
    };

    if (m_partCount == 1)
        return CopySinglePart(document, path, container, blockSizes, firstPart, documentDone);

    WriteLog("加密数组顺序");
    // blocks[k] is the page block stored at place k. Place 0 always holds block 0, so the first
    // pass fills the container and blockSizes[0], and part file numbers start at 1.
    std::vector<int32_t> blocks = MapEntryIndex(m_pageCount, m_partCount);
    // The last block takes the remainder: 10 pages in 3 parts give perPart 3 and rest 1, so the
    // blocks cover pages 1-3, 4-6 and 7-10.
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
        part.Optimize();
        const std::vector<unsigned char> pdf = part.SaveMemoryBuffer(CPdfDocument::kSaveLinearized);
        if (block == 0)
        {
            if (!storeFirstPart(pdf))
                return -2;
            continue;
        }
        // The file number is the place k, not the block: with 3 parts, .part1 may hold the last
        // pages.
        std::string name = path + ".part" + std::to_string(k);
        WriteLog("保存第%d块PDF到%s", block, name.c_str());
        auto partFile = std::make_unique<platform::AtomicFileWriter>(platform::FilePath::Ansi(name), 0666);
        if (pdf.size() > static_cast<size_t>(kLargestStored) || !partFile->IsOpen() ||
            !WriteStoredForm(pdf, [&partFile](const unsigned char *data, size_t size) {
                return partFile->Write(data, size);
            }))
        {
            Fail("保存第%d块PDF到%s错误", block, name.c_str());
            return -2;
        }
        WriteLog("保存第%d块PDF到%s成功", block, name.c_str());
        blockSizes[static_cast<size_t>(k)] = static_cast<uint32_t>(pdf.size());
        // The writer is kept uncommitted; Save finishes and commits it once every part is written.
        partFiles.push_back(std::move(partFile));
    }
    // AppendPages reads the document for each part, so only now is it no longer needed.
    if (documentDone)
        documentDone();
    return 1;
}
