#pragma once

// The right-hand part of the bookshelf page: category title and count, search field, import button,
// select-all and batch delete, the cover/list switch, the sort box and the list of book tiles.
//
// A large shelf stays quick because tiles are made only for the entries that come into view: every
// entry carries its book's path, id, format and selection, and the tile factory builds the entry's
// tile when it first scrolls into sight. Everything that walks the books (selection, batch delete,
// finding a book) reads the entries, so entries without a tile count as well.

#include <QStringList>
#include <QWidget>

#include <functional>

class CMyListWidget;
class IconCover;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidgetItem;
class QToolButton;
class SearchLine;

class ShelfList : public QWidget
{
    Q_OBJECT
public:
    // Item data the entries carry.
    enum Role
    {
        PathRole = Qt::UserRole + 1,
        BookIdRole,
        FormatRole,
        CheckRole,
    };
    using TileFactory = std::function<IconCover *(QListWidgetItem *)>;

    explicit ShelfList(QWidget *parent = nullptr);
    ~ShelfList() override;

    void initUi(int count, QWidget *mainWindow);
    CMyListWidget *listWidget() const { return m_list; }
    void setTileFactory(TileFactory factory) { m_factory = std::move(factory); }

    // Entries; a null tile is made by the factory when the entry comes into view.
    void appendItem(QListWidgetItem *item, IconCover *tile);
    void prependItem(QListWidgetItem *item, IconCover *tile);
    void removeItem(QListWidgetItem *item);
    static void describeItem(QListWidgetItem *item, const QString &path, const QString &bookId, const QString &format);
    IconCover *tileOf(QListWidgetItem *item) const;
    // The entry's tile, made now when it has none.
    IconCover *ensureTile(QListWidgetItem *item);
    QListWidgetItem *findItem(const QString &key, bool byBookId) const;
    IconCover *findCover(const QString &key, bool byBookId);
    // Makes the tiles of the entries in (and one screen around) the view. Without the margin only the
    // view's tiles are made at once and the ones around it when the event loop next runs.
    void materializeVisible(bool margin = true);
    int tileCount() const;

    void hideAllItems();
    void updateCount();
    void setCount(int count);
    void setClassifyTitle(const QString &name);
    QString classifyName() const { return m_classifyName; }
    QString currentCategory() const { return m_classifyName; }
    void showClassify(const QString &name, const QString &countText);
    void clearItems();
    void clearSearch();
    void clearSearchResult();
    void resetSearch();
    void setEmptyText(const QString &text);
    void hideSearchHistory();
    void clearSelectAll();
    bool isListView() const;
    // The width of a row in list view: the visible width of the list, so that a row's buttons are never
    // under the scroll bar.
    int listRowWidth() const;
    static void addShadow(QWidget *widget, int dx, int dy, int blur, const QColor &colour);

    // Paths and ids of the checked entries, hidden ones included; whether any is a PDF.
    void checkedBooks(QStringList &paths, QStringList &ids, bool &anyPdf) const;
    QString titleText() const;
    QString countText() const;
    QCheckBox *selectAllBox() const { return m_selectAll; }
    QToolButton *viewSwitch() const { return m_viewSwitch; }
    QComboBox *sortBox() const { return m_sortBox; }
    SearchLine *searchField() const { return m_search; }

signals:
    void signal_switch(bool coverView);
    void signal_importFile();
    void signal_reloadShelf(QString classify);
    void signal_sortBook(int mode);
    void signal_deleteItem(QStringList paths, QStringList ids, bool deleteFiles);
    void signal_search(QString text);
    void signal_clearSearchResult();

public slots:
    void on_switchListing_slot();
    void on_selectCurrent_slot(int index);
    void on_importFile_slot();
    void on_changeState_slot(int state);
    void on_deleteItem_slot();
    void on_search_slot(QString text);
    void on_setClassify_slot(QString name, QString countText);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initList();
    void scheduleMaterialize();
    // Gives every list-view row the list's current width (after a resize or when the scroll bar comes or goes).
    void fitRowsToWidth();
    void adoptTile(QListWidgetItem *item, IconCover *tile);

    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QToolButton *m_viewSwitch = nullptr;
    QComboBox *m_sortBox = nullptr;
    CMyListWidget *m_list = nullptr;
    QWidget *m_mainWindow = nullptr;
    QString m_classifyName = QStringLiteral("全部分类");
    SearchLine *m_search = nullptr;
    TileFactory m_factory;
    bool m_materializePending = false;
};
