/*
 * Draws a shelf entry and decides what a click on it means, both from the same rectangle methods,
 * so that what is seen and what can be hit stay together. For each paint or click the book and its
 * download state are read from the model and turned into a ShelfTileLook, which says what status,
 * bar, badge and action apply. The view mode and guest flag set beforehand steer that look.
 * Nothing about an entry is kept here between calls; a tick goes back into the model, and other
 * clicks leave as signals.
 */
#include "reader/view/ShelfBookDelegate.h"

#include "reader/common/UiText.h"
#include "reader/view/MyCover.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfCoverPictures.h"
#include "reader/view/ShelfTileLook.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

const QColor kText(0x33, 0x33, 0x33);
const QColor kGrey(0x66, 0x66, 0x66);
const QColor kLightGrey(0xad, 0xad, 0xad);
const QColor kBarBack(0xeb, 0xeb, 0xeb);
const QColor kRed(0xff, 0x58, 0x4c);
// The strip at the left kept for the check box; cover and texts in both views start to the right
// of it.
constexpr int kCheckColumn = 24;
constexpr int kMargin = 9;
constexpr int kTitleWidth = 108;
const QSize kCover(100, 140);

void drawText(QPainter *painter, const QRect &rect, int flags, const QFont &font, const QColor &colour,
              const QString &text)
{
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(rect, flags, text);
}

int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// The filled part is rounded down to whole pixels: 33 percent of a bar 50 wide gives 50 * 33 / 100
// = 16. At zero the fill is left out, so only the grey back shows.
void drawBar(QPainter *painter, const QRect &bar, int percent)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBarBack);
    painter->drawRoundedRect(bar, 3, 3);
    if (percent > 0)
    {
        painter->setBrush(kRed);
        painter->drawRoundedRect(QRect(bar.topLeft(), QSize(bar.width() * percent / 100, bar.height())), 3, 3);
    }
}

// The status, the bar and the percent of a progress line, from x, centred on the line's middle.
int drawProgressLine(QPainter *painter, int x, int middle, const ShelfTileLook &look, int barWidth, int spacing,
                     const QColor &colour)
{
    const QFont font = uiFont(12);
    const int statusWidth = textWidth(font, look.status);
    // The two extra pixels keep the last glyph from being cut; they are not counted when x moves
    // on.
    drawText(painter, QRect(x, middle - 9, statusWidth + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, font, colour,
             look.status);
    x += statusWidth + spacing;
    if (!look.bar)
        return x;
    drawBar(painter, QRect(x, middle - 3, barWidth, 6), look.percent);
    x += barWidth + spacing;
    const QString percent = QStringLiteral("%1%").arg(look.percent);
    drawText(painter, QRect(x, middle - 9, textWidth(font, percent) + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, font,
             kText, percent);
    return x + textWidth(font, percent);
}

// Must add up the same parts, font and gaps as drawProgressLine, or the line in cover view is no
// longer centred. With a status 36 wide and a percent 20 wide, a bar of 50 and gaps of 3 give 36 +
// 3 + 50 + 3 + 20 = 112.
int progressLineWidth(const ShelfTileLook &look, int barWidth, int spacing)
{
    const QFont font = uiFont(12);
    int width = textWidth(font, look.status);
    if (look.bar)
        width += spacing + barWidth + spacing + textWidth(font, QStringLiteral("%1%").arg(look.percent));
    return width;
}

// Fills book as well as returning the look, so the caller can draw names from the same copy. With
// a model of another class the book is an empty one, while the download roles are still asked of
// the index.
ShelfTileLook lookAt(const QModelIndex &index, bool listView, bool guest, ShelfBook &book)
{
    const auto *model = qobject_cast<const ShelfBookModel *>(index.model());
    book = model ? model->bookAt(index.row()) : ShelfBook();
    ShelfLookContext context;
    context.listView = listView;
    context.guest = guest;
    context.downloading = index.data(ShelfBookModel::DownloadingRole).toBool();
    context.downloadPercent = index.data(ShelfBookModel::DownloadPercentRole).toInt();
    return shelfTileLook(book, context);
}

} // namespace

ShelfBookDelegate::ShelfBookDelegate(ShelfCoverPictures *pictures, QObject *parent)
    : QStyledItemDelegate(parent), m_pictures(pictures)
{
}

ShelfBookDelegate::~ShelfBookDelegate() = default;

// In list view the answer depends on m_rowWidth, so after setRowWidth the view has to lay out
// again before rows take the new width.
QSize ShelfBookDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_listView ? QSize(m_rowWidth, kRowHeight) : QSize(kTileWidth, kTileHeight);
}

