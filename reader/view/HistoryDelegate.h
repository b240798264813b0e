#pragma once

// Paints a row of the reading-history page from its item's data, as the page's rows look: selection
// box, cover, title, author, publisher, publish date, file size, last reading time, and the action
// button ("加入书架" or "阅读") or "已下架". Clicks on the box select the row; clicks on the button
// ask for the row's book.

#include <QStyledItemDelegate>

class ShelfCoverPictures;

class HistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role
    {
        DataIdRole = Qt::UserRole + 1,
        RecordIdRole,
        AuthorRole,
        PublisherRole,
        PublishDateRole,
        FileSizeRole,
        CoverRole,
        TimeRole,
        // 1 on the shelf, 0 not on it, -1 off the platform.
        StateRole,
        ActionRole,
        CheckRole,
        StripeRole,
    };
    static constexpr int kRowHeight = 100;

    explicit HistoryDelegate(ShelfCoverPictures *pictures, QObject *parent = nullptr);
    ~HistoryDelegate() override;

    // The action button's text for a state; empty for a book off the platform.
    static QString actionText(int state);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    QRect checkRect(const QRect &row) const;
    QRect coverRect(const QRect &row) const;
    QRect actionRect(const QRect &row) const;

signals:
    void signal_checkChanged(QModelIndex index, bool checked);
    void signal_actionClicked(QModelIndex index);

private:
    ShelfCoverPictures *m_pictures;
};
