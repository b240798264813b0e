// The reflowable-book exports: open and free a QVBF book, paginate it, render pages, read paragraphs,
// images and the catalogue, and free buffers handed out by any export.

#include "EBookLib/Qvbf.h"
#include "Folvex/CallerBuffers.h"
#include "Folvex/ExportGuard.h"
#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"

#include <malloc.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

using folvex::HandleNumber;
using folvex::LogExport;
using folvex::RunExport;
using folvex::WithLiveObject;

// Callers compiled against Folvex.h hand in rows of seven 16-bit integers in this order.
static_assert(sizeof(QvbfStyleEntry) == 14, "a style row is seven 16-bit integers");
// The size alone would not notice two swapped fields. These offsets do, and they matter because
// ToBookStyles copies the fields by position into QvbfStyle.
static_assert(offsetof(QvbfStyleEntry, fullWidth) == 0);
static_assert(offsetof(QvbfStyleEntry, unused1) == 2);
static_assert(offsetof(QvbfStyleEntry, halfWidth) == 4);
static_assert(offsetof(QvbfStyleEntry, unused3) == 6);
static_assert(offsetof(QvbfStyleEntry, lineHeight) == 8);
static_assert(offsetof(QvbfStyleEntry, remarkWidth) == 10);
static_assert(offsetof(QvbfStyleEntry, remarkHeight) == 12);

namespace
{

using BookStyles = std::array<QvbfStyle, kQvbfStyleCount>;

// The table owns the open books, and callers hold only the handle that Add returned. Being a local
// static, it is built on first use, and the language makes that first use thread-safe.
platform::LiveHandles<QVBF> &Books()
{
    static platform::LiveHandles<QVBF> books;
    return books;
}

// Page lists live in a table of their own, so freeing a book does not free the lists made from it;
// each one needs its own FreePageInfo.
platform::LiveHandles<QvbfPageList> &PageLists()
{
    static platform::LiveHandles<QvbfPageList> pageLists;
    return pageLists;
}

// Reads exactly kQvbfStyleCount rows, whatever the caller supplied, so a shorter array would be
// read past its end. The pointer must not be null: Page and RenderPage check it first.
BookStyles ToBookStyles(const QvbfStyleEntry *rows)
{
    BookStyles styles{};
    for (size_t i = 0; i < styles.size(); ++i)
    {
        const QvbfStyleEntry &row = rows[i];
        // The initialiser is positional, so the two unused columns must be passed along to keep
        // lineHeight and the remark sizes in their places.
        styles[i] = QvbfStyle{row.fullWidth,  row.unused1,     row.halfWidth,   row.unused3,
                              row.lineHeight, row.remarkWidth, row.remarkHeight};
    }
    return styles;
}

} // namespace

// Gives null for a null path, a book that does not open or a refused image prefix. Until Add takes
// it over, the unique_ptr owns the book, so each early return also destroys it.
extern "C" FOLVEX_API QVBFHandle OpenQVBF(const char *path, const char *bookId, const char *imageUrlPrefix)
{
    return RunExport<QVBFHandle>(nullptr, [&]() -> QVBFHandle {
        if (path == nullptr)
            return nullptr;
        auto book = std::make_unique<QVBF>();
        book->SetLog(&InterfaceLog());
        if (!book->Open(path, bookId != nullptr ? bookId : ""))
            return nullptr;
        // A null or empty prefix is not an error: the call is skipped and the book stays as Open
        // left it.
        if (imageUrlPrefix != nullptr && imageUrlPrefix[0] != '\0' && !book->SetImageUrlPrefix(imageUrlPrefix))
        {
            LogExport("图片地址前缀不正确：%s", imageUrlPrefix);
            return nullptr;
        }
        void *handle = Books().Add(std::move(book));
        LogExport("OpenQVBF：返回值=%d", HandleNumber(handle));
        return static_cast<QVBFHandle>(handle);
    });
}

namespace
{

// 32 shifted left by 20 is 33554432 bytes, or 32 MiB.
constexpr size_t kMostFreeMemoryKept = size_t{32} << 20;

} // namespace

extern "C" FOLVEX_API void FreeQVBF(QVBFHandle book)
{
    RunExport([book] {
        LogExport("释放电子书对象");
        // The book (its file and caches) goes when the last user lets go of it, here in the usual case.
        // When that leaves much free memory with the process (a book whose pages were rendered), it goes
        // back to the system; the little a layout alone leaves is kept for the next book, which would
        // otherwise take it back a page fault at a time.
        const bool freed = Books().Take(book) != nullptr;
        // What Take returned was a temporary and is gone by the end of the statement above, so
        // fordblks, the free bytes held by malloc, is read after this call has let go of the book.
        // When Take found nothing to release, the heap is left alone.
        if (freed && mallinfo2().fordblks > kMostFreeMemoryKept)
            malloc_trim(0);
    });
}

