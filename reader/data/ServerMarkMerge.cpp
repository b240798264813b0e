#include "reader/data/ServerMarkMerge.h"

#include "reader/data/Json.h"

#include <QDateTime>

namespace servermarks
{

namespace
{

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString value(const QDomNamedNodeMap &record, const QString &name)
{
    return record.namedItem(name).nodeValue();
}

bool earlier(const QString &first, const QString &second)
{
    return QDateTime::fromString(first, kTimeFormat) < QDateTime::fromString(second, kTimeFormat);
}

QVariantMap pageMark(const MarkRecord &record)
{
    QVariantMap map = parseJson(record.end).toMap();
    map.insert(QStringLiteral("page"), record.position);
    return map;
}

} // namespace

bool hasLocalRecord(const MarkRecord &record, const QList<QDomNamedNodeMap> &local, bool bookmark)
{
    for (const QDomNamedNodeMap &r : local)
    {
        if (value(r, bookmark ? QStringLiteral("POSITION") : QStringLiteral("START")) != record.position)
            continue;
        if (bookmark)
            return true;
        const QString end = value(r, QStringLiteral("END"));
        if (end.isEmpty() ? value(r, QStringLiteral("RUID")) == record.ruid : end == record.end)
            return true;
    }
    return false;
}

bool mergeServerRecord(ReadingMarks &marks, MarkRecord s, BookMark *document, bool bookmark)
{
    if (!document)
        return false;
    const QString bookId = marks.bookId();
    const QString userId = marks.userId();
    const QList<QDomNamedNodeMap> local = document->takeRecords(bookId, userId, true);
    const bool del = s.operation == QLatin1String("DEL");
    const bool addOrUp = s.operation == QLatin1String("ADD") || s.operation == QLatin1String("UP");
    if (local.isEmpty())
    {
        if (!del)
            marks.addServerRecord(s, document);
        return true;
    }
    const bool pdfBook = marks.isPdfBook();
    for (const QDomNamedNodeMap &r : local)
    {
        const QString key = value(r, bookmark ? QStringLiteral("POSITION") : QStringLiteral("START"));
        const QString end = bookmark ? QString() : value(r, QStringLiteral("END"));
        const QString ruid = value(r, QStringLiteral("RUID"));
        const QString note = value(r, QStringLiteral("NOTE"));
        const QString color = value(r, QStringLiteral("COLOR"));
        const QString created = value(r, QStringLiteral("CREATE_TIME"));
        const bool same = key == s.position && (bookmark || end == s.end);
        if (!same)
        {
            if (!hasLocalRecord(s, local, bookmark) && !del)
            {
                marks.addServerRecord(s, document);
                break;
            }
            continue;
        }
        if (del)
        {
            if (bookmark)
            {
                document->removeRecordBy(bookId, userId, key, QStringLiteral("POSITION"));
                document->save();
            }
            else if (pdfBook)
            {
                document->removeRecordByPage(bookId, userId, pageMark(s), false);
            }
            else
            {
                document->removeRecordBy(bookId, userId, key, QStringLiteral("START"));
                document->save();
            }
        }
        else if (addOrUp && (bookmark || !pdfBook))
        {
            const bool isNote = !bookmark;
            if (ruid.isEmpty())
                document->updateRecordAt(bookId, userId, s.position, s.ruid, QStringLiteral("RUID"), isNote);
            if (s.note != note)
                document->updateRecordAt(bookId, userId, s.position, s.note, QStringLiteral("NOTE"), isNote);
            if (s.color != color)
                document->updateRecordAt(bookId, userId, s.position, s.color, QStringLiteral("COLOR"), isNote);
            if (s.createTime != created && earlier(created, s.createTime))
                document->updateRecordAt(bookId, userId, s.position, s.createTime, QStringLiteral("CREATE_TIME"),
                                         isNote);
            document->save();
        }
        else if (addOrUp)
        {
            if (s.end.isEmpty() && !hasLocalRecord(s, local, false))
            {
                marks.addServerRecord(s, document);
                break;
            }
            const QVariantMap map = pageMark(s);
            if (ruid.isEmpty())
                document->updateNote(bookId, userId, map, s.ruid, QStringLiteral("RUID"));
            if (s.color != color)
                document->updateNote(bookId, userId, map, s.color, QStringLiteral("COLOR"));
            if (s.note != note)
                document->updateNote(bookId, userId, map, s.note, QStringLiteral("NOTE"));
            if (s.createTime != created && earlier(created, s.createTime))
                document->updateNote(bookId, userId, map, s.createTime, QStringLiteral("CREATE_TIME"));
            document->save();
        }
    }
    return true;
}

int applyServerRecords(ReadingMarks &marks, const QList<MarkRecord> &records)
{
    int merged = 0;
    for (const MarkRecord &record : records)
    {
        if (record.position.isEmpty())
            continue;
        const bool bookmark = record.type == QLatin1String("BOOKMARK");
        if (mergeServerRecord(marks, record, bookmark ? &marks.bookmarkDocument() : &marks.noteDocument(), bookmark))
            ++merged;
    }
    return merged;
}

} // namespace servermarks
