#pragma once

// The reflowable book (QVBF): its file layout and the in-memory book object.
//
// Sources by topic: QvbfFile.cpp (byte layout of the file), QvbfReading.cpp (opening and lazy access to
// paragraphs, images, catalogue and printed-page table), QvbfSaving.cpp (SaveAs), QvbfWriter.h/.cpp (the
// writer every saved or generated book goes through), QvbfPagination.cpp and QvbfRendering.cpp (pages).

#include "EBookLib/FileView.h"
#include "EBookLib/HugePageBlock.h"
#include "EBookLib/TextArena.h"
#include "Platform/ByteOrder.h"
#include "Platform/PlatformFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CLogFile;
class QvbfLayout;
class QvbfPageCache;
class QvbfParagraphTable;

// ---------------------------------------------------------------------------------------------------
// File layout. All integers little-endian; offsets absolute from the start of the file.
// ---------------------------------------------------------------------------------------------------

inline constexpr uint8_t kQvbfVersion = 5;
inline constexpr int kQvbfSectionKinds = 20;
inline constexpr int64_t kQvbfHeaderSize = 14;
inline constexpr int64_t kQvbfSectionTableOffset = 14;
inline constexpr int64_t kQvbfSectionTableSize = 313;
inline constexpr int64_t kQvbfContentOffset = kQvbfSectionTableOffset + kQvbfSectionTableSize; // 327
inline constexpr int kQvbfSectionDescriptorSize = 16;
inline constexpr int kQvbfParagraphEntrySize = 28;
inline constexpr int kQvbfImageEntrySize = 24;
inline constexpr int kQvbfPageNumberEntrySize = 12;
inline constexpr int kQvbfPlaceSize = 16;
inline constexpr int kQvbfLabelSize = 12;

// Section kinds 0 to 2 are opaque slots; 10 to 19 are reserved.
enum QvbfSectionKind : int
{
    QvbfSectionMetadata = 3,
    QvbfSectionImageInfo = 4,
    QvbfSectionCatalog = 5,
    QvbfSectionImageContent = 6,
    QvbfSectionChapters = 7,
    QvbfSectionParagraphContent = 8,
    QvbfSectionPageNumbers = 9,
};

// Paragraph kinds of QvbfParagraphRecord::kind.
inline constexpr char kQvbfPageBreak = 'B';
inline constexpr char kQvbfFullWidthBlock = 'D';
inline constexpr char kQvbfHalfWidthBlock = 'S';
inline constexpr char kQvbfInlineRun = 'P';
inline constexpr char kQvbfRemark = 'R';
inline constexpr char kQvbfIllustration = 'I';

// Size in the section table of the slot of a section kind: 4, 4 and 33 for the opaque kinds 0 to 2,
// 16 (a descriptor) for the others.
int QvbfSlotSize(int kind);
// The reader's message for a section-table slot that cannot be read.
const char *QvbfSectionMessage(int kind);
// Where a reader positions the file for a stored offset: its low 32 bits taken as a signed number (the
// format keeps every offset that matters below 2 GiB). Negative means "cannot be read".
inline int64_t QvbfFilePosition(int64_t storedOffset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(storedOffset)));
}

struct QvbfSectionDescriptor
{
    int64_t length = 0;
    int64_t offset = 0;

    bool IsPresent() const { return length > 0 && offset > 0; }
    void Encode(uint8_t *out) const;
    static QvbfSectionDescriptor Decode(const uint8_t *in);
};

// The in-memory form of one 28-byte paragraph entry.
struct QvbfParagraphRecord
{
    char kind = 0;
    char style = 0;
    char lineStart = 0;
    int32_t widthOrImage = 0; // text kinds: display width in half-width cells; 'I': image index
    int32_t textLength = 0;   // bytes of UTF-16 text
    int64_t place = 0;        // text offset; for 'I' the width (low half) and height (high half) in pixels