// Lays the whole book out for one set of styles and one page size and returns a handle to the page
// starts. The caller gives it back through FreePageInfo.
extern "C" FOLVEX_API QVBFPageList Page(QVBFHandle book, const QvbfStyleEntry *styles, int width, int height,
                                        int *pageCount)
{
    // Cleared before anything can fail, so a null result always comes with a count of 0.
    if (pageCount != nullptr)
        *pageCount = 0;
    return RunExport<QVBFPageList>(nullptr, [&] {
        return WithLiveObject(Books(), book, QVBFPageList{}, [&](QVBF &object) -> QVBFPageList {
            if (styles == nullptr)
                return nullptr;
            const BookStyles bookStyles = ToBookStyles(styles);
            auto pages = std::make_unique<QvbfPageList>();
            object.Paginate(*pages, bookStyles.data(), width, height);
            // Taken before the list is moved into the table below; pages must not be read after
            // that move.
            const int count = static_cast<int>(pages->size());
            LogExport("页数:%d", count);
            // Only the first two page starts are logged, fewer when the book has fewer pages.
            for (size_t n = 0; n < 2 && n < pages->size(); ++n)
                LogExport("%d:%d\t%d", static_cast<int>(n), (*pages)[n].paragraphIndex, (*pages)[n].charIndex);
            auto *handle = static_cast<QVBFPageList>(PageLists().Add(std::move(pages)));
            // Written last, once the list has its handle, so the caller never sees a count without
            // a list to go with it.
            if (pageCount != nullptr)
                *pageCount = count;
            return handle;
        });
    });
}

extern "C" FOLVEX_API void FreePageInfo(QVBFPageList pages)
{
    RunExport([pages] {
        LogExport("释放分页对象");
        PageLists().Take(pages);
    });
}

namespace
{

// Selects the renderer in RenderPage, which lets PageHtml and PageText share one set of checks.
enum class PageForm
{
    Html,
    Text,
};

// Needs a live book, a live page list and styles; otherwise the result is null. The list holds
// starts that Paginate worked out for one set of styles and one size, so the values given here
// should be those given to Page: others would render against the page breaks of a different
// layout.
const char16_t *RenderPage(PageForm form, QVBFHandle book, QVBFPageList pages, const QvbfStyleEntry *styles, int width,
                           int height, int pageNo)
{
    return RunExport<const char16_t *>(nullptr, [&] {
        return WithLiveObject(Books(), book, static_cast<const char16_t *>(nullptr), [&](QVBF &object) {
            return WithLiveObject(
                PageLists(), pages, static_cast<const char16_t *>(nullptr),
                [&](const QvbfPageList &list) -> const char16_t * {
                    if (styles == nullptr)
                        return nullptr;
                    LogExport("段落数：%d,页数:%d", object.ParagraphCount(), static_cast<int>(list.size()));
                    const BookStyles bookStyles = ToBookStyles(styles);
                    // Rendering comes before the FileChanged question, so a change first noticed
                    // while this very page is being read also voids the page.
                    const char16_t *page = form == PageForm::Html
                                               ? object.PageHtml(list, bookStyles.data(), width, height, pageNo)
                                               : object.PageText(list, bookStyles.data(), width, height, pageNo);
                    // A book whose file was cut short or rewritten while open gives no more pages: the
                    // caller reports the failure instead of showing what is not the book.
                    return object.FileChanged() ? nullptr : page;
                });
        });
    });
}

} // namespace

extern "C" FOLVEX_API const char16_t *PageHtml(QVBFHandle book, QVBFPageList pages, const QvbfStyleEntry *styles,
                                               int width, int height, int pageNo)
{
    return RenderPage(PageForm::Html, book, pages, styles, width, height, pageNo);
}

extern "C" FOLVEX_API const char16_t *PageText(QVBFHandle book, QVBFPageList pages, const QvbfStyleEntry *styles,
                                               int width, int height, int pageNo)
{
    return RenderPage(PageForm::Text, book, pages, styles, width, height, pageNo);
}

extern "C" FOLVEX_API const char16_t *ParagraphData(QVBFHandle book, int fromParagraph, int toParagraph)
{
    return RunExport<const char16_t *>(nullptr, [&] {
        LogExport("获取段落数据：%d,fromParagraph:%d,toParagraph:%d", HandleNumber(book), fromParagraph, toParagraph);
        // The JSON carries the book's text: it is handed to the caller only, never copied to a file.
        return WithLiveObject(Books(), book, static_cast<const char16_t *>(nullptr),
                              [&](QVBF &object) { return object.ParagraphJson(fromParagraph, toParagraph); });
    });
}

