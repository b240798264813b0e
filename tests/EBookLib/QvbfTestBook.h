/*
 * Fills writer records by hand, so widths, lengths and image indexes have to agree with the text
 * or image list they belong to. The byte helpers depend on the header: the printed-page count in
 * it gives the slot order, SlotOffset walks that order to a descriptor, and ReadDescriptor and
 * WriteDescriptor decode or replace it there. The string passed to them must already hold the
 * header and the section table.
 */
#pragma once

// Books for the QVBF tests, made through the library's own writer, and helpers to reach into the bytes
// of a written book.

#include "EBookLib/EntryOrder.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfWriter.h"

#include <cstring>
#include <string>

namespace qvbftest
{

inline QvbfWriterParagraph TextParagraph(char kind, std::u16string text, char style = 't', char lineStart = '0')
{
    QvbfWriterParagraph paragraph;
    paragraph.record.kind = kind;
    paragraph.record.style = style;
    paragraph.record.lineStart = lineStart;
    // Width and length are taken here because the move below gives the text away.
    paragraph.record.widthOrImage = QvbfDisplayWidth(text);
    // The length is in bytes, two for each UTF-16 unit: "note" gives 8.
    paragraph.record.textLength = static_cast<int32_t>(2 * text.size());
    paragraph.text = std::move(text);
    return paragraph;
}

inline QvbfWriterParagraph ImageParagraph(int32_t image, int32_t width, int32_t height)
{
    QvbfWriterParagraph paragraph;
    paragraph.record.kind = kQvbfIllustration;
    paragraph.record.style = 't';
    paragraph.record.lineStart = '0';
    // For an illustration this field holds an index into the book's images instead of a display
    // width.
    paragraph.record.widthOrImage = image;
    paragraph.record.SetImageSize(width, height);
    return paragraph;
}

inline QvbfWriterImage Image(const std::string &label, const std::string &bytes)
{
    QvbfWriterImage image;
    // Copies at most one character less than the array holds, so a longer label is cut short and
    // the last element stays as it was.
    std::strncpy(image.label.data(), label.c_str(), image.label.size() - 1);
    image.bytes.assign(bytes.begin(), bytes.end());
    return image;
}

// A small book with every kind of paragraph, two images, a catalogue and printed pages.
inline QvbfBookContent SampleBook()
{
    // The order matters because tests refer to paragraphs by index: the illustrations are 5 and 8,
    // naming images 1 and 0.
    QvbfBookContent book;
    book.catalog = "第一章\t1\r\n第二章\t5\r\n";
    book.paragraphs.push_back(TextParagraph('D', u"第一章 开始", '1'));
    book.paragraphs.push_back(TextParagraph('D', u"从前有一座山，山上有一座庙。"));
    book.paragraphs.push_back(TextParagraph('P', u"note", 't', '1'));
    book.paragraphs.push_back(TextParagraph('R', u"这是注释", '2', '1'));
    book.paragraphs.push_back(TextParagraph('S', u"Latin text, half width."));
    book.paragraphs.push_back(ImageParagraph(1, 640, 480));
    book.paragraphs.push_back(TextParagraph('B', u""));
    book.paragraphs.push_back(TextParagraph('D', u"第二章", '2'));
    book.paragraphs.push_back(ImageParagraph(0, 1200, 900));
    book.paragraphs.push_back(TextParagraph('D', u"混合 mixed 文本 text。"));
    book.paragraphs.push_back(TextParagraph('X', u"unknown kind"));
    book.images.push_back(Image("cover", std::string("\x89PNG\r\n\x1a\n-cover-bytes", 20)));
    book.images.push_back(Image("figure-one-long-label", "JPEG-figure-bytes-0123456789"));
    book.pageNumbers = {{0, 0, 0}, {0, 4, 7}, {1, 7, 2}};
    return book;
}

// Where the slot of a section kind stands in a book whose header holds this printed-page count.
inline size_t SlotOffset(int16_t pageNumberCount, int kind)
{
    size_t at = static_cast<size_t>(kQvbfSectionTableOffset);
    // Slots can differ in size, so the position is the sum of the sizes before it in the mapped
    // order.
    for (const int32_t slotKind : MapEntryIndex(pageNumberCount, kQvbfSectionKinds))
    {
        if (slotKind == kind)
            return at;
        at += static_cast<size_t>(QvbfSlotSize(slotKind));
    }
    return at;
}

inline int16_t HeaderPageNumberCount(const std::string &bytes)
{
    // The low byte comes first. The casts to uint8_t keep a byte of 0x80 or more from being
    // sign-extended over the other one: F0 00 gives 240.
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[4]) | (static_cast<uint8_t>(bytes[5]) << 8));
}

inline QvbfSectionDescriptor ReadDescriptor(const std::string &bytes, int kind)
{
    const size_t at = SlotOffset(HeaderPageNumberCount(bytes), kind);
    return QvbfSectionDescriptor::Decode(reinterpret_cast<const uint8_t *>(bytes.data()) + at);
}

inline void WriteDescriptor(std::string &bytes, int kind, const QvbfSectionDescriptor &descriptor)
{
    const size_t at = SlotOffset(HeaderPageNumberCount(bytes), kind);
    descriptor.Encode(reinterpret_cast<uint8_t *>(bytes.data()) + at);
}

// Overwrites four bytes in place, low byte first: 0x01020304 becomes 04 03 02 01. The string must
// already reach at + 4, as it is not extended.
inline void PutInt32(std::string &bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

} // namespace qvbftest
