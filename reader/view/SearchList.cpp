/*
 * Shows search hits as text rows under a title and turns a click into the number of the row
 * clicked. A click arrives either from the list itself or from a widget placed in a row, whose row
 * is found by searching. Both ways end in signal_itemClicked, so a listener gets a position in the
 * order of adding, counted anew after clearItems.
 */
#include "reader/view/SearchList.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

CSearchList::CSearchList(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(524);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font:bold 16px '微软雅黑';color:#FEA117;background:transparent;"));
    m_list = new QListWidget(this);
    m_list->setWordWrap(true);
    QFile style(QStringLiteral(":/qss/searchlist.qss"));
    if (style.open(QIODevice::ReadOnly))
        m_list->setStyleSheet(QString::fromUtf8(style.readAll()));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(29);
    layout->setContentsMargins(43, 30, 20, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, &CSearchList::on_itemClicked_slot);
}

void CSearchList::setTitle(const QString &text)
{
    m_title->setText(text);
}

void CSearchList::addItem(const QString &text, int highlightStart, int highlightLength)
{
    Q_UNUSED(highlightStart);
    Q_UNUSED(highlightLength);
    // Constructing the item with the list as parent also appends it, so no separate insert is
    // needed.
    auto *item = new QListWidgetItem(text, m_list);
    item->setSizeHint(QSize(415, 60));
}

void CSearchList::clearItems()
{
    m_list->clear();
}

void CSearchList::on_itemClicked_slot(QListWidgetItem *item)
{
    emit signal_itemClicked(m_list->row(item));
}

// Relies on sender(), so it must be reached through a signal; called directly, the child is null
// and nothing is emitted.
void CSearchList::on_childClicked_slot()
{
    auto *child = qobject_cast<QWidget *>(sender());
    for (int row = 0; child && row < m_list->count(); ++row)
    {
        QWidget *placed = m_list->itemWidget(m_list->item(row));
        // The sender may be the row's widget or something nested in it, such as a button.
        if (placed && (placed == child || placed->isAncestorOf(child)))
        {
            emit signal_itemClicked(row);
            return;
        }
    }
}

void CSearchList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#F5F5F5")));
    QWidget::paintEvent(event);
}
