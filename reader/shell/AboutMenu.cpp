/*
 * Draws a small white menu of three centred labels and turns presses on them into an index. The
 * labels have no click signal of their own, so one event filter serves both them and the
 * surrounding window. An entry's place in m_items is the number signal_helpItem carries, so
 * reordering the entries changes what listeners receive.
 */
#include "reader/shell/AboutMenu.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

CAboutMenu::CAboutMenu(QWidget *parent) : QWidget(parent)
{
    const std::pair<const char *, QString> entries[] = {
        {"AboutMenuItem", QStringLiteral("关于我们")},
        {"SuggestMenuItem", QStringLiteral("意见反馈")},
        {"UpdateMenuItem", QStringLiteral("检查更新")},
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(17);
    for (const auto &[name, text] : entries)
    {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setFixedHeight(32);
        label->setAlignment(Qt::AlignCenter);
        // The selector is built from the object name, so the style applies only while the two
        // agree.
        label->setStyleSheet(QString("#%1{font:14px '微软雅黑';color:#666;background:white;}"
                                     "#%1::hover{background:#ededed;}")
                                 .arg(name));
        label->installEventFilter(this);
        layout->addWidget(label);
        m_items.append(label);
    }
    layout->addSpacing(17);
    // The window's own events do not reach this child widget, so hiding on deactivation needs a
    // filter there.
    if (parent)
        parent->window()->installEventFilter(this);
}

QLabel *CAboutMenu::item(int index) const
{
    return m_items.value(index);
}

bool CAboutMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
    {
        // For a press on the window the cast gives null, which is not in the list, so the index is
        // -1 and nothing is emitted.
        int index = m_items.indexOf(qobject_cast<QLabel *>(watched));
        if (index >= 0)
            emit signal_helpItem(index);
    }
    else if (event->type() == QEvent::WindowDeactivate && watched == window())
    {
        hide();
    }
    return QWidget::eventFilter(watched, event);
}

void CAboutMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor("#e0e0e0"));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height; without the
    // adjustment its right and bottom edges would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
