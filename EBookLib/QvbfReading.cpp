// Opening a QVBF book and reading its parts on demand. Everything read from the file is checked against
// the file's size before it sizes a buffer or a read, so a damaged book gives a failed open or an empty
// answer, never a wild allocation.

#include "EBookLib/EBookRunLog.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfPageCache.h"
#include "EBookLib/QvbfParagraphTable.h"
#include "EBookLib/StringHelpers.h"
#include "Platform/AsciiCase.h"
#include "Platform/ByteOrder.h"
#include "Platform/CodePage.h"
#include "Quor/LogFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

namespace
{

bool IsBookMagic(const char *bytes)
{
    return platform::EqualsAsciiNoCase(std::string_view(bytes, 3), "ebk");
}

void AppendTextFromBytes(std::u16string &out, std::span<const uint8_t> bytes)
{
    // The stored text ends at its first zero code unit; an odd last byte forms a unit with a zero byte.
    if (bytes.empty())
        return;
    const size_t begin = out.size();
    const size_t units = (bytes.size() + 1) / 2;
    out.resize(begin + units);
    char16_t *to = out.data() + begin;
    platform::LoadLittleEndianRun(to, bytes.data(), bytes.size() / 2);
    if (bytes.size() % 2 != 0)
        to[units - 1] = bytes.back();
    out.resize(static_cast<size_t>(std::find(to, to + units, u'\0') - out.data()));
}

std::u16string TextFromBytes(std::span<const uint8_t> bytes)
{
    std::u16string text;
    AppendTextFromBytes(text, bytes);
    return text;
}

} // namespace

void ReplaceAllInPlace(std::u16string &text, std::u16string_view search, std::u16string_view replacement)
{
    if (search.empty())
        return;
    if (search.size() == 1 && replacement.empty())
    {
        // Removing a single unit cannot create a new occurrence: one pass gives the same result.
        text.erase(std::remove(text.begin(), text.end(), search[0]), text.end());
        return;
    }
    const bool restart = replacement.find(search) == std::u16string_view::npos;
    size_t from = 0;
    for (;;)
    {
        const size_t found = text.find(search, from);
        if (found == std::u16string::npos)
            return;
        text.replace(found, search.size(), replacement);
        from = restart ? 0 : found + replacement.size();
    }
}

void QVBF::AppendStoredText(std::u16string &out, std::span<const uint8_t> bytes)
{
    AppendTextFromBytes(out, bytes);
}

QVBF::QVBF() = default;

QVBF::~QVBF()
{
    Log("QVBF析构");
    m_paragraphs.reset();
    m_images.clear();
    m_pageNumbers.clear();
    if (m_file.IsOpen())
    {
        Log("关闭文件句柄");
        CloseFile();
    }
    Log("清除打开的页");
    Log("析构结束");
}

void QVBF::Log(const char *format, ...) const
{
    // Lines are formatted only for a log that writes them: text is fetched paragraph by paragraph.
    if (m_log == nullptr || m_log->IsOpen() != 1)
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatLogLineV(format, arguments);
    va_end(arguments);
    m_log->Write(std::string(), text);
}

void QVBF::CloseFile()
{
    // The paragraph table reads from the entries' copy or the file's view.
    m_paragraphs.reset();
    m_paragraphsLoaded = false;
    m_entriesCopy.Reset();
    m_view.Reset();
    m_file.Close();
}

void QVBF::ResetContent()
{
    m_pageNumberCount = 0;
    m_paragraphCount = 0;
    m_imageCount = 0;
    m_sections = {};
    m_paragraphs.reset();
    m_paragraphsLoaded = false;
    m_images.clear();
    m_imagesLoaded = false;
    m_pageNumbers.clear();
    m_pageNumbersLoaded = false;
    m_catalog.clear();
    // Texts handed out for the earlier book stay in the arena.
    m_paragraphTextIndex.reset();
    m_paragraphTextIndexSize = 0;
    // Nor is a text of the last page carried into a page of another book.
    m_pageTexts.places.clear();
}

