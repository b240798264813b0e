/*
 * Puts an optional label and the close button in one row, where fixed gaps worked out from the
 * given width place the button. A click on it passes through on_click_slot and leaves as
 * signal_close.
 */
#include "reader/view/AboutTitle.h"

#include "reader/view/SpriteButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

CAboutTitle::CAboutTitle(int width, const QString &closeImage, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    m_close = SpriteButton::create(this, closeImage, this);
    connect(m_close, &QToolButton::clicked, this, &CAboutTitle::on_click_slot);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 5, 0);
    layout->setSpacing(0);
    if (!title.isEmpty())
    {
        auto *label = new QLabel(title, this);
        label->setStyleSheet("font:18px '微软雅黑'");
        layout->addSpacing(15);
        layout->addWidget(label);
        // The label's own width adds to this gap: for a width of 300, the button follows 15
        // pixels, the label and 236 pixels more.
        layout->addSpacing(width - 64);
    }
    else
    {
        layout->addSpacing(width);
    }
    layout->addWidget(m_close);
    // Room left over goes after the button, so it stays where the width puts it.
    layout->addStretch();
}

void CAboutTitle::on_click_slot()
{
    if (sender() == m_close)
        emit signal_close();
}

bool CAboutTitle::eventFilter(QObject *watched, QEvent *event)
{
    // Its result is not used, and the event goes on to the base class.
    SpriteButton::filter(watched, event);
    return QWidget::eventFilter(watched, event);
}
