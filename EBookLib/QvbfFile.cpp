// The byte layout of a QVBF book and raw access to the open file.
//
//   offset 0    header, 14 bytes: "ebk", version 5, page-number count (16-bit), paragraph count (32-bit),
//               image count (32-bit)
//   offset 14   section table, 313 bytes: 20 slots, one per section kind, in the order
//               MapEntryIndex(page-number count, 20); kinds 0, 1, 2 are opaque blocks of 4, 4 and 33
//               bytes, kinds 3 to 19 are 16-byte descriptors (64-bit length, 64-bit offset)
//   offset 327  section contents, where the descriptors point
//
// Paragraph content (kind 8): paragraph count x 28-byte entries in MakeEntryOrder order, then the
// UTF-16LE texts. Image content (kind 6): image count x 24-byte entries in MakeEntryOrder order, then the
// image bytes. Catalogue (kind 5): text in the system code page. Printed pages (kind 9): 12-byte records.

#include "EBookLib/Qvbf.h"
#include "Platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{

using platform::LoadLittleEndian;
using platform::StoreLittleEndian;

} // namespace

int QvbfSlotSize(int kind)
{
    switch (kind)
    {
    case 0:
    case 1:
        return 4;
    case 2:
        return 33;
    default:
        return kQvbfSectionDescriptorSize;
    }
}

const char *QvbfSectionMessage(int kind)
{
    switch (kind)
    {
    case QvbfSectionMetadata:
        return "格式不正确，没有元数据信息";
    case QvbfSectionImageInfo:
        return "格式不正确，没有图像信息";
    case QvbfSectionCatalog:
        return "格式不正确，没有目录信息";
    case QvbfSectionImageContent:
        return "格式不正确，没有图片内容信息";
    case QvbfSectionChapters:
        return "格式不正确，没有章节信息";
    case QvbfSectionParagraphContent:
        return "格式不正确，没有段落内容信息";
    default:
        return "格式不正确，读取分配表信息错误";
    }
}

void QvbfSectionDescriptor::Encode(uint8_t *out) const
{
    StoreLittleEndian<int64_t>(out, length);
    StoreLittleEndian<int64_t>(out + 8, offset);
}

QvbfSectionDescriptor QvbfSectionDescriptor::Decode(const uint8_t *in)
{
    QvbfSectionDescriptor descriptor;
    descriptor.length = LoadLittleEndian<int64_t>(in);
    descriptor.offset = LoadLittleEndian<int64_t>(in + 8);
    return descriptor;
}

QvbfParagraphEntry QvbfParagraphEntry::FromRecord(const QvbfParagraphRecord &record)
{
    char place[32];
    if (record.kind == kQvbfIllustration)
        std::snprintf(place, sizeof place, "%d,%d", record.ImageWidth(), record.ImageHeight());
    else
        std::snprintf(place, sizeof place, "%d", static_cast<int32_t>(static_cast<uint32_t>(record.place)));
    return FromRecord(record, place);
}

QvbfParagraphEntry QvbfParagraphEntry::FromRecord(const QvbfParagraphRecord &record, std::string_view placeText)
{
    QvbfParagraphEntry entry;
    entry.bytes[0] = static_cast<uint8_t>(record.kind);
    entry.bytes[1] = static_cast<uint8_t>(record.style);
    entry.bytes[2] = static_cast<uint8_t>(record.lineStart);
    entry.bytes[3] = 0;
    StoreLittleEndian<int32_t>(entry.bytes.data() + 4, record.widthOrImage);
    StoreLittleEndian<int32_t>(entry.bytes.data() + 8, record.textLength);
    const size_t length = std::min(placeText.size(), static_cast<size_t>(kQvbfPlaceSize - 1));
    std::memcpy(entry.bytes.data() + 12, placeText.data(), length);
    return entry;
}

std::string QvbfImageEntry::Label() const
{
    const auto end = std::find(label.begin(), label.end(), '\0');
    return std::string(label.begin(), end);
}

void QvbfImageEntry::SetLabel(std::string_view text)
{
    label.fill('\0');
    std::memcpy(label.data(), text.data(), std::min(text.size(), label.size() - 1));
}

void QvbfImageEntry::Encode(uint8_t *out) const
{
    StoreLittleEndian<int64_t>(out, offset);
    StoreLittleEndian<int32_t>(out + 8, size);
    std::memcpy(out + 12, label.data(), label.size());
}

QvbfImageEntry QvbfImageEntry::Decode(const uint8_t *in)
{
    QvbfImageEntry entry;
    entry.offset = LoadLittleEndian<int64_t>(in);
    entry.size = LoadLittleEndian<int32_t>(in + 8);
    std::memcpy(entry.label.data(), in + 12, entry.label.size());
    return entry;
}

void QvbfPageNumberEntry::Encode(uint8_t *out) const
{
    StoreLittleEndian<int32_t>(out, leading);
    StoreLittleEndian<int32_t>(out + 4, paragraphIndex);
    StoreLittleEndian<int32_t>(out + 8, trailing);
}

QvbfPageNumberEntry QvbfPageNumberEntry::Decode(const uint8_t *in)
{
    QvbfPageNumberEntry entry;
    entry.leading = LoadLittleEndian<int32_t>(in);
    entry.paragraphIndex = LoadLittleEndian<int32_t>(in + 4);
    entry.trailing = LoadLittleEndian<int32_t>(in + 8);
    return entry;
}

int64_t QVBF::FileSize() const
{
    return static_cast<int64_t>(m_view.Size());
}

bool QVBF::FileHolds(int64_t position, int64_t size) const
{
    return position >= 0 && size >= 0 && m_view.Holds(static_cast<uint64_t>(position), static_cast<uint64_t>(size));
}

size_t QVBF::ReadAt(int64_t position, void *buffer, size_t size) const
{
    // Texts and images are read rather than taken from the view: pages of the view stay in the process
    // once touched, and a book whose every page was shown would hold its whole file there.
    return position < 0 ? 0 : m_file.ReadSomeAt(static_cast<uint64_t>(position), buffer, size);
}

std::span<const uint8_t> QVBF::BytesAt(int64_t position, int64_t size) const
{
    if (position < 0 || size <= 0)
        return {};
    return m_view.Bytes(static_cast<uint64_t>(position), static_cast<uint64_t>(size));
}
