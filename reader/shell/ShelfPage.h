#pragma once

// The main window's side of the bookshelf page: which records become tiles, how a tile is filled from
// its record, where a re-shown tile goes, and the tiles of one category. The page's entries are made
// at once and their tiles when they come into view (ShelfList), so a shelf of thousands of books shows
// its first screen quickly.

#include <QDomNamedNodeMap>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "reader/data/ShelfBook.h"
#include "reader/view/ShelfList.h"

class ClassifyList;
class DefaultShelf;
class IconCover;
class QListWidgetItem;
class ShelfList;

// The main window's download state: it decides which tile shows download progress.
struct ShelfDownloadState
{
    bool downloading = false;
    QString downloadBookId;
    bool downloadRequested = false;
    // currentBookValues["bookid"] and the current book's path.
    QString currentBookId;
    QString bookPath;
    // The download worker; its progress goes to the tile of the book it fetches.
    QPointer<QObject> worker;
};

class ShelfPage : public QObject
{
    Q_OBJECT
public:
    ShelfPage(DefaultShelf &shelf, ShelfList *list, QObject *parent = nullptr);
    ~ShelfPage() override;

    void setUserId(const QString &userId) { m_userId = userId; }
    QString userId() const { return m_userId; }
    void setGuest(bool guest) { m_guest = guest; }
    void setSearchText(const QString &text) { m_searchText = text; }
    QString searchText() const { return m_searchText; }
    void setCategoryTree(ClassifyList *tree) { m_tree = tree; }
    ShelfDownloadState &download() { return m_download; }
    ShelfList *list() const { return m_list; }

    bool fillTile(IconCover *tile, const QDomNamedNodeMap &record);
    // Fills the tile from the book read from the record; an interrupted download is reset in the record.
    bool fillTile(IconCover *tile, const ShelfBook &book, const QDomNamedNodeMap &record);
    // An entry for the book, at the end or the top; its tile is made when it comes into view.
    QListWidgetItem *createTile(const QDomNamedNodeMap &book, bool atEnd);
    // The entry of the book, made when item is null; it is shown.
    QListWidgetItem *updateTile(const QDomNamedNodeMap &book, QListWidgetItem *item);
    QListWidgetItem *findTileItem(bool byPath, const QString &key, bool sameView = true) const;
    void refreshTile(bool byPath, const QString &key, const QDomNamedNodeMap &book);
    // Shows the records that pass the filters; the number shown.
    int showBooks(const QList<int> &indexes, bool all);
    void showCategory(const QString &classify);
    bool isUserBook(int index) const;
    // Selects the user's books (the shelf's selection) and shows the category; reread: the shelf file
    // is read again first.
    void reload(const QString &classify, bool reread = true);
    // Sorts the shelf for the mode at once; the order is written to the shelf file a moment later, so
    // that trying one sort after another does not write the whole shelf each time (and not over a file
    // that was written meanwhile).
    void sortBooks(int mode);
    // Writes a sorted order that is not in the file yet.
    void saveOrder();

    // The record an entry shows.
    QDomNamedNodeMap bookOf(QListWidgetItem *item) const;
    // The tile that shows the download's progress from now on (tiles are rebuilt during a download).
    void setProgressTile(IconCover *tile);

public slots:
    // The download's progress, handed on in the GUI thread to the tile that shows it, if it still exists.
    void forwardProgress(qreal percent, QString speed);

signals:
    // A tile was made; the main window connects its signals (delete, move, click).
    void signal_tileCreated(IconCover *tile);

private:
    IconCover *buildTile(QListWidgetItem *item);
    void remember(QListWidgetItem *item, const QDomNamedNodeMap &book);
    // What a tile built from the record shows, as one text.
    QString lookOf(const ShelfBook &book) const;

    DefaultShelf &m_shelf;
    QPointer<ShelfList> m_list;
    ClassifyList *m_tree = nullptr;
    QString m_userId;
    QString m_searchText;
    bool m_guest = false;
    ShelfDownloadState m_download;
    // The record of each entry, by the key the entry carries.
    QHash<quint64, QDomNamedNodeMap> m_books;
    quint64 m_lastRecordKey = 0;
    QPointer<IconCover> m_progressTile;
    QTimer m_orderSave;
};
