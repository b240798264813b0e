/*
 * Writes a whole book in one pass from a source that supplies catalog, paragraphs, images and page
 * records on request. The header comes first, then a zeroed section table, then the sections in an
 * order derived from the page number count. Offsets are known only once content has been written,
 * so each entry table, and finally the section table, is reserved first and filled in by seeking
 * back. An early return before the final commit leaves the target as it was. Content held in
 * memory takes the same path through QvbfMemorySource.
 */
#include "EBookLib/QvbfWriter.h"

#include "EBookLib/EntryOrder.h"
#include "Platform/ByteOrder.h"
#include "Platform/CodePage.h"
#include "Platform/PlatformFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace
{

// Readers address content with 32-bit signed offsets, so a book must end below 2 GiB.
constexpr int64_t kLargestBook = INT32_MAX;

// The book goes to a new file beside the target that replaces it only when complete. Writes are
// gathered in a buffer, since a book is written in many small pieces.
class AtomicOutput
{
public:
    // The full capacity is reserved at once; Write never lets the buffer grow beyond it, so
    // appending does not reallocate.
    explicit AtomicOutput(const std::string &targetPath) : m_writer(platform::FilePath::Utf8(targetPath), 0666)
    {
        m_buffer.reserve(kBufferSize);
    }

    // False with the error number when the new file could not be made.
    bool Created() const { return m_writer.IsOpen(); }
    int Error() const { return m_writer.Error() ? m_writer.Error() : m_error; }

    // The logical position, including bytes not yet on disk: a buffer starting at 1000 that holds
    // 24 bytes gives 1024. Offsets stored in the book come from here.
    int64_t Position() const { return m_bufferStart + static_cast<int64_t>(m_buffer.size()); }

    bool Write(const void *data, size_t size)
    {
        if (m_buffer.size() + size > kBufferSize && !Flush())
            return false;
        // Blocks of a full buffer or more bypass it. The check above has already flushed anything
        // pending, so the bytes still reach the file in order and m_bufferStart is the right place
        // for them.
        if (size >= kBufferSize)
        {
            if (!m_writer.Output().WriteAt(static_cast<uint64_t>(m_bufferStart), data, size))
                return Failed();
            m_bufferStart += static_cast<int64_t>(size);
        }
        else
        {
            const auto *bytes = static_cast<const uint8_t *>(data);
            m_buffer.insert(m_buffer.end(), bytes, bytes + size);
        }
        // The furthest point written so far. Rewriting a table near the front does not lower it,
        // which is what lets SeekEnd return to the end of the content.
        m_end = std::max(m_end, Position());
        return true;
    }

    bool WriteZeros(int64_t size)
    {
        static const uint8_t zeros[4096] = {};
        while (size > 0)
        {
            const size_t piece = static_cast<size_t>(std::min<int64_t>(size, sizeof zeros));
            if (!Write(zeros, piece))
                return false;
            size -= static_cast<int64_t>(piece);
        }
        return true;
    }

    bool Seek(int64_t position)
    {
        // Pending bytes belong to the old position, so they must go out before m_bufferStart
        // changes.
        if (!Flush())
            return false;
        m_bufferStart = position;
        return true;
    }

    bool SeekEnd() { return Seek(m_end); }

    bool Commit(std::string &error, const std::string &path)
    {
        if (!Flush() || !m_writer.Commit())
        {
            error = "写入文件失败：" + path + "，" + platform::FromUtf8(std::strerror(Error()));
            return false;
        }
        return true;
    }

private:
    static constexpr size_t kBufferSize = size_t{1} << 20;

    bool Flush()
    {
        if (!m_buffer.empty() &&
            !m_writer.Output().WriteAt(static_cast<uint64_t>(m_bufferStart), m_buffer.data(), m_buffer.size()))
            return Failed();
        m_bufferStart += static_cast<int64_t>(m_buffer.size());
        m_buffer.clear();
        return true;
    }

    bool Failed()
    {
        // errno is saved at once, before another call can change it. The false result lets callers
        // return this directly.
        m_error = errno;
        return false;
    }

    platform::AtomicFileWriter m_writer;
    std::vector<uint8_t> m_buffer;
    int64_t m_bufferStart = 0;
    int64_t m_end = 0;
    int m_error = 0;
};

// Stores exactly length bytes of the text (UTF-16LE), padded with zeros.
void AppendTextBytes(std::vector<uint8_t> &out, const std::u16string &text, int32_t length)
{
    out.clear();
    if (length <= 0)
        return;
    out.resize(static_cast<size_t>(length), 0);
    // Length counts bytes and may be odd or differ from the text. "AB" with length 5 gives 41 00
    // 42 00 00; with length 3 it gives 41 00 42, and longer text is cut.
    for (size_t i = 0; i < text.size() && 2 * i < out.size(); ++i)
    {
        uint8_t pair[2];
        platform::StoreLittleEndian(pair, text[i]);
        out[2 * i] = pair[0];
        if (2 * i + 1 < out.size())
            out[2 * i + 1] = pair[1];
    }
}

} // namespace

