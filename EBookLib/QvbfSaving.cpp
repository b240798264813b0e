// Saving an open book, or a range of its paragraphs, as a new book. Everything is copied through the
// reading operations, so the new file gets fresh offsets and its own layout.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfWriter.h"

#include <algorithm>

namespace
{

// Hands the writer an open book's content on request. It keeps a reference to the book, so the
// book must stay open and alive for the whole write; SaveAs makes it on the stack for a single
// Write call.
class BookSource : public QvbfWriteSource
{
public:
    BookSource(QVBF &book, int32_t first, int32_t count, std::string catalog, std::string pageNumbers, int64_t fileSize)
        : m_book(book), m_first(first), m_count(count), m_catalog(std::move(catalog)),
          m_pageNumbers(std::move(pageNumbers)), m_fileSize(fileSize)
    {
    }

    int16_t PageNumberCount() override { return m_book.PageNumberCount(); }
    int32_t ParagraphCount() override { return m_count; }
    // Counts the images of the whole book, not just those the range uses, so image numbers in the
    // copied records keep their meaning.
    int32_t ImageCount() override { return m_book.ImageCount(); }

    bool Catalog(std::string &text, std::string &) override
    {
        text = m_catalog;
        return true;
    }

    bool Paragraph(int32_t index, QvbfWriterParagraph &paragraph, std::string &error) override
    {
        // The writer counts paragraphs from 0 within the range: with first = 10, its index 0 is
        // paragraph 10 of the open book.
        const int32_t source = m_first + index;
        const QvbfParagraphRecord *record = m_book.GetParagraphRecord(source);
        if (record == nullptr)
        {
            error = "读取段落分配表失败";
            return false;
        }
        paragraph.record = *record;
        if (record->kind != kQvbfIllustration)
        {
            const char16_t *text = m_book.GetParagraphText(source);
            if (text == nullptr)
            {
                error = "读取段落内容失败";
                return false;
            }
            // A length no stored text can have (the book file is smaller) marks a damaged entry.
            if (record->textLength > m_fileSize)
            {
                error = "段落长度不正确";
                return false;
            }
            // The assignment stops at the first zero unit. record.textLength is left as it was,
            // and the writer pads the stored text with zeros up to it.
            paragraph.text = text;
        }
        return true;
    }

    bool Image(int32_t index, QvbfWriterImage &image, std::string &error) override
    {
        const QvbfImageEntry *entry = m_book.GetImageInfo(index);
        if (entry == nullptr)
        {
            error = "读取图片分配表失败";
            return false;
        }
        image.label = entry->label;
        image.bytes = m_book.GetImageData(index);
        return true;
    }

    bool PageNumberTable(std::string &bytes, std::string &) override
    {
        bytes = m_pageNumbers;
        return true;
    }

private:
    QVBF &m_book;
    int32_t m_first;
    int32_t m_count;
    std::string m_catalog;
    std::string m_pageNumbers;
    int64_t m_fileSize;
};

} // namespace

bool QVBF::SaveAs(const std::string &path, int32_t first, int32_t last)
{
    Log("另存流式文件，%s,%d,%d", path.c_str(), first, last);
    if (!m_file.IsOpen())
    {
        m_lastError = "没有打开的流式文件";
        Log("%s", m_lastError.c_str());
        return false;
    }
    if (last >= m_paragraphCount)
        last = m_paragraphCount - 1;
    // Computed in 64 bits so that extreme arguments cannot overflow. In a book of 50 paragraphs,
    // first = 50 and last = 80 gives last = 49 and count 0, which passes and saves a book without
    // paragraphs; first = 5 and last = 3 gives -1 and is refused.
    const int64_t count = static_cast<int64_t>(last) - first + 1;
    if (first < 0 || count < 0)
    {
        m_lastError = "段落范围不正确";
        Log("%s", m_lastError.c_str());
        return false;
    }

    const std::string catalog = GetCatalog();
    Log("%s", catalog.c_str());

    // The printed-page records are copied as stored, as far as the file holds them.
    std::string pageNumbers;
    const QvbfSectionDescriptor &section = m_sections[QvbfSectionPageNumbers];
    if (m_pageNumberCount > 0 && section.IsPresent())
    {
        const int64_t position = QvbfFilePosition(section.offset);
        const int64_t wanted = static_cast<int64_t>(m_pageNumberCount) * kQvbfPageNumberEntrySize;
        // A position that does not resolve, or one beyond the end of the file, leaves nothing to
        // read instead of a negative size.
        const int64_t available = position < 0 ? 0 : std::max<int64_t>(0, FileSize() - position);
        pageNumbers.resize(static_cast<size_t>(std::min(wanted, available)));
        // The second resize trims the buffer to what ReadAt reports, so a short read adds no zero
        // bytes to the copied records.
        pageNumbers.resize(ReadAt(position, pageNumbers.data(), pageNumbers.size()));
    }

    BookSource source(*this, first, static_cast<int32_t>(count), catalog, std::move(pageNumbers), FileSize());
    QvbfWriter writer;
    if (!writer.Write(path, source))
    {
        m_lastError = writer.LastError();
        Log("%s", m_lastError.c_str());
        return false;
    }
    return true;
}
