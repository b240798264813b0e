#pragma once

#include <QByteArray>
#include <QMap>
#include <QRunnable>
#include <QString>
#include <QThread>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Carries one request to the platform service on a thread pool and hands the raw answer back: exactly
// one signal_response per request, and at most one signal_networkStatus after it. Every request has a
// time-out (the request time-out setting); a timed-out request is a network error with an empty answer.
class CRequestThread : public QThread, public QRunnable
{
    Q_OBJECT
public:
    CRequestThread();
    ~CRequestThread() override;

    // method: 0 POST, 1 GET.
    void setUrl(const QString &base, int method);
    void setData(const QString &path, const QByteArray &body);
    void setType(int kind);
    void setRawHeaders(const QMap<QByteArray, QByteArray> &headers);
    void setHeaderMap(const QMap<QByteArray, QByteArray> &headers) { setRawHeaders(headers); }
    // Overrides the time-out setting (milliseconds).
    void setTimeout(int milliseconds);
    // Handed back unchanged with the answer (signal_response's extra), so the sender knows which of its
    // requests of one kind answered.
    void setContext(const QByteArray &context) { m_context = context; }

    void run() override;

    // The request as it will be sent.
    QUrl requestUrl() const;
    static QByteArray contentTypeOf(int kind);
    static bool carriesQuery(int kind);
    static QByteArray userAgent();
    // The book id a catalogue request's body names: what follows "BookId=".
    static QByteArray catalogueBookId(const QByteArray &body);

signals:
    void signal_response(QByteArray answer, int kind, QByteArray extra);
    void signal_networkStatus(QString title, QString text);

public slots:
    void on_readData_slot(QNetworkReply *reply);

private:
    QByteArray answerOf(const QByteArray &body) const;

    QString m_base;
    QString m_path;
    QByteArray m_body;
    int m_method = 0;
    QNetworkAccessManager *m_manager = nullptr;
    int m_kind = 0;
    QMap<QByteArray, QByteArray> m_rawHeaders;
    int m_timeout = 0;
    QByteArray m_context;
};
