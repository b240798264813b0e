#pragma once

// The forms service on CivetWeb, listening on 127.0.0.1 only (HTTPS through the service's TLS front when
// a certificate is given): the server pages of the application folder over the database, the files of
// the data folder below it (form pages, control formats, dictionaries, and the files of the file pages),
// and, given a module file, the client loader's configuration and the module below the loader folder.
// Start and Stop run on the thread of the Qt event loop when HTTPS is used.

#include "service/LoopbackListener.h"
#include "service/forms/FormsFilePages.h"
#include "service/forms/FormsPages.h"
#include "service/forms/LoaderOffer.h"

#include <QFile>
#include <QString>

#include <memory>
#include <mutex>

struct mg_connection;
struct ServiceRequest;

namespace formsservice
{
class FormsServer
{
public:
    struct Options
    {
        QString dataFolder;     // files served below the application folder; the SQLite file lives here
        QString appFolder = "app";
        QString connection;     // PostgreSQL connection string; empty for the SQLite file
        int port = 0;           // 0: a free port
        QString certificate;    // PEM with certificate and key; empty for HTTP
        QString requestLog;     // one line per request; empty for none
        QString moduleFile;     // the forms host offered to the client loader; empty for no offer
        DatabaseLimits limits;  // what one request may cost the database
    };

    FormsServer() = default;
    ~FormsServer();
    FormsServer(const FormsServer &) = delete;
    FormsServer &operator=(const FormsServer &) = delete;

    bool Start(const Options &options, QString *error);
    void Stop();
    // "127.0.0.1:<port>/<app>": the system address clients configure.
    QString SystemURL() const { return m_systemURL; }
    QString BaseUrl() const { return m_listener.BaseUrl(); }
    // "127.0.0.1:<port>/loader": the server address the loader's configuration names; empty without a module.
    QString LoaderServer() const;

private:
    static int HandleRequest(mg_connection *connection, void *self);
    int Handle(mg_connection *connection);
    int Reply(mg_connection *connection, const ServiceRequest &request, int status, const QByteArray &type,
              const QByteArray &body, const std::string &note,
              const std::vector<std::pair<std::string, std::string>> &headers = {});
    int ServeLoader(mg_connection *connection, const ServiceRequest &request, const QString &path);
    void Log(const QString &method, const QString &path, int status, qsizetype bodySize, const std::string &note);

    Options m_options;
    std::unique_ptr<FormsDatabase> m_database;
    std::unique_ptr<FormsPages> m_pages;
    std::unique_ptr<FormsFilePages> m_files;
    LoaderOffer m_loader;
    LoopbackListener m_listener;
    QString m_systemURL;
    QFile m_log;
    std::mutex m_logLock;
};
} // namespace formsservice
