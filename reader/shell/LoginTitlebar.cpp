/*
 * Lays out two sprite buttons and routes both clicks to one slot. Minimising is only signalled,
 * for the owner to carry out, while closing quits the application's event loop from here.
 */
#include "reader/shell/LoginTitlebar.h"

#include "reader/view/SpriteButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QToolButton>

CLoginTitlebar::CLoginTitlebar(QWidget *parent) : QWidget(parent)
{
    m_minimize = SpriteButton::create(this, ":/image/Resources/image/min.png", this);
    m_close = SpriteButton::create(this, ":/image/Resources/image/close.png", this);
    connect(m_minimize, &QToolButton::clicked, this, &CLoginTitlebar::on_click_slot);
    connect(m_close, &QToolButton::clicked, this, &CLoginTitlebar::on_click_slot);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(369);
    layout->addStretch();
    layout->addWidget(m_minimize);
    layout->addWidget(m_close);
    layout->addStretch();
}

void CLoginTitlebar::on_click_slot()
{
    // sender() is null when the slot is called directly rather than by a signal; then neither
    // branch runs.
    if (sender() == m_minimize)
        emit signal_min();
    else if (sender() == m_close)
        QCoreApplication::quit();
}

bool CLoginTitlebar::eventFilter(QObject *watched, QEvent *event)
{
    // The sprite sees the event first, but its result is not used: the base class decides whether
    // the event goes on.
    SpriteButton::filter(watched, event);
    return QWidget::eventFilter(watched, event);
}
