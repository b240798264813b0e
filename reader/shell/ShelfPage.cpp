#include "reader/shell/ShelfPage.h"

#include "reader/data/DefaultShelf.h"
#include "reader/common/Prompter.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/view/ShelfText.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/IconCover.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/ShelfList.h"

#include <QListWidgetItem>
#include <QSet>
#include <QSet>
#include <QSignalBlocker>

namespace
{

const QString kAll = QStringLiteral("全部分类");
constexpr int kViewRole = ShelfList::CheckRole + 1;
constexpr int kRecordRole = ShelfList::CheckRole + 2;
constexpr int kLookRole = ShelfList::CheckRole + 3;
const QSize kCoverTile(157, 214);
constexpr int kRowHeight = 174;

} // namespace

QString ShelfPage::lookOf(const ShelfBook &book) const
{
    QString look;
    for (const QString *field :
         {&book.name, &book.author, &book.publisher, &book.cover, &book.bookId, &book.filePath, &book.fileSize,
          &book.readProgress, &book.position, &book.complete, &book.readEnable, &book.download, &book.downProgress})
        look += *field + QLatin1Char('\x1f');
    look += QLatin1Char(book.local ? 'l' : 's') + book.qvbfFlag + QLatin1Char('\x1f') + book.fileType;
    for (int position = 0; position < m_shelf.classifyCount(); ++position)
        look += m_shelf.classifyName(position) + QLatin1Char('\x1e');
    look += QLatin1Char(m_guest ? 'g' : 'u');
    look += m_download.downloading ? m_download.downloadBookId : QString();
    look +=
        m_download.downloadRequested ? QStringLiteral("+") + m_download.currentBookId + m_download.bookPath : QString();
    return look;
}

