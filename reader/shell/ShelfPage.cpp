/*
 * Turns shelf records into the rows of the page's list and keeps the download display on the right
 * row. Records reach the rows through prepared(), which may reset a dead download in the record
 * and leaves the saving to its caller; showFirstBooks resets only its own copies. Whole views come
 * from reload, showCategory and showBooks, single changes from addBook, refreshBook and
 * updateBook. The download row is chosen by isDownloadBook from m_markedBookId first and
 * m_download second, and the last percent is remembered by book id so that it survives a refill of
 * the list.
 */
#include "reader/shell/ShelfPage.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/ShelfFileReader.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfList.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{

const QString kAll = QStringLiteral("全部分类");

// Changes only the copy that is shown. prepared() writes the same three values to the record, so
// the two must be kept alike.
void startOver(ShelfBook &book)
{
    book.download = QStringLiteral("0");
    book.downProgress.clear();
    book.part.clear();
}

} // namespace

ShelfPage::ShelfPage(DefaultShelf &shelf, ShelfList *list, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_list(list)
{
}

ShelfPage::~ShelfPage() = default;

void ShelfPage::setGuest(bool guest)
{
    if (m_list)
        m_list->setGuest(guest);
}

std::optional<ShelfEntry> ShelfPage::shownBook(bool byPath, const QString &key) const
{
    if (!m_list || key.isEmpty())
        return std::nullopt;
    // rowOf takes "by id" as its second argument, the opposite of byPath, hence the negation here
    // and in the other lookups.
    const int row = m_list->rowOf(key, !byPath);
    if (row < 0)
        return std::nullopt;
    return m_list->entryAt(row);
}

std::optional<ShelfEntry> ShelfPage::bookEntry(bool byPath, const QString &key) const
{
    if (std::optional<ShelfEntry> shown = shownBook(byPath, key))
        return shown;
    if (!m_list || key.isEmpty())
        return std::nullopt;
    const QDomNamedNodeMap record = m_shelf.findBook(QStringLiteral("userid"), m_userId,
                                                     byPath ? QStringLiteral("filepath") : QStringLiteral("bookid"), key);
    if (record.isEmpty())
        return std::nullopt;
    // Built straight from the record without prepared(), so a lookup never changes the shelf.
    return m_list->entryFor(ShelfBook::fromAttributes(record));
}

QDomNamedNodeMap ShelfPage::recordOf(const ShelfBook &book) const
{
    return m_shelf.findBook(QStringLiteral("userid"), m_userId, QStringLiteral("filepath"), book.filePath);
}

bool ShelfPage::startsOver(const ShelfBook &book) const
{
    // The book being downloaded is excluded first; otherwise redrawing its row could reset the
    // progress values of a running download.
    return !isDownloadBook(book) && shelfTileState(book) == 0 && book.download == QLatin1String("-1");
}

ShelfBook ShelfPage::prepared(const QDomNamedNodeMap &record, bool &changed)
{
    ShelfBook book = ShelfBook::fromAttributes(record);
    if (!startsOver(book))
        return book;
    // changed is set to true here but never to false, so showBooks can pass one flag through its
    // whole loop and save once at the end.
    m_shelf.setAttributes(record, {{"download", "0"}, {"downprogress", ""}, {"part", ""}});
    startOver(book);
    changed = true;
    return book;
}

bool ShelfPage::isDownloadBook(const ShelfBook &book) const
{
    // The first source that applies decides alone: with book A marked, a download state naming
    // book B matches nothing but A. The path is compared only when a download was requested, is
    // not yet running, and no current book id is known.
    if (!m_markedBookId.isEmpty())
        return book.bookId == m_markedBookId;
    if (!m_download.downloadRequested)
        return false;
    if (m_download.downloading)
        return book.bookId == m_download.downloadBookId;
    if (!m_download.currentBookId.isEmpty())
        return book.bookId == m_download.currentBookId;
    return book.filePath == m_download.bookPath;
}

void ShelfPage::markDownloadRow()
{
    ShelfBookModel *model = m_list->model();
    int row = -1;
    const bool anyDownload = !m_markedBookId.isEmpty() || m_download.downloadRequested;
    // The scan ends at the first match and does not start without a download, in which case row
    // stays -1 and clears the display.
    for (int at = 0; anyDownload && at < model->rowCount() && row < 0; ++at)
        if (isDownloadBook(model->bookAt(at)))
            row = at;
    if (row == model->downloadRow())
        return;
    model->setDownloadRow(row);
    // The remembered percent is put back only for the book it belongs to, so another book's row
    // does not inherit it.
    if (row >= 0 && model->bookAt(row).bookId == m_percentBookId)
        model->setDownloadPercent(m_percent);
}

void ShelfPage::addBook(const QDomNamedNodeMap &record, bool atEnd)
{
    bool changed = false;
    const ShelfBook book = prepared(record, changed);
    if (changed)
        m_shelf.save();
    // An existing row is updated in place, which keeps a book from appearing twice; atEnd then has
    // no effect.
    if (m_list->model()->updateBook(book))
        return;
    if (atEnd)
        m_list->appendBook(book);
    else
        m_list->prependBook(book);
}

void ShelfPage::moveRow(int row, const QDomNamedNodeMap &record, bool atEnd)
{
    ShelfBookModel *model = m_list->model();
    const bool showsDownload = model->downloadRow() == row;
    // Read before removeRow, since the row and its percent are gone afterwards. With five rows,
    // moving row 1 at 40 percent to the end makes row 4 the download row, again at 40.
    const int percent = model->index(row).data(ShelfBookModel::DownloadPercentRole).toInt();
    model->removeRow(row);
    addBook(record, atEnd);
    if (!showsDownload)
        return;
    model->setDownloadRow(atEnd ? model->rowCount() - 1 : 0);
    model->setDownloadPercent(percent);
}

void ShelfPage::refreshBook(bool byPath, const QString &key, const QDomNamedNodeMap &record)
{
    const int row = m_list->rowOf(key, !byPath);
    if (row < 0)
    {
        // A book without a row goes to the end whatever the sort mode, and the count is renewed
        // because the list has grown.
        addBook(record, true);
        m_list->updateCount();
        return;
    }
    switch (tilePlacement(byPath, m_shelf.sortMode()))
    {
    case TilePlacement::Top:
        moveRow(row, record, false);
        break;
    case TilePlacement::End:
        moveRow(row, record, true);
        break;
    case TilePlacement::InPlace:
        updateBook(byPath, key, record);
        break;
    }
}

bool ShelfPage::updateBook(bool byPath, const QString &key, const QDomNamedNodeMap &record)
{
    const int row = m_list ? m_list->rowOf(key, !byPath) : -1;
    // An empty record is refused here, as it would replace the row with a blank book.
    if (row < 0 || record.isEmpty())
        return false;
    bool changed = false;
    const ShelfBook book = prepared(record, changed);
    if (changed)
        m_shelf.save();
    // Found by the key, so a book whose path changed (a download ended) keeps its row too.
    m_list->model()->setBookAt(row, book);
    return true;
}

bool ShelfPage::isUserBook(int index) const
{
    return m_shelf.visibleBooks().contains(index);
}

int ShelfPage::showBooks(const QList<int> &indexes, bool all)
{
    ShelfFilter filter;
    filter.userId = m_userId;
    filter.search = m_searchText;
    filter.all = all;
    const QList<int> selection = m_shelf.visibleBooks();
    // A set, because membership is tested once for each index and a list search would grow with
    // the square of the shelf.
    const QSet<int> userBooks(selection.cbegin(), selection.cend());
    QStringList names;
    for (int position = 0; position < m_shelf.classifyCount(); ++position)
        names.append(m_shelf.classifyName(position));
    m_list->setClassifyNames(names);
    m_list->showSortMode(m_shelf.sortMode());
    QVector<ShelfBook> books;
    books.reserve(indexes.size());
    bool changed = false;
    for (int index : indexes)
    {
        const QDomNamedNodeMap record = m_shelf.bookAt(index);
        if (record.isEmpty())
            continue;
        // Only the attributes the filter needs are read at first; the full read in prepared() is
        // spent on books that pass.
        if (!filter.shows(ShelfBook::fromAttributes(record, ShelfBook::Read::Filter), userBooks.contains(index)))
            continue;
        books.append(prepared(record, changed));
    }
    // Written behind the tiles: with thousands of books the write would hold up the first screen.
    if (changed)
        m_shelf.saveInBackground();
    // Taken before the move, which leaves books without its content.
    const int shown = books.size();
    m_list->setBooks(std::move(books));
    // Must follow setBooks, because it searches the rows of the model.
    markDownloadRow();
    m_list->setCount(shown);
    if (shown == 0 && !m_searchText.isEmpty())
        ReaderPrompter::information(nullptr, QStringLiteral("提示"), QStringLiteral("未找到书籍！"));
    return shown;
}

bool ShelfPage::showFirstBooks(const ShelfContent &first, int count)
{
    // The search text is left out of this filter, so the first screen ignores it.
    ShelfFilter filter;
    filter.userId = m_userId;
    filter.all = true;
    QVector<ShelfBook> books;
    for (int position = 0; position < first.books.size() && books.size() < count; ++position)
    {
        ShelfBook book = ShelfBook::fromAttributes(first.books[position]);
        // The user's books as the shelf counts them, then as the page filters them.
        if (!(book.local || book.userId == m_userId) || !filter.shows(book, true))
            continue;
        if (startsOver(book))
            startOver(book);
        books.append(book);
    }
    // Checked before the list is touched, so a false result leaves the page as it was. With count
    // 20 and only 12 matching books read so far, nothing is shown.
    if (books.size() < count)
        return false;
    QStringList names;
    for (const auto &classify : first.classifies)
        names.append(classify.first);
    m_list->setClassifyNames(names);
    m_list->showSortMode(first.sortMode);
    m_list->clearCount();
    m_list->setBooks(std::move(books));
    markDownloadRow();
    return true;
}

void ShelfPage::showCategory(const QString &classify)
{
    if (classify == kAll)
    {
        if (m_tree)
            m_tree->selectRoot();
        // The title is set here for the root entry only; the other branch leaves it alone.
        m_list->setClassifyTitle(kAll);
        showBooks(m_shelf.visibleBooks(), true);
    }
    else
    {
        const QVector<int> positions = m_shelf.booksOfClassify(classify);
        showBooks(QList<int>(positions.cbegin(), positions.cend()), false);
    }
}

void ShelfPage::sortBooks(int mode)
{
    // Written at once: a run that ends without an orderly quit keeps the chosen order too.
    m_shelf.setSortMode(mode);
}

void ShelfPage::reload(const QString &classify, bool reread)
{
    m_list->clearSelectAll();
    if (reread)
        m_shelf.load();
    // Has to come after load and before showCategory, since showBooks takes the user's books from
    // the selection made here.
    m_shelf.countUserBooks(m_userId);
    showCategory(classify);
}

void ShelfPage::showDownloadOf(const QString &bookId)
{
    m_markedBookId = bookId;
    if (bookId != m_percentBookId)
        m_percent = 0;
    // markDownloadRow is not used for an empty id: with no mark it would fall back to m_download
    // and might pick a row again.
    if (bookId.isEmpty())
        m_list->model()->setDownloadRow(-1);
    else
        markDownloadRow();
}

void ShelfPage::showPaused(const QString &bookId, const QDomNamedNodeMap &record)
{
    // A mark on a different book stays, so pausing one book does not hide the progress of another.
    // The mark goes before the row is updated, because prepared() asks isDownloadBook.
    if (bookId == m_markedBookId || m_markedBookId.isEmpty())
        showDownloadOf(QString());
    updateBook(false, bookId, record);
}

void ShelfPage::forwardProgress(qreal percent, QString speed)
{
    Q_UNUSED(speed);
    if (!m_list)
        return;
    ShelfBookModel *model = m_list->model();
    const int row = model->downloadRow();
    if (row < 0)
        return;
    // Rounded down, so 99.9 shows as 99 and only a real 100 ends the display. A negative value is
    // shown as 0.
    const int whole = static_cast<int>(std::floor(percent));
    if (whole >= 100)
    {
        m_markedBookId.clear();
        m_percentBookId.clear();
        m_percent = 0;
        model->setDownloadRow(-1);
        return;
    }
    // Remembered with the percent so that markDownloadRow can restore it after the list is filled
    // again.
    m_percentBookId = model->bookAt(row).bookId;
    m_percent = std::max(whole, 0);
    model->setDownloadPercent(m_percent);
}
