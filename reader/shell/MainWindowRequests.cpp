#include "reader/shell/MainWindow.h"

#include "reader/data/Json.h"
#include "reader/net/RequestThread.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/SystemHelpers.h"

namespace
{

QByteArray requestLogText(int code, const QString &path)
{
    return QString("method:%1_%2").arg(code).arg(path).toUtf8();
}

} // namespace

void MainWindow::sendRequest(int code, const QString &path, const QByteArray &body, const QString &logNumber)
{
    auto *job = new CRequestThread();
    connect(job, &CRequestThread::signal_response, this, &MainWindow::on_response_slot);
    connect(job, &CRequestThread::signal_networkStatus, this, &MainWindow::on_networkStatus_slot);
    job->setUrl(m_serviceBase, 0);
    job->setType(code);
    job->setData(path, body);
    job->setContext(m_requestContext);
    job->setAutoDelete(true);
    m_requestPool.start(job);
    FileLog::write(logNumber, requestLogText(code, path));
}

void MainWindow::sendAuthorizedRequest(int code, const QString &path, const QByteArray &body, const QString &base)
{
    QMap<QByteArray, QByteArray> headers;
    headers.insert("Authorization", m_token);
    auto *job = new CRequestThread();
    connect(job, &CRequestThread::signal_response, this, &MainWindow::on_response_slot);
    connect(job, &CRequestThread::signal_networkStatus, this, &MainWindow::on_networkStatus_slot);
    job->setUrl(base, 1);
    job->setType(code);
    job->setData(path, body);
    job->setHeaderMap(headers);
    job->setContext(m_requestContext);
    job->setAutoDelete(true);
    m_requestPool.start(job);
    FileLog::write("10065", requestLogText(code, path));
}

QByteArray MainWindow::clientDescription()
{
    QVariantMap description;
    description.insert("osv", windowsVersionText());
    description.insert("os", "Windows");
    description.insert("dt", "PC");
    description.insert("v", ReaderSettings::current().appVersion());
    description.insert("brand", "PC");
    description.insert("net", "PC");
    description.insert("from", "PC");
    return serializeJson(description);
}
