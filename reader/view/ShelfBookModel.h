#pragma once

// The books a shelf page lists, as a list model: one row per book, with the row's selection and the
// download that one row may show. Views draw the rows with ShelfBookDelegate, so only the rows in
// sight cost painting, however many books the shelf holds.

#include "reader/data/ShelfBook.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QVector>

class ShelfBookModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        PathRole = Qt::UserRole + 1,
        BookIdRole,
        CoverRole,
        AuthorRole,
        CheckRole,
        // The download in progress on this row (bool) and its percent (int).
        DownloadingRole,
        DownloadPercentRole,
    };

    explicit ShelfBookModel(QObject *parent = nullptr);
    ~ShelfBookModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every row at once, the download row is dropped. A selected book no longer listed stays
    // selected while hidden, and is selected again when listed again.
    void setBooks(QVector<ShelfBook> books);
    // Empties the list until the next setBooks; selections stay.
    void hideAll();
    void appendBook(const ShelfBook &book);
    void prependBook(const ShelfBook &book);
    // Puts the changed book in its row (found by path); false when no row has it.
    bool updateBook(const ShelfBook &book);
    void setBookAt(int row, const ShelfBook &book);
    void removeRow(int row);
    // Empties the list; selections go too.
    void clear();

    // An empty book for a row out of range.
    ShelfBook bookAt(int row) const;
    int rowOfPath(const QString &path) const;
    int rowOfBookId(const QString &bookId) const;
    // Every row showing that cover (one book may be listed under several paths).
    QVector<int> rowsOfCover(const QString &cover) const;
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    // Paths and ids of the checked books, hidden ones after the listed ones; whether any is a PDF.
    void checkedBooks(QStringList &paths, QStringList &ids, bool &anyPdf) const;
    // The books of these paths, once deleted, are no longer selected while hidden.
    void forgetChecks(const QStringList &paths);

    // The row that shows the download (-1 for none) and its progress.
    void setDownloadRow(int row);
    int downloadRow() const { return m_downloadRow; }
    void setDownloadPercent(int percent);

private:
    void changed(int row);

    QVector<ShelfBook> m_books;
    QVector<bool> m_checked;
    // Books selected and then hidden by another category or a search.
    QVector<ShelfBook> m_hiddenChecks;
    int m_downloadRow = -1;
    int m_downloadPercent = 0;
};
