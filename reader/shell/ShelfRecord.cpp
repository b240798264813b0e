/*
 * Builds the record of a newly added book and holds the small rules around such records: who sees
 * them, where a tile goes, where a service book's file lies and which category it gets.
 * makeShelfRecord runs a NewShelfRecord through newShelfBook and turns the attributes into a node
 * map. The functions keep no state between calls and touch neither the shelf nor the disk, so a
 * caller has to store the result itself.
 */
#include "reader/shell/ShelfRecord.h"

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"

#include <QDateTime>
#include <QDir>

namespace
{

const QString kAllCategories = QStringLiteral("全部分类");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ShelfBook newShelfBook(const NewShelfRecord &record)
{
    ShelfBook book;
    // "全部分类" is the view over the whole shelf and no category of its own, so a book added from
    // that view is stored as unclassified, just like one with an empty category.
    book.classify = record.category.isEmpty() || record.category == kAllCategories ? DefaultShelf::kUnclassified
                                                                                   : record.category;
    book.filePath = QDir::toNativeSeparators(record.filePath);
    // A web address has to keep its forward slashes. On Windows toNativeSeparators would turn them
    // into backslashes, so a cover containing "http" is stored unchanged and other covers are
    // treated as file paths.
    book.cover = record.cover.contains(QLatin1String("http")) ? record.cover : QDir::toNativeSeparators(record.cover);
    book.name = record.name;
    book.addTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    book.readProgress = QStringLiteral("0");
    book.local = record.local;
    book.theme = QStringLiteral("theme-default");
    book.fontInfo = QStringLiteral("font-default");
    book.userId = record.userId.trimmed();
    book.fileSize = record.fileSize;
    // A local import ends here: rules, publisher, book id and the reading flags keep the values
    // ShelfBook starts with, whatever the record carries for them.
    if (record.local)
    {
        // What an imported document states about itself.
        book.author = record.info.author.trimmed();
        book.download = QStringLiteral("1");
        return book;
    }
    book.downloadUrl = record.rules.value(QStringLiteral("downloadURL")).toString();
    book.watermark = record.rules.value(QStringLiteral("watermark")).toString();
    book.totalPageCount = record.rules.value(QStringLiteral("totalpagecount")).toString();
    book.readEnableHour = record.rules.value(QStringLiteral("readEnableHour")).toString();
    book.renewEnable = record.rules.value(QStringLiteral("renewenable")).toString();
    book.showFreePda = record.rules.value(QStringLiteral("showfreepda")).toString();
    book.qvbfFlag = record.rules.value(QStringLiteral("qvbfflag")).toString();
    book.fileType = record.rules.value(QStringLiteral("filetype")).toString();
    book.author = record.info.author.trimmed();
    book.publisher = record.info.press.trimmed();
    book.readEnable = boolText(record.info.readEnable());
    book.bookId = record.info.bookId.trimmed();
    book.fullBook = QStringLiteral("false");
    book.complete = boolText(record.info.ifReadFinish);
    return book;
}

QDomNamedNodeMap makeShelfRecord(const NewShelfRecord &record)
{
    return makeAttributeMap(newShelfBook(record).attributes());
}

bool ShelfFilter::shows(const ShelfBook &book, bool userBook) const
{
    // A record without an owner passes for whichever user is set, but only if it is local; an
    // unowned service book stays hidden unless the filter's user id is empty too.
    if (book.userId != userId && !(book.local && book.userId.isEmpty()))
        return false;
    if (!all && !userBook && !book.isReadable())
        return false;
    return search.isEmpty() || book.name.contains(search) || book.author.contains(search);
}

TilePlacement tilePlacement(bool byPath, int sortMode)
{
    // Each way of looking up has its own pair of sorts. By path, sort 0 gives Top and 1 gives End;
    // by id, 2 gives Top and 3 gives End. Sort 1 by id matches neither and stays InPlace.
    const int first = byPath ? 0 : 2;
    if (sortMode == first)
        return TilePlacement::Top;
    if (sortMode == first + 1)
        return TilePlacement::End;
    return TilePlacement::InPlace;
}

QString bookSuffix(int fileType)
{
    if (fileType == 0)
        return QStringLiteral("ebk");
    return fileType == 1 ? QStringLiteral("qvbf.prev") : QStringLiteral("epub");
}

QString serviceBookPath(const QString &programFolder, const QString &userId, const QString &bookId, int fileType)
{
    // Both ids become folder names, and the book id the file name too, so they are checked before
    // the path is put together. User "u1", book "b7" and type 1 give "<program
    // folder>/books/u1/b7/b7.qvbf.prev".
    if (!DataFolder::isSafeName(userId) || !DataFolder::isSafeName(bookId))
        return {};
    return QDir::toNativeSeparators(QStringLiteral("%1/books/%2/%3/%3.%4")
                                        .arg(programFolder, userId, bookId, bookSuffix(fileType)));
}

bool isNoClassName(const QString &className)
{
    return className.isEmpty() || className == QStringLiteral("书架") || className == kAllCategories;
}

QString mergedCategory(const QString &className, const QString &localCategory, bool keepLocalCategory)
{
    if (!isNoClassName(className))
        return className;
    if (keepLocalCategory && !localCategory.isEmpty())
        return localCategory;
    return DefaultShelf::kUnclassified;
}

bool isAcceptableCategory(const QString &name)
{
    // size() counts UTF-16 units, so a character outside the basic plane uses up two of the 64.
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
    {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}