QRect ShelfBookDelegate::checkRect(const QRect &entry) const
{
    const int inset = m_listView ? kMargin : 6;
    return QRect(entry.left() + inset, entry.top() + inset, 13, 13);
}

// In a list row the cover starts 9 + 24 = 33 from the left and (174 - 140) / 2 = 17 from the top.
// In a tile it is centred in the 133 pixels beside the check column, 24 + 16 = 40 from the left,
// and touches the top.
QRect ShelfBookDelegate::coverRect(const QRect &entry) const
{
    if (m_listView)
        return QRect(QPoint(entry.left() + kMargin + kCheckColumn, entry.top() + (kRowHeight - kCover.height()) / 2),
                     kCover);
    return QRect(QPoint(entry.left() + kCheckColumn + (kTileWidth - kCheckColumn - kCover.width()) / 2, entry.top()),
                 kCover);
}

QRect ShelfBookDelegate::actionRect(const QRect &entry) const
{
    if (!m_listView)
        return {};
    // QRect::right() is the last pixel inside, not the edge: in a row from 0 to 799 the button
    // starts at 799 - 9 - 69 = 721.
    return QRect(entry.right() - kMargin - 69, entry.top() + kMargin, 69, 23);
}

void ShelfBookDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view hands the same painter to one entry after another, so pen, brush, font and hints
    // are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_listView)
        paintListRow(painter, option.rect, index);
    else
        paintCoverTile(painter, option.rect, index);
    painter->restore();
}

