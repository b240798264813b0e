#pragma once

#include <QThread>
#include <QUrl>

// Tells whether the platform is reachable: a TCP connection to the host and port of the service address,
// without sending anything. run() reports every 3 seconds after each check.
class CHeartbeat : public QThread
{
    Q_OBJECT
public:
    explicit CHeartbeat(QObject *parent = nullptr);
    ~CHeartbeat() override;

    // The address whose host and port are checked; the WebSiteUrl setting unless set.
    void setServiceUrl(const QUrl &url);
    QUrl serviceUrl() const;

    bool isReachable(int milliseconds) const;
    static bool isReachable(const QUrl &url, int milliseconds);

    void stop();

signals:
    void signal_netStatus(bool reachable);

protected:
    void run() override;

private:
    QUrl m_serviceUrl;
};
