/*
 * Swallows each mouse press before QTextEdit sees it and emits a click signal instead.
 */
#include "reader/view/MyTextEdit.h"

#include <QMouseEvent>

CMyTextEdit::CMyTextEdit(QWidget *parent) : QTextEdit(parent)
{
    viewport()->setCursor(Qt::ArrowCursor);
}

void CMyTextEdit::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit signal_clicked();
}
