/*
 * Loads the PDF parts of an e-book into PDF documents, singly or merged, and writes PDF documents
 * back in the piece-reordered form that containers store. Loading tries a memory buffer first and,
 * after certain failures, restores the part into a temporary file and opens that. The merging
 * methods build on the single-part load: one stops at the first failing part, the other skips it.
 * The save methods are independent of loading and report to a log passed by the caller. Both
 * directions take the piece layout from ebookpieces::StoredPiece or its companions, so reading and
 * writing must agree on it.
 */
#include "EBookLib/EBook.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "EBookLib/EBookFile.h"
#include "EBookLib/EBookPieces.h"
#include "EBookLib/EBookRunLog.h"
#include "EBookLib/EntryOrder.h"
#include "EBookLib/PdfDocument.h"
#include "Platform/CodePage.h"
#include "Platform/PlatformFile.h"
#include "Platform/StandardFolders.h"
#include "Platform/TemporaryFile.h"
#include "Quor/LogFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <memory>
#include <new>
#include <vector>

namespace
{

// 50 MiB (50 * 1024 * 1024), the upper bound on memory used while restoring a part, whatever the
// size of that part.
constexpr size_t kRestoreBufferSize = 52428800;

// A line of the static save operations, which take their log as an argument.
void LogLine(CLogFile *log, const std::string &title, const char *format, ...) __attribute__((format(printf, 3, 4)));
void LogLine(CLogFile *log, const std::string &title, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLogLineV(log, title, format, arguments);
    va_end(arguments);
}

// Turns an exception message into loggable text of at most 1023 bytes; a null message becomes an
// empty text.
std::string Shorten(const char *message)
{
    std::string text = message ? message : "";
    if (text.size() > 1023)
        text.resize(1023);
    return text;
}

// Writes the stored form of length bytes that starts at offset of the source into the target file in
// natural order: the target is sized first and each piece goes straight to its place.
int RestoreToFile(ebookfile::FileCursor *source, uint64_t offset, uint64_t length, ebookfile::FileCursor *target)
{
    // Pieces do not arrive in ascending target order, so the file gets its full length before the
    // first seek into it.
    if (!ebookfile::SetLength(target, static_cast<int64_t>(length)))
        return 0;
    if (!ebookfile::SeekTo(source, static_cast<int64_t>(offset)))
        return 0;
    // At least one byte, so that a part of length 0 still yields a usable buffer; a part of 120
    // MiB gets 50 MiB and goes through in several rounds.
    std::vector<unsigned char> buffer(
        static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(length, kRestoreBufferSize))));
    for (int i = 0; i < CEBook::kPieceCount; ++i)
    {
        // piece.start is a place in the natural-order target. The source is never repositioned
        // inside this loop: its pieces lie one after another, so each read carries on where the
        // last one ended.
        ebookpieces::Piece piece = ebookpieces::StoredPiece(static_cast<size_t>(length), i);
        if (!ebookfile::SeekTo(target, static_cast<int64_t>(piece.start)))
            return 0;
        size_t left = piece.length;
        // A piece longer than the buffer is moved in steps: 120,000,000 bytes go as 52,428,800,
        // 52,428,800 and 15,142,400.
        while (left > 0)
        {
            size_t count = std::min(left, buffer.size());
            if (!ebookfile::ReadExactly(source, buffer.data(), count) ||
                !ebookfile::WriteExactly(target, buffer.data(), count))
                return 0;
            left -= count;
        }
    }
    return 1;
}

// The length that stands for the whole source file.
constexpr uint64_t kWholeFile = UINT64_MAX;