bool QvbfIsFullWidth(char16_t unit)
{
    // Judges single UTF-16 units. Surrogates lie outside these ranges, so a character stored as a
    // pair counts as two half-width units, which also adds up to 2. Curly quotes and the ellipsis
    // count as half-width.
    return (unit >= 0x1100 && unit <= 0x115F) || (unit >= 0x2E80 && unit <= 0xA4CF && unit != 0x303F) ||
           (unit >= 0xAC00 && unit <= 0xD7A3) || (unit >= 0xF900 && unit <= 0xFAFF) ||
           (unit >= 0xFE30 && unit <= 0xFE4F) || (unit >= 0xFF00 && unit <= 0xFF60) ||
           (unit >= 0xFFE0 && unit <= 0xFFE6);
}

int32_t QvbfDisplayWidth(std::u16string_view text)
{
    // Summed in 64 bits and capped only at the end. "中A" gives 2 + 1 = 3.
    int64_t width = 0;
    for (const char16_t unit : text)
        width += QvbfIsFullWidth(unit) ? 2 : 1;
    return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

bool QvbfWriter::Write(const std::string &path, QvbfWriteSource &source)
{
    m_lastError.clear();
    // The path arrives in the ANSI code page and the file layer wants UTF-8; messages keep the
    // path as the caller gave it.
    std::string nativePath;
    if (path.empty() || !platform::AnsiToUtf8(path, nativePath))
    {
        m_lastError = "文件名不正确：" + path;
        return false;
    }
    AtomicOutput output(nativePath);
    if (!output.Created())
    {
        m_lastError = "不能创建文件：" + path + "，" + platform::FromUtf8(std::strerror(output.Error()));
        return false;
    }
    const auto writeFailed = [this, &path]() {
        m_lastError = "写入文件失败：" + path + "，" + platform::FromUtf8(std::strerror(errno));
        return false;
    };
    const auto tooLarge = [this]() {
        m_lastError = "书的内容超过2GB，无法保存";
        return false;
    };

    const int16_t pageNumberCount = source.PageNumberCount();
    const int32_t paragraphCount = source.ParagraphCount();
    const int32_t imageCount = source.ImageCount();
    // These counts become table sizes below, where a negative value would turn into a huge
    // unsigned one.
    if (paragraphCount < 0 || imageCount < 0)
    {
        m_lastError = "段落或图片数量不正确";
        return false;
    }

    uint8_t header[kQvbfHeaderSize] = {'e', 'b', 'k', kQvbfVersion};
    // The counts are packed without alignment: two bytes at 4, then four bytes each at 6 and 10.
    platform::StoreLittleEndian(header + 4, pageNumberCount);
    platform::StoreLittleEndian(header + 6, paragraphCount);
    platform::StoreLittleEndian(header + 10, imageCount);
    if (!output.Write(header, sizeof header) || !output.WriteZeros(kQvbfSectionTableSize))
        return writeFailed();

    std::string catalog;
    if (!source.Catalog(catalog, m_lastError))
        return false;

    std::array<QvbfSectionDescriptor, kQvbfSectionKinds> sections{};
    // One order serves both the contents and the section table at the end, so the two must keep
    // using this same vector.
    const std::vector<int32_t> slotOrder = MapEntryIndex(pageNumberCount, kQvbfSectionKinds);
    for (const int32_t kind : slotOrder)
    {
        QvbfSectionDescriptor &section = sections[static_cast<size_t>(kind)];
        // Set for every kind, even one without content; such a section keeps its initial length.
        section.offset = output.Position();
        if (kind == QvbfSectionCatalog)
        {
            if (!output.Write(catalog.data(), catalog.size()))
                return writeFailed();
            section.length = static_cast<int64_t>(catalog.size());
        }
        else if (kind == QvbfSectionImageContent && imageCount > 0)
        {
            // The zeroed table only holds the space; the contents follow it, and the real entries
            // replace it once their offsets are known.
            std::vector<uint8_t> table(static_cast<size_t>(imageCount) * kQvbfImageEntrySize);
            if (!output.Write(table.data(), table.size()))
                return writeFailed();
            // Entry p of the table describes image order[p], and the contents follow the same
            // sequence. With an order of 2, 0, 1, the first entry and the first bytes belong to
            // image 2.
            const std::vector<int32_t> order = MakeEntryOrder(imageCount);
            QvbfWriterImage image;
            for (size_t p = 0; p < order.size(); ++p)
            {
                // Reset each time so that nothing from the previous image remains if the source
                // leaves a field unset.
                image = QvbfWriterImage();
                if (!source.Image(order[p], image, m_lastError))
                    return false;
                if (image.bytes.size() > static_cast<size_t>(INT32_MAX))
                    return tooLarge();
                QvbfImageEntry entry;
                entry.offset = output.Position();
                entry.size = static_cast<int32_t>(image.bytes.size());
                entry.label = image.label;
                if (!output.Write(image.bytes.data(), image.bytes.size()))
                    return writeFailed();
                if (output.Position() > kLargestBook)
                    return tooLarge();
                entry.Encode(&table[p * kQvbfImageEntrySize]);
            }
            // The length covers the table and the contents. It has to be taken before the seek
            // back, which moves Position.
            section.length = output.Position() - section.offset;
            if (!output.Seek(section.offset) || !output.Write(table.data(), table.size()) || !output.SeekEnd())
                return writeFailed();
        }
        else if (kind == QvbfSectionParagraphContent && paragraphCount > 0)
        {
            std::vector<uint8_t> table(static_cast<size_t>(paragraphCount) * kQvbfParagraphEntrySize);
            if (!output.Write(table.data(), table.size()))
                return writeFailed();
            const std::vector<int32_t> order = MakeEntryOrder(paragraphCount);
            QvbfWriterParagraph paragraph;
            std::vector<uint8_t> textBytes;
            for (size_t p = 0; p < order.size(); ++p)
            {
                paragraph = QvbfWriterParagraph();
                if (!source.Paragraph(order[p], paragraph, m_lastError))
                    return false;
                QvbfParagraphRecord &record = paragraph.record;
                // An illustration has no text to store, so its place stays as the source gave it.
                // For other kinds the place is replaced by the position of the text in the new
                // file.
                if (record.kind != kQvbfIllustration)
                {
                    record.place = output.Position();
                    // The record's textLength decides how many bytes are stored, not the size of
                    // the string, so entry and content agree.
                    AppendTextBytes(textBytes, paragraph.text, record.textLength);
                    if (!output.Write(textBytes.data(), textBytes.size()))
                        return writeFailed();
                    if (output.Position() > kLargestBook)
                        return tooLarge();
                }
                // An overridden place changes only how the entry is built; the text itself has
                // been written as usual.
                const QvbfParagraphEntry entry = paragraph.overridePlace
                                                     ? QvbfParagraphEntry::FromRecord(record, paragraph.placeText)
                                                     : QvbfParagraphEntry::FromRecord(record);
                std::memcpy(&table[p * kQvbfParagraphEntrySize], entry.bytes.data(), entry.bytes.size());
            }
            section.length = output.Position() - section.offset;
            if (!output.Seek(section.offset) || !output.Write(table.data(), table.size()) || !output.SeekEnd())
                return writeFailed();
        }
        else if (kind == QvbfSectionPageNumbers && pageNumberCount > 0)
        {
            std::string records;
            if (!source.PageNumberTable(records, m_lastError))
                return false;
            if (!output.Write(records.data(), records.size()))
                return writeFailed();
            section.length = static_cast<int64_t>(records.size());
        }
        // Catches what the checks inside the loops do not cover, such as a long catalog or the
        // page records.
        if (output.Position() > kLargestBook)
            return tooLarge();
    }

    // The section table, in slot order; the opaque slots keep their zeros.
    uint8_t table[kQvbfSectionTableSize] = {};
    size_t at = 0;
    for (const int32_t kind : slotOrder)
    {
        if (kind >= 3)
            sections[static_cast<size_t>(kind)].Encode(table + at);
        // Slot sizes depend on the kind, so the position advances for skipped slots too; otherwise
        // the later descriptors would land in the wrong place.
        at += static_cast<size_t>(QvbfSlotSize(kind));
    }
    if (!output.Seek(kQvbfSectionTableOffset) || !output.Write(table, sizeof table))
        return writeFailed();
    return output.Commit(m_lastError, path);
}

bool QvbfWriter::Write(const std::string &path, const QvbfBookContent &content)
{
    // Checked here because QvbfMemorySource caps its counts, which would otherwise drop the excess
    // silently. The page record limit applies only when no explicit count is given, since an
    // explicit one decides the number itself.
    if (content.paragraphs.size() > static_cast<size_t>(INT32_MAX) ||
        content.images.size() > static_cast<size_t>(INT32_MAX) ||
        (!content.pageNumberCount && content.pageNumbers.size() > static_cast<size_t>(INT16_MAX)))
    {
        m_lastError = "段落、图片或页码数量超出格式的范围";
        return false;
    }
    QvbfMemorySource source(content);
    return Write(path, source);
}

int16_t QvbfMemorySource::PageNumberCount()
{
    // An explicit count goes into the header as it is, even if it differs from the number of
    // records held.
    if (m_content.pageNumberCount)
        return *m_content.pageNumberCount;
    return static_cast<int16_t>(std::min<size_t>(m_content.pageNumbers.size(), INT16_MAX));
}

int32_t QvbfMemorySource::ParagraphCount()
{
    return static_cast<int32_t>(std::min<size_t>(m_content.paragraphs.size(), INT32_MAX));
}

int32_t QvbfMemorySource::ImageCount()
{
    return static_cast<int32_t>(std::min<size_t>(m_content.images.size(), INT32_MAX));
}

bool QvbfMemorySource::Catalog(std::string &text, std::string &)
{
    text = m_content.catalog;
    return true;
}

bool QvbfMemorySource::Paragraph(int32_t index, QvbfWriterParagraph &paragraph, std::string &)
{
    // The index is not checked; it must lie below ParagraphCount.
    paragraph = m_content.paragraphs[static_cast<size_t>(index)];
    return true;
}

bool QvbfMemorySource::Image(int32_t index, QvbfWriterImage &image, std::string &)
{
    image = m_content.images[static_cast<size_t>(index)];
    return true;
}

bool QvbfMemorySource::PageNumberTable(std::string &bytes, std::string &)
{
    // Takes the smaller of the count and the records held, and treats a negative count as 0. A
    // count of 2 with 3 records gives 2; a count of 5 with 3 records gives 3.
    const size_t count =
        std::min<size_t>(m_content.pageNumbers.size(), static_cast<size_t>(std::max<int16_t>(PageNumberCount(), 0)));
    bytes.assign(count * kQvbfPageNumberEntrySize, '\0');
    for (size_t k = 0; k < count; ++k)
        m_content.pageNumbers[k].Encode(reinterpret_cast<uint8_t *>(bytes.data()) + k * kQvbfPageNumberEntrySize);
    return true;
}
