/*
 * Starts the database, the pages and the listener, then routes each request to one of them and
 * logs its outcome. Start must succeed before requests are handled, because Handle uses the page
 * objects without checking them. A request goes to the loader folder first, then to the server
 * pages, then to the files on disk, and ends as 404 when none of them takes it. The handlers share
 * the members Start filled in; the log file has a lock of its own.
 */
#include "service/forms/FormsServer.h"

#include "service/FileDelivery.h"
#include "service/HttpExchange.h"
#include "service/forms/DemoForms.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace formsservice
{
namespace
{
QByteArray ContentTypeOf(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(".htm") || lower.endsWith(".html"))
        return "text/html";
    // FrameworkFiles makes contextmenu_dropdown.gif from PNG bytes, so the .gif ending gets the
    // PNG type too.
    if (lower.endsWith(".gif") || lower.endsWith(".png"))
        return "image/png";
    return "text/xml";
}
} // namespace

FormsServer::~FormsServer()
{
    // Members are destroyed in reverse order of declaration, so without this call the log and its
    // mutex would be gone before m_listener, whose requests use them.
    Stop();
}

bool FormsServer::Start(const Options &options, QString *error)
{
    m_options = options;
    if (options.dataFolder.isEmpty() || !QDir().mkpath(options.dataFolder))
    {
        *error = "cannot use the data folder " + options.dataFolder;
        return false;
    }
    std::string reason;
    m_database = options.connection.isEmpty()
                     ? OpenSqliteDatabase((options.dataFolder + "/forms.sqlite").toStdString(), reason)
                     : OpenPostgresDatabase(options.connection.toStdString(), reason);
    if (!m_database || !PrepareDemoDatabase(*m_database, reason) ||
        !WriteDemoFiles((options.dataFolder + "/" + options.appFolder).toStdString(), reason))
    {
        *error = QString::fromStdString(reason);
        return false;
    }
    // Set after the demonstration tables are prepared, so options.limits are not yet in force
    // during that work.
    m_database->SetLimits(options.limits);
    m_pages = std::make_unique<FormsPages>(*m_database, DemoTables());
    m_files = std::make_unique<FormsFilePages>(options.dataFolder + "/" + options.appFolder);
    if (!options.requestLog.isEmpty())
    {
        // Append keeps the lines of earlier runs. A log that cannot be opened fails the start
        // before the listener is running.
        m_log.setFileName(options.requestLog);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append))
        {
            *error = "cannot open the request log " + options.requestLog;
            return false;
        }
    }
    LoopbackListener::Settings settings;
    settings.port = options.port;
    settings.certificate = options.certificate;
    if (!m_listener.Start(settings, error))
        return false;
    m_systemURL = QString("127.0.0.1:%1/%2").arg(m_listener.Port()).arg(options.appFolder);
    if (!options.moduleFile.isEmpty() && !m_loader.Prepare(options.moduleFile, m_systemURL, error))
    {
        // The listener is already running here, unlike at the earlier failures, so it has to be
        // stopped before returning.
        Stop();
        return false;
    }
    // Comes last, so that the pages, the files and the loader are in place before Handle can be
    // called; the pointer passed here comes back as self in HandleRequest.
    m_listener.Serve(&FormsServer::HandleRequest, this);
    return true;
}

void FormsServer::Stop()
{
    m_listener.Stop();
}

QString FormsServer::LoaderServer() const
{
    return m_loader.Ready() ? QString("127.0.0.1:%1/%2").arg(m_listener.Port()).arg(kLoaderFolder) : QString();
}

int FormsServer::HandleRequest(mg_connection *connection, void *self)
{
    return static_cast<FormsServer *>(self)->Handle(connection);
}

int FormsServer::Reply(mg_connection *connection, const ServiceRequest &request, int status, const QByteArray &type,
                       const QByteArray &body, const std::string &note,
                       const std::vector<std::pair<std::string, std::string>> &headers)
{
    // Logged before the answer goes out, so a client that has its answer finds its request in the log.
    Log(request.method, request.path, status, request.body.size(), note);
    QList<QPair<QByteArray, QByteArray>> extra;
    for (const auto &[name, value] : headers)
        extra.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    SendBytes(connection, status, type, body, extra);
    return status;
}