    int64_t TextOffset() const { return place; }
    int32_t ImageWidth() const { return static_cast<int32_t>(static_cast<uint32_t>(place)); }
    int32_t ImageHeight() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(place) >> 32));
    }
    void SetImageSize(int32_t width, int32_t height)
    {
        place = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(height)) << 32) |
                                     static_cast<uint32_t>(width));
    }
    // A picture's place holds its size, so no text of it is ever read.
    bool HasText() const { return kind != kQvbfIllustration && place > 0 && textLength > 0; }
    bool BeginsLine() const { return lineStart == '0'; }

    static QvbfParagraphRecord FromEntry(const uint8_t *entry);
};

// One stored 28-byte paragraph entry.
struct QvbfParagraphEntry
{
    std::array<uint8_t, kQvbfParagraphEntrySize> bytes{};

    static QvbfParagraphEntry FromRecord(const QvbfParagraphRecord &record);
    // The same with a place text of the caller's (at most 15 characters are kept).
    static QvbfParagraphEntry FromRecord(const QvbfParagraphRecord &record, std::string_view placeText);
};

struct QvbfImageEntry
{
    int64_t offset = 0;
    int32_t size = 0;
    std::array<char, kQvbfLabelSize> label{}; // copied, never interpreted

    bool IsPresent() const { return offset > 0 && size > 0; }
    std::string Label() const;            // up to the first zero byte
    void SetLabel(std::string_view text); // at most 11 bytes, zero-terminated
    void Encode(uint8_t *out) const;
    static QvbfImageEntry Decode(const uint8_t *in);
};

// Record k of the printed-page table belongs to printed page k.
struct QvbfPageNumberEntry
{
    int32_t leading = 0;        // not interpreted
    int32_t paragraphIndex = 0; // paragraph at which the printed page begins
    int32_t trailing = 0;       // not interpreted

    void Encode(uint8_t *out) const;
    static QvbfPageNumberEntry Decode(const uint8_t *in);
};

// Removes every occurrence of search from text, starting over from the beginning after each
// replacement. A replacement that contains the search text is applied in one pass only.
void ReplaceAllInPlace(std::u16string &text, std::u16string_view search, std::u16string_view replacement);

// ---------------------------------------------------------------------------------------------------
// Pages (QvbfPagination.cpp, QvbfRendering.cpp).
// ---------------------------------------------------------------------------------------------------

// Where a page begins: a paragraph and the number of its characters laid out on earlier pages, counted
// in cells (full-width cells in a 'D' block, half-width cells in an 'S' block).
struct QvbfPageStart
{
    int32_t paragraphIndex = -1;
    int32_t charIndex = 0;

    bool operator==(const QvbfPageStart &) const = default;
};

// The pages of one layout, in order: page n begins at element n.
using QvbfPageList = std::vector<QvbfPageStart>;

// Pixel sizes of one text level, measured by the caller. A style table has kQvbfStyleCount rows: rows 0
// to 4 serve the heading styles '1' to '5', row 5 every other style (body text). The library's C
// interface has a plain structure of its own with these fields and converts at its boundary.
struct QvbfStyle
{
    short fullWidth; // cell of a full-width character
    short unused1;
    short halfWidth; // cell of a half-width character
    short unused3;
    short lineHeight;
    short remarkWidth; // remark marker
    short remarkHeight;
};
inline constexpr int kQvbfStyleCount = 6;

// ---------------------------------------------------------------------------------------------------
// The book object.
// ---------------------------------------------------------------------------------------------------

class QVBF
{
public:
    QVBF();
    virtual ~QVBF();
    QVBF(const QVBF &) = delete;
    QVBF &operator=(const QVBF &) = delete;

    void SetLog(CLogFile *log) { m_log = log; }

    // Opens a version-5 book (path and book id in the system code page). On failure the book stays
    // closed and GetLastError() tells why.
    bool Open(const std::string &path, const std::string &bookId);

    int32_t ParagraphCount() const { return m_paragraphCount; }
    int32_t ImageCount() const { return m_imageCount; }
    int16_t PageNumberCount() const { return m_pageNumberCount; }

    // Paragraph i's record, or null when i is outside the book or its table cannot be read.
    const QvbfParagraphRecord *GetParagraphRecord(int32_t index);
    // Paragraph i's text, read once and then served from memory until the book is destroyed; null when
    // there is no record. The text ends at its zero unit.
    const char16_t *GetParagraphText(int32_t index);
    // Reads the texts of paragraphs first to last that are not in memory yet, with one read for each run
    // of texts lying close together in the file.
    void LoadParagraphTexts(int32_t first, int32_t last);