// Creates the target, then restores into it the stored part that lies in the source at offset, length
// bytes long (the whole file with kWholeFile). 0 when a file cannot be opened or the part lies outside
// the source.
int RestorePart(const std::string &sourcePath, const std::string &target, uint64_t offset, uint64_t length)
{
    int error = 0;
    ebookfile::FilePtr output = ebookfile::CreateForWriting(target, error);
    if (!output)
        return 0;
    // The target exists from here on, so a later failure leaves an empty or partly written file
    // behind. Removing it is the caller's job, as LoadPartFromTemporaryFile does.
    ebookfile::FilePtr source = ebookfile::OpenForReading(sourcePath, error);
    if (!source)
        return 0;
    int64_t sourceLength = ebookfile::OpenFileLength(source.get());
    if (sourceLength < 0)
        return 0;
    // The marker must be replaced by the real length before the range check, which it would
    // otherwise fail.
    if (length == kWholeFile)
        length = static_cast<uint64_t>(sourceLength);
    // Checked before the target is sized, so a wrong offset or length cannot blow the target up,
    // and the signed casts in RestoreToFile stay within the range of a real file length.
    if (!source->file.HoldsRange(offset, length))
        return 0;
    if (!RestoreToFile(source.get(), offset, length, output.get()))
        return 0;
    source.reset();
    // The close can still fail to write the last data, so its result decides whether the restore
    // counts.
    return ebookfile::Close(output) ? 1 : 0;
}

// A new empty file of an unpredictable name in the library's private temporary folder, in the system
// code page; empty when there is none.
std::string NewTemporaryFile()
{
    const std::string folder = CEBook::OnlineTemporaryFolder();
    std::string utf8;
    std::string path;
    int error = 0;
    if (folder.empty() || !platform::CreateTemporaryFile(ebookfile::FileSystemPath(folder), "R", ".temp", utf8, error))
        return std::string();
    // The ebookfile functions take paths in the system code page. A name that cannot be expressed
    // there is useless to them, so the new file is removed again through its UTF-8 name.
    if (!platform::Utf8ToAnsi(utf8, path))
    {
        ::unlink(utf8.c_str());
        return std::string();
    }
    return path;
}

} // namespace

// Loads one part and tells through containerPart which way it came: false for a book that is
// itself a PDF file, true for a part taken from a container or through the temporary file.
// LoadPDFInto hands the flag on to InsertPages.
int CEBook::LoadPart(std::unique_ptr<CPdfDocument> &document, int part, bool &containerPart)
{
    WriteLog("装载PDF文档");
    containerPart = m_extension != "pdf";
    try
    {
        if (!containerPart)
        {
            // A plain PDF has no parts, so the part number plays no role here, and the page count
            // of the book is taken from the document itself.
            document = CPdfDocument::CreateFromFilePath(m_path);
            m_pageCount = document->GetPageCount();
            return 1;
        }
        int length = 0;
        EBookBuffer buffer = GetPartBuffer(part, length);
        // Caught below as a CPdfError, so a part that gives no buffer still gets its second
        // attempt through the temporary file.
        if (!buffer)
            throw CPdfError(CPdfError::kGeneric, "no PDF bytes for the part");
        document = CPdfDocument::CreateFromBuffer(buffer.get(), static_cast<size_t>(length));
        return 1;
    }
    catch (const std::bad_alloc &error)
    {
        WriteLog("装载PDF文档错误：%s，尝试使用临时文件装载", Shorten(error.what()).c_str());
    }
    catch (const CPdfError &error)
    {
        if (error.IsMemoryExhausted())
            WriteLog("装载PDF文档错误：%s，尝试使用临时文件装载", Shorten(error.what()).c_str());
        else
            WriteLog("装载PDF文档抛出未知异常，尝试使用临时文件装载");
    }
    catch (const std::exception &error)
    {
        // Other standard exceptions end the load at once; memory exhaustion, PDF errors and
        // exceptions of unknown type go on to the temporary file. The more specific handlers
        // therefore have to stand before this one.
        Fail("装载PDF文档错误：%s", Shorten(error.what()).c_str());
        return 0;
    }
    catch (...)
    {
        WriteLog("装载PDF文档抛出未知异常，尝试使用临时文件装载");
    }
    containerPart = true;
    // The first attempt may have set the document before it threw, for instance while reading the
    // page count.
    document.reset();
    return LoadPartFromTemporaryFile(document, part);
}

