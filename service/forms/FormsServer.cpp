#include "service/forms/FormsServer.h"

#include "service/FileDelivery.h"
#include "service/HttpExchange.h"
#include "service/forms/DemoForms.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <civetweb.h>

#include <vector>

namespace formsservice
{
namespace
{
QByteArray ContentTypeOf(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(".htm") || lower.endsWith(".html"))
        return "text/html";
    if (lower.endsWith(".gif") || lower.endsWith(".png"))
        return "image/png";
    return "text/xml";
}

// A path below the application folder as a file of the data folder: no empty, "." or ".." parts.
QString FileBelow(const QString &folder, const QString &page)
{
    const QStringList parts = page.split('/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == "." || part == ".." || part.contains('\\'))
            return QString();
    return folder + "/" + page;
}
} // namespace

FormsServer::~FormsServer()
{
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
    m_pages = std::make_unique<FormsPages>(*m_database, DemoTables());
    if (!options.requestLog.isEmpty())
    {
        m_log.setFileName(options.requestLog);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append))
        {
            *error = "cannot open the request log " + options.requestLog;
            return false;
        }
    }
    const bool secure = !options.certificate.isEmpty();
    const QByteArray listening = "127.0.0.1:" + QByteArray::number(secure ? 0 : options.port);
    std::vector<const char *> settings = {"listening_ports", listening.constData(), "num_threads", "16",
                                          "enable_directory_listing", "no", "request_timeout_ms", "30000", nullptr};
    mg_callbacks callbacks{};
    unsigned errorCode = 0;
    char errorText[256] = {};
    mg_error_data errorData{&errorCode, errorText, sizeof errorText};
    mg_init_data init{&callbacks, this, settings.data()};
    m_context = mg_start2(&init, &errorData);
    if (m_context == nullptr)
    {
        *error = errorText[0] != '\0' ? QString::fromUtf8(errorText) : QString("the server did not start");
        return false;
    }
    mg_server_port ports[2] = {};
    if (mg_get_server_ports(m_context, 2, ports) < 1)
    {
        *error = "the server has no listening port";
        Stop();
        return false;
    }
    int port = ports[0].port;
    if (secure)
    {
        m_tlsFront = std::make_unique<TlsFront>(static_cast<quint16>(port));
        if (!m_tlsFront->LoadCertificate(options.certificate, error) ||
            !m_tlsFront->listen(QHostAddress::LocalHost, static_cast<quint16>(options.port)))
        {
            if (error->isEmpty())
                *error = m_tlsFront->errorString();
            Stop();
            return false;
        }
        port = m_tlsFront->serverPort();
    }
    m_baseUrl = QString("%1://127.0.0.1:%2").arg(secure ? "https" : "http").arg(port);
    m_systemURL = QString("127.0.0.1:%1/%2").arg(port).arg(options.appFolder);
    mg_set_request_handler(m_context, "/", &FormsServer::HandleRequest, this);
    return true;
}

void FormsServer::Stop()
{
    m_tlsFront.reset();
    if (m_context != nullptr)
    {
        mg_stop(m_context);
        m_context = nullptr;
    }
}

int FormsServer::HandleRequest(mg_connection *connection, void *self)
{
    return static_cast<FormsServer *>(self)->Handle(connection);
}

int FormsServer::Handle(mg_connection *connection)
{
    ServiceRequest request;
    if (!ReadServiceRequest(connection, &request))
    {
        SendBytes(connection, 413, "text/plain", "request too large");
        Log(request.method, request.path, 413, request.body.size(), "too large");
        return 413;
    }
    const QString prefix = "/" + m_options.appFolder + "/";
    if (!request.path.startsWith(prefix))
    {
        SendBytes(connection, 404, "text/plain", "not found");
        Log(request.method, request.path, 404, request.body.size(), "outside the application folder");
        return 404;
    }
    const QString page = request.path.mid(prefix.size());
    if (m_pages->Serves(page.toStdString()))
    {
        const PageAnswer answer = m_pages->Answer(page.toStdString(), request.body.toStdString());
        SendBytes(connection, answer.status, QByteArray::fromStdString(answer.contentType),
                  QByteArray::fromStdString(answer.body));
        Log(request.method, request.path, answer.status, request.body.size(), answer.note);
        return answer.status;
    }
    const QString file = FileBelow(m_options.dataFolder + "/" + m_options.appFolder, page);
    QFile found(file);
    if (request.method == "GET" && !file.isEmpty() && QFileInfo(file).isFile() && found.open(QIODevice::ReadOnly))
    {
        SendBytes(connection, 200, ContentTypeOf(file), found.readAll());
        Log(request.method, request.path, 200, request.body.size(), "file");
        return 200;
    }
    SendBytes(connection, 404, "text/plain", "not found");
    Log(request.method, request.path, 404, request.body.size(), "no such page or file");
    return 404;
}

void FormsServer::Log(const QString &method, const QString &path, int status, qsizetype bodySize, const std::string &note)
{
    // Paths, sizes and outcomes only: request blocks carry field values and logins.
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + " " +
                            method.toUtf8() + " " + path.toUtf8() + " " + QByteArray::number(status) + " " +
                            QByteArray::number(bodySize) + " bytes: " + QByteArray::fromStdString(note) + "\n";
    std::lock_guard lock(m_logLock);
    if (m_log.isOpen())
    {
        m_log.write(line);
        m_log.flush();
    }
}
} // namespace formsservice
