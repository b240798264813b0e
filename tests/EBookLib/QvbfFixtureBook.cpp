/*
 * Builds small QVBF books in memory and writes them to disk through QvbfWriter. The paragraph
 * builders fill a record and its text together so that the two agree, and a FixtureBook collects
 * their results with the catalog, images and page numbers. WriteBook wraps that book in a write
 * source, from which the writer takes its counts and contents by index.
 */
#include "tests/EBookLib/QvbfFixtureBook.h"

#include "EBookLib/QvbfWriter.h"

#include <cstring>

namespace testfixture
{

namespace
{

// Answers the writer from its own copy of the book. The overrides cannot report failure: they
// return true and leave the error string alone. Indexes are not checked, so they must stay below
// the matching count.
class FixtureSource : public QvbfWriteSource
{
public:
    explicit FixtureSource(const FixtureBook &book) : m_book(book)
    {
        // Filled in here, on the copy, so that PageNumberCount and PageNumberTable agree on one
        // record and the caller's book stays unchanged.
        if (m_book.pageNumbers.empty())
            m_book.pageNumbers.push_back({0, 0, 0});
    }

    int16_t PageNumberCount() override { return static_cast<int16_t>(m_book.pageNumbers.size()); }
    int32_t ParagraphCount() override { return static_cast<int32_t>(m_book.paragraphs.size()); }
    int32_t ImageCount() override { return static_cast<int32_t>(m_book.images.size()); }

    bool Catalog(std::string &text, std::string &) override
    {
        text = m_book.catalog;
        return true;
    }

    bool Paragraph(int32_t index, QvbfWriterParagraph &paragraph, std::string &) override
    {
        const FixtureParagraph &source = m_book.paragraphs[static_cast<size_t>(index)];
        paragraph.record = source.record;
        paragraph.text = source.text;
        return true;
    }

    bool Image(int32_t index, QvbfWriterImage &image, std::string &) override
    {
        const std::string &bytes = m_book.images[static_cast<size_t>(index)];
        image.bytes.assign(bytes.begin(), bytes.end());
        const std::string label = "img" + std::to_string(index);
        // The copy is cut to leave the last byte free and adds no terminator of its own.
        std::memcpy(image.label.data(), label.data(), std::min(label.size(), image.label.size() - 1));
        return true;
    }

    bool PageNumberTable(std::string &bytes, std::string &) override
    {
        bytes.clear();
        for (const auto &entry : m_book.pageNumbers)
            for (const int32_t value : entry)
                for (int shift = 0; shift < 32; shift += 8)
                    bytes += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
        return true;
    }

private:
    FixtureBook m_book;
};

} // namespace

FixtureParagraph Text(char kind, char style, char lineStart, const std::u16string &text, int32_t width)
{
    FixtureParagraph paragraph;
    paragraph.record.kind = kind;
    paragraph.record.style = style;
    paragraph.record.lineStart = lineStart;
    paragraph.record.widthOrImage = width >= 0 ? width : QvbfDisplayWidth(text);
    // Counted in bytes, two for each UTF-16 unit and none for a terminator.
    paragraph.record.textLength = static_cast<int32_t>(text.size() * 2);
    paragraph.text = text;
    return paragraph;
}

FixtureParagraph Block(char kind, char style, char lineStart, int32_t widthField, char16_t character)
{
    // A full-width character fills two cells, so a width field of 40 gives 20 characters, and so
    // does 41. The field must not be negative, since the count becomes a size_t.
    const int32_t count = kind == kQvbfFullWidthBlock ? widthField / 2 : widthField;
    return Text(kind, style, lineStart, std::u16string(static_cast<size_t>(count), character), widthField);
}

FixtureParagraph Illustration(int32_t image, int32_t width, int32_t height)
{
    FixtureParagraph paragraph;
    paragraph.record.kind = kQvbfIllustration;
    paragraph.record.style = 't';
    paragraph.record.lineStart = '0';
    // For an illustration this field is the index into the book's images, not a width.
    paragraph.record.widthOrImage = image;
    paragraph.record.SetImageSize(width, height);
    return paragraph;
}

FixtureParagraph PageBreak()
{
    FixtureParagraph paragraph;
    paragraph.record.kind = kQvbfPageBreak;
    paragraph.record.style = 't';
    paragraph.record.lineStart = '0';
    return paragraph;
}

bool WriteBook(const std::string &path, const FixtureBook &book)
{
    FixtureSource source(book);
    QvbfWriter writer;
    return writer.Write(path, source);
}

std::string PngBytes(int seed)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 40; ++i)
        bytes += static_cast<char>((seed * 31 + i * 7) & 0xFF);
    return bytes;
}

bool WriteImageBook(const std::string &path, const std::vector<std::string> &images)
{
    FixtureBook book;
    book.catalog = "catalog";
    book.paragraphs.push_back(Text(kQvbfFullWidthBlock, 't', '0', u"图片前的段落"));
    // Image i is shown by paragraph i + 1, after the text paragraph.
    for (size_t i = 0; i < images.size(); ++i)
        book.paragraphs.push_back(Illustration(static_cast<int32_t>(i), 64, 48));
    book.images = images;
    return WriteBook(path, book);
}

} // namespace testfixture
