#pragma once

#include "reader/data/DomDocument.h"
#include "reader/data/ShelfFileReader.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

// The bookshelf, "book.xml": the user's categories and the books (downloaded, borrowed and imported)
// with their attributes. A book is a DOM attribute map, a handle: copies of the shelf share every
// book's attributes, while the lists of books are their own. A shelf whose load waits until it is
// first used (loadWhenUsed) finishes that load in whichever operation comes first.
class DefaultShelf : public DomDocument
{
public:
    // A category: its name and the time it was made or renamed, "yyyy-MM-dd hh:mm:ss".
    using Classify = QPair<QString, QString>;

    // The version written into the file's root element.
    static constexpr const char *kFileVersion = "1.8.2";
    // A pseudo category that is never read from the file.
    static const QString kUnclassified;

    DefaultShelf();
    DefaultShelf(const DefaultShelf &) = default;
    DefaultShelf &operator=(const DefaultShelf &) = default;
    ~DefaultShelf();

    void setFileName(const QString &path) override;
    void clear() override;
    // 0, or -1 when the file does not open or parse; the shelf then keeps what it held. A file that holds
    // what the shelf holds (it read or wrote it, and neither changed since) is not read again.
    int load() override;
    // Loads the shelf when it is first used, not now, if its file is being read ahead: the caller need
    // not wait for that read. Copies made meanwhile take the same books when they are first used.
    void loadWhenUsed();
    // While the shelf's load waits for its first use: the file's version, categories and first books
    // as read ahead (waiting for those only), sorted as the shelf sorts its books; none when the shelf
    // is loaded. Only to be looked at: the shelf's load takes the same books.
    std::optional<ShelfContent> firstBooksRead() const;
    // 0, or -1 when the file could not be written; the shelf in memory stays either way. Writes the
    // shelf's background saves still waiting first.
    int save() override;
    // Writes the shelf on the writer's thread: the window does not wait. A later load or save of the file
    // waits for it; the program's end finishes it.
    void saveInBackground();
    // Starts reading the file on a worker thread; the first load of that file takes what it read.
    static void readAhead(const QString &path);

    QString version() const
    {
        awaitLoad();
        return m_version;
    }
    // The mode the books are sorted in: the one stored in the file until the user chooses another.
    int sortMode() const;
    void setSortMode(int mode);
    // Re-sorts the books for the mode without saving: the new order reaches the file with the next
    // save or saveOrder. A load in between sorts what it reads the same way.
    void sortBy(int mode);
    bool hasUnsavedOrder() const { return m_unsavedOrder.on; }
    // Writes an order that sortBy left unsaved, unless another writer replaced the file meanwhile.
    int saveOrder();

    QDomNamedNodeMap bookAt(int position) const;
    // The first book whose attribute key1 is value1 and key2 is value2; an empty value finds nothing. A
    // book imported with no owner counts as every user's.
    QDomNamedNodeMap findBook(const QString &key1, const QString &value1, const QString &key2,
                              const QString &value2) const;
    // The user's book of that id; none for an empty id.
    QDomNamedNodeMap findBookById(const QString &userId, const QString &bookId) const;
    // Sets attributes of the user's book of that id, found by its id; false when the shelf has no such
    // book. The caller saves.
    bool setBookAttributes(const QString &userId, const QString &bookId, const QMap<QString, QString> &attributes);
    int indexOfBook(const QString &userId, const QString &bookId) const;
    int indexOfLocalFile(const QString &path) const;
    void insertBook(const QDomNamedNodeMap &book, int position);
    void addBook(const QDomNamedNodeMap &book, const QString &key);
    void removeBookAt(int position);
    void removeBook(const QString &key1, const QString &value1, const QString &key2, const QString &value2);
    // Removes this user's platform books that none of the lists names (each list holds JSON texts of
    // objects with a "bookId"), then saves in the background. Imported books stay.
    void removeMissingBooks(const QMap<QString, QStringList> &listed, const QString &userId);
    // The same with the listed ids.
    void removeMissingBooks(const QSet<QString> &listedIds, const QString &userId);
    void setAttributes(const QDomNamedNodeMap &book, const QMap<QString, QString> &attributes);
    void setAttribute(const QDomNamedNodeMap &book, const QString &name, const QString &value);

