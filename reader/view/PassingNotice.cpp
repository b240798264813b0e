/*
 * Shows a styled label over a window and schedules its removal. The label is the window's child
 * and also the timer's context object, so if the window goes first, the label goes with it and the
 * pending deletion is dropped.
 */
#include "reader/view/PassingNotice.h"

#include "reader/common/UiText.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

QLabel *showPassingNotice(QWidget *window, const QString &text, int milliseconds)
{
    if (!window)
        return nullptr;
    auto *notice = new QLabel(text, window);
    notice->setObjectName(QStringLiteral("passingNotice"));
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("QLabel#passingNotice{background:rgba(40,40,40,215);color:#fff;"
                                         "font:14px '%1';border-radius:6px;padding:10px 24px}")
                              .arg(uiFontFamily()));
    // The size must be settled first, because centring uses the label's width.
    notice->adjustSize();
    notice->move((window->width() - notice->width()) / 2, window->height() / 5);
    notice->show();
    notice->raise();
    QTimer::singleShot(milliseconds, notice, &QObject::deleteLater);
    return notice;
}
