#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace testsupport
{

// The stand-in platform service started as its own program for one test, on a free loopback port.
class PlatformServiceProcess
{
public:
    struct Options
    {
        QString dataFolder;
        QString certificate; // PEM with certificate and key: HTTPS
        qint64 cutFirstDownloadAfter = -1;
        int port = 0; // 0: a free one; a service started again keeps its address with the one it had
        // A book file missing from the data folder is answered with this status and no body (0: 404 with a text).
        int missingBookFileStatus = 0;
        // While a file of this path exists, the service's mark writes fail as on a full disk.
        QString fullDiskWhen{};
    };

    PlatformServiceProcess() = default;
    ~PlatformServiceProcess();
    PlatformServiceProcess(const PlatformServiceProcess &) = delete;
    PlatformServiceProcess &operator=(const PlatformServiceProcess &) = delete;

    // Starts the program and waits until it prints its address; false (with the output) when it does not.
    bool Start(const Options &options, QString *output = nullptr);
    // SIGTERM and wait; the exit code, or -1 when it did not end normally.
    int Stop();
    // SIGKILL and wait: the service gets no chance to tidy up.
    void Kill();

    QString BaseUrl() const { return m_baseUrl; }
    int Port() const;
    // The request log written so far, one object per request.
    QList<QJsonObject> LoggedRequests() const;

    static QString ProgramPath();
    // What the service keeps of its users in a data folder, as one object: "state.json" with each user's
    // marks by book under "marks", as the mark store holds them.
    static QJsonObject StoredState(const QString &dataFolder);

private:
    QProcess m_process;
    QString m_baseUrl;
    QString m_logPath;
};

} // namespace testsupport
