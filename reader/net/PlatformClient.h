#pragma once

// The reader's one client of the platform service. Requests run on the GUI thread's network access
// manager; each answer goes back to the one who asked, with what it gave along, from the event loop (never
// inside send(), never to a receiver that is gone). Time-outs, TLS verification and the masking of secrets
// in what is reported happen here, for every request.

#include "reader/net/NetworkFailure.h"
#include "reader/net/ServiceRequest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

struct ServiceCall
{
    const ServiceRequest *request = nullptr;
    QString base;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;
    int timeout = 0; // milliseconds; 0: the request time-out setting
    QString path;    // replaces the entry's path when set
};

struct ServiceReply
{
    const ServiceRequest *request = nullptr;
    // Empty when nothing came back (refused address, network error without a body, time-out).
    QByteArray answer;
    // The failure, as reported by networkStatus; empty when the request got through.
    QString failure;
    // What the failure was, for telling the user.
    NetworkFailure failureKind = NetworkFailure::None;
    bool timedOut = false;
    // The address was refused before anything was sent (see SecureRequest).
    bool refused = false;
    // The service's answer was refused (too large, or sent from another address): failure says why.
    bool rejected = false;
    // The service could not be reached, or the connection broke before its answer came: a request that
    // may be sent again later is best kept until the service is back.
    bool unreachable = false;
};

class PlatformClient : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const ServiceReply &)>;
    // The most an answer may hold; a longer one is cut off and refused.
    static constexpr qint64 kMostAnswerBytes = qint64{64} << 20;
    static constexpr const char *kRejectedTitle = "服务器应答错误";

    explicit PlatformClient(QObject *parent = nullptr);
    // Requests still open are dropped: their handlers never run.
    ~PlatformClient() override;

    // Sends the call; the handler runs once, later, from the event loop, unless the receiver is gone by then.
    void send(const ServiceCall &call, QObject *receiver, Handler handler);

    // The text reported when a request times out.
    void setTimeoutText(const QString &text) { m_timeoutText = text; }

    int openRequests() const { return m_open; }
    // Runs the event loop until every answer was handed over; false when time ran out first.
    bool waitForIdle(int milliseconds = 60000);
    // Lets open requests reach the service, handing over no answer; used when the program closes.
    void finishQuietly(int milliseconds = 30000);

    // A text with the values of secrets (session ids, tokens, passwords, keys) replaced by "***".
    static QString masked(const QString &text);
    // The network access manager of the GUI thread, shared by every client.
    static QNetworkAccessManager &network();

signals:
    // After the handler of a failed request: the title is "网络错误" (or kRejectedTitle for an answer
    // that was refused), the text says why.
    void networkStatus(QString title, QString text);
    // Before networkStatus, when the failure was that the service could not be reached.
    void serviceUnreachable();
    // The last open request was handed over.
    void idle();

private:
    void finish(QNetworkReply *reply, const QByteArray &answer, const QList<QSslError> &sslErrors,
                const ServiceRequest *request, QPointer<QObject> receiver, const Handler &handler);
    void deliverLater(const ServiceReply &reply, QPointer<QObject> receiver, Handler handler);

    QList<QPointer<QNetworkReply>> m_replies;
    int m_open = 0;
    bool m_quiet = false;
    QString m_timeoutText;
};
