#pragma once

// PDF document services of the e-book library: open PDF documents from files or memory, copy and
// insert pages between documents (with or without their bookmarks), optimise, and save them to a file
// or into memory, linearized or plain.
//
// Every failure of the engine is turned into a CPdfError at once, so callers take it in their catch
// handlers. A document is not thread-safe; separate documents may be used on separate threads. A
// document used as a source must not be in use on another thread during the copy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class FileView;
typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

// A failure reported by the PDF engine.
class CPdfError : public std::runtime_error
{
public:
    // Error classes of the engine that callers tell apart.
    static constexpr int kMemory = 1;
    static constexpr int kGeneric = 2;

    CPdfError(int code, const std::string &message);

    // The engine's error class; memory exhaustion has its own.
    int GetCode() const { return m_code; }
    bool IsMemoryExhausted() const;

private:
    int m_code;
};

// Converts a path in the system code page into the UTF-8 text the engine opens files by. A path that is
// not valid in the system code page raises CPdfError.
void SetUStringFromAnsi(std::string &target, const std::string &ansi);

class CPdfDocument
{
public:
    // Save flags.
    static constexpr int kSavePlain = 0;
    static constexpr int kSaveLinearized = 16;

    // An empty document without pages.
    CPdfDocument();
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument &) = delete;
    CPdfDocument &operator=(const CPdfDocument &) = delete;

    // A document opened from a PDF file (path in the system code page). Raises CPdfError when the file
    // is missing, damaged beyond repair or needs a password.
    static std::unique_ptr<CPdfDocument> CreateFromFilePath(const std::string &path);
    // The same, with the file mapped into memory, for a document that is walked from end to end (objects
    // are then looked up without a read and a seek each, and the file's bytes take none of the engine's
    // memory).
    static std::unique_ptr<CPdfDocument> CreateFromFileContents(const std::string &path);
    // A document opened from PDF bytes; the bytes are copied, the caller may free them right away.
    static std::unique_ptr<CPdfDocument> CreateFromBuffer(const void *data, size_t length);

    int GetPageCount() const;

    // Appends a copy of the source's 1-based page.
    void PagePushBack(const CPdfDocument &source, int pageNumber);
    // Appends copies of the source's 1-based pages first to last, sharing the resources they share.
    void AppendPages(const CPdfDocument &source, int firstPage, int lastPage);
    // Inserts copies of the source's 1-based pages first to last before this document's 1-based page
    // (page count + 1 appends). With bookmarks, the source's outline items that lead to those pages,
    // or to no page, are copied too, in front of this document's outline when inserting before page 1
    // of a document with pages, else after it.
    void InsertPages(int beforePage, const CPdfDocument &source, int firstPage, int lastPage, bool withBookmarks);

    // Optimises losslessly: the next save drops unused objects, merges duplicates and compresses
    // every stream.
    void Optimize();
    bool IsOptimized() const { return m_optimized; }

    // Saves the whole document to a file (path in the system code page) or into memory.
    void Save(const std::string &path, int flags);
    std::vector<unsigned char> SaveMemoryBuffer(int flags);

    // The engine's objects behind the document, for the library's own page renderer; they belong to the
    // document.
    fz_context *EngineContext() const { return m_context; }
    pdf_document *EngineDocument() const { return m_document; }

    // The pixel size of an image file (JPEG, PNG, ...), path in the system code page.
    static void GetImageFileSize(const std::string &path, int &width, int &height);

private:
    explicit CPdfDocument(fz_context *context);

    fz_context *m_context = nullptr;
    pdf_document *m_document = nullptr;
    // The mapped file a document made by CreateFromFileContents reads from.
    std::unique_ptr<FileView> m_view;
    bool m_optimized = false;
};
