#include "EBookLib/QvbfWriter.h"

#include "EBookLib/EntryOrder.h"
#include "EBookLib/QvbfBytes.h"
#include "Platform/CodePage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace
{

// Readers address content with 32-bit signed offsets, so a book must end below 2 GiB.
constexpr int64_t kLargestBook = INT32_MAX;

// A new file beside the target, renamed onto it by Commit(); removed when not committed.
class AtomicOutput
{
public:
    ~AtomicOutput()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
        if (!m_temporaryPath.empty())
            ::unlink(m_temporaryPath.c_str());
    }

    bool Create(const std::string &targetPath, std::string &error)
    {
        static std::atomic<unsigned> sequence{0};
        m_targetPath = targetPath;
        for (int attempt = 0; attempt < 100 && m_file == nullptr; ++attempt)
        {
            const std::string candidate =
                targetPath + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1));
            const int descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0)
            {
                if (errno == EEXIST)
                    continue;
                break;
            }
            m_file = ::fdopen(descriptor, "w+b");
            if (m_file == nullptr)
            {
                ::close(descriptor);
                ::unlink(candidate.c_str());
                break;
            }
            m_temporaryPath = candidate;
            std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
        }
        if (m_file == nullptr)
        {
            error = "不能创建文件：" + platform::FromUtf8(targetPath) + "，" + platform::FromUtf8(std::strerror(errno));
            return false;
        }
        return true;
    }

    int64_t Position() const { return m_position; }

    bool Write(const void *data, size_t size)
    {
        if (size == 0)
            return true;
        if (std::fwrite(data, 1, size, m_file) != size)
            return false;
        m_position += static_cast<int64_t>(size);
        m_end = std::max(m_end, m_position);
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
        if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
            return false;
        m_position = position;
        return true;
    }

    bool SeekEnd() { return Seek(m_end); }

    bool Commit(std::string &error)
    {
        const bool flushed = std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!flushed || !closed || ::rename(m_temporaryPath.c_str(), m_targetPath.c_str()) != 0)
        {
            error =
                "写入文件失败：" + platform::FromUtf8(m_targetPath) + "，" + platform::FromUtf8(std::strerror(errno));
            return false;
        }
        m_temporaryPath.clear();
        return true;
    }

private:
    std::FILE *m_file = nullptr;
    std::string m_temporaryPath;
    std::string m_targetPath;
    int64_t m_position = 0;
    int64_t m_end = 0;
};

bool IsFullWidth(char16_t unit)
{
    return (unit >= 0x1100 && unit <= 0x115F) || (unit >= 0x2E80 && unit <= 0xA4CF && unit != 0x303F) ||
           (unit >= 0xAC00 && unit <= 0xD7A3) || (unit >= 0xF900 && unit <= 0xFAFF) ||
           (unit >= 0xFE30 && unit <= 0xFE4F) || (unit >= 0xFF00 && unit <= 0xFF60) ||
           (unit >= 0xFFE0 && unit <= 0xFFE6);
}

// Stores exactly length bytes of the text (UTF-16LE), padded with zeros.
void AppendTextBytes(std::vector<uint8_t> &out, const std::u16string &text, int32_t length)
{
    out.clear();
    if (length <= 0)
        return;
    out.resize(static_cast<size_t>(length), 0);
    for (size_t i = 0; i < text.size() && 2 * i < out.size(); ++i)
    {
        out[2 * i] = static_cast<uint8_t>(text[i]);
        if (2 * i + 1 < out.size())
            out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

} // namespace

int32_t QvbfDisplayWidth(std::u16string_view text)
{
    int64_t width = 0;
    for (const char16_t unit : text)
        width += IsFullWidth(unit) ? 2 : 1;
    return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

bool QvbfWriter::Write(const std::string &path, QvbfWriteSource &source)
{
    m_lastError.clear();
    std::string nativePath;
    if (path.empty() || !platform::AnsiToUtf8(path, nativePath))
    {
        m_lastError = "文件名不正确：" + path;
        return false;
    }
    AtomicOutput output;
    if (!output.Create(nativePath, m_lastError))
        return false;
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
    if (paragraphCount < 0 || imageCount < 0)
    {
        m_lastError = "段落或图片数量不正确";
        return false;
    }

    uint8_t header[kQvbfHeaderSize] = {'e', 'b', 'k', kQvbfVersion};
    QvbfPutInt16(header + 4, pageNumberCount);
    QvbfPutInt32(header + 6, paragraphCount);
    QvbfPutInt32(header + 10, imageCount);
    if (!output.Write(header, sizeof header) || !output.WriteZeros(kQvbfSectionTableSize))
        return writeFailed();

    std::string catalog;
    if (!source.Catalog(catalog, m_lastError))
        return false;

    std::array<QvbfSectionDescriptor, kQvbfSectionKinds> sections{};
    const std::vector<int32_t> slotOrder = MapEntryIndex(pageNumberCount, kQvbfSectionKinds);
    for (const int32_t kind : slotOrder)
    {
        QvbfSectionDescriptor &section = sections[static_cast<size_t>(kind)];
        section.offset = output.Position();
        if (kind == QvbfSectionCatalog)
        {
            if (!output.Write(catalog.data(), catalog.size()))
                return writeFailed();
            section.length = static_cast<int64_t>(catalog.size());
        }
        else if (kind == QvbfSectionImageContent && imageCount > 0)
        {
            std::vector<uint8_t> table(static_cast<size_t>(imageCount) * kQvbfImageEntrySize);
            if (!output.Write(table.data(), table.size()))
                return writeFailed();
            const std::vector<int32_t> order = MakeEntryOrder(imageCount);
            QvbfWriterImage image;
            for (size_t p = 0; p < order.size(); ++p)
            {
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
                if (record.kind != kQvbfIllustration)
                {
                    record.place = output.Position();
                    AppendTextBytes(textBytes, paragraph.text, record.textLength);
                    if (!output.Write(textBytes.data(), textBytes.size()))
                        return writeFailed();
                    if (output.Position() > kLargestBook)
                        return tooLarge();
                }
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
        at += static_cast<size_t>(QvbfSlotSize(kind));
    }
    if (!output.Seek(kQvbfSectionTableOffset) || !output.Write(table, sizeof table))
        return writeFailed();
    return output.Commit(m_lastError);
}

bool QvbfWriter::Write(const std::string &path, const QvbfBookContent &content)
{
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
    const size_t count =
        std::min<size_t>(m_content.pageNumbers.size(), static_cast<size_t>(std::max<int16_t>(PageNumberCount(), 0)));
    bytes.assign(count * kQvbfPageNumberEntrySize, '\0');
    for (size_t k = 0; k < count; ++k)
        m_content.pageNumbers[k].Encode(reinterpret_cast<uint8_t *>(bytes.data()) + k * kQvbfPageNumberEntrySize);
    return true;
}
