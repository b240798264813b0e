/*
 * Sends service requests asynchronously and hands each outcome back as one ServiceReply. send()
 * turns away addresses that are not allowed, or starts the request and wires up its deadline, size
 * limit and certificate errors. finish() sorts the result into answer, time-out, rejection or
 * failure, and deliverLater() runs the handler and the signals on a later turn of the event loop.
 * m_open counts a call from send() until its delivery ends, and waitForIdle() relies on it, so
 * each path has to reach deliverLater() exactly once.
 */
#include "reader/net/PlatformClient.h"

#include "reader/common/ReaderSettings.h"
#include "reader/net/BoundedBody.h"
#include "reader/net/SecureRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>

#include <memory>

namespace
{

const char *const kNetworkErrorTitle = "网络错误";
// These properties keep the reason for an abort on the reply, whose own error would only say that
// it was cancelled.
const char *const kTimedOutProperty = "platformClientTimedOut";
const char *const kRejectedProperty = "platformClientRejected";
// How far Qt reads an answer ahead of the client.
constexpr qint64 kReadAheadBytes = qint64{1} << 20;

void refuse(QNetworkReply *reply, const QString &why)
{
    // Marked before the abort, because abort() emits finished() during the call and finish() reads
    // the mark then.
    reply->setProperty(kRejectedProperty, why);
    reply->abort();
}

// Why an answer is refused, or an empty text when it is not.
QString rejection(QNetworkReply *reply)
{
    const QString marked = reply->property(kRejectedProperty).toString();
    if (!marked.isEmpty())
        return marked;
    // A 3xx status left on the reply means that the redirect was not followed to an answer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::InsecureRedirectError ||
        reply->error() == QNetworkReply::TooManyRedirectsError || (status >= 300 && status < 400))
        return QString::fromUtf8(SecureRequest::kRedirectRefusedText);
    return QString();
}

} // namespace

PlatformClient::PlatformClient(QObject *parent) : QObject(parent), m_timeoutText(QStringLiteral("请求超时")) {}

PlatformClient::~PlatformClient()
{
    for (const QPointer<QNetworkReply> &reply : m_replies)
    {
        // The manager belongs to the application and can take its replies with it, which leaves
        // null pointers here.
        if (!reply)
            continue;
        // Must come before abort(): its finished() would otherwise run finish() on a client being
        // destroyed and change m_replies during this loop.
        reply->disconnect(this);
        reply->abort();
        delete reply.data();
    }
}

QNetworkAccessManager &PlatformClient::network()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // If the manager goes down with its application object, the pointer turns null and the next
    // call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QString PlatformClient::masked(const QString &text)
{
    // The name is kept as group 1 and the value ends at "&", white space or a quote:
    // "token=ab12&x=1" becomes "token=***&x=1".
    static const QRegularExpression secret(
        QStringLiteral("((?:session_?id|token|pwd|password|signkey|authorization)=)[^&\\s\"]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    return result.replace(secret, QStringLiteral("\\1***"));
}

void PlatformClient::send(const ServiceCall &call, QObject *receiver, Handler handler)
{
    // Counted before the address check, since a refused call also goes through deliverLater(),
    // which counts down.
    ++m_open;
    const QPointer<QObject> guard(receiver);
    const QUrl url = call.request->url(call.base, call.body, call.path);
    if (!SecureRequest::isAllowed(url))
    {
        ServiceReply refusal;
        refusal.request = call.request;
        refusal.failure = QString::fromUtf8(SecureRequest::kRefusedText);
        refusal.refused = true;
        refusal.failureKind = NetworkFailure::Other;
        deliverLater(refusal, guard, std::move(handler));
        return;
    }
    QNetworkRequest request = SecureRequest::make(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, call.request->contentType());
    for (auto it = call.headers.cbegin(); it != call.headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // Set after the call's own headers, so that none of them can replace it.
    request.setRawHeader("User-Agent", ServiceRequest::userAgent());

    QNetworkReply *reply = call.request->isGet() ? network().get(request) : network().post(request, call.body);
    m_replies.append(reply);
    SecureRequest::limitRedirects(reply,
                                  [reply] { refuse(reply, QString::fromUtf8(SecureRequest::kRedirectRefusedText)); });
    // A child of the reply, so the deadline disappears with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    // Runs from the start of the request and is not renewed by arriving data, so it limits the
    // whole exchange.
    timer->start(call.timeout > 0 ? call.timeout : ReaderSettings::current().requestTimeout());
    // An answer is never held beyond its limit, whether it states its size or not, compressed or not: Qt
    // reads only a little ahead, what arrived is taken at once, and a size announced or reached past the
    // limit (counted unpacked) ends the request.
    reply->setReadBufferSize(kReadAheadBytes);
    // Shared, because both connections below hold a copy of the lambda and have to fill the same
    // body.
    auto body = std::make_shared<BoundedBody>(kMostAnswerBytes);
    auto take = [reply, body] {
        if (!body->take(reply))
            refuse(reply, body->refusalText());
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64, qint64 total) {
        // The total is -1 while the size is unknown and passes this test; the count in take() then
        // sets the limit.
        if (total > kMostAnswerBytes)
            refuse(reply, BoundedBody::tooLargeText());
    });
    // What the handshake found wrong with the certificate: the reply's error only says that it failed.
    auto sslErrors = std::make_shared<QList<QSslError>>();
    // The errors are only noted, not ignored, so the handshake still fails.
    connect(reply, &QNetworkReply::sslErrors, reply,
            [sslErrors](const QList<QSslError> &errors) { *sslErrors += errors; });
    const ServiceRequest *entry = call.request;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, entry, guard, take, body, sslErrors, handler = std::move(handler)] {
                // Collects what arrived since the last readyRead. A refusal made here still
                // counts, as finish() reads the mark afterwards.
                take();
                // Asked only of a reply without error, so that a broken connection keeps its own
                // error and is not reported as a rejected answer.
                if (reply->error() == QNetworkReply::NoError && !body->finish())
                    reply->setProperty(kRejectedProperty, body->refusalText());
                finish(reply, body->bytes(), *sslErrors, entry, guard, handler);
            });
}

