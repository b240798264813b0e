#pragma once

// An underline or note the reader made on a PDF page, in page space.

#include <QList>
#include <QRectF>
#include <QString>

class QLabel;

struct PageMark
{
    QString note;           // empty for a plain underline
    QString colour;         // "#" and six hexadecimal digits
    QString content;        // the page text the mark covers
    QLabel *icon = nullptr; // the note icon, a child of the page label; null without a note
    QList<QRectF> boxes;    // one per line piece
};
