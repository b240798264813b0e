/*
 * Performs one HTTP request per call of run() and reports it by signals. The setters fill plain
 * members without a lock, so they must be called before the run begins. run() builds the address
 * and headers, and waitReply blocks in a local event loop until the reply finishes or the timer
 * fires.
 */
#include "reader/shell/LibraryThread.h"

#include "reader/net/ServiceRequest.h"
#include "reader/net/SecureRequest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace
{

constexpr int kUpdateCode = 102;
const char *const kNetworkErrorTitle = "网络错误";

} // namespace

LibraryThread::LibraryThread(QObject *parent) : QThread(parent) {}

LibraryThread::~LibraryThread()
{
    wait();
}

void LibraryThread::setUrl(const QString &base, int method)
{
    m_base = base;
    m_method = method;
}

void LibraryThread::setRequest(const QString &path, const QByteArray &body)
{
    m_path = path;
    m_body = body;
}

// With base "B", path "p" and body "a=1", a POST goes to "B/p" and a GET whose entry allows a
// query goes to "B/p?a=1". The query ends at the first zero byte of the body.
QString LibraryThread::requestUrl() const
{
    if (m_method == 0)
        return m_base + "/" + m_path;
    const ServiceRequest *request = ServiceRequests::byCode(m_code);
    if (!request || !request->isGet() || request->sender == ServiceRequest::Sender::PlainGet)
        return m_base;
    const int end = m_body.indexOf('\0');
    return m_base + "/" + m_path + "?" + QString::fromUtf8(end < 0 ? m_body : m_body.left(end));
}

int LibraryThread::timeout() const
{
    if (m_timeoutOverride > 0)
        return m_timeoutOverride;
    if (m_method == 0)
        return 25000;
    return m_code == kUpdateCode ? 5000 : 30000;
}

void LibraryThread::setHeaders(QNetworkRequest &request)
{
    // Extra headers serve one request and are then dropped. The two fixed headers are set last, so
    // they win over extra ones of the same name.
    for (auto it = m_extraHeaders.cbegin(); it != m_extraHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    m_extraHeaders.clear();
    request.setRawHeader("User-Agent", ServiceRequest::userAgent());
    request.setRawHeader("param", m_param);
}

void LibraryThread::run()
{
    QTimer timer;
    timer.setSingleShot(true);
    m_manager = new QNetworkAccessManager();
    // This object lives in the thread that created it, so a queued slot would run there after the
    // manager and its reply are gone. The direct connection reads the reply in time.
    connect(m_manager, &QNetworkAccessManager::finished, this, &LibraryThread::on_readData_slot, Qt::DirectConnection);

    const QUrl url(requestUrl(), QUrl::TolerantMode);
    if (!SecureRequest::isAllowed(url))
    {
        emit signal_networkStatus(kNetworkErrorTitle, SecureRequest::kRefusedText);
        delete m_manager;
        m_manager = nullptr;
        return;
    }
    QNetworkRequest request = SecureRequest::make(url);
    const ServiceRequest *entry = ServiceRequests::byCode(m_code);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      entry ? entry->contentType() : ServiceRequests::AccountLogin.contentType());
    setHeaders(request);
    QNetworkReply *reply = m_method == 0 ? m_manager->post(request, m_body) : m_manager->get(request);
    timer.setInterval(timeout());
    waitReply(&timer, reply);
    // Nothing runs an event loop on a worker once this returns, so nothing is left for a deferred delete.
    delete m_manager;
    m_manager = nullptr;
}

void LibraryThread::waitReply(QTimer *timer, QNetworkReply *reply)
{
    QEventLoop loop;
    connect(timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer->start();
    // A reply that is already finished would not emit finished again, and the loop would sit until
    // the time-out.
    if (!reply->isFinished())
        loop.exec();
    // The timer is single-shot, so being inactive here means it fired. The connections are cut
    // before abort(), which emits finished and would otherwise report an answer.
    if (!timer->isActive())
    {
        reply->disconnect();
        m_manager->disconnect(this);
        reply->abort();
        emit signal_networkStatus(kNetworkErrorTitle, QStringLiteral("网络无连接"));
        return;
    }
    timer->stop();
    if (reply->error() != QNetworkReply::NoError)
        emit signal_networkStatus(kNetworkErrorTitle, reply->errorString());
}

void LibraryThread::on_readData_slot(QNetworkReply *reply)
{
    emit signal_response(reply->readAll(), m_code, QByteArray());
}
