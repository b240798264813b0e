#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QThread>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The login dialog's request worker: one HTTP request per run, started as a thread or run inline on the
// GUI thread, reporting the answer and then any failure by signals. Every run has a time-out.
class LibraryThread : public QThread
{
    Q_OBJECT

public:
    explicit LibraryThread(QObject *parent = nullptr);
    ~LibraryThread() override;

    // method: 0 POST, 1 GET.
    void setUrl(const QString &base, int method);
    void setRequest(const QString &path, const QByteArray &body);
    void setCode(int code) { m_code = code; }
    int code() const { return m_code; }
    void setParam(const QByteArray &param) { m_param = param; }
    void setExtraHeaders(const QMap<QByteArray, QByteArray> &headers) { m_extraHeaders = headers; }
    // Shortens every time-out (tests).
    void setTimeoutOverride(int milliseconds) { m_timeoutOverride = milliseconds; }

    QString baseUrl() const { return m_base; }
    int method() const { return m_method; }
    // The address of the next request.
    QString requestUrl() const;
    int timeout() const;

    void run() override;

signals:
    void signal_response(QByteArray answer, int code, QByteArray extra = QByteArray());
    void signal_networkStatus(QString title, QString text);

public slots:
    void on_readData_slot(QNetworkReply *reply);

private:
    void setHeaders(class QNetworkRequest &request);
    void waitReply(QTimer *timer, QNetworkReply *reply);

    QString m_base;
    QString m_path;
    QByteArray m_body;
    int m_method = 0;
    QNetworkAccessManager *m_manager = nullptr;
    int m_code = 0;
    QMap<QByteArray, QByteArray> m_extraHeaders;
    QByteArray m_param;
    int m_timeoutOverride = 0;
};
