#pragma once

// The files of the books on the shelf: removing a book's files, copying an imported PDF into the data
// folder, a book's folder and its catalogue file. Removal never follows a link; it refuses a path outside
// the books' folders, except for the PDF file an import was made from, which the user asks to remove.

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

// Removes the file a PDF was imported from: only a PDF file, never a link, a folder or another kind of file.
BookFilesRemoval deleteImportSource(const QString &sourcePath);

// Where the import of a PDF file keeps its copy: dataRoot/imports/<digest of the source path>/<name>.
QString importedCopyPath(const QString &sourcePath, const QString &dataRoot);

enum class PdfImport
{
    Copied,
    NotPdf,
    Unreadable,
    CopyFailed,
};
// Copies the PDF to its import place (replacing an earlier copy), leaving the source as it was.
PdfImport copyImportedPdf(const QString &sourcePath, const QString &copyPath);

// dataRoot/books/<user id, or "public" without a session>/<book id>, created when missing; empty for
// an id that cannot be a folder name.
QString bookFolder(const QString &dataRoot, const QString &userId, bool hasSession, const QString &bookId);

// Writes the catalogue list of a book to "<folder>/<book id>.dat" whole; false when it cannot be written.
bool writeCatalogueFile(const QString &folder, const QString &bookId, const QByteArray &json);
