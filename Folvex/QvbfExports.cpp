// The reflowable-book exports: open and free a QVBF book, paginate it, render pages, read paragraphs,
// images and the catalogue, and free buffers handed out by any export.

#include "EBookLib/EBookRunLog.h"
#include "EBookLib/Qvbf.h"
#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"
#include "Folvex/LiveHandles.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

static_assert(sizeof(QvbfStyleEntry) == 7 * sizeof(short), "a style row is seven 16-bit integers");

namespace
{

LiveHandles<QVBF> &Books()
{
    static LiveHandles<QVBF> books;
    return books;
}

LiveHandles<QvbfPageList> &PageLists()
{
    static LiveHandles<QvbfPageList> pageLists;
    return pageLists;
}

// Handles are written to the log as signed decimal numbers.
int HandleNumber(const void *handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

bool LogIsOpen()
{
    return InterfaceLog().IsOpen() != 0;
}

const char16_t *TextOf(const std::u16string *text)
{
    return text != nullptr ? text->c_str() : nullptr;
}

} // namespace

extern "C" FOLVEX_API QVBFHandle OpenQVBF(const char *path, const char *bookId, const char *imageUrlPrefix)
{
    try
    {
        if (path == nullptr)
            return nullptr;
        auto book = std::make_unique<QVBF>();
        book->SetLog(&InterfaceLog());
        if (!book->Open(path, bookId != nullptr ? bookId : ""))
            return nullptr;
        if (imageUrlPrefix != nullptr && imageUrlPrefix[0] != '\0' && !book->SetImageUrlPrefix(imageUrlPrefix))
        {
            WriteInterfaceLog(FormatLogLine("图片地址前缀不正确：%s", imageUrlPrefix));
            return nullptr;
        }
        void *handle = Books().Add(std::move(book));
        WriteInterfaceLog(FormatLogLine("OpenQVBF：返回值=%d", HandleNumber(handle)));
        return static_cast<QVBFHandle>(handle);
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API void FreeQVBF(QVBFHandle book)
{
    try
    {
        WriteInterfaceLog("释放电子书对象");
        // The book (its file and caches) goes when the last user lets go of it, here in the usual case.
        Books().Take(book);
    }
    catch (...)
    {
    }
}

extern "C" FOLVEX_API QVBFPageList Page(QVBFHandle book, const QvbfStyleEntry *styles, int width, int height,
                                        int *pageCount)
{
    try
    {
        if (pageCount != nullptr)
            *pageCount = 0;
        const std::shared_ptr<QVBF> object = Books().Find(book);
        if (object == nullptr || styles == nullptr)
            return nullptr;
        auto pages = std::make_unique<QvbfPageList>();
        object->Paginate(*pages, styles, width, height);
        const int count = static_cast<int>(pages->size());
        if (pageCount != nullptr)
            *pageCount = count;
        if (LogIsOpen())
        {
            WriteInterfaceLog(FormatLogLine("页数:%d", count));
            for (int n = 0; n < 2 && n < count; ++n)
                WriteInterfaceLog(
                    FormatLogLine("%d:%d\t%d", n, (*pages)[static_cast<size_t>(n)].paragraphIndex, (*pages)[static_cast<size_t>(n)].charIndex));
        }
        return static_cast<QVBFPageList>(PageLists().Add(std::move(pages)));
    }
    catch (...)
    {
        if (pageCount != nullptr)
            *pageCount = 0;
        return nullptr;
    }
}

extern "C" FOLVEX_API void FreePageInfo(QVBFPageList pages)
{
    try
    {
        WriteInterfaceLog("释放分页对象");
        PageLists().Take(pages);
    }
    catch (...)
    {
    }
}

namespace
{

enum class PageForm
{
    Html,
    Text,
};

const char16_t *RenderPage(PageForm form, QVBFHandle book, QVBFPageList pages, const QvbfStyleEntry *styles,
                           int width, int height, int pageNo)
{
    try
    {
        const std::shared_ptr<QVBF> object = Books().Find(book);
        const std::shared_ptr<QvbfPageList> list = PageLists().Find(pages);
        if (object == nullptr || list == nullptr || styles == nullptr)
            return nullptr;
        WriteInterfaceLog(FormatLogLine("段落数：%d,页数:%d", object->ParagraphCount(), static_cast<int>(list->size())));
        return TextOf(form == PageForm::Html ? object->PageHtml(*list, styles, width, height, pageNo)
                                             : object->PageText(*list, styles, width, height, pageNo));
    }
    catch (...)
    {
        return nullptr;
    }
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
    try
    {
        WriteInterfaceLog(
            FormatLogLine("获取段落数据：%d,fromParagraph:%d,toParagraph:%d", HandleNumber(book), fromParagraph, toParagraph));
        const std::shared_ptr<QVBF> object = Books().Find(book);
        if (object == nullptr)
            return nullptr;
        // The JSON carries the book's text: it is handed to the caller only, never copied to a file.
        return TextOf(object->ParagraphJson(fromParagraph, toParagraph));
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API void PageInfo(QVBFPageList pages, int pageNo, int *paragraphIndex, int *charIndex)
{
    if (paragraphIndex != nullptr)
        *paragraphIndex = -1;
    if (charIndex != nullptr)
        *charIndex = -1;
    try
    {
        const std::shared_ptr<QvbfPageList> list = PageLists().Find(pages);
        const int count = list != nullptr ? static_cast<int>(list->size()) : 0;
        WriteInterfaceLog(FormatLogLine("PageInfo，pageNO=%d", pageNo));
        WriteInterfaceLog(FormatLogLine("流式页数=%d", count));
        if (list == nullptr || pageNo < 0 || pageNo >= count)
        {
            WriteInterfaceLog("页码超出范围");
            return;
        }
        const QvbfPageStart &start = (*list)[static_cast<size_t>(pageNo)];
        if (paragraphIndex != nullptr)
            *paragraphIndex = start.paragraphIndex;
        if (charIndex != nullptr)
            *charIndex = start.charIndex;
    }
    catch (...)
    {
        try
        {
            InterfaceLog().Write(InterfaceLogTitle(), "出现未知异常");
        }
        catch (...)
        {
        }
    }
}

extern "C" FOLVEX_API int ParagraphCount(QVBFHandle book)
{
    try
    {
        WriteInterfaceLog(FormatLogLine("获取段落数：qvbfPtr=%d", HandleNumber(book)));
        const std::shared_ptr<QVBF> object = Books().Find(book);
        return object != nullptr ? object->ParagraphCount() : 0;
    }
    catch (...)
    {
        return 0;
    }
}

extern "C" FOLVEX_API const char16_t *ParagraphText(QVBFHandle book, int paragraphIndex)
{
    try
    {
        WriteInterfaceLog(FormatLogLine("获取段落文本：qvbfPtr=%d，paragraphIndex=%d", HandleNumber(book), paragraphIndex));
        const std::shared_ptr<QVBF> object = Books().Find(book);
        return object != nullptr ? object->GetParagraphText(paragraphIndex) : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API int FormatPageNO2Paragraph(QVBFHandle book, int pageNo)
{
    try
    {
        const std::shared_ptr<QVBF> object = Books().Find(book);
        return object != nullptr ? object->PageNoToParagraph(pageNo) : -1;
    }
    catch (...)
    {
        return -1;
    }
}

extern "C" FOLVEX_API int ImageCount(QVBFHandle book)
{
    try
    {
        const std::shared_ptr<QVBF> object = Books().Find(book);
        return object != nullptr ? object->ImageCount() : 0;
    }
    catch (...)
    {
        return 0;
    }
}

extern "C" FOLVEX_API void ImagePosition(QVBFHandle book, int imageIndex, int64_t *offset, int *length)
{
    try
    {
        const std::shared_ptr<QVBF> object = Books().Find(book);
        int64_t imageOffset = 0;
        int32_t imageSize = 0;
        if (object == nullptr || !object->GetImagePosition(imageIndex, imageOffset, imageSize))
            return;
        if (offset != nullptr)
            *offset = imageOffset;
        if (length != nullptr)
            *length = imageSize;
    }
    catch (...)
    {
    }
}

extern "C" FOLVEX_API const char *Catalog(QVBFHandle book)
{
    try
    {
        WriteInterfaceLog(FormatLogLine("C#接口获取目录,%d", HandleNumber(book)));
        const std::shared_ptr<QVBF> object = Books().Find(book);
        if (object == nullptr)
            return nullptr;
        const char *catalog = object->GetCatalog();
        WriteInterfaceLog(FormatLogLine("目录内容：%s", catalog != nullptr ? catalog : ""));
        return catalog;
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API void FreeBuffer(void *buffer)
{
    try
    {
        ReleaseCallerBuffer(buffer);
    }
    catch (...)
    {
    }
}
