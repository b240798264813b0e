#include "reader/view/ShelfBookView.h"

#include "reader/view/MyListWidget.h"
#include "reader/view/ShelfBookDelegate.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfCoverPictures.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace
{

const QSize kCoverGrid(174, 231);
// A wheel notch turns three steps, as in other lists: half a row of covers, or a third of a list row.
constexpr int kCoverScrollStep = 231 / 6;
constexpr int kListScrollStep = ShelfBookDelegate::kRowHeight / 9;

} // namespace

ShelfBookView::ShelfBookView(QWidget *parent)
    : QListView(parent), m_pictures(new ShelfCoverPictures(this)), m_delegate(new ShelfBookDelegate(m_pictures, this))
{
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setListView(false);
    connect(m_pictures, &ShelfCoverPictures::signal_coverReady, this, &ShelfBookView::repaintCover);
}

ShelfBookView::~ShelfBookView() = default;

void ShelfBookView::setBookModel(ShelfBookModel *model)
{
    m_model = model;
    setModel(model);
}

void ShelfBookView::setListView(bool on)
{
    m_delegate->setListView(on);
    if (on)
    {
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setGridSize(QSize());
        setSpacing(0);
    }
    else
    {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setGridSize(kCoverGrid);
        setSpacing(5);
    }
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(on ? kListScrollStep : kCoverScrollStep);
    fitRowsToWidth();
    // The other view of the shelf starts at its first book, not at the place the last one was left.
    scrollToTop();
}

bool ShelfBookView::isListView() const
{
    return m_delegate->isListView();
}

void ShelfBookView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void ShelfBookView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_emptyText.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    paintEmptyListText(*this, m_emptyText);
}

void ShelfBookView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    fitRowsToWidth();
}

void ShelfBookView::repaintCover(const QString &cover)
{
    if (!m_model)
        return;
    // Only the entries of that cover change; a hidden row has no rectangle, one out of sight is clipped.
    for (const int row : m_model->rowsOfCover(cover))
    {
        const QRect entry = visualRect(m_model->index(row));
        if (!entry.isEmpty())
            viewport()->update(m_delegate->coverRect(entry));
    }
}

void ShelfBookView::fitRowsToWidth()
{
    if (!m_delegate->isListView())
        return;
    const int width = viewport()->width();
    m_delegate->setRowWidth(width);
    // The row size is cached by the view with uniform sizes: it learns the new width from a relayout.
    scheduleDelayedItemsLayout();
}
