#include "service/ServiceServer.h"

#include "service/FileDelivery.h"
#include "service/HttpExchange.h"
#include "service/SessionTokens.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <civetweb.h>

#include <vector>


ServiceServer::~ServiceServer()
{
    Stop();
}

bool ServiceServer::Start(const Options &options, QString *error)
{
    if (!m_store.Load(options.dataFolder, error))
        return false;
    m_updates.SetFolder(options.dataFolder);
    if (!options.requestLog.isEmpty() && !m_log.Open(options.requestLog))
    {
        *error = "cannot open the request log " + options.requestLog;
        return false;
    }
    m_cutNextDownloadAfter = options.cutFirstDownloadAfter;
    const bool secure = !options.certificate.isEmpty();
    // Behind a TLS front the plain server takes any free loopback port.
    const QByteArray listening = "127.0.0.1:" + QByteArray::number(secure ? 0 : options.port);
    // Each connection holds a worker while it is read: enough workers that a few idle or slow clients
    // cannot stall the others, and a read time-out that frees a worker from a client that sends nothing.
    std::vector<const char *> settings = {"listening_ports",
                                          listening.constData(),
                                          "num_threads",
                                          "64",
                                          "enable_directory_listing",
                                          "no",
                                          "request_timeout_ms",
                                          "30000",
                                          nullptr};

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
    m_answers = std::make_unique<ServiceAnswers>(m_store, m_baseUrl);
    mg_set_request_handler(m_context, "/", &ServiceServer::HandleRequest, this);
    return true;
}

void ServiceServer::Stop()
{
    m_tlsFront.reset();
    if (m_context != nullptr)
    {
        mg_stop(m_context);
        m_context = nullptr;
    }
}

int ServiceServer::HandleRequest(mg_connection *connection, void *self)
{
    return static_cast<ServiceServer *>(self)->Handle(connection);
}

int ServiceServer::Handle(mg_connection *connection)
{
    ServiceRequest request;
    int status = 200;
    const bool complete = ReadServiceRequest(connection, &request);
    // Logged before the answer goes out, so a client that has its answer finds its request in the log.
    m_log.Write(request);
    if (!complete)
    {
        status = 413;
        SendBytes(connection, status, "text/plain", "request too large");
    }
    else if (request.path.startsWith("/files/"))
        status = DeliverBook(connection, request);
    else if (request.path.startsWith("/covers/"))
        status = DeliverCover(connection, request);
    else if (m_updates.Serves(request.path))
        status = m_updates.Deliver(connection, request, m_cutNextDownloadAfter);
    else
    {
        ServiceAnswer answer;
        if (!m_answers->Answer(request, &answer))
            answer = ServiceAnswer{404, "text/plain", "not found"};
        status = answer.status;
        SendBytes(connection, answer.status, answer.contentType, answer.body);
    }
    return status;
}

int ServiceServer::DeliverBook(mg_connection *connection, const ServiceRequest &request)
{
    const auto book = m_store.Book(request.path.mid(QString("/files/").size()));
    if (!book)
    {
        SendBytes(connection, 404, "text/plain", "not found");
        return 404;
    }
    const QString userId = SessionTokens::UserIdOf(request.Value("sessionid").toUtf8(), m_store.TokenKey());
    if (userId.isEmpty() || !m_answers->MayDownload(userId, *book))
    {
        SendBytes(connection, 200, "text/plain;charset=UTF-8", QString("无权访问").toUtf8());
        return 200;
    }
    QString fileName = book->value("file").toString();
    const QString part = request.Value("part");
    if (part == "part")
    {
        bool valid = false;
        const int index = request.Value("partindex").toInt(&valid);
        if (!valid || index < 1 || index > 9)
        {
            SendBytes(connection, 404, "text/plain", "not found");
            return 404;
        }
        fileName += ".part" + QString::number(index);
    }
    const qint64 cutAfter = m_cutNextDownloadAfter.exchange(-1);
    return SendFile(connection, m_store.FilesFolder() + "/" + QFileInfo(fileName).fileName(), "application/octet-stream",
                    request.Header("Range"), cutAfter);
}

int ServiceServer::DeliverCover(mg_connection *connection, const ServiceRequest &request)
{
    QString name = request.path.mid(QString("/covers/").size());
    name.chop(name.endsWith(".jpg") ? 4 : 0);
    const auto book = m_store.Book(name);
    if (!book || book->value("cover").toString().isEmpty())
    {
        SendBytes(connection, 404, "text/plain", "not found");
        return 404;
    }
    return SendFile(connection, m_store.CoversFolder() + "/" + QFileInfo(book->value("cover").toString()).fileName(),
                    "image/jpeg", request.Header("Range"));
}
