/*
 * Holds the listed books with a check flag for each, kept in two vectors that must stay the same
 * length and order, so rows are inserted and removed in both. One row number marks the download
 * and is shifted when rows before it come or go. When the list is replaced, checks are carried
 * over by file path, and those without a row wait in m_hiddenChecks. Changes to a row are
 * announced through dataChanged, which makes attached views repaint.
 */
#include "reader/view/ShelfBookModel.h"

#include "reader/view/ShelfText.h"

#include <QSet>

#include <utility>

ShelfBookModel::ShelfBookModel(QObject *parent) : QAbstractListModel(parent)
{
}

ShelfBookModel::~ShelfBookModel() = default;

int ShelfBookModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_books.size();
}

QVariant ShelfBookModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_books.size())
        return {};
    const ShelfBook &book = m_books[index.row()];
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return book.name;
    case PathRole:
        return book.filePath;
    case BookIdRole:
        return book.bookId;
    case CoverRole:
        return book.cover;
    case AuthorRole:
        return book.author;
    case CheckRole:
        return m_checked[index.row()];
    case DownloadingRole:
        return index.row() == m_downloadRow;
    case DownloadPercentRole:
        // The percent belongs to the download row alone; the other rows answer 0.
        return index.row() == m_downloadRow ? m_downloadPercent : 0;
    default:
        return {};
    }
}

// Only the check can be changed this way. True means the request was accepted, even if the row
// already had that value.
bool ShelfBookModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_books.size() || role != CheckRole)
        return false;
    setChecked(index.row(), value.toBool());
    return true;
}

Qt::ItemFlags ShelfBookModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ShelfBookModel::setBooks(QVector<ShelfBook> books)
{
    // The checked books must be gathered before m_books is replaced, as their rows are gone
    // afterwards. The moved-from vector is cleared so that it can be filled afresh.
    QVector<ShelfBook> checked = std::move(m_hiddenChecks);
    m_hiddenChecks.clear();
    for (int row = 0; row < m_books.size(); ++row)
        if (m_checked[row])
            checked.append(m_books[row]);
    beginResetModel();
    m_books = std::move(books);
    m_checked = QVector<bool>(m_books.size(), false);
    if (!checked.isEmpty())
    {
        QSet<QString> paths;
        for (const ShelfBook &book : checked)
            paths.insert(book.filePath);
        for (int row = 0; row < m_books.size(); ++row)
            if (paths.contains(m_books[row].filePath))
                m_checked[row] = true;
        // Paths are taken out in a second pass because two rows may share one; removing at the
        // first match would leave the second row unchecked. With A and B checked and a new list of
        // B and C, B is ticked and only A remains in paths.
        for (int row = 0; row < m_books.size(); ++row)
            paths.remove(m_books[row].filePath);
        // remove() is true only the first time for a path, so a book gathered twice is kept once.
        for (const ShelfBook &book : checked)
            if (paths.remove(book.filePath))
                m_hiddenChecks.append(book);
    }
    m_downloadRow = -1;
    endResetModel();
}

void ShelfBookModel::hideAll()
{
    setBooks({});
}

void ShelfBookModel::appendBook(const ShelfBook &book)
{
    beginInsertRows({}, m_books.size(), m_books.size());
    m_books.append(book);
    m_checked.append(false);
    endInsertRows();
}

void ShelfBookModel::prependBook(const ShelfBook &book)
{
    beginInsertRows({}, 0, 0);
    m_books.prepend(book);
    m_checked.prepend(false);
    // The downloading book has moved down by one, say from row 2 to row 3.
    if (m_downloadRow >= 0)
        ++m_downloadRow;
    endInsertRows();
}

bool ShelfBookModel::updateBook(const ShelfBook &book)
{
    const int row = rowOfPath(book.filePath);
    if (row < 0)
        return false;
    m_books[row] = book;
    changed(row);
    return true;
}

void ShelfBookModel::setBookAt(int row, const ShelfBook &book)
{
    if (row < 0 || row >= m_books.size())
        return;
    m_books[row] = book;
    changed(row);
}