    const QvbfImageEntry *GetImageInfo(int32_t index);
    // The image's bytes, a new buffer of the caller's; empty when the image is absent or cannot be read.
    std::vector<uint8_t> GetImageData(int32_t index);
    bool GetImagePosition(int32_t index, int64_t &offset, int32_t &size);

    // The catalogue in the system code page, without CR, LF and TAB; empty when there is none.
    const char *GetCatalog();

    // The paragraph at which printed page k (0-based) begins, or -1.
    int32_t PageNoToParagraph(int32_t pageNo);
    // Loads the printed-page table when needed; count is the number of records it holds (0 when the
    // section is absent or cannot be read).
    void LoadPageNumberTable(int32_t &count);

    // Writes paragraphs first to last (last is clipped to the book) with all images, the catalogue and
    // the printed-page table to a new book. The target is replaced only when the whole file was
    // written; false (and GetLastError) otherwise.
    bool SaveAs(const std::string &path, int32_t first, int32_t last);

    const std::string &GetLastError() const { return m_lastError; }
    // Whether the book's file was found cut short or rewritten since it was opened (GetLastError tells).
    bool FileChanged() const { return m_fileChanged; }
    const std::string &GetPath() const { return m_path; }
    const std::string &GetBookId() const { return m_bookId; }
    const std::u16string &GetWideBookId() const { return m_wideBookId; }
    const QvbfSectionDescriptor &GetSection(int kind) const;
    int FirstLineIndent() const { return m_firstLineIndent; }

private:
    // QvbfReading.cpp
    bool ReadSections(platform::ByteReader &header);
    void LoadParagraphTable();
    bool LoadImageTable();
    bool LoadPageNumbers();
    void CloseFile();
    void ResetContent();
    void Fail(const char *message);
    void Log(const char *format, ...) const __attribute__((format(printf, 2, 3)));

    // QvbfFile.cpp: raw access to the open file. Its size is the one it had when it was opened; reads
    // never go past the end it has now. The paragraph entries are read through the file's view.
    int64_t FileSize() const;
    // Reads up to size bytes at position; the number of bytes read (0 on any error).
    size_t ReadAt(int64_t position, void *buffer, size_t size) const;
    // The bytes at position in the file's view, cut to its end (empty when none).
    std::span<const uint8_t> BytesAt(int64_t position, int64_t size) const;
    // Whether size bytes starting at position lie inside the file.
    bool FileHolds(int64_t position, int64_t size) const;

    CLogFile *m_log = nullptr;
    platform::File m_file;
    FileView m_view;

    std::string m_path;
    std::string m_bookId;
    std::u16string m_wideBookId;
    std::u16string m_imageUrlPrefix;

    int16_t m_pageNumberCount = 0;
    int32_t m_paragraphCount = 0;
    int32_t m_imageCount = 0;
    std::array<QvbfSectionDescriptor, kQvbfSectionKinds> m_sections{};

    // Indexed by paragraph / image number (the storage order is undone as the tables are read).
    // The paragraph table reads its entries from the copy where one was made, else from the view.
    HugePageBlock m_entriesCopy;
    std::unique_ptr<QvbfParagraphTable> m_paragraphs;
    bool m_paragraphsLoaded = false;
    std::vector<QvbfImageEntry> m_images;
    bool m_imagesLoaded = false;
    std::vector<QvbfPageNumberEntry> m_pageNumbers;
    bool m_pageNumbersLoaded = false;

    std::string m_catalog;
    bool m_catalogRead = false;

    static constexpr int32_t kMostParagraphsReadTogether = 4096;
    static constexpr size_t kMostEntriesCopied = HugePageBlock::kMostKept;
    // Texts are read together when the bytes between them are few, and a read takes at most this many
    // bytes unless one text alone is longer.
    static constexpr int64_t kMostBytesReadBetweenTexts = 2048;
    static constexpr int64_t kMostBytesReadTogether = int64_t{64} << 10;

