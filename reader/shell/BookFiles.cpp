/*
 * Decides which book files may be deleted, and where covers, book folders and catalogue files lie.
 * Deletions compare canonical paths with the data folder and report how far they got through
 * BookFilesRemoval. Folder and catalogue names go through DataFolder's name check before a file is
 * written. bookFolder answers failure with an empty path, which writeCatalogueFile refuses, so the
 * two can be chained.
 */
#include "reader/shell/BookFiles.h"

#include "reader/data/DataFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps "/data/books2" from counting as inside "/data/books". An empty folder,
    // as canonicalFilePath gives for a missing one, contains nothing.
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// Removes the folder's entries; links and files are unlinked, never followed.
bool emptyFolder(const QString &folder)
{
    // Hidden and system entries are listed too, since one left behind would make rmdir fail.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
    {
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink() || !entry.isDir())
        {
            // A read-only file cannot be removed on Windows, so write permission is added first.
            // Links are left out because setPermissions would change their target.
            if (!entry.isSymLink())
                QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
            // The first failure ends the work; entries removed before it stay removed.
            if (!QFile::remove(path))
                return false;
            continue;
        }
        if (!emptyFolder(path) || !QDir().rmdir(path))
            return false;
    }
    return true;
}

} // namespace

BookFilesRemoval deleteBookFiles(const QString &path, const QString &dataRoot)
{
    const QString rootPath = QFileInfo(dataRoot).canonicalFilePath();
    QString normal = QDir::fromNativeSeparators(path);
    if (normal.contains(QLatin1String(".pdf"), Qt::CaseInsensitive))
    {
        const QFileInfo file(normal);
        if (!file.exists() && !file.isSymLink())
            return BookFilesRemoval::Missing;
        // The parent is resolved rather than the file, so a link is judged by where it lies, and
        // remove then takes the link and not its target.
        const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
        // The "/x" lets a file directly in the data folder pass: parent "/data" becomes "/data/x",
        // which is inside "/data".
        if (!isInside(parent + QLatin1String("/x"), rootPath))
            return BookFilesRemoval::Refused;
        return QFile::remove(file.absoluteFilePath()) ? BookFilesRemoval::Removed : BookFilesRemoval::Stopped;
    }
    const QString folder = normal.left(normal.lastIndexOf(QLatin1Char('/')));
    const QFileInfo info(folder);
    if (folder.isEmpty() || (!info.exists() && !info.isSymLink()))
        return BookFilesRemoval::Missing;
    const QString books = QFileInfo(rootPath + QLatin1String("/books")).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    // A book folder is books/<user>/<book>: two levels below the books folder, itself no link.
    if (info.isSymLink() || !info.isDir() || !isInside(canonical, books) ||
        QFileInfo(QFileInfo(canonical).path()).path() != books)
        return BookFilesRemoval::Refused;
    if (!emptyFolder(canonical))
        return BookFilesRemoval::Stopped;
    // FolderNotRemoved tells the caller that the contents are gone and only the empty folder
    // remains.
    return QDir().rmdir(canonical) ? BookFilesRemoval::Removed : BookFilesRemoval::FolderNotRemoved;
}

BookFilesRemoval deleteImportSource(const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    if (!source.exists() && !source.isSymLink())
        return BookFilesRemoval::Missing;
    // isFile looks through a link at its target, so links need their own test.
    if (source.isSymLink() || !source.isFile())
        return BookFilesRemoval::Refused;
    QFile file(source.absoluteFilePath());
    // The path may name another file by now: only a PDF goes.
    if (!file.open(QIODevice::ReadOnly) || file.peek(5) != QByteArrayLiteral("%PDF-"))
        return BookFilesRemoval::Refused;
    file.close();
    return file.remove() ? BookFilesRemoval::Removed : BookFilesRemoval::Stopped;
}

QString importCoverPath(const QString &pdfPath, const QString &dataRoot)
{
    const QFileInfo file(pdfPath);
    // The digest comes from the path, not the contents: PDFs of one name in two folders get
    // different covers, and the same path gives the same cover again. "a.b.pdf" ends up as 16 hex
    // digits, then "_a.b.png".
    const QByteArray digest = QCryptographicHash::hash(file.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return dataRoot + QLatin1String("/content/") + QString::fromLatin1(digest) + QLatin1Char('_') + file.completeBaseName() +
           QLatin1String(".png");
}

PdfImport checkImportablePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PdfImport::Unreadable;
    // A file shorter than five bytes yields fewer from peek and so counts as NotPdf.
    return file.peek(5) == QByteArrayLiteral("%PDF-") ? PdfImport::Pdf : PdfImport::NotPdf;
}

QString bookFolder(const QString &dataRoot, const QString &userId, bool hasSession, const QString &bookId)
{
    const QString owner = hasSession ? userId : QStringLiteral("public");
    // Checked before the names are joined into a path, so an unsafe owner or book id creates no
    // folder.
    if (!DataFolder::isSafeName(owner) || !DataFolder::isSafeName(bookId))
        return {};
    const QString folder = QStringLiteral("%1/books/%2/%3").arg(dataRoot, owner, bookId);
    return DataFolder::ensureFolder(folder) ? folder : QString();
}

bool writeCatalogueFile(const QString &folder, const QString &bookId, const QByteArray &json)
{
    const QString path = DataFolder::child(folder, bookId + QLatin1String(".dat"));
    if (folder.isEmpty() || path.isEmpty() || !DataFolder::isSafeName(bookId))
        return false;
    // The data goes to a temporary file that replaces the old one only in commit. A failed write
    // makes commit return false and leaves the old catalogue in place, so write's result needs no
    // check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(json);
    return file.commit();
}
