#include "reader/data/ServerMarkMerge.h"

#include "reader/data/Json.h"

#include <QDateTime>
#include <QHash>
#include <QVector>

#include <utility>

namespace servermarks
{

namespace
{

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kContent = QStringLiteral("CONTENT");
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

// The records of one book and user in one document while service records are merged into them: found
// by place through an index rather than a walk over every record, changed in place, and put back into
// the document once.
class BookRecords
{
public:
    BookRecords(BookMark &document, const QString &bookId, const QString &userId, bool bookmark, bool pdfBook)
        : m_document(document), m_bookId(bookId), m_userId(userId), m_bookmark(bookmark), m_pdfBook(pdfBook),
          m_records(document.takeRecords(bookId, userId, true))
    {
        m_gone.fill(false, m_records.size());
        for (int index = 0; index < m_records.size(); ++index)
            addToIndex(index);
    }

    bool isBookmark() const { return m_bookmark; }
    bool changed() const { return m_changed; }
    bool isEmpty() const { return m_live == 0; }
    const QDomNamedNodeMap &at(int index) const { return m_records[index]; }

    // The local record that is the service record: same place, and for a note the same end (a PDF note's
    // rectangle compared as numbers, since its text may be written differently); -1 when none.
    int indexOf(const MarkRecord &s) const
    {
        for (const int index : m_byPlace.value(s.position))
        {
            if (m_gone[index])
                continue;
            if (m_bookmark)
                return index;
            const QString end = value(m_records[index], QStringLiteral("END"));
            if (end == s.end)
                return index;
            if (m_pdfBook && !end.isEmpty() && !s.end.isEmpty() &&
                sameNoteRect(parseJson(end).toMap(), parseJson(s.end).toMap()))
                return index;
        }
        return -1;
    }

    // As hasLocalRecord over the records left.
    bool knows(const MarkRecord &s) const
    {
        for (const int index : m_byPlace.value(s.position))
        {
            if (m_gone[index])
                continue;
            if (m_bookmark)
                return true;
            const QString end = value(m_records[index], QStringLiteral("END"));
            if (end.isEmpty() ? value(m_records[index], kRuid) == s.ruid : end == s.end)
                return true;
        }
        return false;
    }

    // Appends the record unless one of the book already has its CONTENT (as BookMark::addRecord).
    void add(const QDomNamedNodeMap &record)
    {
        if (m_contents.value(value(record, kContent)) > 0)
            return;
        m_records.append(record);
        m_gone.append(false);
        addToIndex(m_records.size() - 1);
        m_changed = true;
    }

    void remove(int index)
    {
        m_gone[index] = true;
        --m_live;
        --m_contents[value(m_records[index], kContent)];
        m_changed = true;
    }

    void set(int index, const Attributes &attributes)
    {
        for (const auto &attribute : attributes)
            replaceAttribute(m_records[index], attribute.first, attribute.second);
        m_changed = m_changed || !attributes.isEmpty();
    }

    // Puts the records left back as the book's entry, which then comes last, as after any edit.
    void writeBack()
    {
        if (!m_changed)
            return;
        QList<QDomNamedNodeMap> kept;
        kept.reserve(m_records.size());
        for (int index = 0; index < m_records.size(); ++index)
            if (!m_gone[index])
                kept.append(m_records[index]);
        m_document.takeRecords(m_bookId, m_userId, false);
        m_document.setRecords(m_bookId, m_userId, kept);
    }

private:
    void addToIndex(int index)
    {
        const QDomNamedNodeMap &record = m_records[index];
        m_byPlace[value(record, m_bookmark ? QStringLiteral("POSITION") : QStringLiteral("START"))].append(index);
        ++m_contents[value(record, kContent)];
        ++m_live;
    }

