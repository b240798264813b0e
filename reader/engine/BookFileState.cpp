/*
 * Judges a book by the text of its path and by the files found beside it. Kind detection and the
 * last-page test work on their arguments alone, while the completeness check looks at the disk and
 * may load the e-book library to count pages. Its result is what the later functions take as their
 * complete argument.
 */
#include "reader/engine/BookFileState.h"

#include "reader/engine/EbookLibrary.h"

#include <QFileInfo>

namespace bookfiles
{

BookKind bookKind(const QString &path, const QString &bookId)
{
    // Matches "epub" anywhere in the path, folders included and in lower case only, and wins over
    // the endings below.
    if (path.contains(QStringLiteral("epub")) && !bookId.isEmpty())
        return BookKind::OnlineEpub;
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return BookKind::PdfFile;
    if (path.endsWith(QStringLiteral(".ebk"), Qt::CaseInsensitive))
        return BookKind::Container;
    return BookKind::Qvbf;
}

bool isSingleFileBook(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    EbookLibrary library;
    library.setFilePath(path);
    const int pages = library.ebkPageCount();
    // A failed count of -1 is not a single file; 0 to 19 pages are, and 20 already needs parts.
    return pages >= 0 && pages < kSingleFilePageLimit;
}

bool filesComplete(const QString &path)
{
    if (!path.contains(QStringLiteral(".ebk"), Qt::CaseInsensitive))
        return true;
    if (isSingleFileBook(path))
        return true;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // For "/b/a.ebk" this looks for "/b/a.ebk.part1" up to "/b/a.ebk.part9"; one absent file is
    // enough to fail.
    for (int part = 1; part <= kPartFileCount; ++part)
        if (!QFileInfo::exists(QStringLiteral("%1.part%2").arg(absolute).arg(part)))
            return false;
    return true;
}

QString downloadAllCorrection(bool complete, const QString &downloadAll)
{
    if (complete && downloadAll != QStringLiteral("true"))
        return QStringLiteral("true");
    if (!complete && downloadAll == QStringLiteral("true"))
        return QStringLiteral("false");
    return QString();
}

bool isLastPageOfBook(int page, const QString &totalPageCount, int loadedPages, bool complete,
                      const QString &downloadAll, const QString &path)
{
    // toInt gives 0 for text such as "abc", so 12 loaded pages then make index 11 the last.
    int total = totalPageCount.toInt();
    if (total == 0)
        total = loadedPages;
    return page == total - 1 && complete && downloadAll == QStringLiteral("true") &&
           !path.contains(QStringLiteral("pdf"), Qt::CaseInsensitive);
}

} // namespace bookfiles
