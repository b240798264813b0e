#pragma once

// One hit of a full-text search.

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>

struct SEARCHINFO
{
    int index = 0;       // position of the match in the searched page text
    int page = 0;        // 0-based page of the book
    int offset = 0;      // where the keyword stands in the snippet
    QString text;        // the snippet, framed by "……"
    QList<QRectF> rects; // page-space boxes of the matched characters (PDF only)
};

Q_DECLARE_METATYPE(SEARCHINFO)
Q_DECLARE_METATYPE(QList<SEARCHINFO>)
