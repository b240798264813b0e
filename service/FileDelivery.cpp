#include "service/FileDelivery.h"

#include <QFile>

#include <civetweb.h>

#include <optional>

namespace
{

struct ByteRange
{
    qint64 first = 0;
    qint64 last = 0;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" over a file of size bytes; nothing for a range outside it.
std::optional<ByteRange> ParseRange(const QByteArray &header, qint64 size)
{
    if (!header.startsWith("bytes=") || header.contains(','))
        return std::nullopt;
    const QByteArray spec = header.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool firstOk = true;
    bool lastOk = true;
    const QByteArray firstText = spec.left(dash);
    const QByteArray lastText = spec.mid(dash + 1);
    ByteRange range;
    if (firstText.isEmpty())
    {
        const qint64 suffix = lastText.toLongLong(&lastOk);
        if (!lastOk || suffix <= 0)
            return std::nullopt;
        range.first = qMax<qint64>(0, size - suffix);
        range.last = size - 1;
    }
    else
    {
        range.first = firstText.toLongLong(&firstOk);
        range.last = lastText.isEmpty() ? size - 1 : qMin(size - 1, lastText.toLongLong(&lastOk));
    }
    if (!firstOk || !lastOk || range.first < 0 || range.first >= size || range.last < range.first)
        return std::nullopt;
    return range;
}

} // namespace

void SendBytes(mg_connection *connection, int status, const QByteArray &contentType, const QByteArray &body)
{
    mg_response_header_start(connection, status);
    mg_response_header_add(connection, "Content-Type", contentType.constData(), contentType.size());
    const QByteArray length = QByteArray::number(body.size());
    mg_response_header_add(connection, "Content-Length", length.constData(), length.size());
    mg_response_header_send(connection);
    if (!body.isEmpty())
        mg_write(connection, body.constData(), static_cast<size_t>(body.size()));
}

int SendFile(mg_connection *connection, const QString &path, const QByteArray &contentType, const QByteArray &range,
             qint64 cutAfter)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        SendBytes(connection, 404, "text/plain", "not found");
        return 404;
    }
    const qint64 size = file.size();
    ByteRange wanted{0, size - 1};
    int status = 200;
    if (!range.isEmpty())
    {
        const std::optional<ByteRange> parsed = ParseRange(range, size);
        if (!parsed)
        {
            mg_response_header_start(connection, 416);
            const QByteArray contentRange = "bytes */" + QByteArray::number(size);
            mg_response_header_add(connection, "Content-Range", contentRange.constData(), contentRange.size());
            mg_response_header_add(connection, "Content-Length", "0", 1);
            mg_response_header_send(connection);
            return 416;
        }
        wanted = *parsed;
        status = 206;
    }
    const qint64 length = size == 0 ? 0 : wanted.last - wanted.first + 1;
    mg_response_header_start(connection, status);
    mg_response_header_add(connection, "Content-Type", contentType.constData(), contentType.size());
    mg_response_header_add(connection, "Accept-Ranges", "bytes", 5);
    // A cut transfer ends with the connection, as a broken network would end it.
    if (cutAfter >= 0 && cutAfter < size)
        mg_response_header_add(connection, "Connection", "close", 5);
    const QByteArray lengthText = QByteArray::number(length);
    mg_response_header_add(connection, "Content-Length", lengthText.constData(), lengthText.size());
    if (status == 206)
    {
        const QByteArray contentRange = "bytes " + QByteArray::number(wanted.first) + "-" +
                                        QByteArray::number(wanted.last) + "/" + QByteArray::number(size);
        mg_response_header_add(connection, "Content-Range", contentRange.constData(), contentRange.size());
    }
    mg_response_header_send(connection);

    file.seek(wanted.first);
    qint64 remaining = cutAfter >= 0 ? qMin(length, cutAfter) : length;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (remaining > 0)
    {
        const qint64 got = file.read(buffer.data(), qMin<qint64>(buffer.size(), remaining));
        if (got <= 0 || mg_write(connection, buffer.constData(), static_cast<size_t>(got)) <= 0)
            break;
        remaining -= got;
    }
    return status;
}
