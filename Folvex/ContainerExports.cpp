/*
 * Serves the container exports with a CEBook that lives for one call, so no open book is kept
 * between calls. The exports that read pages or parts attach the log and the caller allocator
 * before opening the path, so that the PDF bytes they get can go to the caller without another
 * copy. GetPartNO opens the book just to learn its part count, and DBF2EBK passes its work to a
 * static conversion.
 */
#include "EBookLib/EBook.h"
#include "EBookLib/EBookFile.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/PdfDocument.h"
#include "Folvex/ExportGuard.h"
#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"
#include "Folvex/CallerBuffers.h"

#include <cstdint>
#include <string>

using folvex::LogExport;
using folvex::RunExport;

namespace
{

// Drops the bool of ReleaseCallerBuffer to give the allocator a release function without a result.
void ReleaseBuffer(void *buffer)
{
    ReleaseCallerBuffer(buffer);
}

// Buffers handed to callers come from the exports' registry, so that FreeBuffer takes them back.
EBookAllocator CallerAllocator()
{
    // The two functions belong together: ReleaseCallerBuffer frees only registered addresses, so
    // memory from another allocator would not be released by it.
    EBookAllocator allocator;
    allocator.allocate = NewCallerBufferToFill;
    allocator.release = ReleaseBuffer;
    return allocator;
}

// A container object for one call, with the interface log attached.
void AttachLog(CEBook &book)
{
    book.SetLog(&InterfaceLog(), InterfaceLogTitle());
    book.SetAllocator(CallerAllocator());
}

long long AddressNumber(const void *buffer)
{
    return static_cast<long long>(reinterpret_cast<intptr_t>(buffer));
}

constexpr int kReaderPartCount = 10;

} // namespace

extern "C" FOLVEX_API int GetEBKPageCount(const char *path, int, int)
{
    return RunExport(-1, [&] {
        LogExport("GetEBKPageCount,pathName=%s", path ? path : "");
        CEBook book;
        AttachLog(book);
        if (!path || !book.Open(path))
            return -1;
        int pageCount = book.GetPageCount();
        LogExport("pageCount=%d", pageCount);
        return pageCount;
    });
}

extern "C" FOLVEX_API char *GetEBKBuffer(const char *path, int part, int *length)
{
    return RunExport<char *>(nullptr, [&]() -> char * {
        CEBook book;
        LogExport("GetEBKBuffer,pathName=%s,part=%d", path ? path : "", part);
        AttachLog(book);
        if (!path || !book.Open(path))
            return nullptr;
        int partLength = 0;
        EBookBuffer buffer = book.GetPartBuffer(part, partLength);
        // The length pointer is optional. When the part cannot be read it is set to 0, but when
        // the book does not open the variable keeps its value.
        if (length)
            *length = buffer ? partLength : 0;
        LogExport("buf=%lld,bufLength=%d", AddressNumber(buffer.get()), buffer ? partLength : 0);
        // Gives up ownership, so the buffer outlives this call and the caller must pass it to
        // FreeBuffer. The log line comes first because the pointer is gone from the object
        // afterwards.
        return reinterpret_cast<char *>(buffer.release());
    });
}

extern "C" FOLVEX_API char *GetAllEBKBuffer(const char *path, int *length)
{
    return RunExport<char *>(nullptr, [&]() -> char * {
        CEBook book;
        LogExport("GetAllEBKBuffer,pathName=%s", path ? path : "");
        AttachLog(book);
        if (!path || !book.Open(path))
            return nullptr;
        CPdfDocument document;
        // The merge is all or nothing: if loading the parts fails, no buffer is made and *length
        // is not written.
        if (!book.LoadWhole(document))
            return nullptr;
        int wholeLength = 0;
        EBookBuffer buffer =
            CEBook::PDFToPlainMemory(document, wholeLength, &InterfaceLog(), InterfaceLogTitle(), CallerAllocator());
        if (length)
            *length = wholeLength;
        LogExport("buf=%lld,bufLength=%d", AddressNumber(buffer.get()), wholeLength);
        return reinterpret_cast<char *>(buffer.release());
    });
}

extern "C" FOLVEX_API int GetPartNO(const char *path, int, int, int pageCount, int partIndex)
{
    return RunExport(-1, [&] {
        LogExport("GetPartNO,pathName=%s,pageCount=%d,partIndex=%d", path ? path : "", pageCount, partIndex);
        // A negative length counts as a file that does not exist. This is checked apart from Open
        // below, whose failure is not an error here.
        if (!path || ebookfile::FileLength(path) < 0)
            return -1;
        // The reader's books have ten parts; a container whose block table names another count is stored
        // in the order of that count.
        int partCount = kReaderPartCount;
        CEBook book;
        // Open must succeed before version and count are asked for. If any of the tests fails, ten
        // parts are assumed, so an existing file that is not a readable container still gets an
        // answer.
        if (book.Open(path) && book.GetVersion() == 2 && book.GetPartCount() >= 1)
            partCount = book.GetPartCount();
        return MappedEntryPosition(pageCount, partCount, partIndex);
    });
}

extern "C" FOLVEX_API int DBF2EBK(const char *pdfPath, const char *containerPath, const char *, const char *metadata)
{
    return RunExport(-2, [&] {
        // A missing PDF path gives -1 and a missing container path -2, in line with the codes of
        // the conversion. An exception also ends as -2.
        if (!pdfPath)
            return -1;
        if (!containerPath)
            return -2;
        return CEBook::ConvertPDF(pdfPath, containerPath, metadata ? metadata : "", nullptr);
    });
}
