#pragma once

// The forms in which bookmarks, underlines and notes travel to and from the service: local records as
// service records, upload items and their envelope, the deletion request and the fetch request.

#include "reader/data/MarkRecord.h"

#include <QByteArray>
#include <QDomNamedNodeMap>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace marksync
{

// Bookmarks first, in document order, then underlines and notes.
QList<MarkRecord> collectLocalMarks(const QList<QDomNamedNodeMap> &bookmarks, const QList<QDomNamedNodeMap> &notes);
// "paragraph_character" into the start or end keys; "0" and "0" unless it has exactly two non-empty parts.
void splitPosition(const QString &position, QVariantMap &target, bool start);
// The coordinate map with its keys exchanged pairwise (left/top, right/bottom); other keys are dropped.
QVariantMap toServerCoordinates(const QVariant &coordinates);
// Whether the record changed since the service last held it (or the service never did): only those go up.
bool changedSinceSync(const MarkRecord &record);
// The upload item also says which copy of the service's the record was edited from ("BaseTime"), so that
// the service keeps both texts of a note edited on two machines.
QVariantMap uploadItem(const MarkRecord &record, const QString &bookId, const QString &sessionId, bool qvbfBook);
QVariantMap markListEnvelope(const QVariantList &items, const QString &appVersion, const QString &networkType);
// Replaces the "\u" escapes of JSON text by the UTF-8 of the characters they name, in one pass and only
// where the text stays JSON: an escaped backslash stays escaped (so a person's "\u4e2d" stays text), and
// quotes, backslashes and control characters keep their escapes.
QByteArray unescapeJson(const QByteArray &json);
QByteArray deletionBody(const QString &sessionId, const QList<QByteArray> &ruids);
QByteArray fetchBody(const QString &bookId, const QString &markTime, const QString &sessionId);
// Whether a book file path is a QVBF book for the upload.
bool isQvbfPath(const QString &path);

} // namespace marksync