    // Caches: they only grow and live as long as the book; texts handed out point into them.
    // Paragraph texts are kept in the book's text arena and found through an index by paragraph number.
    // The index is zeroed memory the system hands out untouched, so a book of millions of paragraphs
    // pays for the pages of it that are used, and it never grows or rehashes.
    struct FreeMemory
    {
        void operator()(void *memory) const { std::free(memory); }
    };
    std::unique_ptr<const char16_t *[], FreeMemory> m_paragraphTextIndex;
    size_t m_paragraphTextIndexSize = 0;
    const char16_t *CachedParagraphText(int32_t index) const;
    // Keeps the text of a paragraph of the loaded table; the kept text (the earlier one, if any).
    const char16_t *KeepParagraphText(int32_t index, std::u16string_view text);
    // The paragraph's text as the file holds it, read now.
    std::u16string ReadParagraphText(const QvbfParagraphRecord &record) const;
    // Where a paragraph's text lies in the file, as its record says.
    struct StoredText
    {
        int64_t position = 0;
        int64_t length = 0;
        int32_t index = 0;
    };
    // A stored text's length cut to the bytes the file holds from position on (0 outside the file).
    int64_t HeldLength(int64_t position, int64_t length) const;
    // Reads the texts listed, sorted by their place in the file, with one read for each run of texts
    // lying close together, and hands each one's stored bytes to take: what a read of the text alone
    // would give, cut where the file ends now. A file that has become shorter than its table says fails
    // the book with a message (the texts past its end come out short or empty).
    void ReadStoredTexts(std::vector<StoredText> &texts, std::vector<uint8_t> &buffer,
                         const std::function<void(int32_t, std::span<const uint8_t>)> &take);
    // Appends a text as the file stores it (UTF-16LE up to its first zero unit) to out.
    static void AppendStoredText(std::u16string &out, std::span<const uint8_t> bytes);

    // The texts of one page's paragraphs while the page is rendered (QvbfPageTexts.cpp). The page's HTML
    // or text is what the book keeps; the paragraph texts read for it go with it, so that a book whose
    // every page was shown does not hold its text twice. Texts the book keeps already are used as they
    // are.
    // The texts read for the page lie one after another in one buffer; a text read on its own later gets
    // a string of its own. The page object is reused from page to page, so its buffers stay allocated.
    struct PageTexts
    {
        struct Place
        {
            uint32_t offset = 0;
            uint32_t length = 0;
            int32_t own = -1; // index in later, or -1
            bool read = false;
        };
        int32_t first = 0;
        std::u16string units;
        std::vector<Place> places; // by paragraph - first
        std::deque<std::u16string> later;
        std::vector<StoredText> stored; // the texts to read
        std::vector<uint8_t> bytes;     // what one read brought
        std::u16string carried;         // the last page's text of the paragraph this page begins with
    };
    // Reads the texts of paragraphs first to last that the book does not keep already.
    void ReadPageTexts(int32_t first, int32_t last, PageTexts &page);
    // The paragraph's text for the page (empty when the paragraph has no record), valid until the next
    // ReadPageTexts.
    std::u16string_view PageParagraphText(PageTexts &page, int32_t index);
    static std::u16string_view PlacedText(const PageTexts &page, const PageTexts::Place &place);
    PageTexts m_pageTexts;
    // Page HTML, page text and paragraph JSON handed out: they live as long as the book.
    TextArena m_keptTexts{TextArena::Backing::MayUseFile};
    std::unique_ptr<QvbfPageCache> m_pageHtmlCache;
    std::unique_ptr<QvbfPageCache> m_pageTextCache;
    std::map<std::pair<int32_t, int32_t>, const char16_t *> m_paragraphJsonCache;
    // Where a page is put together before it is kept.
    std::u16string m_renderBuffer;

    // Cells by which the first line of a paragraph is indented.
    int m_firstLineIndent = 2;
    std::string m_lastError;
    bool m_fileChanged = false;

