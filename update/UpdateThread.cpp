/*
 * Downloads one file into a QFile supplied by the caller. setup() and, if the size is known,
 * setExpectedSize() come before start(); data then passes through readAvailable(), which counts,
 * hashes and writes it. Every failure goes through fail(), and a non-empty error text is the mark
 * of a failed transfer. on_downFinished_slot() makes the last checks, closes the file and emits
 * signal_finished.
 */
#include "update/UpdateThread.h"

#include "reader/net/SecureRequest.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

CUpdateThread::CUpdateThread(QObject *parent) : QObject(parent) {}

CUpdateThread::~CUpdateThread()
{
    // m_reply is set only while a transfer runs. The disconnects must precede abort(), which would
    // otherwise run on_downFinished_slot() and use m_file, which the owner may already have
    // deleted.
    if (m_reply)
    {
        // Abandoned: nothing is reported any more.
        m_manager->disconnect(this);
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

// The file must already be open for writing and must outlive the transfer; it is closed here at
// the end but not deleted.
void CUpdateThread::setup(int index, QFile *file, const QString &address)
{
    m_index = index;
    m_file = file;
    m_address = address;
}

void CUpdateThread::start()
{
    const QUrl url(m_address);
    if (!SecureRequest::isAllowed(url))
    {
        fail(QString::fromUtf8(SecureRequest::kRefusedText));
        // Reported from the event loop, as a finished transfer would be.
        QTimer::singleShot(0, this, [this] { emit signal_finished(m_index); });
        return;
    }
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &CUpdateThread::on_SSLErrorDeal_slot);
    // Runs directly, so a call of m_reply->abort() has already been through on_downFinished_slot()
    // when it returns, and m_reply is null by then.
    connect(m_manager, &QNetworkAccessManager::finished, this, &CUpdateThread::on_downFinished_slot,
            Qt::DirectConnection);
    m_reply = m_manager->get(SecureRequest::make(url));
    SecureRequest::limitRedirects(m_reply, [this] { fail(QString::fromUtf8(SecureRequest::kRedirectRefusedText)); });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &CUpdateThread::on_progress_slot);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &CUpdateThread::on_error_slot);
    connect(m_reply, &QIODevice::readyRead, this, &CUpdateThread::readAvailable);
}

void CUpdateThread::abort()
{
    if (!m_reply)
        return;
    // Set before the abort, so that this text is kept rather than the network layer's own.
    fail(QStringLiteral("下载已取消"));
    m_reply->abort();
}

void CUpdateThread::readAvailable()
{
    if (!m_reply || !m_errorText.isEmpty())
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no status is known yet and is let through here; on_downFinished_slot()
    // insists on 200.
    if (status != 0 && status != 200)
    {
        fail(QStringLiteral("服务器回答 %1").arg(status));
        m_reply->abort();
        return;
    }
    const QByteArray bytes = m_reply->readAll();
    m_received += bytes.size();
    // Tested before the bytes are hashed or written. With 1000 expected, 900 received and 200 more
    // arriving, 1100 stops the transfer. A negative expected size means no limit.
    if (m_expectedSize >= 0 && m_received > m_expectedSize)
    {
        fail(QStringLiteral("文件比升级说明中的大小更大"));
        m_reply->abort();
        return;
    }
    m_hash.addData(bytes);
    if (m_file->write(bytes) != bytes.size())
    {
        fail(QStringLiteral("无法写入文件：%1").arg(m_file->fileName()));
        m_reply->abort();
    }
}

void CUpdateThread::on_downFinished_slot(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    // Takes in what arrived since the last readyRead, before the size is judged.
    readAvailable();
    if (m_errorText.isEmpty() && reply->error() != QNetworkReply::NoError)
        fail(reply->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_errorText.isEmpty() && status != 200)
        fail(QStringLiteral("服务器回答 %1").arg(status));
    // Buffered data may reach the disk only now, so a full disk can show up here.
    if (!m_file->flush())
        fail(QStringLiteral("无法写入文件：%1").arg(m_file->fileName()));
    m_file->close();
    if (m_errorText.isEmpty() && m_expectedSize >= 0 && m_received != m_expectedSize)
        fail(
            QStringLiteral("文件大小与升级说明不符（收到 %1 字节，应为 %2 字节）").arg(m_received).arg(m_expectedSize));
    m_succeeded = m_errorText.isEmpty();
    // Cleared before the signal, so a later abort() does nothing. The reply is still emitting,
    // hence deleteLater().
    m_reply = nullptr;
    reply->deleteLater();
    emit signal_finished(m_index);
}

void CUpdateThread::on_progress_slot(qint64 received, qint64 total)
{
    emit signal_progress(received, total);
}

void CUpdateThread::on_SSLErrorDeal_slot(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // Certificate problems are never ignored: the transfer fails with them.
    if (reply == m_reply && !errors.isEmpty())
        fail(errors.first().errorString());
}

// Only passes the problem on as a message; the error text that decides the outcome is set when the
// transfer finishes.
void CUpdateThread::on_error_slot(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code);
    if (m_reply)
        emit signal_networkStatus(QStringLiteral("下载错误"), m_reply->errorString());
}

// The first cause wins; errors that follow from it do not overwrite it.
void CUpdateThread::fail(const QString &text)
{
    if (m_errorText.isEmpty())
        m_errorText = text;
}