void QVBF::Fail(const char *message)
{
    m_lastError = message;
    Log("%s", message);
}

const QvbfSectionDescriptor &QVBF::GetSection(int kind) const
{
    static const QvbfSectionDescriptor absent;
    if (kind < 0 || kind >= kQvbfSectionKinds)
        return absent;
    return m_sections[static_cast<size_t>(kind)];
}

bool QVBF::Open(const std::string &path, const std::string &bookId)
{
    m_catalogRead = false;
    Log("打开流式文件：%s", path.c_str());

    // A book object opened a second time starts from nothing.
    CloseFile();
    ResetContent();

    m_lastError.clear();
    m_fileChanged = false;
    int error = 0;
    m_file = platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Read, error);
    if (!m_file.IsOpen() || !m_view.Map(m_file.Descriptor()))
    {
        m_file.Close();
        Log("不能打开该文件");
        return false;
    }
    Log("成功打开该文件");

    try
    {
        // The header and the section table are read once; the sections are parsed from those bytes.
        uint8_t start[kQvbfContentOffset];
        platform::ByteReader header(start, ReadAt(0, start, sizeof start));
        char magic[3] = {};
        if (!header.ReadBytes(magic, sizeof magic) || !IsBookMagic(magic))
        {
            Fail("不是Lumora电子书格式");
            throw std::runtime_error(m_lastError);
        }

        uint8_t version = 0;
        const bool haveVersion = header.Read(version);
        bool result = false;
        if (haveVersion && version == kQvbfVersion)
        {
            if (!ReadSections(header))
                throw std::runtime_error(m_lastError);
            Log("打开成功版本5");
            result = true;
        }
        else
        {
            Fail("不认识的版本号");
        }

        std::u16string wideBookId = AnsiToWide(bookId);
        m_bookId = bookId;
        m_wideBookId = std::move(wideBookId);
        m_catalogRead = false;
        m_path = path;
        if (!result)
            ResetContent();
        return result;
    }
    catch (const std::exception &error)
    {
        m_lastError = error.what();
    }
    catch (...)
    {
    }
    Log("抛出未知异常");
    ResetContent();
    return false;
}

bool QVBF::ReadSections(platform::ByteReader &header)
{
    Log("打开流式电子书");
    if (!header.Read(m_pageNumberCount))
    {
        Fail("格式不正确，没有页码信息");
        return false;
    }
    if (!header.Read(m_paragraphCount) || m_paragraphCount < 0)
    {
        Fail("格式不正确，没有段落数量信息");
        return false;
    }
    if (!header.Read(m_imageCount) || m_imageCount < 0)
    {
        Fail("格式不正确，没有图片数量信息");
        return false;
    }

    // Writers always write the whole section table, also for a book without printed-page numbers; such
    // a book is read as well, and when its table is missing it is simply a book without content.
    const bool tableRequired = m_pageNumberCount != 0;

    const std::vector<int32_t> slotOrder = MapEntryIndex(m_pageNumberCount, kQvbfSectionKinds);
    for (const int32_t kind : slotOrder)
    {
        Log("读取%d分区信息，位置：%d", kind, static_cast<int>(header.Offset()));
        std::span<const uint8_t> slot;
        if (!header.Take(static_cast<size_t>(QvbfSlotSize(kind)), slot))
        {
            if (!tableRequired)
            {
                m_sections = {};
                return true;
            }
            Fail(QvbfSectionMessage(kind));
            return false;
        }
        if (kind >= 3)
            m_sections[static_cast<size_t>(kind)] = QvbfSectionDescriptor::Decode(slot.data());
    }
    // Every paragraph has an entry in the file, so a count the file cannot hold is damage, not a book.
    if (static_cast<int64_t>(m_paragraphCount) * kQvbfParagraphEntrySize > FileSize())
    {
        Fail("格式不正确，没有段落数量信息");
        return false;
    }
    return true;
}

