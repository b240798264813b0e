/*
 * Runs the HTTP side of the service: Start prepares the store, the request log and the listener,
 * and after that each request arrives in Handle, which picks a book file, a cover, a release file
 * or a JSON answer by its path. Requests run on the listener's worker threads and share the store,
 * the log and the answers object. Refusals are sent here, while permitted files go out through
 * SendFile, and every branch reports the status it sent.
 */
#include "service/ServiceServer.h"

#include "service/FileDelivery.h"
#include "service/HttpExchange.h"
#include "service/SessionTokens.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <civetweb.h>


ServiceServer::~ServiceServer()
{
    Stop();
}

bool ServiceServer::Start(const Options &options, QString *error)
{
    if (!options.fullDiskWhen.isEmpty())
    {
        // The lambda looks for the marker file on every call, so creating or deleting that file
        // switches the effect while the service runs. It holds its own copy of the path and does
        // not depend on options staying alive.
        const auto diskFull = [marker = options.fullDiskWhen] { return QFileInfo::exists(marker); };
        m_store.Marks().SetDiskFullCheck(diskFull);
        m_store.SetDiskFullCheck(diskFull);
    }
    if (!m_store.Load(options.dataFolder, error))
        return false;
    m_updates.SetFolder(options.dataFolder);
    if (!options.requestLog.isEmpty() && !m_log.Open(options.requestLog))
    {
        *error = "cannot open the request log " + options.requestLog;
        return false;
    }
    m_cutNextDownloadAfter = options.cutFirstDownloadAfter;
    m_missingBookFileStatus = options.missingBookFileStatus;
    // Enough workers that a few slow clients cannot stall the others.
    LoopbackListener::Settings settings;
    settings.port = options.port;
    settings.certificate = options.certificate;
    settings.workers = 64;
    if (!m_listener.Start(settings, error))
        return false;
    // With port 0 the address is known only once the listener has started, so the answers object,
    // which needs it, is built after that. It must also exist before Serve, because Handle
    // dereferences m_answers without a check.
    m_baseUrl = m_listener.BaseUrl();
    m_answers = std::make_unique<ServiceAnswers>(m_store, m_baseUrl);
    m_listener.Serve(&ServiceServer::HandleRequest, this);
    return true;
}

void ServiceServer::Stop()
{
    m_listener.Stop();
}

// Plain function for the C library's callback; self is the object that Start passed to Serve.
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
            answer = ServiceAnswer{404, "text/plain", "not found", {}};
        status = answer.status;
        SendBytes(connection, answer.status, answer.contentType, answer.body, answer.headers);
    }
    return status;
}

int ServiceServer::DeliverBook(mg_connection *connection, const ServiceRequest &request)
{
    // The rest of the path is the book id: "/files/42" asks for book "42".
    const auto book = m_store.Book(request.path.mid(QString("/files/").size()));
    if (!book)
    {
        SendBytes(connection, 404, "text/plain", "not found");
        return 404;
    }
    // The session comes as a request value here, not through Token() as in the shelf interface. A
    // refusal is sent with status 200, so a client can tell it from a book only by its type and
    // text.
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
        // For the file "a.pdf", part=part with partindex=3 selects "a.pdf.part3". An index that is
        // no number or lies outside 1 to 9 gets 404; any other value of part selects the whole
        // file.
        bool valid = false;
        const int index = request.Value("partindex").toInt(&valid);
        if (!valid || index < 1 || index > 9)
        {
            SendBytes(connection, 404, "text/plain", "not found");
            return 404;
        }
        fileName += ".part" + QString::number(index);
    }
    // Only the last component of the stored name counts, so "x/a.pdf" is looked up as "a.pdf"
    // directly in the files folder.
    const QString path = m_store.FilesFolder() + "/" + QFileInfo(fileName).fileName();
    if (m_missingBookFileStatus > 0 && !QFileInfo::exists(path))
    {
        SendBytes(connection, m_missingBookFileStatus, "text/plain", QByteArray());
        return m_missingBookFileStatus;
    }
    // Reading and resetting in one atomic step gives the cut to a single transfer even when two
    // start together; later ones get -1. It comes after the refusals above, so a refused request
    // does not use it up.
    const qint64 cutAfter = m_cutNextDownloadAfter.exchange(-1);
    return SendFile(connection, path, "application/octet-stream", request.Header("Range"), cutAfter,
                    request.Header("If-Range"));
}

int ServiceServer::DeliverCover(mg_connection *connection, const ServiceRequest &request)
{
    QString name = request.path.mid(QString("/covers/").size());
    // "/covers/42.jpg" and "/covers/42" both lead to book "42"; chopping 0 characters leaves the
    // name alone.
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
