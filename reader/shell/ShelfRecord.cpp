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

QDomNamedNodeMap makeShelfRecord(const NewShelfRecord &record)
{
    QList<QPair<QString, QString>> book;
    auto set = [&book](const char *name, const QString &value) { book.append({QLatin1String(name), value}); };
    const QString category = record.category.isEmpty() || record.category == kAllCategories
                                 ? DefaultShelf::kUnclassified
                                 : record.category;
    set("classify", category);
    set("filepath", QDir::toNativeSeparators(record.filePath));
    set("bookcover", record.cover.contains(QLatin1String("http")) ? record.cover
                                                                   : QDir::toNativeSeparators(record.cover));
    set("booknameori", record.name);
    set("addtime", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    set("readprogress", QStringLiteral("0"));
    set("doublepage", QString());
    set("sideshow", QString());
    set("local", boolText(record.local));
    set("position", QString());
    set("theme", QStringLiteral("theme-default"));
    set("fontinfo", QStringLiteral("font-default"));
    set("userid", record.userId.trimmed());
    if (record.local)
    {
        set("readtime", QString());
        set("author", QString());
        set("publisher", QString());
        set("filesize", record.fileSize);
        set("download", QStringLiteral("1"));
        return makeAttributeMap(book);
    }
    for (const char *rule : {"downloadURL", "watermark", "totalpagecount", "readEnableHour", "renewenable",
                             "showfreepda", "qvbfflag", "filetype"})
        set(rule, record.rules.value(QLatin1String(rule)).toString());
    set("readtime", QString());
    set("author", record.info.author.trimmed());
    set("publisher", record.info.press.trimmed());
    set("readenable", boolText(record.info.readEnable()));
    set("filesize", record.fileSize);
    set("bookid", record.info.bookId.trimmed());
    set("fullbook", QStringLiteral("false"));
    set("complete", boolText(record.info.ifReadFinish));
    for (const char *empty : {"part", "download", "downloadall", "downprogress", "bookmarktime", "returned", "returntime"})
        set(empty, QString());
    return makeAttributeMap(book);
}

bool ShelfFilter::shows(const QDomNamedNodeMap &book, bool userBook) const
{
    const QString owner = attributeValue(book, QStringLiteral("userid"));
    const bool local = attributeValue(book, QStringLiteral("local")) == QLatin1String("true");
    if (owner != userId && !(local && owner.isEmpty()))
        return false;
    if (!all && !userBook && attributeValue(book, QStringLiteral("readenable")) != QLatin1String("true"))
        return false;
    return search.isEmpty() || attributeValue(book, QStringLiteral("booknameori")).contains(search) ||
           attributeValue(book, QStringLiteral("author")).contains(search);
}

TilePlacement tilePlacement(bool byPath, int sortMode)
{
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
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
    {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}
