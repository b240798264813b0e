/*
 * Runs a search field with a drop-down list of earlier keywords. Enter, the button and a click on
 * a list row all end in search(), which moves the keyword to the front of m_history, copies the
 * history into the list model and emits signal_search. The list is a window of its own that opens
 * on a mouse press in the field once there is history, and closes on a search, on clearing or when
 * the mouse takes the focus elsewhere.
 */
#include "reader/view/SearchLine.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace
{

// A file that cannot be opened gives an empty string, so the list then simply has no style of its
// own.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

SearchLine::SearchLine(QWidget *parent) : QLineEdit(parent)
{
    m_searchButton = new QPushButton(this);
    m_searchButton->setFixedSize(14, 14);
    m_searchButton->setCursor(Qt::PointingHandCursor);
    m_searchButton->setStyleSheet(QStringLiteral("border-image:url(:/image/Resources/image/search_i.png)"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->addStretch();
    layout->addWidget(m_searchButton);
    const QMargins margins = textMargins();
    // Keeps the text from running under the button: 14 for its width and 11 for the gap, 25 more
    // on the right.
    setTextMargins(margins.left() + 10, margins.top(), margins.right() + m_searchButton->width() + 11,
                   margins.bottom());
    connect(m_searchButton, &QPushButton::clicked, this, &SearchLine::on_search_slot);
    connect(this, &QLineEdit::returnPressed, this, &SearchLine::on_search_slot);
    buildPopup();
}

SearchLine::~SearchLine() = default;

void SearchLine::buildPopup()
{
    // As a window it is not clipped to the field, yet as a child it is deleted with it. It is
    // therefore placed in global coordinates.
    m_popup = new QWidget(this, Qt::Window | Qt::FramelessWindowHint);
    m_popup->setStyleSheet(QStringLiteral("border:1px solid #ddd;background:white;"));
    m_model = new QStringListModel(m_popup);
    m_view = new QListView(m_popup);
    m_view->setModel(m_model);
    m_view->setStyleSheet(resourceText(QStringLiteral(":/qss/history.qss")));
    connect(m_view, &QListView::clicked, this, &SearchLine::on_selected_slot);
    m_clearButton = new QPushButton(QStringLiteral("清空记录"), m_popup);
    m_clearButton->setStyleSheet(
        QStringLiteral("QPushButton{border:none;font:12px '微软雅黑';color:#666;}QPushButton:Hover{color:#fe1b15;}"));
    connect(m_clearButton, &QPushButton::clicked, this, &SearchLine::on_clear_slot);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_clearButton);
    buttonRow->addSpacing(10);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 12, 1, 12);
    layout->addWidget(m_view);
    layout->addLayout(buttonRow);
    m_popup->hide();
}

bool SearchLine::isHistoryVisible() const
{
    return m_popup->isVisible();
}

void SearchLine::hideHistory()
{
    m_popup->hide();
}

// Entries are stored with two leading blanks, so the lookup uses the same form. A repeated keyword
// moves to the front instead of appearing twice. An empty one is not stored but is still emitted.
void SearchLine::search(const QString &keyword)
{
    const QString entry = QStringLiteral("  ") + keyword;
    if (!keyword.isEmpty())
    {
        hideHistory();
        const int at = m_history.indexOf(entry);
        if (at < 0)
        {
            m_history.prepend(entry);
            if (m_history.size() > maxHistory)
                m_history.removeLast();
        }
        else if (at > 0)
        {
            m_history.move(at, 0);
        }
        m_model->setStringList(m_history);
        // 30 for each row and 2 over: three entries make 92.
        m_view->setFixedHeight(int(m_history.size()) * 30 + 2);
    }
    emit signal_search(keyword);
}

void SearchLine::on_search_slot()
{
    if (isHistoryVisible())
        hideHistory();
    search(text());
}

void SearchLine::on_selected_slot(const QModelIndex &index)
{
    // Trimming takes off the two blanks that search() puts in front and adds again.
    setText(index.data().toString().trimmed());
    hideHistory();
    search(text());
}

void SearchLine::on_clear_slot()
{
    if (m_history.isEmpty())
        return;
    m_history.clear();
    m_model->setStringList(m_history);
    clear();
    hideHistory();
}

void SearchLine::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (m_history.isEmpty())
        return;
    m_popup->setFixedWidth(width());
    m_popup->move(mapToGlobal(rect().bottomLeft()) + QPoint(0, 1));
    m_popup->show();
    // Showing the list can take the activation, so it is handed back to the field's window and
    // typing goes on there.
    window()->activateWindow();
}

void SearchLine::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Opening the list may cost the field its focus for a window reason; hiding on that would
    // close the list at once, so only a mouse click elsewhere counts.
    if (event->reason() == Qt::MouseFocusReason)
        hideHistory();
}

void SearchLine::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    for (QAction *action : menu->actions())
    {
        if (action->objectName() == QLatin1String("edit-delete"))
            menu->removeAction(action);
    }
    // popup() returns at once, so the menu must outlive this call and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
