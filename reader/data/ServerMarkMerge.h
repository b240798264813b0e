#pragma once

// Merges the bookmarks and notes the service sends into the local documents: unknown records are added,
// deleted ones removed, and for records both sides hold the service's id, note, colour and later
// creation time are taken over. A local record the service has not seen is never removed.

#include "reader/data/MarkRecord.h"
#include "reader/data/ReadingMarks.h"

#include <QDomNamedNodeMap>
#include <QList>

namespace servermarks
{

// Whether a local record stands for the service record.
bool hasLocalRecord(const MarkRecord &record, const QList<QDomNamedNodeMap> &local, bool bookmark);
// Merges one record into one document of the marks; true when the document was looked at (the view
// then redraws its marks).
bool mergeServerRecord(ReadingMarks &marks, MarkRecord record, BookMark *document, bool bookmark);
// Merges every record into the document of its kind; the number of records merged.
int applyServerRecords(ReadingMarks &marks, const QList<MarkRecord> &records);

} // namespace servermarks
