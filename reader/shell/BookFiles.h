#pragma once

// The files of the books on the shelf: removing a book's files, checking a PDF to import and where its
// cover goes, a book's folder and its catalogue file. Removal never follows a link; it refuses a path
// outside the books' folders, except for an imported PDF file, which the person asks to remove.

#include <QString>

enum class BookFilesRemoval
{
    Removed,
    // Nothing to remove: the file or folder is not there.
    Missing,
    // The path lies outside the data folder's books (or is a link): nothing removed.
    Refused,
    // An entry in the folder could not be removed; the folder stays (no message).
    Stopped,
    // The folder's entries went, the folder itself could not be removed ("文件夹删除失败").
    FolderNotRemoved,
};

// Removes a book's files. A path holding ".pdf" is an imported copy: that file alone. Otherwise the
// folder of the path, with everything in it, when it is a book folder below dataRoot/books.
BookFilesRemoval deleteBookFiles(const QString &path, const QString &dataRoot);

// Removes an imported PDF file the shelf names where it lies (or, for a book imported as a copy, the file
// the copy was made from): only a PDF file, never a link, a folder or another kind of file.
BookFilesRemoval deleteImportSource(const QString &sourcePath);

// Where the cover of an imported PDF is kept: dataRoot/content/<digest of the file's path>_<its name>.png,
// so that covers of equally named files stay apart.
QString importCoverPath(const QString &pdfPath, const QString &dataRoot);

enum class PdfImport
{
    Pdf,
    NotPdf,
    Unreadable,
};
// Whether the file can be put on the shelf as a PDF: readable, and starting as a PDF does.
PdfImport checkImportablePdf(const QString &path);

// dataRoot/books/<user id, or "public" without a session>/<book id>, created when missing; empty for
// an id that cannot be a folder name.
QString bookFolder(const QString &dataRoot, const QString &userId, bool hasSession, const QString &bookId);

// Writes the catalogue list of a book to "<folder>/<book id>.dat" whole; false when it cannot be written.
bool writeCatalogueFile(const QString &folder, const QString &bookId, const QByteArray &json);
