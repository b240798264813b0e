/*
 * Places its items in rows of one or two and works out the height they need. Qt asks for that
 * height through heightForWidth and hands over the final rectangle through setGeometry; both run
 * the same doLayout pass, so measuring and placing follow the same row rules. The items belong to
 * the layout from addItem until takeAt gives them back.
 */
#include "reader/view/SwitchLayout.h"

#include <QStyle>
#include <QWidget>

SwitchLayout::SwitchLayout(int margin, int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

SwitchLayout::~SwitchLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting a layout item
    // leaves the widget it wraps alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void SwitchLayout::setDoublePage(bool doublePage)
{
    m_doublePage = doublePage;
    // Posts a layout request, so the rows move when the event loop handles it, not inside this
    // call.
    update();
}

int SwitchLayout::horizontalSpacing() const
{
    return m_horizontalSpacing >= 0 ? m_horizontalSpacing : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int SwitchLayout::verticalSpacing() const
{
    return m_verticalSpacing >= 0 ? m_verticalSpacing : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int SwitchLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject *owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType())
    {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // A layout's parent is either a widget or another layout, so the cast holds here.
    return static_cast<QLayout *>(owner)->spacing();
}

void SwitchLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int SwitchLayout::count() const
{
    return m_items.size();
}

QLayoutItem *SwitchLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *SwitchLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations SwitchLayout::expandingDirections() const
{
    return {};
}

bool SwitchLayout::hasHeightForWidth() const
{
    return true;
}

int SwitchLayout::heightForWidth(int width) const
{
    // Rows break by item count, so neither the width nor the zero height changes the result.
    return doLayout(QRect(0, 0, width, 0), true);
}

void SwitchLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize SwitchLayout::sizeHint() const
{
    return minimumSize();
}

QSize SwitchLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    if (m_doublePage)
        size.setWidth(size.width() * 2);
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// Returns the height used, margins included. With margins 10, spacing 5, double pages and three
// 100 x 200 items at the origin, they land at (10,10), (115,10) and (10,215), and the result is
// 215 + 200 + 10 = 425.
int SwitchLayout::doLayout(const QRect &rect, bool measureOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const int perRow = m_doublePage ? 2 : 1;
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (int i = 0; i < m_items.size(); ++i)
    {
        QLayoutItem *item = m_items[i];
        QWidget *widget = item->widget();
        int spaceX = horizontalSpacing();
        if (spaceX == -1 && widget)
            spaceX = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1 && widget)
            spaceY = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        if (i % perRow == 0)
        {
            x = area.x();
            y += i < perRow ? rowHeight : rowHeight + spaceY;
            // The value computed above started from the end of the previous row, so it is computed
            // again from the left edge.
            nextX = area.x() + hint.width() + spaceX;
            rowHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + margins.bottom();
}