void QVBF::LoadParagraphTable()
{
    const QvbfSectionDescriptor &section = m_sections[QvbfSectionParagraphContent];
    if (m_paragraphsLoaded || m_paragraphCount <= 0 || !section.IsPresent())
        return;
    const int64_t position = QvbfFilePosition(section.offset);
    const int64_t bytes = static_cast<int64_t>(m_paragraphCount) * kQvbfParagraphEntrySize;
    if (!FileHolds(position, bytes))
        return;
    // The entries are read in paragraph order when they are needed, which the stored order scatters over
    // them; nothing of the table's size is built. Where they fill a huge page or more, but stay in the
    // processor's caches, they are copied into huge pages in one read: the first touch of each page of
    // the file's view costs more than that (on virtual machines most of all), and the copy is then
    // read from the caches. Elsewhere they are read where the file's view has them, its pages mapped in
    // one go rather than a fault per few pages.
    std::span<const uint8_t> entries;
    const auto size = static_cast<size_t>(bytes);
    if (size >= HugePageBlock::kPageSize && size <= kMostEntriesCopied && m_entriesCopy.Take(size))
    {
        if (!m_file.ReadAt(static_cast<uint64_t>(position), m_entriesCopy.Data(), size))
        {
            m_entriesCopy.Reset();
            return;
        }
        entries = {m_entriesCopy.Data(), size};
    }
    else
    {
        m_view.Prepare(static_cast<uint64_t>(position), static_cast<uint64_t>(bytes));
        entries = BytesAt(position, bytes);
    }
    m_paragraphs = std::make_unique<QvbfParagraphTable>(entries, m_paragraphCount, FileSize());
    m_paragraphsLoaded = true;
}

const QvbfParagraphRecord *QVBF::GetParagraphRecord(int32_t index)
{
    LoadParagraphTable();
    if (!m_paragraphsLoaded || index < 0 || index >= m_paragraphCount)
        return nullptr;
    return &m_paragraphs->At(index);
}

const char16_t *QVBF::CachedParagraphText(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_paragraphTextIndexSize)
        return nullptr;
    return m_paragraphTextIndex[static_cast<size_t>(index)];
}

const char16_t *QVBF::KeepParagraphText(int32_t index, std::u16string_view text)
{
    if (!m_paragraphTextIndex)
    {
        const size_t count = static_cast<size_t>(std::max(m_paragraphCount, 1));
        m_paragraphTextIndex.reset(static_cast<const char16_t **>(std::calloc(count, sizeof(const char16_t *))));
        if (!m_paragraphTextIndex)
            throw std::bad_alloc();
        m_paragraphTextIndexSize = static_cast<size_t>(m_paragraphCount);
    }
    const char16_t *&slot = m_paragraphTextIndex[static_cast<size_t>(index)];
    if (slot == nullptr)
        slot = m_keptTexts.Keep(text);
    return slot;
}

const char16_t *QVBF::GetParagraphText(int32_t index)
{
    Log("获取段落文本，paraIndex=%d", index);
    if (const char16_t *cached = CachedParagraphText(index))
    {
        Log("map中已经存在");
        return cached;
    }
    Log("map中不存在，获取段落分配表");
    const QvbfParagraphRecord *record = GetParagraphRecord(index);
    if (record == nullptr)
        return nullptr;
    Log("段落分配表Position=%d,Length=%d", static_cast<int>(record->TextOffset()), record->textLength);

    if (!record->HasText())
        return KeepParagraphText(index, std::u16string_view());
    const char16_t *stored = KeepParagraphText(index, ReadParagraphText(*record));
    Log("读取段落内容并返回");
    return stored;
}

std::u16string QVBF::ReadParagraphText(const QvbfParagraphRecord &record) const
{
    if (!record.HasText())
        return std::u16string();
    // The length was held to the file when the table was loaded; a file that shrank since gives a
    // shorter read, and the text ends there.
    const int64_t position = QvbfFilePosition(record.TextOffset());
    if (position < 0 || position >= FileSize())
        return std::u16string();
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(record.textLength, FileSize() - position)));
    bytes.resize(ReadAt(position, bytes.data(), bytes.size()));
    return TextFromBytes(bytes);
}

