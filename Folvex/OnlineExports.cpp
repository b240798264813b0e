// The exports of page-image positions in online containers and of the online-reading export.

#include "EBookLib/EBook.h"
#include "EBookLib/PdfDocument.h"
#include "Folvex/ExportGuard.h"
#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"

#include <cinttypes>
#include <memory>

using folvex::LogExport;
using folvex::RunExport;

// Both outputs keep the caller's values when the path is null or the book cannot be opened.
extern "C" FOLVEX_API void GetPageImgPosition(const char *path, int page, int *offset, int *length)
{
    RunExport([&] {
        if (!path)
            return;
        CEBook book;
        if (book.Open(path) != 1)
            return;
        // The lookup starts from the caller's own numbers, so whatever it does not set is written
        // back unchanged.
        int imageOffset = offset ? *offset : 0;
        int imageLength = length ? *length : 0;
        book.GetPageImagePosition(page, imageOffset, imageLength);
        if (offset)
            *offset = imageOffset;
        if (length)
            *length = imageLength;
    });
}

// The offset is 64 bits wide here, since a position past 2147483647 does not fit the int of
// GetPageImgPosition.
extern "C" FOLVEX_API void GetPageImgPosition4(const char *path, int page, int64_t *offset, int *length)
{
    RunExport([&] {
        if (!path)
            return;
        CEBook book;
        // The log is attached before Open so that opening can already be recorded.
        book.SetLog(&InterfaceLog(), InterfaceLogTitle());
        if (book.Open(path) != 1)
            return;
        int64_t imageOffset = offset ? *offset : 0;
        int imageLength = length ? *length : 0;
        book.GetPageImagePosition64(page, imageOffset, imageLength);
        if (offset)
            *offset = imageOffset;
        if (length)
            *length = imageLength;
        LogExport("位置：%" PRId64 "，长度：%d", imageOffset, imageLength);
    });
}

// A null path, a container that does not open and a document that does not load all give -1;
// otherwise the result is that of ExportOnline.
extern "C" FOLVEX_API int EBK2Online(const char *containerPath, const char *outputPath)
{
    return RunExport(-1, [&] {
        if (!containerPath || !outputPath)
            return -1;
        CEBook book;
        if (book.Open(containerPath) != 1)
            return -1;
        // Declared after the book and so destroyed before it: the book outlives the document made
        // from it.
        std::unique_ptr<CPdfDocument> document;
        book.LoadWholeHeld(document);
        if (!document)
            return -1;
        return book.ExportOnline(*document, outputPath);
    });
}
