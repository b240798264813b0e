#include "service/MarkBook.h"

#include <QUuid>

namespace MarkBook
{

namespace
{

const QString kChangedAt = QStringLiteral("ChangedAt");

bool IsBookmark(const QJsonObject &mark)
{
    return mark.value("Type").toString() == "BOOKMARK";
}

// The stored mark of the item's id, or when it has none, of its kind and place.
int FindStored(const BookMarks &marks, const QJsonObject &item)
{
    const QString ruid = item.value("Ruid").toString();
    return ruid.isEmpty() ? marks.FirstAtPlace(item) : marks.IndexOfId(ruid);
}

QString TimeText(const QDateTime &time)
{
    return time.toString("yyyy-MM-dd hh:mm:ss");
}

// Both texts of a note edited on two machines, the older first; a text that already holds the other
// (sent again) is taken as it is.
QString BothNotes(const QJsonObject &stored, const QJsonObject &item)
{
    const QString kept = stored.value("Note").toString();
    const QString sent = item.value("Note").toString();
    if (kept.isEmpty() || sent.contains(kept))
        return sent;
    if (sent.isEmpty() || kept.contains(sent))
        return kept;
    const bool sentIsOlder =
        ParseTime(item.value("DateTime").toString()) < ParseTime(stored.value("CreateTime").toString());
    return sentIsOlder ? sent + "\n" + kept : kept + "\n" + sent;
}

} // namespace

QDateTime ParseTime(const QString &text)
{
    QString normal = text.trimmed();
    normal.replace(QLatin1Char('T'), QLatin1Char(' '));
    for (const char *format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm"})
    {
        const QDateTime time = QDateTime::fromString(normal, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return {};
}

QJsonObject Answered(QJsonObject mark)
{
    mark.remove(kChangedAt);
    mark.remove("BaseTime");
    mark.remove("SessionId");
    return mark;
}

QJsonArray ChangedSince(const QJsonArray &marks, const QString &since)
{
    const QDateTime from = ParseTime(since);
    QJsonArray list;
    for (const QJsonValue &entry : marks)
    {
        const QJsonObject mark = entry.toObject();
        // A reader that asks for everything holds none of the book's marks yet: deletions are not news to it.
        if (!from.isValid() && mark.value("operation").toString() == "DEL")
            continue;
        const QString changed =
            mark.contains(kChangedAt) ? mark.value(kChangedAt).toString() : mark.value("CreateTime").toString();
        // The reader's time has whole seconds: a change in the same second counts as later.
        const QDateTime at = ParseTime(changed);
        if (!from.isValid() || !at.isValid() || at >= from)
            list.append(Answered(mark));
    }
    return list;
}

QJsonObject TakeUpload(BookMarks &marks, QJsonObject item, const QDateTime &now, QJsonObject *stored)
{
    const QString sentTime = item.value("DateTime").toString();
    const bool hasBase = item.contains("BaseTime");
    const QDateTime base = ParseTime(item.value("BaseTime").toString());
    item.remove("SessionId");
    item.remove("BaseTime");
    item.insert("CreateTime", sentTime.isEmpty() ? TimeText(now) : sentTime);
    item.insert("operation", "ADD");
    bool conflict = false;
    const int index = FindStored(marks, item);
    if (index < 0)
    {
        if (item.value("Ruid").toString().isEmpty())
            item.insert("Ruid", QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    else
    {
        const QJsonObject stored = marks.At(index);
        item.insert("Ruid", stored.value("Ruid"));
        const QDateTime storedTime = ParseTime(stored.value("CreateTime").toString());
        const bool deleted = stored.value("operation").toString() == "DEL";
        // The stored copy changed after the one the upload was edited from (another machine's edit).
        const bool changedMeanwhile = !deleted && hasBase && (!base.isValid() || storedTime != base);
        if (changedMeanwhile && !IsBookmark(item) && stored.value("Note").toString() != item.value("Note").toString())
        {
            const QString both = BothNotes(stored, item);
            if (both != item.value("Note").toString())
            {
                conflict = both != stored.value("Note").toString();
                item.insert("Note", both);
                item.insert("Type", both.isEmpty() ? "UNDERLINE" : "NOTE");
                item.insert("CreateTime", TimeText(now));
            }
        }
        else if (!deleted && !hasBase && ParseTime(sentTime) < storedTime)
        {
            // A reader that does not say what it edited from: the newer copy stays.
            return Answered(stored);
        }
    }
    item.insert(kChangedAt, now.toString(Qt::ISODateWithMs));
    if (index < 0)
        marks.Add(item);
    else
        marks.Set(index, item);
    if (stored)
        *stored = item;
    QJsonObject answered = Answered(item);
    if (conflict)
        answered.insert("conflict", true);
    return answered;
}

QJsonArray Delete(BookMarks &marks, const QJsonArray &ruids, const QDateTime &now)
{
    QJsonArray deleted;
    for (const QJsonValue &ruid : ruids)
    {
        const int index = marks.IndexOfId(ruid.toString());
        if (index < 0)
            continue;
        QJsonObject mark = marks.At(index);
        mark.insert("operation", "DEL");
        mark.insert("CreateTime", now.toString("yyyy-MM-ddThh:mm:ss"));
        mark.insert(kChangedAt, now.toString(Qt::ISODateWithMs));
        marks.Set(index, mark);
        deleted.append(mark);
    }
    return deleted;
}

} // namespace MarkBook
