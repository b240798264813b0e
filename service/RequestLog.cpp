#include "service/RequestLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

bool RequestLog::Open(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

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
                     {"body", RequestBody::Redacted(request.body)}};
    if (request.hasQuery)
        line.insert("query", RequestBody::RedactedQuery(request.query));
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n";
}

void RequestLog::Write(const ServiceRequest &request)
{
    const QByteArray line = Line(request);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.isOpen())
        return;
    m_file.write(line);
    m_file.flush();
}
