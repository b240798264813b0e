/*
 * Works out an entry's look from the book record and the view's context, with no side effects.
 * shelfTileState() reduces the record to a state number, and shelfTileLook() picks texts, bar and
 * button by it.
 */
#include "reader/view/ShelfTileLook.h"

#include "reader/view/ShelfText.h"

#include <algorithm>

int shelfTileState(const ShelfBook &book)
{
    if (book.isWithdrawn())
        return -2;
    // Tells a paused download from one never started: "-1" with progress "35" gives -1, while "-1"
    // with "0" or an empty progress gives 0.
    const bool keptDownload = book.downProgress != QLatin1String("0") && !book.downProgress.isEmpty();
    if (book.download != QLatin1String("-1") || keptDownload)
        return book.download.toInt();
    return 0;
}

ShelfTileLook shelfTileLook(const ShelfBook &book, const ShelfLookContext &context)
{
    ShelfTileLook look;
    look.state = shelfTileState(book);
    look.format = formatText(tileKind(book.local, book.filePath, book.qvbfFlag, book.fileType));
    look.finishedBadge = !context.guest && book.isFinished();
    const bool epub = look.format == QLatin1String("EPUB");
    const bool compact = !context.listView;
    // A running download takes precedence over every state, even withdrawn. look.state still holds
    // the record's own number.
    if (context.downloading)
    {
        look.status = compact ? QStringLiteral("下载中") : QStringLiteral("下载进度:");
        look.bar = !compact;
        look.percent = std::clamp(context.downloadPercent, 0, 100);
        if (!compact)
            look.action = QStringLiteral("暂停下载");
        return look;
    }
    switch (look.state)
    {
    case 1:
        look.status = compact ? QStringLiteral("已读:") : QStringLiteral("阅读进度:");
        look.bar = true;
        look.percent = std::clamp(book.readPercent(), 0, 100);
        look.action = QStringLiteral("开始阅读");
        break;
    case 0:
        look.status = epub ? QStringLiteral("在线阅读") : QStringLiteral("未下载");
        look.action = epub ? QStringLiteral("开始阅读") : QStringLiteral("开始下载");
        break;
    case -1:
        look.status = compact ? QStringLiteral("已暂停") : QStringLiteral("下载进度:");
        look.bar = !compact;
        look.percent = std::clamp(book.downProgress.toInt(), 0, 100);
        look.action = QStringLiteral("继续下载");
        break;
    case -2:
        look.status = QStringLiteral("已下架");
        break;
    // Other numbers get the reading label, but no bar and no button.
    default:
        look.status = compact ? QStringLiteral("已读:") : QStringLiteral("阅读进度:");
        break;
    }
    // The cases above set the action for both views; cover view has no button, so it is dropped
    // here.
    if (compact)
        look.action.clear();
    return look;
}
