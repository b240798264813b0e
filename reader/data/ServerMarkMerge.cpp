#include "reader/data/ServerMarkMerge.h"

#include "reader/data/Json.h"

#include <QDateTime>

namespace servermarks
{

namespace
{

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kRuid = QStringLiteral("RUID");
const QString kNote = QStringLiteral("NOTE");
const QString kColor = QStringLiteral("COLOR");
const QString kCreateTime = QStringLiteral("CREATE_TIME");
const QString kSyncTime = QStringLiteral("SYNC_TIME");

using Attributes = QList<QPair<QString, QString>>;

QString value(const QDomNamedNodeMap &record, const QString &name)
{
    return record.namedItem(name).nodeValue();
}

bool earlier(const QString &first, const QString &second)
{
    return QDateTime::fromString(first, kTimeFormat) < QDateTime::fromString(second, kTimeFormat);
}

// The local record that is the service record: same place, and for a note the same end (a PDF note's
// rectangle compared as numbers, since its text may be written differently).
int indexOf(const QList<QDomNamedNodeMap> &local, const MarkRecord &s, bool bookmark, bool pdfBook)
{
    for (int index = 0; index < local.size(); ++index)
    {
        const QDomNamedNodeMap &r = local[index];
        if (value(r, bookmark ? QStringLiteral("POSITION") : QStringLiteral("START")) != s.position)
            continue;
        if (bookmark)
            return index;
        const QString end = value(r, QStringLiteral("END"));
        if (end == s.end)
            return index;
        if (pdfBook && !end.isEmpty() && !s.end.isEmpty() &&
            sameNoteRect(parseJson(end).toMap(), parseJson(s.end).toMap()))
            return index;
    }
    return -1;
}

void setAttributes(BookMark &document, const QString &bookId, const QString &userId, int index,
                   const Attributes &attributes)
{
    if (attributes.isEmpty())
        return;
    QList<QDomNamedNodeMap> records = document.takeRecords(bookId, userId, false);
    if (index >= 0 && index < records.size())
        for (const auto &attribute : attributes)
            replaceAttribute(records[index], attribute.first, attribute.second);
    document.setRecords(bookId, userId, records);
}

void removeAt(BookMark &document, const QString &bookId, const QString &userId, int index)
{
    QList<QDomNamedNodeMap> records = document.takeRecords(bookId, userId, false);
    if (index >= 0 && index < records.size())
        records.removeAt(index);
    document.setRecords(bookId, userId, records);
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
        if (end.isEmpty() ? value(r, kRuid) == record.ruid : end == record.end)
            return true;
    }
    return false;
}

bool editedSinceSync(const QDomNamedNodeMap &record)
{
    const QString synced = value(record, kSyncTime);
    return synced.isEmpty() ? value(record, kRuid).isEmpty() : value(record, kCreateTime) != synced;
}

QString bothNotes(const QString &local, const QString &served)
{
    if (served.isEmpty() || local.contains(served))
        return local;
    if (local.isEmpty() || served.contains(local))
        return served;
    return served + QLatin1Char('\n') + local;
}

bool mergeServerRecord(ReadingMarks &marks, MarkRecord s, BookMark *document, bool bookmark, bool *conflict)
{
    if (!document)
        return false;
    const QString bookId = marks.bookId();
    const QString userId = marks.userId();
    const QList<QDomNamedNodeMap> local = document->takeRecords(bookId, userId, true);
    const bool del = s.operation == QLatin1String("DEL");
    const bool addOrUp = s.operation == QLatin1String("ADD") || s.operation == QLatin1String("UP");
    const int index = indexOf(local, s, bookmark, marks.isPdfBook());
    if (index < 0)
    {
        if (!del && addOrUp && !hasLocalRecord(s, local, bookmark))
            marks.addServerRecord(s, document);
        return true;
    }
    const QDomNamedNodeMap &r = local[index];
    const bool edited = editedSinceSync(r);
    if (del)
    {
        // An edit made here after the copy the service deleted is kept (it goes up again); an unchanged
        // record goes.
        if (!edited)
        {
            removeAt(*document, bookId, userId, index);
            document->save();
        }
        return true;
    }
    if (!addOrUp)
        return true;
    Attributes changes;
    if (value(r, kRuid).isEmpty())
        changes.append({kRuid, s.ruid});
    const QString created = value(r, kCreateTime);
    if (!edited)
    {
        if (!bookmark && s.note != value(r, kNote))
            changes.append({kNote, s.note});
        if (!bookmark && s.color != value(r, kColor))
            changes.append({kColor, s.color});
        const QString time = earlier(created, s.createTime) ? s.createTime : created;
        changes.append({kCreateTime, time});
        changes.append({kSyncTime, time});
    }
    else
    {
        // Edited here: the edit stays and goes up; a note text changed on the service as well is kept
        // beside it.
        const QString note = value(r, kNote);
        const bool serviceMoved = value(r, kSyncTime) != s.createTime;
        if (!bookmark && serviceMoved && s.note != note)
        {
            const QString both = bothNotes(note, s.note);
            if (both != note)
            {
                changes.append({kNote, both});
                changes.append({kCreateTime, currentTimeText()});
                if (conflict && !note.isEmpty())
                    *conflict = true;
            }
        }
        changes.append({kSyncTime, s.createTime});
    }
    setAttributes(*document, bookId, userId, index, changes);
    document->save();
    return true;
}

int applyServerRecords(ReadingMarks &marks, const QList<MarkRecord> &records, int *conflicts)
{
    int merged = 0;
    for (const MarkRecord &record : records)
    {
        if (record.position.isEmpty())
            continue;
        const bool bookmark = record.type == QLatin1String("BOOKMARK");
        bool conflict = false;
        if (mergeServerRecord(marks, record, bookmark ? &marks.bookmarkDocument() : &marks.noteDocument(), bookmark,
                              &conflict))
            ++merged;
        if (conflict && conflicts)
            ++*conflicts;
    }
    return merged;
}

QStringList takeStoredMarks(ReadingMarks &marks, const QList<StoredMark> &stored)
{
    QStringList gone;
    const QString bookId = marks.bookId();
    const QString userId = marks.userId();
    for (const StoredMark &mark : stored)
    {
        const MarkRecord &s = mark.record;
        if (s.position.isEmpty() || s.ruid.isEmpty())
            continue;
        const bool bookmark = s.type == QLatin1String("BOOKMARK");
        BookMark &document = bookmark ? marks.bookmarkDocument() : marks.noteDocument();
        const QList<QDomNamedNodeMap> local = document.takeRecords(bookId, userId, true);
        const int index = indexOf(local, s, bookmark, marks.isPdfBook());
        if (index < 0)
        {
            // A book without marks here may have left the shelf, which keeps the service's marks.
            if (!local.isEmpty())
                gone.append(s.ruid);
            continue;
        }
        const QDomNamedNodeMap &r = local[index];
        Attributes changes{{kRuid, s.ruid}};
        if (value(r, kCreateTime) == mark.sentTime)
        {
            // Not edited since it went up: it is the service's copy now (with both texts after a conflict).
            if (!bookmark && s.note != value(r, kNote))
                changes.append({kNote, s.note});
            changes.append({kCreateTime, s.createTime});
            changes.append({kSyncTime, s.createTime});
        }
        else if (!mark.conflict)
        {
            // Edited again meanwhile: that edit starts from the copy the service took.
            changes.append({kSyncTime, s.createTime});
        }
        setAttributes(document, bookId, userId, index, changes);
        document.save();
    }
    return gone;
}

} // namespace servermarks
