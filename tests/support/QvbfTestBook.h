#pragma once

// QVBF books described by tests. A book is the library's own in-memory content (QvbfBookContent, the
// form qvbf-make reads its JSON descriptions into); these helpers make its paragraphs and images, and
// the books are written through the library's own writer.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfWriter.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// How test failures print a page start.
inline std::ostream &operator<<(std::ostream &out, const QvbfPageStart &start)
{
    return out << "(" << start.paragraphIndex << "," << start.charIndex << ")";
}

namespace qvbftest
{

// A text paragraph ('D', 'S', 'P', 'R', 'B' or any kind) with its width field; width -1 computes the
// display width of the text (full-width characters count 2).
inline QvbfWriterParagraph Text(char kind, char style, char lineStart, std::u16string text, int32_t width = -1)
{
    QvbfWriterParagraph paragraph;
    paragraph.record.kind = kind;
    paragraph.record.style = style;
    paragraph.record.lineStart = lineStart;
    paragraph.record.widthOrImage = width >= 0 ? width : QvbfDisplayWidth(text);
    paragraph.record.textLength = static_cast<int32_t>(2 * text.size());
    paragraph.text = std::move(text);
    return paragraph;
}

// A body paragraph of the given kind, style 't', starting on its own line.
inline QvbfWriterParagraph Text(char kind, std::u16string text)
{
    return Text(kind, 't', '0', std::move(text));
}

// A paragraph whose width field is given and whose text is as many copies of one character as fill it.
inline QvbfWriterParagraph Block(char kind, char style, char lineStart, int32_t widthField, char16_t character = u'字')
{
    const int32_t count = kind == kQvbfFullWidthBlock ? widthField / 2 : widthField;
    return Text(kind, style, lineStart, std::u16string(static_cast<size_t>(count), character), widthField);
}

inline QvbfWriterParagraph Illustration(int32_t image, int32_t width, int32_t height)
{
    QvbfWriterParagraph paragraph;
    paragraph.record.kind = kQvbfIllustration;
    paragraph.record.style = 't';
    paragraph.record.lineStart = '0';
    paragraph.record.widthOrImage = image;
    paragraph.record.SetImageSize(width, height);
    return paragraph;
}

inline QvbfWriterParagraph PageBreak()
{
    QvbfWriterParagraph paragraph;
    paragraph.record.kind = kQvbfPageBreak;
    paragraph.record.style = 't';
    paragraph.record.lineStart = '0';
    return paragraph;
}

inline QvbfWriterImage Image(const std::string &label, const std::string &bytes)
{
    QvbfWriterImage image;
    std::copy_n(label.begin(), std::min(label.size(), image.label.size() - 1), image.label.begin());
    image.bytes.assign(bytes.begin(), bytes.end());
    return image;
}

// Bytes that start like a PNG file, distinct for each seed.
inline std::string PngBytes(int seed)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 40; ++i)
        bytes += static_cast<char>((seed * 31 + i * 7) & 0xFF);
    return bytes;
}

// Images labelled "img0", "img1", ... in order.
inline std::vector<QvbfWriterImage> Images(const std::vector<std::string> &contents)
{
    std::vector<QvbfWriterImage> images;
    for (size_t i = 0; i < contents.size(); ++i)
        images.push_back(Image("img" + std::to_string(i), contents[i]));
    return images;
}

// Writes the book. A book needs a printed-page record to have readable sections: a book given none
// gets one for paragraph 0.
inline bool WriteBook(const std::string &path, QvbfBookContent book)
{
    if (book.pageNumbers.empty() && !book.pageNumberCount)
        book.pageNumbers.push_back(QvbfPageNumberEntry{});
    QvbfWriter writer;
    return writer.Write(path, book);
}

// A small book with every kind of paragraph, two images, a catalogue and printed pages.
inline QvbfBookContent SampleBook()
{
    QvbfBookContent book;
    book.catalog = "第一章\t1\r\n第二章\t5\r\n";
    book.paragraphs.push_back(Text('D', '1', '0', u"第一章 开始"));
    book.paragraphs.push_back(Text('D', u"从前有一座山，山上有一座庙。"));
    book.paragraphs.push_back(Text('P', 't', '1', u"note"));
    book.paragraphs.push_back(Text('R', '2', '1', u"这是注释"));
    book.paragraphs.push_back(Text('S', u"Latin text, half width."));
    book.paragraphs.push_back(Illustration(1, 640, 480));
    book.paragraphs.push_back(Text('B', u""));
    book.paragraphs.push_back(Text('D', '2', '0', u"第二章"));
    book.paragraphs.push_back(Illustration(0, 1200, 900));
    book.paragraphs.push_back(Text('D', u"混合 mixed 文本 text。"));
    book.paragraphs.push_back(Text('X', u"unknown kind"));
    book.images.push_back(Image("cover", std::string("\x89PNG\r\n\x1a\n-cover-bytes", 20)));
    book.images.push_back(Image("figure-one-long-label", "JPEG-figure-bytes-0123456789"));
    book.pageNumbers = {{0, 0, 0}, {0, 4, 7}, {1, 7, 2}};
    return book;
}

// A book with one paragraph before its images, each shown by an illustration paragraph.
inline bool WriteImageBook(const std::string &path, const std::vector<std::string> &images)
{
    QvbfBookContent book;
    book.catalog = "catalog";
    book.paragraphs.push_back(Text(kQvbfFullWidthBlock, u"图片前的段落"));
    for (size_t i = 0; i < images.size(); ++i)
        book.paragraphs.push_back(Illustration(static_cast<int32_t>(i), 64, 48));
    book.images = Images(images);
    return WriteBook(path, book);
}

} // namespace qvbftest