// Second way to load a part: restores it to natural order on disk, opens it from there and deletes
// the file on success and on failure. Part 0 lies inside the container at m_path, later parts in
// files of their own; a negative part number restores nothing and ends in the error below.
int CEBook::LoadPartFromTemporaryFile(std::unique_ptr<CPdfDocument> &document, int part)
{
    const std::string temporary = NewTemporaryFile();
    int restored = 0;
    if (!temporary.empty() && part == 0)
    {
        restored = RestoreFirstPartToFile(m_path, temporary);
    }
    else if (!temporary.empty() && part > 0)
    {
        // The same checks as for reading into memory: a part of the book, of the size the block table gives.
        int position = GetPartPosition(part);
        std::string name = GetPartFileName(position);
        int64_t length = position >= 0 ? ebookfile::FileLength(name) : -1;
        // A position beyond the end of m_partSizes has no recorded size, and any existing file is
        // then accepted. With three sizes recorded, position 2 is compared and position 3 is not.
        bool sizeKnown = position >= 0 && static_cast<size_t>(position) < m_partSizes.size();
        if (length >= 0 && (!sizeKnown || m_partSizes[static_cast<size_t>(position)] == static_cast<uint64_t>(length)))
            restored = RestorePartFileToFile(name, temporary);
    }
    if (!restored)
    {
        if (!temporary.empty())
            ebookfile::DeleteFile(temporary);
        Fail("生成临时文件错误");
        return 0;
    }
    WriteLog("生成临时文件正确，从临时文件装载PDF文档");
    int result = 1;
    try
    {
        document = CPdfDocument::CreateFromFilePath(temporary);
    }
    catch (const std::exception &error)
    {
        Fail("从临时文件装载PDF文档错误：%s", Shorten(error.what()).c_str());
        result = 0;
    }
    // The engine keeps its own handle of the opened file, so the name can go at once.
    ebookfile::DeleteFile(temporary);
    if (result)
        WriteLog("从临时文件装载PDF文档正确");
    return result;
}

// Loads into a local document first, so a failed load leaves the holder and the document it
// already has untouched.
int CEBook::LoadPDF(std::unique_ptr<CPdfDocument> &holder, int part)
{
    std::unique_ptr<CPdfDocument> document;
    bool containerPart = false;
    if (!LoadPart(document, part, containerPart))
        return 0;
    holder = std::move(document);
    return 1;
}

int CEBook::LoadPDFNew(std::unique_ptr<CPdfDocument> &document, int part)
{
    return LoadPDF(document, part);
}

// Inserts the pages of the part at the front of the target, from page 1, whatever the target
// already holds. A part without pages counts as success and changes nothing.
int CEBook::LoadPDFInto(CPdfDocument &target, int part)
{
    std::unique_ptr<CPdfDocument> document;
    bool containerPart = false;
    if (!LoadPart(document, part, containerPart))
        return 0;
    try
    {
        int pages = document->GetPageCount();
        if (pages > 0)
            target.InsertPages(1, *document, 1, pages, containerPart);
    }
    catch (const std::exception &error)
    {
        Fail("合并PDF文档错误：%s", Shorten(error.what()).c_str());
        return 0;
    }
    return 1;
}

namespace
{

// Appends every page of the part, with its bookmarks, to the merged document.
void AppendPart(CPdfDocument &target, CPdfDocument &part)
{
    // Page numbers start at 1, so a target of 10 pages takes the part from page 11 on.
    int pages = part.GetPageCount();
    if (pages > 0)
        target.InsertPages(target.GetPageCount() + 1, part, 1, pages, true);
}

} // namespace

