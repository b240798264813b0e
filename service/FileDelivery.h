#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct mg_connection;

// Sends a file, or the part of it a "Range: bytes=..." header asks for (206 with Content-Range, the end
// clamped to the file; 416 for a range wholly outside it). A Range header that is not one valid byte
// range is ignored: the whole file, 200. cutAfter >= 0 closes the connection after that many body bytes, as a broken
// transfer would. A HEAD request gets the same headers without the body. The answer names the file's
// edition (ETag, Last-Modified); a range sent with an If-Range that names another edition gets the whole
// file. Returns the HTTP status sent.
int SendFile(mg_connection *connection, const QString &path, const QByteArray &contentType, const QByteArray &range,
             qint64 cutAfter = -1, const QByteArray &ifRange = {});

// Sends a complete answer held in memory, with further headers when given.
void SendBytes(mg_connection *connection, int status, const QByteArray &contentType, const QByteArray &body,
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
