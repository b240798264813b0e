/*
 * Finds, questions, ends and starts the reader through /proc, signals and QProcess. stop collects
 * the matching process ids once, sends SIGTERM, and sends SIGKILL if one still runs after the
 * first wait. Both rounds use the same list, so a copy started after the scan is not touched.
 */
#include "update/ReaderProcess.h"

#include "reader/common/SingleInstanceLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int kVersionWaitMs = 5000;
constexpr int kPoliteStopMs = 3000;
constexpr int kForcedStopMs = 5000;

QString executableOf(pid_t pid)
{
    QString executable = QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid));
    // Linux adds these 10 characters when the running file has been removed or replaced. Cutting
    // them lets such a copy still match its path.
    if (executable.endsWith(" (deleted)"))
        executable.chop(10);
    return executable;
}

bool isRunning(pid_t pid)
{
    // Signal 0 delivers nothing; it only tests whether the process exists and may be signalled.
    if (::kill(pid, 0) != 0)
        return false;
    // A zombie has ended; it waits only for its parent.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    // The state letter follows the bracketed command name, as in "123 (Orlisk) Z". An unreadable
    // file counts as running, and the next poll settles it.
    return !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z");
}

QList<pid_t> runningCopies(const QString &programPath)
{
    const QString wanted = QFileInfo(programPath).absoluteFilePath();
    // The kernel reports the resolved path, so a program folder reached through a link matches
    // only this form. It is empty when the file is missing, and then the absolute path has to
    // match.
    const QString canonical = QFileInfo(programPath).canonicalFilePath();
    const uid_t user = ::getuid();
    QList<pid_t> found;
    auto consider = [&](pid_t pid) {
        // Zero and negative ids must not get through, since kill would take them for process
        // groups. The duplicate test is needed because the lock's owner turns up again in the
        // /proc scan.
        if (pid <= 0 || pid == ::getpid() || found.contains(pid))
            return;
        struct stat status
        {
        };
        if (::stat(QString("/proc/%1").arg(pid).toLatin1().constData(), &status) != 0 || status.st_uid != user)
            return;
        const QString executable = executableOf(pid);
        if (!executable.isEmpty() && (executable == wanted || executable == canonical))
            found.append(pid);
    };
    // The reader of this session holds the single-instance lock; others may run without it.
    consider(static_cast<pid_t>(SingleInstanceLock::liveOwner()));
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        bool isNumber = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&isNumber));
        if (isNumber)
            consider(pid);
    }
    return found;
}

bool waitUntilEnded(const QList<pid_t> &pids, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;)
    {
        bool anyRunning = false;
        for (pid_t pid : pids)
            anyRunning = anyRunning || isRunning(pid);
        if (!anyRunning)
            return true;
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
}

} // namespace

namespace ReaderProcess
{

QString programPath(const QString &programFolder)
{
    return QDir(programFolder).filePath("Orlisk");
}

QString installedVersion(const QString &programPath)
{
    if (!QFileInfo(programPath).isExecutable())
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(programPath, {"--version"});
    if (!process.waitForStarted(kVersionWaitMs) || !process.waitForFinished(kVersionWaitMs))
    {
        // Ends a program that hangs and collects it before giving up. With three waits of 5
        // seconds each, the caller may be held for about 15 seconds.
        process.kill();
        process.waitForFinished(kVersionWaitMs);
        return {};
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput().left(4096));
    const QRegularExpressionMatch match =
        QRegularExpression(R"((?:^|\s)(\d+(?:\.\d+){0,3})\s*$)").match(output.trimmed());
    if (!match.hasMatch())
        return {};
    QStringList parts = match.captured(1).split('.');
    while (parts.size() < 4)
        parts.append("0");
    return parts.join('.');
}

bool stop(const QString &programPath)
{
    const QList<pid_t> pids = runningCopies(programPath);
    if (pids.isEmpty())
        return true;
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    if (waitUntilEnded(pids, kPoliteStopMs))
        return true;
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    return waitUntilEnded(pids, kForcedStopMs);
}

bool start(const QString &programPath)
{
    return QProcess::startDetached(programPath, {}, QFileInfo(programPath).path());
}

} // namespace ReaderProcess