int64_t QVBF::HeldLength(int64_t position, int64_t length) const
{
    const int64_t size = FileSize();
    if (position < 0 || position >= size || length <= 0)
        return 0;
    return std::min(length, size - position);
}

void QVBF::LoadParagraphTexts(int32_t first, int32_t last)
{
    LoadParagraphTable();
    if (!m_paragraphsLoaded)
        return;
    first = std::max(first, 0);
    last = std::min(last, m_paragraphCount - 1);
    if (first > last || last - first > kMostParagraphsReadTogether)
        return;
    std::vector<StoredText> texts;
    for (int32_t i = first; i <= last; ++i)
    {
        const QvbfParagraphRecord &record = m_paragraphs->At(i);
        const int64_t position = QvbfFilePosition(record.TextOffset());
        if (record.HasText() && position >= 0 && CachedParagraphText(i) == nullptr)
            texts.push_back({position, record.textLength, i});
    }
    std::vector<uint8_t> buffer;
    ReadStoredTexts(texts, buffer, [this](int32_t index, std::span<const uint8_t> bytes) {
        KeepParagraphText(index, TextFromBytes(bytes));
    });
}

void QVBF::ReadStoredTexts(std::vector<StoredText> &texts, std::vector<uint8_t> &buffer,
                           const std::function<void(int32_t, std::span<const uint8_t>)> &take)
{
    // A writer may store the texts in paragraph order or scatter them over the file; sorted, the ones
    // that lie close together are found either way.
    std::sort(texts.begin(), texts.end(),
              [](const StoredText &a, const StoredText &b) { return a.position < b.position; });
    // The buffer is never sized past the file, whatever a text's stored length says.
    for (StoredText &text : texts)
        text.length = HeldLength(text.position, text.length);
    bool cut = false;
    for (size_t from = 0; from < texts.size();)
    {
        const int64_t low = texts[from].position;
        int64_t high = low + texts[from].length;
        size_t to = from + 1;
        while (to < texts.size() && texts[to].position - high <= kMostBytesReadBetweenTexts &&
               std::max(high, texts[to].position + texts[to].length) - low <= kMostBytesReadTogether)
        {
            high = std::max(high, texts[to].position + texts[to].length);
            ++to;
        }
        const auto wanted = static_cast<size_t>(high - low);
        if (buffer.size() < wanted)
            buffer.resize(wanted);
        const size_t got = ReadAt(low, buffer.data(), wanted);
        cut = cut || got < wanted;
        const std::span<const uint8_t> read(buffer.data(), got);
        for (; from < to; ++from)
        {
            const StoredText &text = texts[from];
            const auto at = static_cast<size_t>(text.position - low);
            take(text.index, at < got ? read.subspan(at, std::min<size_t>(static_cast<size_t>(text.length), got - at))
                                      : std::span<const uint8_t>());
        }
    }
    // A file cut short or rewritten since it was opened gives texts that are not the book's, or none.
    if (cut || m_view.FileChanged())
    {
        m_fileChanged = true;
        Fail("读取段落内容失败，文件已被截断或损坏");
    }
}

bool QVBF::LoadImageTable()
{
    const QvbfSectionDescriptor &section = m_sections[QvbfSectionImageContent];
    if (m_imagesLoaded)
        return true;
    if (m_imageCount <= 0 || !section.IsPresent())
        return false;
    const int64_t position = QvbfFilePosition(section.offset);
    const int64_t tableSize = static_cast<int64_t>(m_imageCount) * kQvbfImageEntrySize;
    if (!FileHolds(position, tableSize))
        return false;
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (ReadAt(position, table.data(), table.size()) != table.size())
        return false;

    EntryOrderCursor order(m_imageCount);
    std::vector<QvbfImageEntry> entries(static_cast<size_t>(m_imageCount));
    for (size_t p = 0; p < entries.size(); ++p)
        entries[static_cast<size_t>(order.Next())] = QvbfImageEntry::Decode(&table[p * kQvbfImageEntrySize]);
    m_images = std::move(entries);
    m_imagesLoaded = true;
    return true;
}

