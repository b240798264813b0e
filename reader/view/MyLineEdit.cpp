/*
 * Both mouse handlers skip QLineEdit's own, which would place the cursor or narrow the selection
 * to the dragged part.
 */
#include "reader/view/MyLineEdit.h"

#include <QMouseEvent>

CMyLineEdit::CMyLineEdit(QWidget *parent) : QLineEdit(parent)
{
}

void CMyLineEdit::mousePressEvent(QMouseEvent *event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    selectAll();
    event->accept();
}

void CMyLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (hasFocus())
        selectAll();
    event->accept();
}
