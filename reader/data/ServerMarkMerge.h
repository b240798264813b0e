#pragma once

// Merges the bookmarks and notes the service sends into the local documents: unknown records are added,
// deleted ones removed, and for records both sides hold the service's id, note, colour and later
// creation time are taken over. A local record the service has not seen is never removed.
//
// A local record remembers in SYNC_TIME the CREATE_TIME of the service's copy it last agreed with; a
// record whose CREATE_TIME differs from it was edited here since (a record without SYNC_TIME counts as
// edited when it has no RUID either). Such an edit is never overwritten: when the service's copy
// changed too and its note text differs, the note keeps both texts (a conflict).

#include "reader/data/MarkRecord.h"
#include "reader/data/ReadingMarks.h"

#include <QDomNamedNodeMap>
#include <QList>
#include <QStringList>

namespace servermarks
{

// Whether a local record stands for the service record.
bool hasLocalRecord(const MarkRecord &record, const QList<QDomNamedNodeMap> &local, bool bookmark);
// Whether a local record was edited since the service last held it.
bool editedSinceSync(const QDomNamedNodeMap &record);
// The two texts of a note edited in two places, as one; a text that holds the other already is taken.
QString bothNotes(const QString &local, const QString &served);
// Merges one record into one document of the marks; true when the document was looked at (the view
// then redraws its marks). conflict is set when a note kept both texts.
bool mergeServerRecord(ReadingMarks &marks, MarkRecord record, BookMark *document, bool bookmark,
                       bool *conflict = nullptr);
// Merges every record into the document of its kind; the number of records merged, and the number of
// notes that kept both texts.
int applyServerRecords(ReadingMarks &marks, const QList<MarkRecord> &records, int *conflicts = nullptr);

// One mark the service took from an upload, as it stored it, with the CREATE_TIME it was sent with.
struct StoredMark
{
    MarkRecord record;
    QString sentTime;
    bool conflict = false;
};
// Writes what the service answered to an upload into the local records: their ids, and, for a record
// not edited since it was sent, the copy the service now holds. The ids of answered marks that are no
// longer here (deleted while the upload was under way) are returned: the service still holds them. A book
// with no marks here at all names none (it may have left the shelf, which keeps the service's marks).
QStringList takeStoredMarks(ReadingMarks &marks, const QList<StoredMark> &stored);

} // namespace servermarks