    // Pagination and rendering (QvbfPagination.cpp, QvbfRendering.cpp): the book's own page list, the
    // width and height of its last pagination and the default style table. Members that own memory
    // release themselves, so the destructor needs no call into those files.
public:
    // Lays the paragraphs out for pages of width x height pixels with the caller's style table
    // (kQvbfStyleCount rows; null means the book's default table) and fills pages with at least one
    // page. Page texts rendered for earlier layouts stay with the book.
    // A large book is laid out by several threads, with the same result as one; One keeps it on the
    // calling thread. Several cuts a book into parts at page breaks, and lays out a large one with page
    // breaks enough in lanes instead (QvbfLanePagination.cpp); Lanes does that whatever the book.
    enum class LayoutThreads
    {
        Several,
        One,
        Lanes,
    };
    void Paginate(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                  LayoutThreads threads = LayoutThreads::Several);
    // The same into the book's own page list, with the default style table.
    void Paginate(int32_t width, int32_t height);
    void ClearPages();
    int32_t PageCount() const { return static_cast<int32_t>(m_ownPages.size()); }
    const QvbfPageList &OwnPages() const { return m_ownPages; }
    // Page n of the list, or null when n is outside it.
    static const QvbfPageStart *GetPageStart(const QvbfPageList &pages, int32_t n);
    // The page of the book's own list on which paragraph p begins, or -1.
    int32_t ParagraphToPage(int32_t paragraph) const;
    static const QvbfStyle &StyleOf(const QvbfStyle *styles, char style);
    // The row of the style table that serves a paragraph style.
    static int StyleRow(char style);
    static const QvbfStyle &StyleByIndex(const QvbfStyle *styles, int index);
    // Pixel width of an inline paragraph ('P', 'R', 'I'); 0 for other kinds.
    static int64_t RunWidth(const QvbfStyle *styles, const QvbfParagraphRecord &record);
    // Characters a 'D' or 'S' block lays out: its width field, held to what its text can fill.
    static int64_t BlockCharacterCount(const QvbfParagraphRecord &record);
    // Layout arithmetic shared by pagination and page HTML. ScaleSize is numerator / denominator x factor
    // in double precision, truncated (0 when the denominator is 0). CellsThatFit is how many cells of a
    // block's remaining ones go on the current line (never an endless line: see its definition below).
    static int32_t ScaleSize(int64_t numerator, int64_t denominator, int64_t factor);
    static int64_t CellsThatFit(int64_t room, int64_t cellWidth, int64_t remaining, int64_t x);

    // Image addresses of page HTML and JSON become prefix + "&imgix=<index>" (prefix in the system code
    // page). False when the prefix is not valid text in that code page; the old prefix stays then.
    bool SetImageUrlPrefix(const std::string &prefix);
    // Page n of a page list made with the same style table, width and height, as HTML, as plain text,
    // and paragraphs first to last (exclusive) as JSON. The texts belong to the book and live until it is
    // destroyed, whatever is asked of it meanwhile; a page of one layout is rendered once, asking again
    // gives the same text. Texts end in a zero unit and hold none before it. Null when the page is not in
    // the list.
    const char16_t *PageHtml(const QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                             int32_t n);
    const char16_t *PageText(const QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                             int32_t n);
    const char16_t *ParagraphJson(int32_t first, int32_t last);
    // The same from the book's own page list and default style table.
    const char16_t *PageHtml(int32_t n);
    const char16_t *PageText(int32_t n);
    // The text with every space replaced by an inline block of that width (HTML).
    static std::u16string ReplaceSpaces(std::u16string_view text, int32_t width);
    // The class of a paragraph's elements in page HTML.
    static std::u16string ClassName(const QvbfParagraphRecord &record);
    // Address of image k: with the image-URL prefix, or on the local page server.
    std::u16string ImageAddress(int32_t imageIndex) const;

private:
    const QvbfStyle *StylesOrDefault(const QvbfStyle *styles) const;
    // Lays out paragraphs first to last onto pages, the last of which is open (its start is there);
    // stops once pages holds more than pageLimit pages.
    void PaginateRange(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height, int32_t first,
                       int32_t last, size_t pageLimit) const;
    // Continues a layout with paragraphs first to last (until its page list is full).
    void LayOutParagraphs(QvbfLayout &layout, int32_t first, int32_t last) const;
    // The whole book laid out in parts on several threads, each beginning after a page break, into
    // pages (which holds the first page); false when the book is not worth it or the parts cannot be
    // joined, pages unchanged then.
    bool PaginateInParts(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                         size_t pageLimit) const;
    // The same in lanes side by side, walking the paragraph entries in the order the file stores them
    // (QvbfLanePagination.cpp); false when the book is not worth it or the pages reach the limit. When
    // automatic, a book of fewer than a million paragraphs is laid out on the calling thread alone, and
    // one of few page breaks is left to the other layouts (false).
    bool PaginateInLanes(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height, size_t pageLimit,
                         bool automatic) const;
    // The page cache of a form, made when first needed.
    QvbfPageCache &CacheOf(std::unique_ptr<QvbfPageCache> &cache);
    void LogPageInfo(int32_t n, const QvbfPageStart *start, const QvbfPageStart *next) const;

