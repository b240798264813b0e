#pragma once

// What a shelf entry shows for its book, in cover view or list view: its state, the texts of the
// progress line and of the action button, and whether the progress bar and the finished badge show.
// The delegate paints it and tests read it; no widget is needed to know it.

#include "reader/data/ShelfBook.h"

#include <QString>

struct ShelfTileLook
{
    // 1 on disk, 0 not downloaded, -1 download paused, -2 withdrawn.
    int state = 0;
    QString format;
    QString status;
    bool bar = false;
    // The bar's value and the text after it: the reading progress, or the download's.
    int percent = 0;
    // Empty when the entry has no button (cover view, withdrawn books).
    QString action;
    bool finishedBadge = false;
};

// The context the look depends on besides the book.
struct ShelfLookContext
{
    bool listView = false;
    bool guest = false;
    // The book is the one being downloaded, and its download's progress in percent.
    bool downloading = false;
    int downloadPercent = 0;
};

// The state a record stands for: withdrawn, its "download" number while it has one or a kept
// download, else not downloaded.
int shelfTileState(const ShelfBook &book);
ShelfTileLook shelfTileLook(const ShelfBook &book, const ShelfLookContext &context);
