#pragma once

// Bodies of the shelf's, the history's and the book information's requests to the service, exactly
// as the service reads them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace ShelfRequests
{

// "oldBookShelfClassName=%1&newBookShelfClassName=%2&operateType=%3" in GBK, not percent-encoded.
QByteArray classifyEditBody(int type, const QString &oldName, const QString &newName);
// "lists=" and the JSON text of the move entries.
QByteArray bookEditBody(const QVariantList &moves);
// One move entry per id.
// A category change as the offline queue keeps it and the batch edit sends it.
QVariantMap classifyOperation(int type, const QString &oldName, const QString &newName);
QVariantList bookMoves(const QString &oldName, const QString &newName, const QStringList &ids);
// {"SessionId": token, "BookIDList": ids}.
QByteArray bookListBody(const QString &token, const QStringList &ids);
// "finishflag=%1&ps=%2&pn=%3&getcount=1&word=%4", UTF-8.
QByteArray readHistoryBody(int finishFlag, int pageSize, int page, const QString &word);
// "id=" and the ids joined by ",".
QByteArray deleteHistoryBody(const QStringList &recordIds);
QByteArray bookButtonBody(const QString &bookId, const QString &version, const QString &networkType, const QString &token);
QByteArray readingPositionBody(const QString &bookId, const QString &token);
QByteArray catalogueBody(const QString &bookId);
QByteArray roleInfoBody(const QString &bookId);
QByteArray readRuleBody(const QString &bookId, const QString &token);
QByteArray syncBookBody(const QString &bookId);

} // namespace ShelfRequests
