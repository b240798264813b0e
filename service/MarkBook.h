#pragma once

// The bookmarks, underlines and notes the service keeps of one book and user, as the JSON objects the
// reader uploads, each with its id ("Ruid"), its own time ("CreateTime"), "operation" ("ADD" or "DEL")
// and the service's time of the last change ("ChangedAt"), which the incremental fetch compares with.

#include "service/BookMarks.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace MarkBook
{

// A time as the reader or the service writes it: "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-ddThh:mm:ss" (a
// fraction of seconds is taken too); invalid for anything else.
QDateTime ParseTime(const QString &text);
// The marks changed at or after the time, without the service's own members; every mark not deleted
// when the time is empty or not a time.
QJsonArray ChangedSince(const QJsonArray &marks, const QString &since);
// Takes one uploaded mark. It replaces the stored mark of its id (or of its kind and place), unless the
// stored one changed since the copy the upload was edited from ("BaseTime"): then a note keeps both
// texts and the answer says "conflict". Returns the mark as stored, for the answer.
// stored, when given, gets the mark as it now lies in marks (empty when the stored one stayed).
QJsonObject TakeUpload(BookMarks &marks, QJsonObject item, const QDateTime &now, QJsonObject *stored = nullptr);
// Marks the marks of the ids as deleted, so that the reader's other machines learn of it; returns them.
QJsonArray Delete(BookMarks &marks, const QJsonArray &ruids, const QDateTime &now);
// The stored mark as the reader is answered it.
QJsonObject Answered(QJsonObject mark);

} // namespace MarkBook
