#pragma once

// What the user does to the books on the shelf: moving them between categories, deleting them with or
// without their files, importing PDF files, and the category changes made while offline. The shelf
// document changes and is saved here; the requests to the service are the caller's.

#include <QString>
#include <QStringList>

class DefaultShelf;
class ShelfPage;

class ShelfActions
{
public:
    ShelfActions(DefaultShelf &shelf, ShelfPage &page, const QString &dataRoot);

    // Moves the user's books to the category at the index; the ids of the moved service books (to be
    // reported with an empty old category). Books already there are skipped.
    QStringList moveBooks(const QStringList &paths, int categoryIndex);

    struct Deletion
    {
        // Service books to release (not borrow mode) or to return (borrow mode); empty for a guest or
        // without a session.
        QStringList release;
        QStringList giveBack;
        // A book folder could not be removed ("文件夹删除失败").
        bool folderNotRemoved = false;
    };
    // The service books among the paths that leave the user's loans; to be sent before the records go.
    Deletion booksToGiveBack(const QStringList &paths, bool hasSession, bool guest, bool borrowMode) const;
    // Removes the books' shelf entries, files when asked, and records. The file of an imported PDF is the
    // file the shelf names (of a book imported as a copy: the copy and the file it was made from).
    Deletion deleteBooks(const QStringList &paths, bool deleteFiles, bool hasSession, bool guest, bool borrowMode);

    // Adds each PDF, where it lies, with a cover to the category (index into the shelf's categories; -1
    // "未分类"), titled with its file name (without ".pdf"), with the author the document states. Books
    // already on the shelf are moved or named in a message. The titles of the books added or moved; the shelf view shows the last of them.
    QStringList importPdfs(const QStringList &files, int categoryIndex);

private:
    DefaultShelf &m_shelf;
    ShelfPage &m_page;
    QString m_dataRoot;
};