    QStringList bookKeys() const
    {
        awaitLoad();
        return m_bookKeys;
    }
    int bookCount() const
    {
        awaitLoad();
        return m_books.size();
    }
    int countBooks(const QString &key, const QString &value);
    int countUserBooks(const QString &userId);
    int countLocalBooks();
    QList<int> visibleBooks() const
    {
        awaitLoad();
        return m_visibleBooks;
    }

    // The user whose categories the shelf shows and changes; the other users' stay in the file as they
    // are. A category of an older file, which names no user, is every user's until one changes it.
    void setClassifyUser(const QString &userId);
    QString classifyUser() const { return m_classifyUser; }

    // The categories are all read before any book: a shelf whose load waits for its file's read need
    // wait only for the file's first books to answer these four.
    QList<Classify> classifies() const { return loadedClassifies(); }
    int classifyCount() const { return loadedClassifies().size(); }
    QString classifyName(int position) const;
    bool indexOfClassify(const QString &name, int &position) const;
    QVector<int> booksOfClassify(const QString &name) const;
    bool createClassify(const QString &name);
    bool renameClassifyAt(int position, const QString &newName);
    bool renameClassify(const QString &oldName, const QString &newName);
    void mergeClassify(const QString &name, const QString &time);

private:
    struct Snapshot;
    struct PendingLoad;
    // Finishes a load that waits for the first use. A waiting shelf is never a const object: it waits
    // only after loadWhenUsed or as a copy of such a shelf.
    void awaitLoad() const;
    // The content of the file's read ahead, once for all copies of a waiting shelf; false when there is
    // none to take.
    bool takeReadAhead(const std::shared_ptr<PendingLoad> &pending, ShelfContent &content, QString &stamp);
    // The file's first books read ahead while the load waits, else null.
    std::shared_ptr<const ShelfContent> firstBooksReadAhead() const;
    const QList<Classify> &loadedClassifies() const;
    Snapshot snapshot() const;
    static QByteArray fileBytes(const Snapshot &snapshot);
    // The positions of the snapshot's books in the order the file gets them.
    static std::vector<int> writtenOrder(const Snapshot &snapshot);
    // True when the file holds what the shelf holds or its own background save is about to write it.
    bool fileHoldsShelf();
    // Waits for the background saves of the file and learns what the shelf's own left on the disk.
    void waitForSaves();
    // Puts a shelf just written into the form a read of its file gives.
    void takeReadForm();
    void sortBooks();
    void buildClassifyIndex();
    QString nextLocalKey() const;

    // Splits categories read from the file into the user's own (and the unowned) and the other users'.
    void takeClassifies(const QList<Classify> &classifies, const QStringList &owners);

    // The categories the user sees.
    QList<Classify> m_classifies;
    // The shown categories that name no user.
    QSet<QString> m_unownedClassifies;
    // The other users' categories: owner, then (name, time).
    QList<QPair<QString, Classify>> m_otherClassifies;
    QString m_classifyUser;
    // The user's categories among the first books read ahead.
    mutable QList<Classify> m_firstClassifies;
    QList<QDomNamedNodeMap> m_books;
    QStringList m_bookKeys;
    QMap<int, QVector<int>> m_classifyIndex;
    QList<int> m_visibleBooks;
    int m_sortMode = 0;
    // The last sort was oldest first: books of equal time stand in the reverse of their stored order,
    // also in the file this shelf writes and reads back, and a new sort starts from the stored order.
    bool m_tiesReversed = false;
    // Only the shelf that sorted owns its unsaved order: a copy must never write an older shelf back.
    struct OwnFlag
    {
        bool on = false;
        OwnFlag() = default;
        OwnFlag(const OwnFlag &) {}
        OwnFlag &operator=(const OwnFlag &) { return *this; }
    };
    OwnFlag m_unsavedOrder;
    // The file as this shelf last read or wrote it; empty when it did neither.
    QString m_fileStamp;
    // The shelf's background save not yet known to have ended; 0 when none.
    quint64 m_saveTicket = 0;
    // Changed in memory since it was last read or written.
    bool m_changed = false;
    // Written since it was last read: a read would sort it and drop what the file does not keep.
    bool m_unread = false;
    QString m_version;
    // The trees the books were read into; they hold their elements.
    QList<QDomDocument> m_trees;
    // Set while the load waits for the first use; shared with the copies made meanwhile.
    std::shared_ptr<PendingLoad> m_pendingLoad;
};
