#pragma once

// Paints a shelf entry from its book, in cover view (a tile of 157 by 214) or list view (a row of the
// list's width, 174 high), and turns clicks on an entry into requests: its selection box, its action
// button, the entry itself.

#include <QStyledItemDelegate>

class ShelfCoverPictures;

class ShelfBookDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 157;
    static constexpr int kTileHeight = 214;
    static constexpr int kRowHeight = 174;

    explicit ShelfBookDelegate(ShelfCoverPictures *pictures, QObject *parent = nullptr);
    ~ShelfBookDelegate() override;

    void setListView(bool on) { m_listView = on; }
    bool isListView() const { return m_listView; }
    void setGuest(bool guest) { m_guest = guest; }
    // The width of a row in list view: the visible width of the list.
    void setRowWidth(int width) { m_rowWidth = width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the parts of an entry lie inside its rectangle.
    QRect checkRect(const QRect &entry) const;
    QRect coverRect(const QRect &entry) const;
    // Null in cover view.
    QRect actionRect(const QRect &entry) const;

signals:
    void signal_checkChanged(QModelIndex index, bool checked);
    // The entry was clicked: on its action button (list view) or elsewhere; button is the right button.
    void signal_pressed(QModelIndex index, bool onAction, bool rightButton);

private:
    void paintCoverTile(QPainter *painter, const QRect &entry, const QModelIndex &index) const;
    void paintListRow(QPainter *painter, const QRect &entry, const QModelIndex &index) const;
    void paintCommon(QPainter *painter, const QRect &entry, const QModelIndex &index, bool finished) const;

    ShelfCoverPictures *m_pictures;
    bool m_listView = false;
    bool m_guest = false;
    int m_rowWidth = 800;
};