    BookMark &m_document;
    const QString m_bookId;
    const QString m_userId;
    const bool m_bookmark;
    const bool m_pdfBook;
    QList<QDomNamedNodeMap> m_records;
    QVector<bool> m_gone;
    QHash<QString, QList<int>> m_byPlace;
    QHash<QString, int> m_contents;
    int m_live = 0;
    bool m_changed = false;
};

void merge(BookRecords &records, const MarkRecord &s, bool *conflict)
{
    const bool bookmark = records.isBookmark();
    const bool del = s.operation == QLatin1String("DEL");
    const bool addOrUp = s.operation == QLatin1String("ADD") || s.operation == QLatin1String("UP");
    const int index = records.indexOf(s);
    if (index < 0)
    {
        if (!del && addOrUp && !records.knows(s))
            records.add(ReadingMarks::serverRecordMap(s));
        return;
    }
    const QDomNamedNodeMap &r = records.at(index);
    const bool edited = editedSinceSync(r);
    if (del)
    {
        // An edit made here after the copy the service deleted is kept (it goes up again); an unchanged
        // record goes.
        if (!edited)
            records.remove(index);
        return;
    }
    if (!addOrUp)
        return;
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
    records.set(index, changes);
}

// Writes what the service stored of one uploaded mark into the local record it was sent from; false when
// there is none.
bool takeStored(BookRecords &records, const StoredMark &mark)
{
    const MarkRecord &s = mark.record;
    const int index = records.indexOf(s);
    if (index < 0)
        return false;
    const QDomNamedNodeMap &r = records.at(index);
    Attributes changes{{kRuid, s.ruid}};
    if (value(r, kCreateTime) == mark.sentTime)
    {
        // Not edited since it went up: it is the service's copy now (with both texts after a conflict).
        if (!records.isBookmark() && s.note != value(r, kNote))
            changes.append({kNote, s.note});
        changes.append({kCreateTime, s.createTime});
        changes.append({kSyncTime, s.createTime});
    }
    else if (!mark.conflict)
    {
        // Edited again meanwhile: that edit starts from the copy the service took.
        changes.append({kSyncTime, s.createTime});
    }
    records.set(index, changes);
    return true;
}

// Both documents of the book, each written once after a whole list went in, behind the caller.
struct BothDocuments
{
    explicit BothDocuments(ReadingMarks &marks)
        : bookmarks(marks.bookmarkDocument(), marks.bookId(), marks.userId(), true, marks.isPdfBook()),
          notes(marks.noteDocument(), marks.bookId(), marks.userId(), false, marks.isPdfBook()), m_marks(marks)
    {
    }

    BookRecords &of(const MarkRecord &record)
    {
        return record.type == QLatin1String("BOOKMARK") ? bookmarks : notes;
    }

    void save()
    {
        for (auto [records, document] : {std::pair{&bookmarks, &m_marks.bookmarkDocument()},
                                         std::pair{&notes, &m_marks.noteDocument()}})
            if (records->changed())
            {
                records->writeBack();
                document->saveLater();
            }
    }

    BookRecords bookmarks;
    BookRecords notes;

private:
    ReadingMarks &m_marks;
};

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
    BookRecords records(*document, marks.bookId(), marks.userId(), bookmark, marks.isPdfBook());
    merge(records, s, conflict);
    if (records.changed())
    {
        records.writeBack();
        document->save();
    }
    return true;
}

int applyServerRecords(ReadingMarks &marks, const QList<MarkRecord> &records, int *conflicts)
{
    BothDocuments documents(marks);
    int merged = 0;
    for (const MarkRecord &record : records)
    {
        if (record.position.isEmpty())
            continue;
        bool conflict = false;
        merge(documents.of(record), record, &conflict);
        ++merged;
        if (conflict && conflicts)
            ++*conflicts;
    }
    documents.save();
    return merged;
}

QStringList takeStoredMarks(ReadingMarks &marks, const QList<StoredMark> &stored)
{
    BothDocuments documents(marks);
    QStringList gone;
    for (const StoredMark &mark : stored)
    {
        const MarkRecord &s = mark.record;
        if (s.position.isEmpty() || s.ruid.isEmpty())
            continue;
        BookRecords &records = documents.of(s);
        // A book without marks here may have left the shelf, which keeps the service's marks.
        if (!takeStored(records, mark) && !records.isEmpty())
            gone.append(s.ruid);
    }
    documents.save();
    return gone;
}

} // namespace servermarks
