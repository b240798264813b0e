#pragma once

#include <QMutex>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

class QEventLoop;

// Tells whether the platform is reachable: a TCP connection to the host and port of the service address,
// without sending anything. run() reports every 3 seconds after each check. stop() ends the thread at
// once, in its pause or in the middle of a check, so that quitting never waits for it.
class CHeartbeat : public QThread
{
    Q_OBJECT
public:
    explicit CHeartbeat(QObject *parent = nullptr);
    ~CHeartbeat() override;

    // The address whose host and port are checked; the WebSiteUrl setting unless set.
    void setServiceUrl(const QUrl &url);
    QUrl serviceUrl() const;
    // The pause between two checks (3 seconds unless set).
    void setPause(int milliseconds);

    bool isReachable(int milliseconds) const;
    static bool isReachable(const QUrl &url, int milliseconds);

    void stop();

signals:
    void signal_netStatus(bool reachable);

protected:
    void run() override;

private:
    // One check that stop() can cut short (then: not reachable).
    bool checkUnlessStopped(int milliseconds);

    QUrl m_serviceUrl;
    int m_pauseMs = 3000;
    QMutex m_lock;
    QWaitCondition m_wake;
    bool m_stopping = false;
    QEventLoop *m_check = nullptr;
};
