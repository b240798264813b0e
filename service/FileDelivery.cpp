#include "service/FileDelivery.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <civetweb.h>

namespace
{

struct ByteRange
{
    qint64 first = 0;
    qint64 last = 0;
};

enum class RangeKind
{
    Whole,         // no usable range: the whole file, as HTTP says to ignore what it cannot use
    Part,          // a satisfiable range
    Unsatisfiable, // a valid range wholly outside the file: 416
};

bool ParseNumber(const QByteArray &text, qint64 *value)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" over a file of size bytes. A last position beyond the end
// or a suffix longer than the file is clamped; a header that is not one valid byte range (another unit,
// several ranges, bad numbers, b < a) is ignored.
RangeKind ParseRange(const QByteArray &header, qint64 size, ByteRange *range)
{
    if (!header.startsWith("bytes=") || header.contains(','))
        return RangeKind::Whole;
    const QByteArray spec = header.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0)
        return RangeKind::Whole;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    if (firstText.isEmpty())
    {
        qint64 suffix = 0;
        if (!ParseNumber(lastText, &suffix))
            return RangeKind::Whole;
        if (suffix == 0 || size == 0)
            return RangeKind::Unsatisfiable;
        *range = {qMax<qint64>(0, size - suffix), size - 1};
        return RangeKind::Part;
    }
    qint64 first = 0;
    if (!ParseNumber(firstText, &first))
        return RangeKind::Whole;
    qint64 last = size - 1;
    if (!lastText.isEmpty() && (!ParseNumber(lastText, &last) || last < first))
        return RangeKind::Whole;
    if (first >= size)
        return RangeKind::Unsatisfiable;
    *range = {first, qMin(last, size - 1)};
    return RangeKind::Part;
}

// What tells this edition of the file from another: a strong tag of its size and time of change.
QByteArray EntityTag(const QFileInfo &info)
{
    return "\"" + QByteArray::number(info.size(), 16) + "-" +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch(), 16) + "\"";
}

QByteArray HttpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
}

} // namespace

void SendBytes(mg_connection *connection, int status, const QByteArray &contentType, const QByteArray &body,
               const QList<QPair<QByteArray, QByteArray>> &headers)
{
    mg_response_header_start(connection, status);
    mg_response_header_add(connection, "Content-Type", contentType.constData(), contentType.size());
    for (const auto &[name, value] : headers)
        mg_response_header_add(connection, name.constData(), value.constData(), value.size());
    const QByteArray length = QByteArray::number(body.size());
    mg_response_header_add(connection, "Content-Length", length.constData(), length.size());
    mg_response_header_send(connection);
    if (!body.isEmpty())
        mg_write(connection, body.constData(), static_cast<size_t>(body.size()));
}

int SendFile(mg_connection *connection, const QString &path, const QByteArray &contentType, const QByteArray &range,
             qint64 cutAfter, const QByteArray &ifRange)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        SendBytes(connection, 404, "text/plain", "not found");
        return 404;
    }
    const qint64 size = file.size();
    const QFileInfo info(path);
    const QByteArray tag = EntityTag(info);
    const QByteArray modified = HttpDate(info.lastModified());
    ByteRange wanted{0, size - 1};
    int status = 200;
    // A range asked "if the file is still this edition" is served only while it is; otherwise the whole file.
    const bool sameEdition = ifRange.isEmpty() || ifRange.trimmed() == tag || ifRange.trimmed() == modified;
    const RangeKind kind = range.isEmpty() || !sameEdition ? RangeKind::Whole : ParseRange(range, size, &wanted);
    if (kind != RangeKind::Whole)
    {
        if (kind == RangeKind::Unsatisfiable)
        {
            mg_response_header_start(connection, 416);
            const QByteArray contentRange = "bytes */" + QByteArray::number(size);
            mg_response_header_add(connection, "Content-Range", contentRange.constData(), contentRange.size());
            mg_response_header_add(connection, "Content-Length", "0", 1);
            mg_response_header_send(connection);
            return 416;
        }
        status = 206;
    }
    const qint64 length = size == 0 ? 0 : wanted.last - wanted.first + 1;
    mg_response_header_start(connection, status);
    mg_response_header_add(connection, "Content-Type", contentType.constData(), contentType.size());
    mg_response_header_add(connection, "Accept-Ranges", "bytes", 5);
    mg_response_header_add(connection, "ETag", tag.constData(), tag.size());
    mg_response_header_add(connection, "Last-Modified", modified.constData(), modified.size());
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
    // A HEAD request is answered with the headers alone.
    const mg_request_info *request = mg_get_request_info(connection);
    if (request != nullptr && request->request_method != nullptr && qstrcmp(request->request_method, "HEAD") == 0)
        return status;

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
