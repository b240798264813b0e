/*
 * Draws one row of a history list and turns mouse releases on it into signals. checkRect,
 * coverRect, actionRect and cellRects work out the geometry from the row's rectangle alone.
 * Painting and hit testing share checkRect and actionRect, so what reacts to a click follows what
 * is drawn. Texts, check mark and state are read from the item's roles at paint time, and a click
 * on the box is written back through the model, so the delegate holds nothing per row.
 */
#include "reader/view/HistoryDelegate.h"

#include "reader/common/UiText.h"
#include "reader/view/MyCover.h"
#include "reader/view/ShelfCoverPictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{

const QSize kCover(60, 80);
constexpr int kCheckColumn = 24;
// 24 + 60 + 10 = 94, the offset where the title cell starts. The 60 repeats the width in kCover,
// so the two have to change together.
constexpr int kFront = kCheckColumn + 60 + 10;
constexpr int kTrailing = 10;
// The cells after the cover: title (at least), author, publisher, publish date, size, time, action.
constexpr int kCells[] = {240, 98, 120, 70, 57, 85, 70};
constexpr int kCellCount = sizeof(kCells) / sizeof(kCells[0]);

// The cells' rectangles: the room beyond their widths is shared between the gaps after the first six.
QVector<QRect> cellRects(const QRect &row)
{
    int fixed = kFront + kTrailing;
    for (int width : kCells)
        fixed += width;
    // The widths add up to 740, so fixed is 844. A row of 900 leaves 56 to share, which gives six
    // gaps of 9 with 2 pixels left over. Below 844 the gap stays 0, so the cells run past the
    // right edge instead of overlapping.
    const int gap = std::max(0, (row.width() - fixed) / (kCellCount - 1));
    QVector<QRect> cells;
    int x = row.left() + kFront;
    for (int cell = 0; cell < kCellCount; ++cell)
    {
        cells.append(QRect(x, row.top() + 10, kCells[cell], row.height() - 20));
        x += kCells[cell] + gap;
    }
    return cells;
}

} // namespace

HistoryDelegate::HistoryDelegate(ShelfCoverPictures *pictures, QObject *parent)
    : QStyledItemDelegate(parent), m_pictures(pictures)
{
}

HistoryDelegate::~HistoryDelegate() = default;

QString HistoryDelegate::actionText(int state)
{
    if (state == 0)
        return QStringLiteral("加入书架");
    return state == 1 ? QStringLiteral("阅读") : QString();
}

QSize HistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The view may ask before it has a width to offer; 900 stands in then.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 900, kRowHeight);
}

QRect HistoryDelegate::checkRect(const QRect &row) const
{
    return QRect(row.left() + 2, row.center().y() - 6, 13, 13);
}

QRect HistoryDelegate::coverRect(const QRect &row) const
{
    return QRect(QPoint(row.left() + kCheckColumn, row.center().y() - kCover.height() / 2), kCover);
}

QRect HistoryDelegate::actionRect(const QRect &row) const
{
    // The button is 68 wide in a cell of 70, hence the one pixel on its left.
    const QRect cell = cellRects(row).last();
    return QRect(cell.left() + 1, row.center().y() - 11, 68, 23);
}

void HistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Loaded at the first paint and then shared by all rows. A QPixmap needs the running GUI
    // application, so these can't move to namespace scope.
    static const QPixmap unchecked(QStringLiteral(":/image/Resources/image/checkbox_unchecked.png"));
    static const QPixmap checked(QStringLiteral(":/image/Resources/image/checkbox_checked.png"));
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (index.data(StripeRole).toBool())
        painter->fillRect(row, QColor(0xf9, 0xf9, 0xf9));
    const QRect box = checkRect(row);
    const QPixmap &mark = index.data(CheckRole).toBool() ? checked : unchecked;
    if (mark.isNull())
    {
        painter->setPen(QColor(0xad, 0xad, 0xad));
        painter->setBrush(Qt::white);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle, so it is shrunk
        // to keep the box at 13 by 13.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    else
        painter->drawPixmap(box.topLeft(), mark);
    const QRect cover = coverRect(row);
    const QPixmap picture = m_pictures ? m_pictures->picture(index.data(CoverRole).toString(),
                                                             index.data(DataIdRole).toString(), kCover)
                                       : QPixmap();
    painter->drawPixmap(cover.topLeft(), picture.isNull() ? CMyCover::placeholder(kCover, true) : picture);

    const QVector<QRect> cells = cellRects(row);
    // Same order as kCells without its last entry, the action cell; the loop below pairs the two
    // by index.
    const QString texts[] = {index.data(Qt::DisplayRole).toString(),    index.data(AuthorRole).toString(),
                             index.data(PublisherRole).toString(),      index.data(PublishDateRole).toString(),
                             index.data(FileSizeRole).toString(),       index.data(TimeRole).toString()};
    for (int cell = 0; cell < kCellCount - 1; ++cell)
    {
        painter->setFont(uiFont(14, cell == 0));
        painter->setPen(cell == 0 ? QColor(0x33, 0x33, 0x33) : QColor(0x66, 0x66, 0x66));
        painter->drawText(cells[cell], Qt::AlignCenter | Qt::TextWordWrap, texts[cell]);
    }
    const QString action = index.data(ActionRole).toString();
    painter->setFont(uiFont(14));
    // An item without StateRole reads as 0 and so gets the button. The label comes from
    // ActionRole, not from actionText, so the model has to fill that role.
    if (index.data(StateRole).toInt() == 0 || index.data(StateRole).toInt() == 1)
    {
        const QRect button = actionRect(row);
        painter->setPen(QColor(0x99, 0x99, 0x99));
        painter->setBrush(Qt::white);
        // Half a pixel inwards puts the one-pixel outline on whole pixels, which keeps it sharp
        // under antialiasing.
        painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setPen(Qt::black);
        painter->drawText(button, Qt::AlignCenter, action);
    }
    else
    {
        painter->setPen(Qt::red);
        painter->drawText(cells.last(), Qt::AlignCenter, QStringLiteral("已下架"));
    }
    painter->restore();
}

bool HistoryDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The hit area is larger than the 13-pixel box: it spans offsets 0 to 22 from the row's left
    // edge, just short of the cover at 24.
    if (checkRect(option.rect).adjusted(-2, -6, 8, 6).contains(mouse->pos()))
    {
        const bool on = !index.data(CheckRole).toBool();
        model->setData(index, on, CheckRole);
        emit signal_checkChanged(index, on);
        return true;
    }
    const int state = index.data(StateRole).toInt();
    // Same states as in paint, so a row without a button can't report a click on one.
    if ((state == 0 || state == 1) && actionRect(option.rect).contains(mouse->pos()))
    {
        emit signal_actionClicked(index);
        return true;
    }
    return false;
}
