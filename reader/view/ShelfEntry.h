#pragma once

// A shelf book together with what its entry shows (state, action, progress), for the actions that
// start from an entry: opening, downloading, pausing. The entry's texts as the reading view takes them
// are cut to the widths the view shows.

#include "reader/data/ShelfBook.h"
#include "reader/view/ShelfTileLook.h"

#include <QMetaType>

struct ShelfEntry
{
    ShelfBook book;
    ShelfTileLook look;

    QString bookId() const { return book.bookId; }
    QString filePath() const { return book.filePath; }
    QString bookName() const { return book.name; }
    QString coverPath() const { return book.cover; }
    QString position() const { return book.position; }
    int readProgress() const { return book.readPercent(); }
    int state() const { return look.state; }
    QString format() const { return look.format; }
    // The list view's button text; empty in cover view.
    QString actionText() const { return look.action; }
    // The value of the entry's progress bar: the download's while one runs, else the book's own.
    int downloadProgressValue() const { return look.percent; }

    QString elidedTitle() const;
    QString elidedAuthor() const;
    QString elidedPublisher() const;
};

Q_DECLARE_METATYPE(ShelfEntry)