int FormsServer::Handle(mg_connection *connection)
{
    ServiceRequest request;
    if (!ReadServiceRequest(connection, &request))
        return Reply(connection, request, 413, "text/plain", "request too large", "too large");
    const QString loaderPrefix = QString("/") + kLoaderFolder + "/";
    // Tested before the application folder, and only when a module was prepared; otherwise a
    // loader path goes through the checks below like any other.
    if (m_loader.Ready() && request.path.startsWith(loaderPrefix))
        return ServeLoader(connection, request, request.path.mid(loaderPrefix.size()));
    const QString prefix = "/" + m_options.appFolder + "/";
    if (!request.path.startsWith(prefix))
        return Reply(connection, request, 404, "text/plain", "not found", "outside the application folder");
    const std::string page = request.path.mid(prefix.size()).toStdString();
    if (m_pages->Serves(page) || m_files->Serves(page))
    {
        // Where both would serve a page, m_pages answers. Only m_pages is given the query, from
        // which SendPicture, for one, reads its RUID.
        const PageAnswer answer = m_pages->Serves(page) ? m_pages->Answer(page, request.body.toStdString(), request.query.toStdString())
                                                        : m_files->Answer(page, request.body.toStdString());
        return Reply(connection, request, answer.status, QByteArray::fromStdString(answer.contentType),
                     QByteArray::fromStdString(answer.body), answer.note, answer.headers);
    }
    const QString file =
        FormsFilePages::FileBelow(m_options.dataFolder + "/" + m_options.appFolder, QString::fromStdString(page));
    // An empty path from FileBelow means there is no file to send. Other methods fall through to
    // the 404 below, not to a 405 as in ServeLoader.
    if ((request.method == "GET" || request.method == "HEAD") && !file.isEmpty() && QFileInfo(file).isFile())
    {
        const int status = SendFile(connection, file, ContentTypeOf(file), request.Header("Range"));
        // Logged after sending, unlike in Reply, because the status is known only once SendFile
        // returns.
        Log(request.method, request.path, status, request.body.size(), "file");
        return status;
    }
    return Reply(connection, request, 404, "text/plain", "not found", "no such page or file");
}

int FormsServer::ServeLoader(mg_connection *connection, const ServiceRequest &request, const QString &path)
{
    if (request.method != "GET" && request.method != "HEAD")
        return Reply(connection, request, 405, "text/plain", "not allowed", "loader files are read only");
    // The configuration is answered from memory and the module from the file m_loader names, so
    // the requested path is not itself turned into a file name here.
    if (m_loader.IsConfiguration(path))
        return Reply(connection, request, 200, "text/xml", m_loader.Configuration(), "loader configuration");
    if (!m_loader.IsModuleFile(path))
        return Reply(connection, request, 404, "text/plain", "not found", "no such loader file");
    const int status = SendFile(connection, m_loader.ModuleFile(), "application/octet-stream", request.Header("Range"));
    Log(request.method, request.path, status, request.body.size(), "module file");
    return status;
}

void FormsServer::Log(const QString &method, const QString &path, int status, qsizetype bodySize, const std::string &note)
{
    // Paths, sizes and outcomes only: request blocks carry field values and logins.
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + " " +
                            method.toUtf8() + " " + path.toUtf8() + " " + QByteArray::number(status) + " " +
                            QByteArray::number(bodySize) + " bytes: " + QByteArray::fromStdString(note) + "\n";
    // Requests can be handled on several threads at once. The line is built before locking, and
    // write and flush share one lock, so lines do not mix.
    std::lock_guard lock(m_logLock);
    // Without a requestLog option the file was never opened, and the line is dropped.
    if (m_log.isOpen())
    {
        m_log.write(line);
        m_log.flush();
    }
}
} // namespace formsservice
