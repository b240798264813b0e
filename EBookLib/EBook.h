#pragma once

// CEBook: one PDF-based e-book, either a container file ("ebk": a header, an allocation table of typed
// sections, the first PDF part inside the file and the other parts in part files "<path>.part<k>") or
// a plain PDF file. The exports make one per call, attach the interface log, open a path and ask for
// one service. Container operations answer 1 for success and 0 for failure unless said otherwise.
//
// Sources by topic: EBookReading.cpp (opening, part buffers, page-image positions), EBookLoading.cpp
// (parts as PDF documents, whole-book merge, saving documents in stored or plain order),
// EBookWriting.cpp (Save), EBookConversion.cpp (ConvertPDF), EBookPageImages.cpp and the online export.
//
// Everything read from a container is outside input: counts, offsets and lengths are checked against
// the file before they size a read, an allocation or an index.

#include "BaseLib/Core/RefPtr.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class AtomicFileWriter;
}

namespace ebookfile
{
struct FileCursor;
}

class CLogFile;
class CNameValueList;
class CPdfDocument;

// Where the byte buffers a book hands out come from. The default is malloc/free; the exports give the
// book the allocator of the buffers their callers release with FreeBuffer.
struct EBookAllocator
{
    void *(*allocate)(size_t size) = std::malloc;
    void (*release)(void *buffer) = std::free;
};

// A byte buffer of the book's allocator, released with the allocator's release function.
struct EBookBufferRelease
{
    void (*release)(void *buffer) = std::free;
    void operator()(unsigned char *buffer) const
    {
        if (buffer)
            release(buffer);
    }
};
using EBookBuffer = std::unique_ptr<unsigned char, EBookBufferRelease>;

// One allocation-table entry of a version-2 (32-bit) or version-4 (64-bit) container.
struct EBookEntry32
{
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct EBookEntry64
{
    uint64_t offset = 0;
    uint64_t length = 0;
};

class CEBook
{
public:
    // Section kinds of the allocation table.
    enum SectionKind
    {
        kReservedBlock = 0,
        kNothing = 1,
        kReservedBlock2 = 2,
        kMetadata = 3,
        kPageImageTable = 4,
        kCatalogue = 5,
        kPageImages = 6,
        kBlockTable = 7,
        kFirstPart = 8,
    };
    static constexpr int kSectionCount = 9;
    static constexpr int kTableEntries = 10;
    static constexpr int kMetadataSize = 1000;
    static constexpr int kReservedBlockSize = 100;
    static constexpr int kReservedBlock2Size = 33;
    static constexpr int kPieceCount = 10;

    CEBook();
    virtual ~CEBook();
    CEBook(const CEBook &) = delete;
    CEBook &operator=(const CEBook &) = delete;

    // ---- Reading (EBookReading.cpp) ----

    // Opens a container, or takes note of a PDF path ("pdf" extension). An object opens one file in its
    // life; a container stays open while the object lives.
    int Open(const std::string &path);
    // The part's PDF bytes in natural order; null when the part cannot be read. Part 0 comes from the
    // container Open opened, part n > 0 from its part file.
    EBookBuffer GetPartBuffer(int part, int &length);
    // The stored image of a 0-based page; the outputs are set only when a page-image table was read
    // and holds the page.
    void GetPageImagePosition(int page, int &offset, int &length);
    void GetPageImagePosition64(int page, int64_t &offset, int &length);
    int GetPageImageWidth() const;
    int GetPageImageHeight() const;

    int GetPartCount() const { return m_partCount; }
    void SetPartCount(int partCount) { m_partCount = partCount; }
    int GetPageCount() const { return m_pageCount; }
    void SetPageCount(int pageCount) { m_pageCount = pageCount; }
    int GetVersion() const { return m_version; }
    const std::string &GetPath() const { return m_path; }
    const std::string &GetExtension() const { return m_extension; }
    const std::string &GetCatalogue() const { return m_catalogue; }
    void SetCatalogue(const std::string &catalogue) { m_catalogue = catalogue; }
    // Adds the pairs of "name=value&name=value" to the metadata.
    void SetMetadataText(const std::string &text);
    const CNameValueList &GetMetadata() const { return *m_metadata; }
    const std::vector<uint32_t> &GetPartSizes() const { return m_partSizes; }
    const EBookEntry32 &GetEntry32(int kind) const { return m_table32[kind]; }
    const EBookEntry64 &GetEntry64(int kind) const { return m_table64[kind]; }