    QvbfPageList m_ownPages;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    // All zero but the remark marker's size.
    std::array<QvbfStyle, kQvbfStyleCount> m_defaultStyles{{{0, 0, 0, 0, 0, 19, 19},
                                                                 {0, 0, 0, 0, 0, 19, 19},
                                                                 {0, 0, 0, 0, 0, 19, 19},
                                                                 {0, 0, 0, 0, 0, 19, 19},
                                                                 {0, 0, 0, 0, 0, 19, 19},
                                                                 {0, 0, 0, 0, 0, 19, 19}}};
};

// The layout arithmetic every paragraph of a layout goes through, inline for the layout loops.

inline int64_t QVBF::CellsThatFit(int64_t room, int64_t cellWidth, int64_t remaining, int64_t x)
{
    // A cell width of 0 (the book's default table has one) takes no room: the rest of the block fits.
    if (cellWidth <= 0)
        return remaining;
    // Page widths and cells are 32-bit values, and a 32-bit division costs a fraction of a 64-bit one
    // on many processors; this runs for every line that continues after something else.
    const bool narrow = room >= INT32_MIN && room <= INT32_MAX && cellWidth <= INT32_MAX;
    int64_t fit = narrow ? static_cast<int32_t>(room) / static_cast<int32_t>(cellWidth) : room / cellWidth;
    if (fit > 0)
        return fit;
    // Nothing fits. A line that already holds something wraps; an empty line that cannot hold a single
    // cell (a page narrower than the cell, or than the indent plus one cell) still takes one character,
    // so every line makes progress.
    return x > 0 ? 0 : 1;
}

inline const QvbfStyle &QVBF::StyleByIndex(const QvbfStyle *styles, int index)
{
    return styles[std::clamp(index, 0, kQvbfStyleCount - 1)];
}

inline int QVBF::StyleRow(char style)
{
    return style >= '1' && style <= '5' ? style - '1' : kQvbfStyleCount - 1;
}

inline const QvbfStyle &QVBF::StyleOf(const QvbfStyle *styles, char style)
{
    return styles[StyleRow(style)];
}

inline int64_t QVBF::RunWidth(const QvbfStyle *styles, const QvbfParagraphRecord &record)
{
    switch (record.kind)
    {
    case kQvbfIllustration:
        return record.ImageWidth();
    case kQvbfInlineRun:
    {
        const QvbfStyle &style = StyleOf(styles, record.style);
        const int64_t total = record.textLength / 2;
        const int64_t fullWidth = static_cast<int64_t>(record.widthOrImage) - total;
        const int64_t halfWidth = total - fullWidth;
        return fullWidth * style.fullWidth + halfWidth * style.halfWidth;
    }
    case kQvbfRemark:
        return StyleOf(styles, record.style).remarkWidth;
    default:
        return 0;
    }
}

inline int64_t QVBF::BlockCharacterCount(const QvbfParagraphRecord &record)
{
    // A character takes at most two half-width cells, so no honest width field exceeds twice the text's
    // characters (its byte count); a larger one comes from a damaged or crafted file and would only make
    // empty lines, possibly billions of them.
    const int64_t cells = std::min<int64_t>(record.widthOrImage, record.textLength);
    return record.kind == kQvbfFullWidthBlock ? cells / 2 : cells;
}
