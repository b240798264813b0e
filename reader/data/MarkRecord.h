#pragma once

#include <QString>
#include <QVariant>

// One bookmark or note as the platform service sends it.
struct MarkRecord
{
    QString ruid;
    // POSITION of a bookmark, START of a note.
    QString position;
    // END of a note; empty for a bookmark.
    QString end;
    QString createTime;
    QString content;
    QString note;
    // "BOOKMARK", or "NOTE" / "UNDERLINE"; anything but "BOOKMARK" is a note or underline.
    QString type;
    QString color;
    // "ADD", "UP" or "DEL".
    QString operation;
    // A local record's CREATE_TIME as the service last held it (SYNC_TIME): the copy a later edit started
    // from. Empty for a record the service has not confirmed yet.
    QString syncTime;
};

// One underline or note of a PDF page, for the page's drawing.
struct PdfNoteItem
{
    QString color;
    QString note;
    QString content;
    // END parsed as JSON: the coordinate map, or an invalid value when END held none.
    QVariant end;
};
