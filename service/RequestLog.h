#pragma once

#include "service/RequestBody.h"

#include <QFile>
#include <QString>

#include <mutex>

// One JSON line per request: time, method, path, query, headers and body (only its size beyond 1 MiB),
// with every secret value (the Authorization header, tokens and passwords in query or body) replaced by
// "***".
class RequestLog
{
public:
    bool Open(const QString &path);
    void Write(const ServiceRequest &request);
    bool IsOpen() const;

    static QByteArray Line(const ServiceRequest &request);

private:
    QFile m_file;
    mutable std::mutex m_mutex;
};