// Strict merge: the first part that cannot be loaded or appended ends it with 0. The target is
// changed in place and keeps the pages merged up to then, so a caller must not use it after a
// failure as if it were whole.
int CEBook::LoadWhole(CPdfDocument &target)
{
    WriteLog("装载整个电子书文档");
    WriteLog("分块数：%d", m_partCount);
    if (m_partCount == 1)
        return LoadPDFInto(target, 0);
    if (m_partCount <= 0)
    {
        Fail("分块数错误：%d", m_partCount);
        return 0;
    }
    int result = LoadPDFInto(target, 0);
    for (int i = 1; result && i < m_partCount; ++i)
    {
        std::unique_ptr<CPdfDocument> part;
        if (!LoadPDF(part, i))
        {
            Fail("装载第%d部分错误", i);
            result = 0;
            break;
        }
        try
        {
            WriteLog("装载第%d部分正确，页数：%d", i, part->GetPageCount());
            AppendPart(target, *part);
            WriteLog("合并第%d部分正确，合并后页数：%d", i, target.GetPageCount());
        }
        catch (const std::exception &error)
        {
            Fail("合并第%d部分错误：%s", i, Shorten(error.what()).c_str());
            result = 0;
        }
    }
    // Reading the page count may throw; this line only reports, so the exception must not change
    // the result.
    try
    {
        WriteLog("合并完成，合并后页数：%d", target.GetPageCount());
    }
    catch (const std::exception &)
    {
    }
    return result;
}

// Tolerant merge: part 0 must load, but a later part that fails is left out and the result is
// still 1. A return of 1 therefore does not prove that the document is complete. The flag governs
// only the opening log line; loading the parts writes its own lines either way.
int CEBook::LoadWholeSkipping(std::unique_ptr<CPdfDocument> &document, bool logLines)
{
    if (logLines)
        WriteLog("装载整个电子书文档，分块数：%d", m_partCount);
    if (m_partCount <= 0)
        return 0;
    std::unique_ptr<CPdfDocument> whole;
    if (!LoadPDF(whole, 0))
        return 0;
    for (int i = 1; i < m_partCount; ++i)
    {
        std::unique_ptr<CPdfDocument> part;
        if (!LoadPDF(part, i))
            continue;
        try
        {
            AppendPart(*whole, *part);
        }
        catch (const std::exception &)
        {
        }
    }
    // Handed over only at the end, so the caller's document stays as it was when part 0 fails.
    document = std::move(whole);
    return 1;
}

int CEBook::LoadWholeHeld(std::unique_ptr<CPdfDocument> &holder)
{
    return LoadWholeSkipping(holder, false);
}

int CEBook::LoadWholeNew(std::unique_ptr<CPdfDocument> &document)
{
    return LoadWholeSkipping(document, true);
}

int CEBook::RestoreFirstPartToFile(const std::string &containerPath, const std::string &target)
{
    // Offset and length come from the table of this object, so containerPath has to name the
    // container that table describes.
    return RestorePart(containerPath, target, m_table32[kFirstPart].offset, m_table32[kFirstPart].length);
}

int CEBook::RestorePartFileToFile(const std::string &partFile, const std::string &target)
{
    // A part file holds nothing but the stored part, hence offset 0 and the whole length.
    return RestorePart(partFile, target, 0, kWholeFile);
}

