#pragma once

// The reader's handle on one PDF file or one PDF held in memory (a part of an e-book container). Each
// document has its own MuPDF context, used by one thread at a time: a thread that needs the same PDF
// while another one uses this document opens its own copy with openAgain.

#include "reader/engine/PdfDocumentData.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

class PdfPage;

namespace pdfdraw
{
class PageCookie;
}

// Where a document's bytes come from: a file path, or bytes in memory that someone else keeps alive.
struct PdfSource
{
    QString path;
    const unsigned char *bytes = nullptr;
    size_t length = 0;
};

class PdfDocument
{
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // Null when the file cannot be opened, is protected by a password or has a broken page tree; the
    // reason then goes to error when given.
    static std::unique_ptr<PdfDocument> openFile(const QString &path, QString *error = nullptr);
    // The bytes are not copied: they must stay alive and unchanged until the document is closed.
    static std::unique_ptr<PdfDocument> openMemory(const unsigned char *bytes, size_t length, QString *error = nullptr);
    static std::unique_ptr<PdfDocument> openSource(const PdfSource &source, QString *error = nullptr);
    PdfSource source() const;
    // A second, independent document on the same file or bytes, with a context of its own.
    std::unique_ptr<PdfDocument> openAgain(QString *error = nullptr) const;

    void close();
    bool isOpen() const { return m_data != nullptr; }

    // MuPDF's page count, but never more than the page tree really holds; -1 on a MuPDF error.
    int pageCount() const;
    // At 0, 0 with the page's width and height in points; all zero for an index out of range.
    QRectF pageSize(int index) const;
    // The page's text with one box per character in boxes; empty for an index out of range.
    QString pageText(int index, QList<QRectF> &boxes) const;
    // The loaded page, or null. Every loaded page is tracked, so closing the document first is safe;
    // keep is accepted for callers that say whether they keep the page. Loading runs under the cookie
    // given, else under one of its own with the page deadline; a page that once ran out of time is null
    // at once from then on.
    std::unique_ptr<PdfPage> page(int index, bool keep = true, pdfdraw::PageCookie *cookie = nullptr) const;

    // Pages are never drawn larger than this many pixels.
    static constexpr qint64 maxRenderedPixels = 64LL * 1024 * 1024;

private:
    explicit PdfDocument(std::unique_ptr<PdfDocumentData> data);
    static std::unique_ptr<PdfDocument> open(std::unique_ptr<PdfDocumentData> data, QString *error);

    std::unique_ptr<PdfDocumentData> m_data;
};