void ShelfBookDelegate::paintCommon(QPainter *painter, const QRect &entry, const QModelIndex &index,
                                    bool finished) const
{
    // Loaded once, at the first paint, and shared by all delegates. They cannot move to namespace
    // scope, because a QPixmap needs the application object to exist.
    static const QPixmap unchecked(QStringLiteral(":/image/Resources/image/checkbox_unchecked.png"));
    static const QPixmap checked(QStringLiteral(":/image/Resources/image/checkbox_checked.png"));
    const QRect box = checkRect(entry);
    const QPixmap &mark = index.data(ShelfBookModel::CheckRole).toBool() ? checked : unchecked;
    if (mark.isNull())
    {
        painter->setPen(kLightGrey);
        painter->setBrush(Qt::white);
        // An outline one pixel wide reaches one pixel past the rectangle's size, so the box is
        // shrunk by one to stay 13 by 13.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    else
        painter->drawPixmap(box.topLeft(), mark);

    const QRect cover = coverRect(entry);
    const QPixmap picture =
        m_pictures ? m_pictures->picture(index.data(ShelfBookModel::CoverRole).toString(),
                                         index.data(ShelfBookModel::BookIdRole).toString(), cover.size())
                   : QPixmap();
    // A book without a picture of its own still shows a cover: the fallback one.
    painter->drawPixmap(cover.topLeft(), picture.isNull() ? CMyCover::placeholder(cover.size(), true) : picture);
    // Drawn after the cover, whose top left corner it overlaps.
    if (finished)
    {
        const QRect badge(cover.topLeft(), QSize(36, 19));
        painter->setPen(Qt::NoPen);
        painter->setBrush(kRed);
        painter->drawRoundedRect(badge, 3, 3);
        drawText(painter, badge, Qt::AlignCenter, uiFont(12), Qt::white, QStringLiteral("读完"));
    }
}

void ShelfBookDelegate::paintCoverTile(QPainter *painter, const QRect &entry, const QModelIndex &index) const
{
    ShelfBook book;
    const ShelfTileLook look = lookAt(index, false, m_guest, book);
    paintCommon(painter, entry, index, look.finishedBadge);
    // Texts are centred in the space beside the check column, as the cover is, so they sit under
    // the cover and not under the middle of the tile.
    const int left = entry.left() + kCheckColumn;
    const int width = kTileWidth - kCheckColumn;
    const QFont titleFont = uiFont(14);
    drawText(painter, QRect(left, entry.top() + 146, width, 22), Qt::AlignCenter, titleFont, kText,
             elideText(14, book.name, kTitleWidth));
    drawText(painter, QRect(left, entry.top() + 170, width, 20), Qt::AlignCenter, uiFont(12), kLightGrey,
             elideText(12, book.author, kTitleWidth));
    const int line = progressLineWidth(look, 50, 3);
    drawProgressLine(painter, left + (width - line) / 2, entry.top() + 201, look, 50, 3, kText);
}

void ShelfBookDelegate::paintListRow(QPainter *painter, const QRect &entry, const QModelIndex &index) const
{
    ShelfBook book;
    const ShelfTileLook look = lookAt(index, true, m_guest, book);
    paintCommon(painter, entry, index, look.finishedBadge);
    // right() is inclusive, hence the 1; the 20 is the gap to the cover. For a row at 0 this is
    // 132 + 1 + 20 = 153.
    const int left = coverRect(entry).right() + 1 + 20;
    const int wide = 4 * kTitleWidth;
    drawText(painter, QRect(left, entry.top() + 21, wide + 20, 22), Qt::AlignLeft | Qt::AlignVCenter,
             uiFont(14, true), kText, elideText(14, book.name, wide));
    drawText(painter, QRect(left, entry.top() + 52, wide + 20, 18), Qt::AlignLeft | Qt::AlignVCenter, uiFont(12),
             kGrey, elideText(12, QStringLiteral("作者：") + book.author, wide));
    drawText(painter, QRect(left, entry.top() + 80, wide + 20, 18), Qt::AlignLeft | Qt::AlignVCenter, uiFont(12),
             kGrey, elideText(12, QStringLiteral("出版社：") + book.publisher, wide));
    drawProgressLine(painter, left, entry.top() + 117, look, 75, 5, kGrey);
    if (look.action.isEmpty())
        return;
    const QRect button = actionRect(entry);
    painter->setPen(QColor(0x99, 0x99, 0x99));
    painter->setBrush(Qt::white);
    // Moving the edges in by half a pixel puts the one pixel pen on pixel centres; with
    // antialiasing it would otherwise blur over two.
    painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    drawText(painter, button, Qt::AlignCenter, uiFont(12), Qt::black, look.action);
}

// Acts on the release only and returns true once it has dealt with it, so the base class's own
// check handling is not used. The check box is tested first, and a click on it does not also
// report the entry as pressed.
bool ShelfBookDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->pos();
    // The 13 pixel box is grown by 6 on each side to make it easier to hit. In list view this
    // reaches from 3 to 27, still short of the cover at 33. A right click here falls through and
    // counts as a click on the entry.
    if (mouse->button() == Qt::LeftButton && checkRect(option.rect).adjusted(-6, -6, 6, 6).contains(at))
    {
        const bool checked = !index.data(ShelfBookModel::CheckRole).toBool();
        // The model is changed before the signal goes out, so a listener that reads the checked
        // books finds the new state.
        model->setData(index, checked, ShelfBookModel::CheckRole);
        emit signal_checkChanged(index, checked);
        return true;
    }
    ShelfBook book;
    // The look is worked out again because the action button exists only when its text is not
    // empty; without this check a click on the bare corner would count as an action.
    const ShelfTileLook look = lookAt(index, m_listView, m_guest, book);
    const bool onAction = m_listView && !look.action.isEmpty() && actionRect(option.rect).contains(at);
    emit signal_pressed(index, onAction, mouse->button() == Qt::RightButton);
    return true;
}
