/*
 * Makes a text label clickable by emitting clicked() on mouse release.
 */
#include "reader/shell/MyButton.h"

CMyButton::CMyButton(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void CMyButton::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    emit clicked();
}
