#pragma once

// The one place a book file becomes a BookDocument, and the one place that reads a book's kind off its
// path, as the shelf reads it: a ".pdf" file is a PDF book, an ".ebk" file a container whose PDF parts
// come through the e-book library, anything else a QVBF book the library lays out.

#include "reader/engine/BookDocument.h"
#include "reader/engine/LoadDocument.h"

#include <QString>

#include <memory>

class EbookLibrary;
class PdfBookDocument;

// What a book is opened from. The library is not owned; for a QVBF book or a container it is set on the
// path and stays alive while the document is used. A container's parts are what CLoadDocument read
// through that library; their buffers must outlive the document.
struct BookSource
{
    QString path;
    EbookLibrary *library = nullptr;
    QString bookId;
    LoadedParts parts;
};

// How a book is read, decided once for the book and handed to those that open and show it.
struct BookPaging
{
    // The online library's web page shows the book; there is no file to open.
    bool onWebPage = false;
    // The pages follow the view's size: the reading view lays the book out in its own page columns.
    // Otherwise the paged view shows fixed pages.
    bool reflows = false;
    // Fixed pages that the e-book library first turns back into PDF from a container's parts.
    bool fromParts = false;
};

class BookDocumentFactory
{
public:
    enum class Format
    {
        Qvbf,
        Pdf,
        Container,
    };

    static Format formatOf(const QString &path);
    // The book id tells a book read on the web page from a local file of the same name.
    static BookPaging pagingOf(const QString &path, const QString &bookId = QString());

    // The document for whatever the path holds; null, with the reason in error when given, when it
    // cannot be opened.
    static std::unique_ptr<BookDocument> open(const BookSource &source, QString *error = nullptr);
    // A book of fixed pages: a PDF file, or a container's loaded parts as one book. Null for a QVBF book.
    static std::unique_ptr<PdfBookDocument> openPaged(const BookSource &source, QString *error = nullptr);
    // The table of contents delivered beside a book's file, for a book shown without its document.
    static QByteArray outlineBeside(const QString &path);
    // A QVBF book: the library opens it by its id; its pages come from laying it out for the view.
    static std::unique_ptr<BookDocument> openReflowing(const BookSource &source, QString *error = nullptr);
};
