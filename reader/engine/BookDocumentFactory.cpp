/*
 * Turns a path and its loaded inputs into an open document. The kind read off the path picks the
 * route: a QVBF book is opened inside the caller's library, while a PDF is read from its file and
 * a container is joined from its loaded buffers. Both routes check the kind again, so each can
 * also be called directly. Callers must test the returned pointer for null; the error string is
 * optional.
 */
#include "reader/engine/BookDocumentFactory.h"

#include "reader/engine/BookFileState.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/engine/PdfBookDocument.h"
#include "reader/engine/QvbfBookDocument.h"

namespace
{

void setError(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}

QList<PdfSource> partSources(const LoadedParts &parts)
{
    QList<PdfSource> sources;
    // The smallest of the three limits wins: a count of 3 with three buffers but two lengths gives
    // two sources.
    for (int i = 0; i < parts.count && i < parts.buffers.size() && i < parts.lengths.size(); ++i)
    {
        PdfSource source;
        // Only the pointer is stored, so the buffer must stay in place for as long as the source
        // is read.
        source.bytes = reinterpret_cast<const unsigned char *>(parts.buffers[i]);
        source.length = static_cast<size_t>(parts.lengths[i]);
        sources.append(source);
    }
    return sources;
}

} // namespace

BookDocumentFactory::Format BookDocumentFactory::formatOf(const QString &path)
{
    // With an empty id the web kind cannot come back, so "epub/a.pdf" is judged by its ending and
    // gives Pdf.
    switch (bookfiles::bookKind(path, QString()))
    {
    case bookfiles::BookKind::PdfFile:
        return Format::Pdf;
    case bookfiles::BookKind::Container:
        return Format::Container;
    default:
        return Format::Qvbf;
    }
}

BookPaging BookDocumentFactory::pagingOf(const QString &path, const QString &bookId)
{
    BookPaging paging;
    // This test has to come before formatOf, which ignores the id: "a.epub" with an id is a web
    // page, without one a reflowing QVBF book.
    if (bookfiles::bookKind(path, bookId) == bookfiles::BookKind::OnlineEpub)
    {
        paging.onWebPage = true;
        return paging;
    }
    const Format format = formatOf(path);
    paging.reflows = format == Format::Qvbf;
    paging.fromParts = format == Format::Container;
    return paging;
}

std::unique_ptr<BookDocument> BookDocumentFactory::open(const BookSource &source, QString *error)
{
    if (formatOf(source.path) == Format::Qvbf)
        return openReflowing(source, error);
    return openPaged(source, error);
}

std::unique_ptr<PdfBookDocument> BookDocumentFactory::openPaged(const BookSource &source, QString *error)
{
    switch (formatOf(source.path))
    {
    case Format::Pdf:
        return PdfBookDocument::openFile(source.path, error);
    case Format::Container: {
        if (source.parts.count <= 0)
        {
            setError(error, QStringLiteral("the container has no loaded parts"));
            return nullptr;
        }
        std::unique_ptr<PdfBookDocument> document =
            PdfBookDocument::openParts(partSources(source.parts), 0, source.path);
        if (!document)
            setError(error, QStringLiteral("no part of the container opens as PDF"));
        return document;
    }
    // Leaves the switch for the shared refusal below, which also covers a value outside the enum.
    case Format::Qvbf:
        break;
    }
    setError(error, QStringLiteral("a QVBF book has no fixed pages"));
    return nullptr;
}

QByteArray BookDocumentFactory::outlineBeside(const QString &path)
{
    return PdfBookDocument::outlineBeside(path);
}

std::unique_ptr<BookDocument> BookDocumentFactory::openReflowing(const BookSource &source, QString *error)
{
    if (!source.library)
    {
        setError(error, QStringLiteral("a QVBF book is read through the e-book library"));
        return nullptr;
    }
    if (formatOf(source.path) != Format::Qvbf)
    {
        setError(error, QStringLiteral("only a QVBF book follows the view's size"));
        return nullptr;
    }
    // The library opens the file last set on it with setFilePath; source.path only served the kind
    // check above.
    if (!source.library->open(source.bookId))
    {
        setError(error, QStringLiteral("the e-book library cannot open the book"));
        return nullptr;
    }
    return std::make_unique<QvbfBookDocument>(source.library);
}