    // The interface log and the title its lines go under; null for none.
    void SetLog(CLogFile *log, const std::string &title = std::string());
    void SetAllocator(const EBookAllocator &allocator) { m_allocator = allocator; }
    const EBookAllocator &GetAllocator() const { return m_allocator; }
    // The reason of the last failure, for callers without a log.
    const std::string &GetErrorText() const { return m_errorText; }

    // The stored size of a part (0 for a one-part book, or when the block table lacks it).
    int64_t GetPartSize(int part) const;
    // The part-file number (position) of the part that holds a 0-based page; -1 for a page outside the
    // book.
    int GetPartFileOfPage(int page) const;
    int IsPartFileReady(int part) const;
    // The part-file number (position) of a part; -1 for a part outside the book.
    int GetPartPosition(int part) const;
    // "<path>.part<position>".
    std::string GetPartFileName(int position) const;

    // ---- PDF loading and saving (EBookLoading.cpp) ----

    int LoadPDF(std::unique_ptr<CPdfDocument> &holder, int part);
    int LoadPDFInto(CPdfDocument &target, int part);
    int LoadPDFNew(std::unique_ptr<CPdfDocument> &document, int part);
    // All parts merged into one document; fails when any part fails to load.
    int LoadWhole(CPdfDocument &target);
    // The same, but parts that fail to load are left out.
    int LoadWholeHeld(std::unique_ptr<CPdfDocument> &holder);
    int LoadWholeNew(std::unique_ptr<CPdfDocument> &document);
    int RestoreFirstPartToFile(const std::string &containerPath, const std::string &target);
    int RestorePartFileToFile(const std::string &partFile, const std::string &target);

    // The document saved linearized, in stored piece order (PDFToMemory) or plain.
    static void PDFToMemory(CPdfDocument &document, EBookBuffer &holder, int &length, CLogFile *log,
                            const std::string &title = std::string(), const EBookAllocator &allocator = {});
    static EBookBuffer PDFToPlainMemory(CPdfDocument &document, int &length, CLogFile *log,
                                        const std::string &title = std::string(), const EBookAllocator &allocator = {});
    // The document saved linearized into "<target>.temp", then copied into the target in stored piece
    // order with one piece in memory; the temporary file goes. The target takes its name only once
    // whole: false, and nothing at the target, when any step failed. It is not synced to the disk: it is
    // a step on the way to a container, which is.
    static bool SavePDFToFile(CPdfDocument &document, const std::string &target, CLogFile *log,
                              const std::string &title = std::string());

    // ---- Writing (EBookWriting.cpp) ----

    // Writes a version-2 container of the document in GetPartCount() parts. 1 on success, -2 when the
    // container or one of its parts cannot be written, or the book cannot be stored in the format.
    int Save(CPdfDocument &document, const std::string &path);
    // The same; documentDone runs as soon as the document is no longer read (before the files are
    // written and synced), so that the caller can release it meanwhile.
    int Save(CPdfDocument &document, const std::string &path, const std::function<void()> &documentDone);

    // ---- Conversion (EBookConversion.cpp) ----

    // PDF file to container with one part. 1 done, -1 PDF file missing, -2 PDF not opened or container
    // not written.
    static int ConvertPDF(const std::string &pdfPath, const std::string &bookPath, const std::string &metadataText,
                          CLogFile *log);

    // ---- Page images and online export (EBookPageImages.cpp, EBookOnlineExport.cpp) ----

    // Counters of a version-4 online export; the renderer advances done itself.
    struct ExportProgress
    {
        uint64_t done = 0;
        uint64_t total = 0;
    };

