// The selection bubble of the reading view: the mark widgets' connections, a selection handed to the
// reading surface, and where the bubble and its arrow stand next to it.
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"

#include "reader/data/Json.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageScript.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/ReadingSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWebFrame>

// Connects the bubble's buttons to the view's slots and hands each column's mark button to
// m_bookmarks with its column number. A selection goes on to m_surface, while showBubbleAt sets up
// the bubble for a point: it picks the arrow, sets the mode, then places and shows it. Whether
// m_activeView is set decides how a point is read throughout: in that view's own coordinates, or
// as already belonging to the page area.
void ReadWidget::connectMarkWidgets()
{
    connect(m_bubble, &OutlineNote::signal_copy, this, &ReadWidget::on_copy_slot);
    connect(m_bubble, &OutlineNote::signal_underline, this, &ReadWidget::on_underline_slot);
    connect(m_bubble, &OutlineNote::signal_note, this, &ReadWidget::on_addnote_slot);
    connect(m_bubble, &OutlineNote::signal_green, this, &ReadWidget::on_green_slot);
    connect(m_bubble, &OutlineNote::signal_blue, this, &ReadWidget::on_blue_slot);
    connect(m_bubble, &OutlineNote::signal_pink, this, &ReadWidget::on_pink_slot);
    connect(m_bubble, &OutlineNote::signal_purple, this, &ReadWidget::on_purple_slot);
    connect(m_bubble, &OutlineNote::signal_yellow, this, &ReadWidget::on_yellow_slot);
    connect(m_bubble, &OutlineNote::signal_ok, this, &ReadWidget::on_text_slot);
    connect(m_bubble, &OutlineNote::signal_cancel, this, &ReadWidget::on_canceltext_slot);
    connect(m_bubble, &OutlineNote::signal_modify, this, &ReadWidget::on_modify_slot);
    connect(m_bubble, &OutlineNote::signal_delete, this, &ReadWidget::on_delete_slot);
    for (int column = 0; column < static_cast<int>(m_columns.size()); ++column)
        m_bookmarks->watchButton(m_columns[static_cast<size_t>(column)].markButton, column);
}

// sender() is valid only while a slot runs for a signal, so it is taken here and passed along for
// the surface to tell where the selection came from.
void ReadWidget::on_selection_slot(QString text, QPoint point, bool paragraphStart)
{
    hidePanels();
    m_surface->select(text, point, paragraphStart, sender());
}

QPoint ReadWidget::mapToPageArea(QPoint point) const
{
    return m_activeView ? m_activeView->mapToParent(point) : point;
}

// The right edge is the active view's last pixel column, else the PDF host's page area if valid,
// else the page area or the view itself.
int ReadWidget::bubbleArrow(QPoint point, int mode) const
{
    int x = point.x();
    int rightEdge = 0;
    if (m_activeView)
    {
        rightEdge = m_activeView->width() - 1;
    }
    else
    {
        if (m_pdfMarks && m_pdfMarks->pageAreaRect().isValid())
            rightEdge = m_pdfMarks->pageAreaRect().right();
        else
            rightEdge = m_pageArea ? m_pageArea->geometry().right() : width() - 1;
        // Without an active view, a point near the edge is pulled in before the arrow is chosen:
        // with rightEdge 799, x 780 becomes 749, while 771 stays. Only the arrow sees this;
        // showBubbleAt places the bubble by the original point.
        if (x + 28 > rightEdge)
            x = rightEdge - 50;
    }
    return qvbfmarks::bubbleArrow(x, point.y(), mode, rightEdge);
}

void ReadWidget::placeBubble(int arrow, int x, int y, int width, int height, int arrowOffset, int gap)
{
    // The toggle's width counts even while the side bar is hidden: a toggle of 20 and a visible
    // bar of 200 give 220, a hidden bar gives 20.
    int offset = m_sideToggle ? m_sideToggle->width() : 0;
    if (m_sideBar && m_sideBar->isVisible())
        offset += m_sideBar->width();
    m_bubble->move(qvbfmarks::bubblePosition(arrow, x, y, width, height, arrowOffset, gap, offset));
}

void ReadWidget::showBubbleAt(QPoint point, int mode, const QString &key)
{
    m_bubble->setNoteId(key);
    m_bubble->setUnderlined(true);
    // The arrow is chosen from the unmapped point, because bubbleArrow measures against the active
    // view's own width; only the placing below needs the mapped one.
    const int arrow = bubbleArrow(point, mode);
    m_bubble->setMode(mode, arrow);
    const QPoint mapped = mapToPageArea(point);
    if (mode == 1)
        placeBubble(arrow, mapped.x(), mapped.y(), 437, 140, 28, 15);
    else
        placeBubble(arrow, mapped.x(), mapped.y(), 317, 111, 28, 15);
    m_bubble->show();
    m_bubble->raise();
}
