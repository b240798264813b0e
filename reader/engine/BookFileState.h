#pragma once

// What the files on disk say about a shelf book: which kind of book a path is, whether a container
// has every part it needs, and whether a page is the last page of a complete platform book.

#include <QString>

namespace bookfiles
{

enum class BookKind
{
    OnlineEpub, // read on the online library's web page, never from a local file
    PdfFile,
    Container,
    Qvbf,
};

BookKind bookKind(const QString &path, const QString &bookId);

// Containers of fewer pages than this come as one file, larger ones with nine part files beside it.
constexpr int kSingleFilePageLimit = 20;
constexpr int kPartFileCount = 9;

// The container exists and is small enough to have no part files.
bool isSingleFileBook(const QString &path);
// A container is complete when it is a single-file book or all its part files exist; any other book is.
bool filesComplete(const QString &path);
// The "downloadall" value the record should hold for the completeness; empty when it already does.
QString downloadAllCorrection(bool complete, const QString &downloadAll);

// Whether the page index is the last page of a complete, fully downloaded platform (non-PDF) book.
// totalPageCount is the record's value; loadedPages counts when it is 0 or not a number.
bool isLastPageOfBook(int page, const QString &totalPageCount, int loadedPages, bool complete,
                      const QString &downloadAll, const QString &path);

} // namespace bookfiles
