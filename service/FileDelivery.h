#pragma once

#include <QByteArray>
#include <QString>

struct mg_connection;

// Sends a file, or the part of it a "Range: bytes=..." header asks for (206 with Content-Range; 416 for a
// range outside the file). cutAfter >= 0 closes the connection after that many body bytes, as a broken
// transfer would. Returns the HTTP status sent.
int SendFile(mg_connection *connection, const QString &path, const QByteArray &contentType, const QByteArray &range,
             qint64 cutAfter = -1);

// Sends a complete answer held in memory.
void SendBytes(mg_connection *connection, int status, const QByteArray &contentType, const QByteArray &body);
