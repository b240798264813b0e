/*
 * Tries a TCP connection to the service host again and again on its own thread and emits each
 * outcome, with a pause in between. run() calls checkUnlessStopped(), which waits in a local event
 * loop; stop() ends that loop or wakes the pause, then joins the thread. m_lock guards m_stopping
 * and m_check, which both threads use. The address and the pause are read without it, so they are
 * to be set before the thread starts.
 */
#include "reader/net/Heartbeat.h"

#include "reader/common/ReaderSettings.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

CHeartbeat::CHeartbeat(QObject *parent)
    : QThread(parent), m_serviceUrl(ReaderSettings::current().webSiteUrl())
{
}

CHeartbeat::~CHeartbeat()
{
    // The thread uses the members, so it has to end before they are destroyed.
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

void CHeartbeat::setPause(int milliseconds)
{
    m_pauseMs = milliseconds;
}

bool CHeartbeat::isReachable(int milliseconds) const
{
    return isReachable(m_serviceUrl, milliseconds);
}

bool CHeartbeat::isReachable(const QUrl &url, int milliseconds)
{
    if (url.host().isEmpty())
        return false;
    // A port in the address wins; without one, https gives 443 and any other scheme 80.
    const int port = url.port(url.scheme() == "https" ? 443 : 80);
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(port), QIODevice::ReadWrite);
    const bool connected = socket.waitForConnected(milliseconds);
    socket.abort();
    return connected;
}

void CHeartbeat::stop()
{
    // Asked first, so that a check cut short is never reported as a lost network.
    requestInterruption();
    {
        QMutexLocker lock(&m_lock);
        // Set under the lock that run() holds from its test of the flag until it sleeps, so the
        // wake-up cannot fall between the two.
        m_stopping = true;
        m_wake.wakeAll();
        // Queued, because a quit() called before exec() would be lost; a posted one waits for the
        // loop to run.
        if (m_check)
            QMetaObject::invokeMethod(m_check, &QEventLoop::quit, Qt::QueuedConnection);
    }
    wait();
    // Cleared only once the thread has ended, so a stop that comes before the thread runs still counts.
    QMutexLocker lock(&m_lock);
    m_stopping = false;
}

bool CHeartbeat::checkUnlessStopped(int milliseconds)
{
    if (m_serviceUrl.host().isEmpty())
        return false;
    QTcpSocket socket;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        QMutexLocker lock(&m_lock);
        // A stop before this point is seen here; a later one finds m_check set.
        if (m_stopping)
            return false;
        m_check = &loop;
    }
    socket.connectToHost(m_serviceUrl.host(),
                         static_cast<quint16>(m_serviceUrl.port(m_serviceUrl.scheme() == "https" ? 443 : 80)),
                         QIODevice::ReadWrite);
    deadline.start(milliseconds);
    // If the socket has already settled, its quit() came before exec(), and the loop would sit
    // until the deadline.
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    {
        QMutexLocker lock(&m_lock);
        // Cleared under the lock before the loop goes out of scope, so stop() cannot reach a
        // destroyed loop.
        m_check = nullptr;
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return connected;
}

void CHeartbeat::run()
{
    while (!isInterruptionRequested())
    {
        const bool reachable = checkUnlessStopped(30000);
        if (isInterruptionRequested())
            break;
        emit signal_netStatus(reachable);
        QMutexLocker lock(&m_lock);
        // The wait releases the lock while it sleeps. A negative pause becomes 0; cast to unsigned
        // as it is, it would be an enormous one.
        if (!m_stopping)
            m_wake.wait(&m_lock, static_cast<unsigned long>(std::max(m_pauseMs, 0)));
    }
}