void PlatformClient::finish(QNetworkReply *reply, const QByteArray &answer, const QList<QSslError> &sslErrors,
                            const ServiceRequest *request, QPointer<QObject> receiver, const Handler &handler)
{
    m_replies.removeAll(reply);
    ServiceReply result;
    result.request = request;
    result.timedOut = reply->property(kTimedOutProperty).toBool();
    const QString rejected = rejection(reply);
    // A rejection outranks a time-out when both are marked, and neither passes on the bytes
    // received so far.
    if (!rejected.isEmpty())
    {
        result.rejected = true;
        result.failure = rejected;
    }
    else if (result.timedOut)
    {
        result.failure = m_timeoutText;
    }
    else
    {
        // Also kept when the server reports an error, so the caller can get a body together with a
        // failure.
        result.answer = answer;
    }
    // A gateway's refusal is handed on as an answer: the caller reads its body.
    if (!result.timedOut && !result.rejected && reply->error() != QNetworkReply::NoError &&
        !reply->errorString().contains("Bad Gateway"))
        result.failure = masked(reply->errorString());
    // A time-out is added by hand, because its abort leaves a cancelled error that isUnreachable()
    // does not count.
    result.unreachable = !result.rejected && (result.timedOut || NetworkFailures::isUnreachable(reply->error()));
    if (!result.failure.isEmpty())
        result.failureKind = result.timedOut ? NetworkFailure::TimedOut
                             : result.rejected ? NetworkFailure::Other
                                               : NetworkFailures::classify(reply->error(), sslErrors);
    if (result.failureKind == NetworkFailure::SecureConnectionFailed)
    {
        // Qt reports a connection's TLS errors to the first of the requests that share it; the others
        // learn what is wrong from the certificate the server showed.
        result.failureKind = NetworkFailures::classify(
            reply->error(),
            QSslCertificate::verify(reply->sslConfiguration().peerCertificateChain(), reply->url().host()));
    }
    reply->disconnect(this);
    // Deferred, because this runs inside the reply's own finished() signal.
    reply->deleteLater();
    deliverLater(result, receiver, handler);
}

void PlatformClient::deliverLater(const ServiceReply &reply, QPointer<QObject> receiver, Handler handler)
{
    // With this client as context, a delivery still waiting is dropped when the client is
    // destroyed.
    QTimer::singleShot(0, this, [this, reply, receiver, handler = std::move(handler)] {
        // The handler and the slots of each signal may delete this client, so self is tested
        // before members are used again.
        const QPointer<PlatformClient> self(this);
        if (!m_quiet && receiver && handler)
            handler(reply);
        if (!self)
            return;
        if (!m_quiet && reply.unreachable)
            emit serviceUnreachable();
        if (!self)
            return;
        if (!m_quiet && !reply.failure.isEmpty())
            emit networkStatus(QString::fromUtf8(reply.rejected ? kRejectedTitle : kNetworkErrorTitle), reply.failure);
        // Counted down last: a handler that sends another call raises the count from 1 to 2, it
        // drops to 1 here, and idle() waits for that call too.
        if (self && --m_open == 0)
            emit idle();
    });
}

bool PlatformClient::waitForIdle(int milliseconds)
{
    if (m_open == 0)
        return true;
    QEventLoop loop;
    connect(this, &PlatformClient::idle, &loop, &QEventLoop::quit);
    // Tied to the loop, so a timer left over after an early idle() cannot reach a destroyed loop.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return m_open == 0;
}

void PlatformClient::finishQuietly(int milliseconds)
{
    // The flag is read on delivery, so it also silences answers already queued; they still count
    // down and so end the wait.
    m_quiet = true;
    waitForIdle(milliseconds);
    m_quiet = false;
}