const QvbfImageEntry *QVBF::GetImageInfo(int32_t index)
{
    if (index < 0 || index >= m_imageCount || !LoadImageTable())
        return nullptr;
    return &m_images[static_cast<size_t>(index)];
}

std::vector<uint8_t> QVBF::GetImageData(int32_t index)
{
    const QvbfImageEntry *entry = GetImageInfo(index);
    if (entry == nullptr || !entry->IsPresent())
        return {};
    const int64_t position = QvbfFilePosition(entry->offset);
    if (!FileHolds(position, entry->size))
        return {};
    std::vector<uint8_t> data(static_cast<size_t>(entry->size));
    if (ReadAt(position, data.data(), data.size()) != data.size())
        return {};
    return data;
}

bool QVBF::GetImagePosition(int32_t index, int64_t &offset, int32_t &size)
{
    const QvbfImageEntry *entry = GetImageInfo(index);
    if (entry == nullptr || !entry->IsPresent())
        return false;
    offset = entry->offset;
    size = entry->size;
    return true;
}

const char *QVBF::GetCatalog()
{
    Log("获取目录，已经获取标识：%d", m_catalogRead ? 1 : 0);
    if (!m_catalogRead)
    {
        const QvbfSectionDescriptor &section = m_sections[QvbfSectionCatalog];
        Log("目录位置：%d，目录长度：%d", static_cast<int>(section.offset), static_cast<int>(section.length));
        const auto length = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(section.length)));
        const int64_t position = QvbfFilePosition(section.offset);
        if (length > 0 && section.offset > 0 && FileHolds(position, length))
        {
            std::string text(static_cast<size_t>(length), '\0');
            if (ReadAt(position, text.data(), text.size()) == text.size())
            {
                text.resize(std::strlen(text.c_str()));
                Log("正确读取目录：%s", text.c_str());
                for (const char *removed : {"\r", "\n", "\t"})
                    text = ReplaceAll(text, removed, "");
                m_catalog = std::move(text);
            }
        }
        m_catalogRead = true;
    }
    return m_catalog.c_str();
}

bool QVBF::LoadPageNumbers()
{
    if (m_pageNumbersLoaded)
        return true;
    const QvbfSectionDescriptor &section = m_sections[QvbfSectionPageNumbers];
    if (!section.IsPresent())
        return false;
    const int64_t count = section.length / kQvbfPageNumberEntrySize;
    if (count <= 0)
    {
        m_pageNumbersLoaded = true;
        return true;
    }
    const int64_t position = QvbfFilePosition(section.offset);
    const int64_t tableSize = count * kQvbfPageNumberEntrySize;
    if (!FileHolds(position, tableSize))
        return false;
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (ReadAt(position, table.data(), table.size()) != table.size())
        return false;
    std::vector<QvbfPageNumberEntry> entries(static_cast<size_t>(count));
    for (size_t k = 0; k < entries.size(); ++k)
        entries[k] = QvbfPageNumberEntry::Decode(&table[k * kQvbfPageNumberEntrySize]);
    m_pageNumbers = std::move(entries);
    m_pageNumbersLoaded = true;
    return true;
}

int32_t QVBF::PageNoToParagraph(int32_t pageNo)
{
    if (!LoadPageNumbers() || pageNo < 0 || static_cast<size_t>(pageNo) >= m_pageNumbers.size())
        return -1;
    const int32_t paragraph = m_pageNumbers[static_cast<size_t>(pageNo)].paragraphIndex;
    return (paragraph >= 0 && paragraph < m_paragraphCount) ? paragraph : -1;
}

void QVBF::LoadPageNumberTable(int32_t &count)
{
    count = LoadPageNumbers() ? static_cast<int32_t>(m_pageNumbers.size()) : 0;
}
