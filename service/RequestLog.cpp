/*
 * Appends each request to a file as one line of JSON, with masking left to RequestBody. Write
 * builds the line before it takes the lock, so that only the file access is serialised and lines
 * from several threads do not mix. Until Open has succeeded, Write does nothing.
 */
#include "service/RequestLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{
// Larger bodies (large mark uploads) would cost more to mask and write than the request itself.
constexpr qsizetype kLargestLoggedBody = 1024 * 1024;
} // namespace

bool RequestLog::Open(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool RequestLog::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.isOpen();
}

// Headers go into a JSON object, so of several headers with the same name only the last is logged.
QByteArray RequestLog::Line(const ServiceRequest &request)
{
    QJsonObject headers;
    for (const auto &[name, value] : request.headers)
    {
        const QString key = QString::fromLatin1(name);
        headers.insert(key, RequestBody::IsSecretName(key) ? QString("***") : QString::fromUtf8(value));
    }
    QJsonObject line{{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                     {"method", request.method},
                     {"path", request.path},
                     {"headers", headers},
                     {"body", request.body.size() <= kLargestLoggedBody
                                  ? RequestBody::Redacted(request.body)
                                  : QString("(%1 bytes, not logged)").arg(request.body.size())}};
    // A missing "query" member tells a request without a query from one whose query was empty.
    if (request.hasQuery)
        line.insert("query", RequestBody::RedactedQuery(request.query));
    // Compact JSON holds no line breaks, as those inside values are escaped, so one request stays
    // one line.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n";
}

void RequestLog::Write(const ServiceRequest &request)
{
    // IsOpen takes the same mutex, which is not recursive, so it has to be called before the lock
    // below.
    if (!IsOpen())
        return;
    const QByteArray line = Line(request);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.write(line);
    m_file.flush();
}
