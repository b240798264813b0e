#pragma once

#include <QCryptographicHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>

class QFile;
class QNetworkAccessManager;

// One file transfer of an update. Despite its name it runs on the GUI thread: the network layer reports
// through the event loop. The body is streamed into the target file as it arrives, counted and hashed;
// a body longer than the expected size is cut off at once.
class CUpdateThread : public QObject
{
    Q_OBJECT

public:
    explicit CUpdateThread(QObject *parent = nullptr);
    ~CUpdateThread() override;

    void setup(int index, QFile *file, const QString &address);
    void setExpectedSize(qint64 size) { m_expectedSize = size; }
    void start();
    // Ends the transfer; signal_finished still follows.
    void abort();

    bool succeeded() const { return m_succeeded; }
    QString errorText() const { return m_errorText; }
    qint64 received() const { return m_received; }
    // Lower-case hex SHA-256 of the body received.
    QByteArray sha256() const { return m_hash.result().toHex(); }

signals:
    void signal_finished(int index);
    void signal_progress(qint64 received, qint64 total);
    void signal_networkStatus(const QString &title, const QString &text);

public slots:
    void on_downFinished_slot(QNetworkReply *reply);
    void on_progress_slot(qint64 received, qint64 total);
    void on_SSLErrorDeal_slot(QNetworkReply *reply, const QList<QSslError> &errors);
    void on_error_slot(QNetworkReply::NetworkError code);

private:
    void readAvailable();
    void fail(const QString &text);

    int m_index = -1;
    QFile *m_file = nullptr;
    QString m_address;
    qint64 m_expectedSize = -1;
    qint64 m_received = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    bool m_succeeded = false;
    QString m_errorText;
};
