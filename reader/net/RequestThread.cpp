/*
 * Carries out one HTTP request inside run(), blocking its thread in a local event loop, and
 * reports by signals. The setters supply address, body, kind and headers, which run() reads
 * without a lock, so they have to be called before it starts. The kind decides the content type,
 * whether a GET carries the body as its query, and whether answerOf() adds a book id. The answer
 * is emitted from the manager's finished signal, before run() looks at the error and reports a
 * failure.
 */
#include "reader/net/RequestThread.h"

#include "reader/data/Json.h"
#include "reader/net/SecureRequest.h"
#include "reader/common/ReaderSettings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace
{

constexpr int kCatalogueKind = 11;
const char *const kNetworkErrorTitle = "网络错误";

} // namespace

CRequestThread::CRequestThread() = default;

CRequestThread::~CRequestThread()
{
    delete m_manager;
}

void CRequestThread::setUrl(const QString &base, int method)
{
    m_base = base;
    m_method = method;
}

void CRequestThread::setData(const QString &path, const QByteArray &body)
{
    m_path = path;
    m_body = body;
}

void CRequestThread::setType(int kind)
{
    m_kind = kind;
}

void CRequestThread::setRawHeaders(const QMap<QByteArray, QByteArray> &headers)
{
    m_rawHeaders = headers;
}

void CRequestThread::setTimeout(int milliseconds)
{
    m_timeout = milliseconds;
}

QByteArray CRequestThread::contentTypeOf(int kind)
{
    static const int jsonKinds[] = {17, 18, 19, 21, 25, 26, 27, 32, 39};
    return std::find(std::begin(jsonKinds), std::end(jsonKinds), kind) != std::end(jsonKinds)
               ? "application/json;charset=UTF-8"
               : "application/x-www-form-urlencoded;charset=UTF-8";
}

bool CRequestThread::carriesQuery(int kind)
{
    // Kind 18 is in the JSON list as well: its body travels in the URL while the header still says
    // JSON.
    static const int queryKinds[] = {12, 18, 29, 30, 35, 36, 37, 38, 40, 41};
    return std::find(std::begin(queryKinds), std::end(queryKinds), kind) != std::end(queryKinds);
}

QByteArray CRequestThread::userAgent()
{
    // Peers tell the reader by this text; its form stays as the service knows it.
    return QString("QVReader/%1(Windows)").arg(ReaderSettings::current().appVersion()).toUtf8();
}

QByteArray CRequestThread::catalogueBookId(const QByteArray &body)
{
    // Skips the six letters and the one separator after them: "BookId=123" gives "123". Everything
    // up to the end is taken, so the field has to be present and come last.
    return body.mid(body.indexOf("BookId") + 7);
}

QUrl CRequestThread::requestUrl() const
{
    // Method 0 is a POST and sends the body separately. For a GET the kind decides: without a
    // query the base is the whole address and the path is not used.
    if (m_method == 0)
        return QUrl(m_base + "/" + m_path);
    if (!carriesQuery(m_kind))
        return QUrl(m_base);
    // The query ends at the first zero byte, so "a=1\0b" sends "a=1".
    const int end = m_body.indexOf('\0');
    const QByteArray query = end < 0 ? m_body : m_body.left(end);
    // The query's bytes go out as they are (GBK category names, UTF-8 JSON); only what a URL cannot
    // carry is percent-encoded, and separators and existing escapes are kept.
    const QByteArray encoded = query.toPercentEncoding("!$&'()*+,;=:@/?%");
    return QUrl::fromEncoded((m_base + "/" + m_path).toUtf8() + "?" + encoded, QUrl::TolerantMode);
}

void CRequestThread::run()
{
    // Created here and not in the constructor, so that it belongs to the thread whose event loop
    // serves it.
    m_manager = new QNetworkAccessManager();
    // Direct, so the slot reads the reply on this thread while it still exists; a queued call
    // could come after the deletes below.
    connect(m_manager, &QNetworkAccessManager::finished, this, &CRequestThread::on_readData_slot,
            Qt::DirectConnection);

    const QUrl url = requestUrl();
    if (!SecureRequest::isAllowed(url))
    {
        // An empty answer still goes out, so whoever waits for this kind and context hears that
        // the request is over.
        emit signal_response(QByteArray(), m_kind, m_context);
        emit signal_networkStatus(kNetworkErrorTitle, SecureRequest::kRefusedText);
        delete m_manager;
        m_manager = nullptr;
        return;
    }
    QNetworkRequest request = SecureRequest::make(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentTypeOf(m_kind));
    for (auto it = m_rawHeaders.cbegin(); it != m_rawHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // The headers serve one run only; another run needs them set again.
    m_rawHeaders.clear();
    request.setRawHeader("User-Agent", userAgent());

    QNetworkReply *reply = m_method == 0 ? m_manager->post(request, m_body) : m_manager->get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop needs no quit() here, because abort() emits finished(), which ends it.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    timer.start(m_timeout > 0 ? m_timeout : ReaderSettings::current().requestTimeout());
    // A reply that is already finished might never end the loop.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // Tested first, because the abort also leaves an error on the reply, which would be reported
    // in place of the time-out.
    if (timedOut)
        emit signal_networkStatus(kNetworkErrorTitle, "请求超时");
    else if (reply->error() != QNetworkReply::NoError && !reply->errorString().contains("Bad Gateway"))
        emit signal_networkStatus(kNetworkErrorTitle, reply->errorString());
    // Also cuts the link to the manager, so nothing from here on can emit a second answer.
    reply->disconnect();
    reply->abort();
    // The pool thread runs no event loop once this returns, so nothing is left for a deferred delete.
    delete reply;
    delete m_manager;
    m_manager = nullptr;
}

void CRequestThread::on_readData_slot(QNetworkReply *reply)
{
    // Failed requests pass through here too, with whatever part of the body can be read.
    emit signal_response(answerOf(reply->readAll()), m_kind, m_context);
}

QByteArray CRequestThread::answerOf(const QByteArray &body) const
{
    if (m_kind != kCatalogueKind)
        return body;
    // The caller learns which book a catalogue answer belongs to.
    QVariantMap answer = parseJson(body).toMap();
    // A body that is not a JSON object gives an empty map, so the answer then holds only this id.
    // A "bookid" sent by the service is replaced.
    answer.insert("bookid", QString::fromUtf8(catalogueBookId(m_body)));
    return serializeJson(answer);
}