namespace
{

std::vector<unsigned char> SaveIntoMemory(CPdfDocument &document, CLogFile *log, const std::string &title)
{
    LogLine(log, title, "将PDF文件内容存入内存");
    std::vector<unsigned char> bytes = document.SaveMemoryBuffer(CPdfDocument::kSaveLinearized);
    // The callers report the length as an int, so anything above 2,147,483,647 bytes is refused
    // here, which keeps their casts exact.
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        throw CPdfError(CPdfError::kGeneric, "the PDF document is too large for a container part");
    LogLine(log, title, "占用内存：%d", static_cast<int>(bytes.size()));
    return bytes;
}

EBookBuffer Allocate(const EBookAllocator &allocator, size_t size)
{
    // Asks for at least one byte, so null can only mean failure, and ties the buffer to the
    // release function of the same allocator.
    EBookBuffer buffer(static_cast<unsigned char *>(allocator.allocate(size > 0 ? size : 1)),
                       EBookBufferRelease{allocator.release});
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

} // namespace

// Saves the document and gives its bytes in stored piece order. Failures come out as exceptions,
// and length and holder are set only after every step that can throw in this body, so they keep
// their old values then.
void CEBook::PDFToMemory(CPdfDocument &document, EBookBuffer &holder, int &length, CLogFile *log,
                         const std::string &title, const EBookAllocator &allocator)
{
    std::vector<unsigned char> bytes = SaveIntoMemory(document, log, title);
    EBookBuffer buffer = Allocate(allocator, bytes.size());
    ebookpieces::ToStoredForm(bytes.data(), bytes.size(), buffer.get());
    length = static_cast<int>(bytes.size());
    holder = std::move(buffer);
}

// Saves in natural order to a temporary file beside the target, then copies its pieces in stored
// order through an atomic writer. Standard exceptions are logged and become false.
bool CEBook::SavePDFToFile(CPdfDocument &document, const std::string &target, CLogFile *log,
                           const std::string &title)
{
    LogLine(log, title, "将PDF文件内容存入文件(%s)，先写入临时文件", target.c_str());
    const std::string temporary = target + ".temp";
    bool saved = false;
    try
    {
        document.Save(temporary, CPdfDocument::kSaveLinearized);
        LogLine(log, title, "打开文件进行写");
        platform::AtomicFileWriter writer(platform::FilePath::Ansi(target), 0666,
                                          platform::AtomicFileWriter::Durability::Unsynced);
        int error = 0;
        const platform::File source =
            platform::File::Open(platform::FilePath::Ansi(temporary), platform::File::Access::Read, error);
        if (!writer.IsOpen())
            LogLine(log, title, "打开文件进行写错误");
        else if (!source.IsOpen())
            LogLine(log, title, "打开临时文件进行读错误");
        else
        {
            const int64_t size = source.Size();
            // An unknown size is negative; both loops test this flag first, so it never reaches
            // StoredPiece as a huge unsigned number.
            bool copied = size >= 0;
            // One buffer of the longest piece, left unfilled: the reads fill it.
            size_t longest = 1;
            for (int i = 0; copied && i < kPieceCount; ++i)
                longest = std::max(longest, ebookpieces::StoredPiece(static_cast<size_t>(size), i).length);
            const std::unique_ptr<unsigned char[]> piece = std::make_unique_for_overwrite<unsigned char[]>(longest);
            for (int i = 0; copied && i < kPieceCount; ++i)
            {
                const ebookpieces::Piece stored = ebookpieces::StoredPiece(static_cast<size_t>(size), i);
                size_t got = 0;
                // A single read may return less than asked, so reading goes on until the piece is
                // full; 0 bytes means no more can be had, and the piece then counts as failed.
                while (got < stored.length)
                {
                    const size_t step = source.ReadSomeAt(stored.start + got, piece.get() + got, stored.length - got);
                    if (step == 0)
                        break;
                    got += step;
                }
                copied = got == stored.length && writer.Write(piece.get(), stored.length);
            }
            // The target name is taken only after every piece was copied; otherwise Commit is not
            // called and the result is false.
            saved = copied && writer.Commit();
        }
    }
    catch (const std::exception &error)
    {
        LogLine(log, title, "出现异常：%s", error.what());
    }
    // The reader and writer went out of scope with the try block, so the temporary file is no
    // longer open here. Failing to delete it is logged but does not turn a good save into a failed
    // one.
    int error = 0;
    if (ebookfile::FileExists(temporary) && !ebookfile::DeleteFile(temporary, error))
        LogLine(log, title, "删除临时文件出错：%d", error);
    return saved;
}

// Counterpart of PDFToMemory that keeps the bytes in natural order, so the buffer is a readable
// PDF as it stands.
EBookBuffer CEBook::PDFToPlainMemory(CPdfDocument &document, int &length, CLogFile *log, const std::string &title,
                                     const EBookAllocator &allocator)
{
    std::vector<unsigned char> bytes = SaveIntoMemory(document, log, title);
    EBookBuffer buffer = Allocate(allocator, bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    length = static_cast<int>(bytes.size());
    return buffer;
}