void ShelfBookModel::removeRow(int row)
{
    if (row < 0 || row >= m_books.size())
        return;
    beginRemoveRows({}, row, row);
    m_books.remove(row);
    m_checked.remove(row);
    // With the download at row 5, removing row 2 moves it to 4, while removing row 5 ends its
    // display. The removed book's check is dropped, not kept as hidden.
    if (m_downloadRow == row)
        m_downloadRow = -1;
    else if (m_downloadRow > row)
        --m_downloadRow;
    endRemoveRows();
}

void ShelfBookModel::clear()
{
    // The checks have to go before setBooks, which would otherwise carry them over as hidden ones.
    m_hiddenChecks.clear();
    m_checked.fill(false);
    setBooks({});
}

ShelfBook ShelfBookModel::bookAt(int row) const
{
    return row >= 0 && row < m_books.size() ? m_books[row] : ShelfBook();
}

int ShelfBookModel::rowOfPath(const QString &path) const
{
    for (int row = 0; row < m_books.size(); ++row)
    {
        if (m_books[row].filePath == path)
            return row;
    }
    return -1;
}

QVector<int> ShelfBookModel::rowsOfCover(const QString &cover) const
{
    QVector<int> rows;
    // An empty cover would match all books that have none.
    if (cover.isEmpty())
        return rows;
    for (int row = 0; row < m_books.size(); ++row)
    {
        if (m_books[row].cover == cover)
            rows.append(row);
    }
    return rows;
}

int ShelfBookModel::rowOfBookId(const QString &bookId) const
{
    if (bookId.isEmpty())
        return -1;
    for (int row = 0; row < m_books.size(); ++row)
    {
        if (m_books[row].bookId == bookId)
            return row;
    }
    return -1;
}

void ShelfBookModel::setChecked(int row, bool checked)
{
    if (row < 0 || row >= m_books.size() || m_checked[row] == checked)
        return;
    m_checked[row] = checked;
    changed(row);
}

// Touches the listed rows only; books checked while hidden keep their state.
void ShelfBookModel::setAllChecked(bool checked)
{
    if (m_books.isEmpty())
        return;
    m_checked.fill(checked);
    emit dataChanged(index(0), index(m_books.size() - 1), {CheckRole});
}

// Appends to both lists without emptying them, in step, so that an id stands at the same place as
// its path when both start equally long. Only anyPdf is reset.
void ShelfBookModel::checkedBooks(QStringList &paths, QStringList &ids, bool &anyPdf) const
{
    anyPdf = false;
    const auto take = [&](const ShelfBook &book) {
        paths.append(book.filePath);
        ids.append(book.bookId);
        if (formatText(tileKind(book.local, book.filePath, book.qvbfFlag, book.fileType)) == QLatin1String("PDF"))
            anyPdf = true;
    };
    for (int row = 0; row < m_books.size(); ++row)
        if (m_checked[row])
            take(m_books[row]);
    for (const ShelfBook &book : m_hiddenChecks)
        take(book);
}

void ShelfBookModel::forgetChecks(const QStringList &paths)
{
    // Runs backwards so that a removal does not shift entries still to be looked at.
    for (int i = m_hiddenChecks.size() - 1; i >= 0; --i)
        if (paths.contains(m_hiddenChecks[i].filePath))
            m_hiddenChecks.remove(i);
}

void ShelfBookModel::setDownloadRow(int row)
{
    const int old = m_downloadRow;
    m_downloadRow = row >= 0 && row < m_books.size() ? row : -1;
    m_downloadPercent = 0;
    // Both rows are repainted, the one that loses the bar and the one that gains it; -1 is ignored
    // by changed().
    changed(old);
    changed(m_downloadRow);
}

void ShelfBookModel::setDownloadPercent(int percent)
{
    // An unchanged percent is not announced, which saves a repaint for repeated progress reports.
    if (m_downloadRow < 0 || percent == m_downloadPercent)
        return;
    m_downloadPercent = percent;
    changed(m_downloadRow);
}

void ShelfBookModel::changed(int row)
{
    // No roles are named, which tells views that anything in the row may have changed.
    if (row >= 0 && row < m_books.size())
        emit dataChanged(index(row), index(row));
}