ShelfPage::ShelfPage(DefaultShelf &shelf, ShelfList *list, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_list(list)
{
    m_list->setTileFactory([this](QListWidgetItem *item) { return buildTile(item); });
    m_orderSave.setSingleShot(true);
    m_orderSave.setInterval(1500);
    connect(&m_orderSave, &QTimer::timeout, this, &ShelfPage::saveOrder);
}

ShelfPage::~ShelfPage()
{
    if (m_list)
        m_list->setTileFactory({});
}

QDomNamedNodeMap ShelfPage::bookOf(QListWidgetItem *item) const
{
    return item ? m_books.value(item->data(kRecordRole).toULongLong()) : QDomNamedNodeMap();
}

void ShelfPage::remember(QListWidgetItem *item, const QDomNamedNodeMap &book)
{
    QVariant key = item->data(kRecordRole);
    if (!key.isValid())
    {
        key = ++m_lastRecordKey;
        item->setData(kRecordRole, key);
    }
    m_books.insert(key.toULongLong(), book);
    // Entries of removed items are dropped now and then, so the table does not outgrow the list.
    CMyListWidget *widget = m_list->listWidget();
    if (m_books.size() > 2 * widget->count() + 64)
    {
        QHash<quint64, QDomNamedNodeMap> kept;
        for (int row = 0; row < widget->count(); ++row)
        {
            const quint64 live = widget->item(row)->data(kRecordRole).toULongLong();
            kept.insert(live, m_books.value(live));
        }
        m_books.swap(kept);
    }
}

bool ShelfPage::fillTile(IconCover *tile, const QDomNamedNodeMap &record)
{
    return fillTile(tile, ShelfBook::fromAttributes(record), record);
}

bool ShelfPage::fillTile(IconCover *tile, const ShelfBook &book, const QDomNamedNodeMap &record)
{
    QStringList names;
    for (int position = 0; position < m_shelf.classifyCount(); ++position)
        names.append(m_shelf.classifyName(position));
    tile->setClassifyNames(names);
    tile->setCoverPath(book.cover);
    tile->setBookId(book.bookId);
    tile->setBookName(book.name);
    tile->setAuthor(book.author);
    tile->setPublisher(book.publisher);
    tile->setFilePath(book.filePath);
    // The kind is known before the book is on disk: a tile made during its download keeps it too.
    tile->setFormat(tileKind(book.local, book.filePath, book.qvbfFlag, book.fileType));

    bool isDownloadTile = false;
    if (m_download.downloading)
        isDownloadTile = tile->bookId() == m_download.downloadBookId;
    else if (!m_download.currentBookId.isEmpty())
        isDownloadTile = tile->bookId() == m_download.currentBookId;
    else
        isDownloadTile = tile->filePath() == m_download.bookPath;
    if (isDownloadTile && m_download.downloadRequested)
    {
        tile->setDownloading(true);
        if (m_download.worker)
            m_progressTile = tile;
        return true;
    }
    if (m_progressTile == tile)
        m_progressTile = nullptr;

    tile->setFileSize(book.fileSize);
    tile->setReadProgress(book.readPercent());
    tile->setPosition(book.position);
    if (!m_guest)
        tile->setFinished(book.isFinished());

    if (book.isWithdrawn())
    {
        tile->setState(-2);
        return false;
    }
    if (book.download != QLatin1String("-1") || (book.downProgress != QLatin1String("0") && !book.downProgress.isEmpty()))
    {
        tile->setState(book.download.toInt());
        if (m_list->isListView() && !book.downProgress.isEmpty())
            tile->setDownloadProgress(book.downProgress);
        return false;
    }
    // An interrupted download that kept nothing starts over.
    m_shelf.setAttributes(record, {{"download", "0"}, {"downprogress", ""}, {"part", ""}});
    m_shelf.save();
    tile->setState(0);
    return false;
}

IconCover *ShelfPage::buildTile(QListWidgetItem *item)
{
    const QDomNamedNodeMap record = bookOf(item);
    if (record.isEmpty())
        return nullptr;
    const ShelfBook book = ShelfBook::fromAttributes(record);
    auto *tile = new IconCover;
    item->setData(kLookRole, lookOf(book));
    emit signal_tileCreated(tile);
    const bool downloading = fillTile(tile, book, record);
    if (m_list->isListView())
    {
        tile->initListView();
        tile->setFixedHeight(kRowHeight);
    }
    else
    {
        tile->initCoverView();
        tile->setFixedSize(kCoverTile);
    }
    if (downloading)
        tile->setDownloading(true);
    return tile;
}

QListWidgetItem *ShelfPage::createTile(const QDomNamedNodeMap &book, bool atEnd)
{
    auto *item = new QListWidgetItem;
    const bool listView = m_list->isListView();
    item->setData(kViewRole, listView);
    if (listView)
        item->setSizeHint(QSize(m_list->listRowWidth(), kRowHeight));
    else
        item->setSizeHint(kCoverTile);
    const ShelfBook shown = ShelfBook::fromAttributes(book, ShelfBook::Read::Listing);
    ShelfList::describeItem(item, shown.filePath, shown.bookId,
                            formatText(tileKind(shown.local, shown.filePath, shown.qvbfFlag, shown.fileType)));
    remember(item, book);
    if (atEnd)
        m_list->appendItem(item, nullptr);
    else
        m_list->prependItem(item, nullptr);
    return item;
}

QListWidgetItem *ShelfPage::updateTile(const QDomNamedNodeMap &book, QListWidgetItem *item)
{
    if (!item)
    {
        item = createTile(book, true);
        item->setHidden(false);
        return item;
    }
    const ShelfBook shown = ShelfBook::fromAttributes(book, ShelfBook::Read::Listing);
    ShelfList::describeItem(item, shown.filePath, shown.bookId,
                            formatText(tileKind(shown.local, shown.filePath, shown.qvbfFlag, shown.fileType)));
    remember(item, book);
    item->setHidden(false);
    IconCover *tile = m_list->tileOf(item);
    if (!tile)
        return item;
    // A tile whose record shows the same as when it was built stays; any other is built again, as its
    // texts depend on the whole record.
    if (item->data(kLookRole).toString() == lookOf(ShelfBook::fromAttributes(book)))
    {
        tile->update();
        return item;
    }
    m_list->listWidget()->removeItemWidget(item);
    tile->hide();
    tile->deleteLater();
    m_list->ensureTile(item);
    return item;
}

QListWidgetItem *ShelfPage::findTileItem(bool byPath, const QString &key, bool sameView) const
{
    const int role = byPath ? ShelfList::PathRole : ShelfList::BookIdRole;
    const bool listView = m_list->isListView();
    CMyListWidget *widget = m_list->listWidget();
    for (int row = 0; row < widget->count(); ++row)
    {
        QListWidgetItem *item = widget->item(row);
        if (item->data(role).toString() == key && (item->data(kViewRole).toBool() == listView) == sameView)
            return item;
    }
    return nullptr;
}

void ShelfPage::refreshTile(bool byPath, const QString &key, const QDomNamedNodeMap &book)
{
    QListWidgetItem *item = findTileItem(byPath, key);
    if (!item)
    {
        createTile(book, true)->setHidden(false);
        m_list->updateCount();
        return;
    }
    switch (tilePlacement(byPath, m_shelf.sortMode()))
    {
    case TilePlacement::Top:
        m_list->removeItem(item);
        createTile(book, false);
        break;
    case TilePlacement::End:
        m_list->removeItem(item);
        createTile(book, true)->setHidden(false);
        break;
    case TilePlacement::InPlace:
        updateTile(book, item);
        break;
    }
    m_list->materializeVisible(false);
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
    const QSet<int> userBooks(selection.cbegin(), selection.cend());
    // Entries by path, and by book id for a book whose path changed (a download ends), so that re-showing
    // a category finds its entries without a walk per record.
    QHash<QString, QListWidgetItem *> entries;
    QHash<QString, QListWidgetItem *> entriesById;
    QList<QListWidgetItem *> viewItems;
    const bool listView = m_list->isListView();
    CMyListWidget *widget = m_list->listWidget();
    for (int row = 0; row < widget->count(); ++row)
    {
        QListWidgetItem *item = widget->item(row);
        if (item->data(kViewRole).toBool() != listView)
            continue;
        viewItems.append(item);
        entries.insert(item->data(ShelfList::PathRole).toString(), item);
        const QString bookId = item->data(ShelfList::BookIdRole).toString();
        if (!bookId.isEmpty())
            entriesById.insert(bookId, item);
    }
    QSet<QListWidgetItem *> used;
    widget->setUpdatesEnabled(false);
    // Into an empty list (a sort, a new view) the entries go in silently and the view learns of them
    // once, instead of one insertion notice per entry.
    const bool fresh = widget->count() == 0;
    QSignalBlocker silent(fresh ? widget->model() : nullptr);
    int shown = 0;
    for (int index : indexes)
    {
        const QDomNamedNodeMap record = m_shelf.bookAt(index);
        if (record.isEmpty())
            continue;
        if (!filter.shows(ShelfBook::fromAttributes(record, ShelfBook::Read::Filter), userBooks.contains(index)))
            continue;
        const ShelfBook listed = ShelfBook::fromAttributes(record, ShelfBook::Read::Listing);
        QListWidgetItem *item = entries.value(listed.filePath);
        if ((!item || used.contains(item)) && !listed.bookId.isEmpty())
            item = entriesById.value(listed.bookId);
        if (item && used.contains(item))
            item = nullptr;
        used.insert(updateTile(record, item));
        ++shown;
    }
    // Entries of books not shown now (another category, or a book no longer on the shelf) step aside.
    for (QListWidgetItem *item : viewItems)
        if (!used.contains(item))
            item->setHidden(true);
    if (fresh)
    {
        silent.unblock();
        widget->reset();
    }
    widget->setUpdatesEnabled(true);
    m_list->setCount(shown);
    m_list->materializeVisible(false);
    if (shown == 0 && !m_searchText.isEmpty())
        Prompter::information(nullptr, QStringLiteral("提示"), QStringLiteral("未找到书籍！"));
    return shown;
}

void ShelfPage::showCategory(const QString &classify)
{
    if (classify == kAll)
    {
        if (m_tree)
            m_tree->selectRoot();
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
    m_shelf.sortBy(mode);
    m_orderSave.start();
}

void ShelfPage::saveOrder()
{
    m_orderSave.stop();
    m_shelf.saveOrder();
}

void ShelfPage::reload(const QString &classify, bool reread)
{
    m_list->clearSelectAll();
    if (reread)
        m_shelf.load();
    m_shelf.countUserBooks(m_userId);
    showCategory(classify);
}

void ShelfPage::setProgressTile(IconCover *tile)
{
    m_progressTile = tile;
}

void ShelfPage::forwardProgress(qreal percent, QString speed)
{
    if (m_progressTile)
        m_progressTile->on_downProgress_slot(percent, speed);
}