    // Renders pages first to last (-1: the document's last) of a PDF file to JPEG files (quality 100)
    // "<folder>/<namePattern with the page number for its %d>": 1.53 pixels per point times the zoom,
    // sides capped at 1500, a result narrower than 600 enlarged to width 800. 1 when every page was
    // written (also when first > last), 0 at the first page that could not be rendered or written
    // (the pages before keep their files). The counter, when given, grows by one per page.
    static int SavePagesAsJPG(CLogFile *log, const std::string &pdfPath, const std::string &folder,
                              const std::string &namePattern, int firstPage, int lastPage, double zoom,
                              uint64_t *counter);
    // Every page of the document as "<folder>/<stamp>page<n>.jpg"; the result of SavePagesAsJPG.
    int ExportJPG(CPdfDocument &document, const std::string &folder);

    // Online container of the document's page images: version 2 (32-bit offsets) or, with the Ex form,
    // version 4 (64-bit offsets, progress, images kept on request). 1 done; -1 a page image could not
    // be made or stored, or the file could not be written; -3 the output file was not created.
    int ExportOnline(CPdfDocument &document, const std::string &outputPath);
    int ExportOnlineEx(CPdfDocument &document, const std::string &outputPath, bool deleteImages,
                       ExportProgress *progress);
    // Version-4 online container of the JPEG files the pattern names with 1, 2, 3 ... (as long as they
    // exist in a row); the files stay. Results as above.
    int ExportOnlineFromImages(const std::string &imagePattern, const std::string &outputPath);
    // "<temporary folder>/<stamp>page" of the last online export's images.
    const std::string &GetOnlineImagePrefix() const { return m_onlineImagePrefix; }

    // The pattern with the number in place of its first %d ("%%" gives "%"); never used as a format.
    static std::string FormatPageImageName(const std::string &namePattern, int page);
    static std::string JoinFolderPath(const std::string &folder, const std::string &name);
    // The folder of the online export's temporary files: "temp" in the library's cache folder.
    static std::string OnlineTemporaryFolder();
    // Removes the folder's entries last written more than two whole days ago; read-only entries are
    // made writable whatever their age. Log lines start new titles in the given variable.
    static void CleanOnlineTemporaryFolder(CLogFile *log, std::string &title, const std::string &folder);
    // The metadata pairs "name=value" joined by "&", as many whole pairs as the 999-byte field holds.
    static std::string JoinMetadataText(const CNameValueList &metadata);

private:
    bool FindPageImage(int page, uint64_t &offset, uint32_t &length) const;
    void WriteLog(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void Fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
    int LoadPart(std::unique_ptr<CPdfDocument> &document, int part, bool &containerPart);
    int LoadPartFromTemporaryFile(std::unique_ptr<CPdfDocument> &document, int part);
    int LoadWholeSkipping(std::unique_ptr<CPdfDocument> &document, bool logLines);
    // Writes the first part into the container and every other part into a new part file that replaces
    // the old one only when its writer is committed.
    int CopySinglePart(CPdfDocument &document, const std::string &path, ebookfile::FileCursor *container,
                       std::vector<uint32_t> &blockSizes, EBookEntry32 &firstPart,
                       const std::function<void()> &documentDone);
    int SaveParts(CPdfDocument &document, const std::string &path, ebookfile::FileCursor *container,
                  std::vector<uint32_t> &blockSizes, EBookEntry32 &firstPart,
                  std::vector<std::unique_ptr<platform::AtomicFileWriter>> &partFiles,
                  const std::function<void()> &documentDone);

    RefPtr<CNameValueList> m_metadata;
    std::vector<unsigned char> m_pageImageTable; // the bytes read, possibly fewer than declared
    bool m_hasPageImageTable = false;
    uint64_t m_pageImageTableLength = 0; // declared length
    int m_pageCount = 0;
    std::string m_path;
    std::string m_extension;
    std::string m_catalogue;
    EBookEntry32 m_table32[20];
    EBookEntry64 m_table64[20];
    int16_t m_version = -1;
    int m_partCount = 1;
    std::vector<uint32_t> m_partSizes;
    CLogFile *m_log = nullptr;
    std::string m_logTitle;
    EBookAllocator m_allocator;
    std::string m_errorText;
    // The container Open read, kept for reading its first part.
    std::unique_ptr<ebookfile::FileCursor> m_container;

    // Page images and online export.
    int ExportOnlineFromDocument(int version, CPdfDocument &document, const std::string &outputPath, bool deleteImages,
                                 ExportProgress *progress);
    std::string m_onlineImagePrefix;
};
