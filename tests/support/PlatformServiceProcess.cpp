/*
 * Runs the platform-service program as a child process for tests and reads back what it leaves on
 * disk. Start launches it and waits for the line that tells its address, from which Port takes the
 * port. Stop ends it politely and Kill at once; the destructor calls Stop. LoggedRequests reads
 * the log whose path Start chose, while StoredState needs only a data folder.
 */
#include "tests/support/PlatformServiceProcess.h"

#include "service/MarkStore.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

#include <csignal>

namespace testsupport
{

PlatformServiceProcess::~PlatformServiceProcess()
{
    Stop();
}

QString PlatformServiceProcess::ProgramPath()
{
    return QString(PROGRAM_FOLDER) + "/platform-service";
}

bool PlatformServiceProcess::Start(const Options &options, QString *output)
{
    m_logPath = options.dataFolder + "/requests.log";
    QStringList arguments{"--data", options.dataFolder, "--port", QString::number(options.port), "--log", m_logPath};
    if (!options.certificate.isEmpty())
        arguments << "--cert" << options.certificate;
    // Zero is a value of its own here, so only a negative number leaves the option out.
    if (options.cutFirstDownloadAfter >= 0)
        arguments << "--cut-first-download" << QString::number(options.cutFirstDownloadAfter);
    if (!options.fullDiskWhen.isEmpty())
        arguments << "--full-disk-when" << options.fullDiskWhen;
    if (options.missingBookFileStatus > 0)
        arguments << "--missing-file-status" << QString::number(options.missingBookFileStatus);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(ProgramPath(), arguments);
    QByteArray printed;
    QDeadlineTimer deadline(20000);
    // Waits in slices of 100 ms for up to 20 seconds, and gives up early when the program exits or
    // cannot start.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
    {
        m_process.waitForReadyRead(100);
        printed += m_process.readAllStandardOutput();
        const int start = printed.indexOf("listening on ");
        const int end = printed.indexOf('\n', start);
        // The line end is required because output may arrive in pieces, and half an address must
        // not be taken for the whole.
        if (start >= 0 && end > start)
        {
            // 13 is the length of "listening on ".
            m_baseUrl = QString::fromUtf8(printed.mid(start + 13, end - start - 13)).trimmed();
            return true;
        }
    }
    if (output != nullptr)
        *output = QString::fromUtf8(printed + m_process.readAllStandardError());
    return false;
}

int PlatformServiceProcess::Port() const
{
    return QUrl(m_baseUrl).port();
}

// Gives the program's exit code, or -1 when it crashed or had to be killed after 20 seconds.
// Calling it again after the end returns the code of the finished run.
int PlatformServiceProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(20000))
    {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void PlatformServiceProcess::Kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QList<QJsonObject> PlatformServiceProcess::LoggedRequests() const
{
    QList<QJsonObject> lines;
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The piece after the last line end is empty and skipped; a line that does not parse as a JSON
    // object still adds an empty object.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}


QJsonObject PlatformServiceProcess::StoredState(const QString &dataFolder)
{
    QFile file(dataFolder + "/state.json");
    QJsonObject state = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    QJsonObject users = state.value("users").toObject();
    const QJsonObject marks = MarkStore::Read(dataFolder);
    for (auto user = marks.begin(); user != marks.end(); ++user)
    {
        // toObject gives a copy, so the changed user goes back into users, and users into state. A
        // user known only from the marks gets a new entry.
        QJsonObject userState = users.value(user.key()).toObject();
        userState.insert("marks", user.value());
        users.insert(user.key(), userState);
    }
    state.insert("users", users);
    return state;
}

} // namespace testsupport
