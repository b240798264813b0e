#include "reader/net/Heartbeat.h"

#include "reader/common/ReaderSettings.h"

#include <QTcpSocket>

CHeartbeat::CHeartbeat(QObject *parent)
    : QThread(parent), m_serviceUrl(ReaderSettings::current().webSiteUrl())
{
}

CHeartbeat::~CHeartbeat()
{
    stop();
}

void CHeartbeat::setServiceUrl(const QUrl &url)
{
    m_serviceUrl = url;
}

QUrl CHeartbeat::serviceUrl() const
{
    return m_serviceUrl;
}

bool CHeartbeat::isReachable(int milliseconds) const
{
    return isReachable(m_serviceUrl, milliseconds);
}

bool CHeartbeat::isReachable(const QUrl &url, int milliseconds)
{
    if (url.host().isEmpty())
        return false;
    const int port = url.port(url.scheme() == "https" ? 443 : 80);
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(port), QIODevice::ReadWrite);
    const bool connected = socket.waitForConnected(milliseconds);
    socket.abort();
    return connected;
}

void CHeartbeat::stop()
{
    requestInterruption();
    wait();
}

void CHeartbeat::run()
{
    while (!isInterruptionRequested())
    {
        emit signal_netStatus(isReachable(30000));
        for (int slept = 0; slept < 3000 && !isInterruptionRequested(); slept += 100)
            msleep(100);
    }
}
