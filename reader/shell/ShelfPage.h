#pragma once

// The main window's side of the bookshelf page: which records the page shows, in which order, where a
// changed book goes, and which entry shows the download in progress. The page's list (ShelfList) holds
// the shown books as rows of a model and paints only those in sight, so a shelf of thousands of books
// shows its first screen quickly.

#include <QDomNamedNodeMap>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

#include "reader/data/ShelfBook.h"
#include "reader/view/ShelfEntry.h"
#include "reader/view/ShelfList.h"

class ClassifyList;
class DefaultShelf;
struct ShelfContent;

// The main window's download state: it decides which entry shows download progress.
struct ShelfDownloadState
{
    bool downloading = false;
    QString downloadBookId;
    bool downloadRequested = false;
    // currentBookValues["bookid"] and the current book's path.
    QString currentBookId;
    QString bookPath;
};

class ShelfPage : public QObject
{
    Q_OBJECT
public:
    ShelfPage(DefaultShelf &shelf, ShelfList *list, QObject *parent = nullptr);
    ~ShelfPage() override;

    void setUserId(const QString &userId) { m_userId = userId; }
    QString userId() const { return m_userId; }
    void setGuest(bool guest);
    void setSearchText(const QString &text) { m_searchText = text; }
    QString searchText() const { return m_searchText; }
    void setCategoryTree(ClassifyList *tree) { m_tree = tree; }
    ShelfDownloadState &download() { return m_download; }
    ShelfList *list() const { return m_list; }

    // The entry that shows the book (by path or by id), if the page shows it.
    std::optional<ShelfEntry> shownBook(bool byPath, const QString &key) const;
    // The same, or for a book on the shelf that the page does not show (another category), the entry
    // its record would make.
    std::optional<ShelfEntry> bookEntry(bool byPath, const QString &key) const;
    // The book's record on the shelf, by the path the entry shows.
    QDomNamedNodeMap recordOf(const ShelfBook &book) const;
    // Shows the record's book at the end or the top; a book already shown is updated where it is.
    void addBook(const QDomNamedNodeMap &record, bool atEnd);
    // Shows the record's changed book where the sort mode puts it; a book not shown yet is added.
    void refreshBook(bool byPath, const QString &key, const QDomNamedNodeMap &record);
    // Shows the record's changed book in the row that shows it now (found by path or id); false when
    // no row shows it.
    bool updateBook(bool byPath, const QString &key, const QDomNamedNodeMap &record);
    // Shows the records that pass the filters; the number shown.
    int showBooks(const QList<int> &indexes, bool all);
    // Shows the first count of the user's books among the first books of a shelf file still being read
    // (read-only: no record changes); false, showing nothing, when fewer of them are there.
    bool showFirstBooks(const ShelfContent &first, int count);
    void showCategory(const QString &classify);
    bool isUserBook(int index) const;
    // Selects the user's books (the shelf's selection) and shows the category; reread: the shelf file
    // is read again first.
    void reload(const QString &classify, bool reread = true);
    // Sorts the shelf for the mode and writes it to the shelf file at once.
    void sortBooks(int mode);

    // The entry of the book with this id shows the download from now on; an empty id shows none.
    void showDownloadOf(const QString &bookId);
    // The download of the book was paused: its entry shows the record's kept progress.
    void showPaused(const QString &bookId, const QDomNamedNodeMap &record);

public slots:
    // The download's progress, shown on the entry of the book being downloaded. At 100 the entry
    // shows the book again.
    void forwardProgress(qreal percent, QString speed);

private:
    // The book as the page shows it: an interrupted download that kept nothing starts over (in the
    // record too; saved is set when the record changed).
    ShelfBook prepared(const QDomNamedNodeMap &record, bool &changed);
    bool startsOver(const ShelfBook &book) const;
    bool isDownloadBook(const ShelfBook &book) const;
    // Takes the row off and shows the record's book at the end or the top; the download stays on it.
    void moveRow(int row, const QDomNamedNodeMap &record, bool atEnd);
    void markDownloadRow();

    DefaultShelf &m_shelf;
    QPointer<ShelfList> m_list;
    ClassifyList *m_tree = nullptr;
    QString m_userId;
    QString m_searchText;
    ShelfDownloadState m_download;
    // The book whose entry shows the download since showDownloadOf (it wins over the state above, which
    // the window hands over only when it shows the shelf), and the last percent of the book downloaded.
    QString m_markedBookId;
    QString m_percentBookId;
    int m_percent = 0;
};