// Tells where a page begins, as a paragraph index and a character index within the list made by
// Page. Either output may be null.
extern "C" FOLVEX_API void PageInfo(QVBFPageList pages, int pageNo, int *paragraphIndex, int *charIndex)
{
    // Both outputs are set to -1 up front, so a dead handle or a page out of range leaves -1 and
    // not an old value.
    if (paragraphIndex != nullptr)
        *paragraphIndex = -1;
    if (charIndex != nullptr)
        *charIndex = -1;
    RunExport([&] {
        // The shared pointer keeps the list alive until this call ends, even if another thread
        // passes the same handle to FreePageInfo meanwhile.
        const std::shared_ptr<QvbfPageList> list = PageLists().Find(pages);
        const int count = list != nullptr ? static_cast<int>(list->size()) : 0;
        LogExport("PageInfo，pageNO=%d", pageNo);
        LogExport("流式页数=%d", count);
        // Pages count from 0: with 3 pages, 0 to 2 are accepted and 3 is refused. The test for
        // negative numbers must come before the cast below, which would turn -1 into a huge index.
        if (list == nullptr || pageNo < 0 || pageNo >= count)
        {
            LogExport("页码超出范围");
            return;
        }
        const QvbfPageStart &start = (*list)[static_cast<size_t>(pageNo)];
        if (paragraphIndex != nullptr)
            *paragraphIndex = start.paragraphIndex;
        if (charIndex != nullptr)
            *charIndex = start.charIndex;
    });
}

// The fallback is 0, so a caller cannot tell a dead handle from a book without paragraphs by the
// result alone.
extern "C" FOLVEX_API int ParagraphCount(QVBFHandle book)
{
    return RunExport(0, [&] {
        LogExport("获取段落数：qvbfPtr=%d", HandleNumber(book));
        return WithLiveObject(Books(), book, 0, [](QVBF &object) { return object.ParagraphCount(); });
    });
}

extern "C" FOLVEX_API const char16_t *ParagraphText(QVBFHandle book, int paragraphIndex)
{
    return RunExport<const char16_t *>(nullptr, [&] {
        LogExport("获取段落文本：qvbfPtr=%d，paragraphIndex=%d", HandleNumber(book), paragraphIndex);
        return WithLiveObject(Books(), book, static_cast<const char16_t *>(nullptr),
                              [&](QVBF &object) { return object.GetParagraphText(paragraphIndex); });
    });
}

// The fallback is -1 and not 0, which keeps a failure apart from an answer of paragraph 0.
extern "C" FOLVEX_API int FormatPageNO2Paragraph(QVBFHandle book, int pageNo)
{
    return RunExport(-1, [&] {
        return WithLiveObject(Books(), book, -1, [&](QVBF &object) { return object.PageNoToParagraph(pageNo); });
    });
}

extern "C" FOLVEX_API int ImageCount(QVBFHandle book)
{
    return RunExport(
        0, [&] { return WithLiveObject(Books(), book, 0, [](QVBF &object) { return object.ImageCount(); }); });
}

// Unlike PageInfo, this leaves both outputs untouched when the handle is not live or the image is
// not found, so the caller should set them beforehand to recognise that.
extern "C" FOLVEX_API void ImagePosition(QVBFHandle book, int imageIndex, int64_t *offset, int *length)
{
    RunExport([&] {
        // The zeros here carry no meaning: both paths return 0 and the result is dropped. They
        // only give the lambda a value of the same type as the fallback.
        WithLiveObject(Books(), book, 0, [&](QVBF &object) {
            int64_t imageOffset = 0;
            int32_t imageSize = 0;
            if (!object.GetImagePosition(imageIndex, imageOffset, imageSize))
                return 0;
            if (offset != nullptr)
                *offset = imageOffset;
            if (length != nullptr)
                *length = imageSize;
            return 0;
        });
    });
}

extern "C" FOLVEX_API const char *Catalog(QVBFHandle book)
{
    return RunExport<const char *>(nullptr, [&] {
        LogExport("C#接口获取目录,%d", HandleNumber(book));
        return WithLiveObject(Books(), book, static_cast<const char *>(nullptr), [](QVBF &object) {
            const char *catalog = object.GetCatalog();
            // A null catalogue is logged as an empty string, because passing null to %s is
            // undefined. The caller still receives the null itself.
            LogExport("目录内容：%s", catalog != nullptr ? catalog : "");
            return catalog;
        });
    });
}

extern "C" FOLVEX_API void FreeBuffer(void *buffer)
{
    RunExport([buffer] { ReleaseCallerBuffer(buffer); });
}
