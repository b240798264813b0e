#pragma once

#include "service/LibraryStore.h"
#include "service/RequestLog.h"
#include "service/ServiceAnswers.h"
#include "service/LoopbackListener.h"
#include "service/UpdateRelease.h"

#include <QString>

#include <atomic>
#include <memory>

struct mg_connection;

// The service on CivetWeb, listening on 127.0.0.1 only: HTTPS when a certificate is given, else HTTP.
// With HTTPS, Start and Stop are called on the thread that runs the Qt event loop.
class ServiceServer
{
public:
    struct Options
    {
        QString dataFolder;
        int port = 0;             // 0: a free port
        QString certificate;      // PEM file holding the certificate and its private key; empty for HTTP
        QString requestLog;       // JSON-lines file; empty for none
        qint64 cutFirstDownloadAfter = -1; // test aid: the first file transfer breaks after that many bytes
        // Test aid: a book file the files folder lacks is answered with this status and no body at all;
        // 0: with 404 and a short text.
        int missingBookFileStatus = 0;
        // Test aid: while a file of this path exists, the marks are written as to a full disk (every
        // write fails); empty: never.
        QString fullDiskWhen;
    };

    ServiceServer() = default;
    ~ServiceServer();
    ServiceServer(const ServiceServer &) = delete;
    ServiceServer &operator=(const ServiceServer &) = delete;

    bool Start(const Options &options, QString *error);
    void Stop();
    QString BaseUrl() const { return m_baseUrl; }

private:
    static int HandleRequest(mg_connection *connection, void *self);
    int Handle(mg_connection *connection);
    int DeliverBook(mg_connection *connection, const struct ServiceRequest &request);
    int DeliverCover(mg_connection *connection, const struct ServiceRequest &request);

    LibraryStore m_store;
    UpdateRelease m_updates;
    RequestLog m_log;
    std::unique_ptr<ServiceAnswers> m_answers;
    LoopbackListener m_listener;
    QString m_baseUrl;
    std::atomic<qint64> m_cutNextDownloadAfter{-1};
    int m_missingBookFileStatus = 0;
};
