/*
 * Runs a throwaway PostgreSQL server by driving initdb and pg_ctl as child processes. Start finds
 * the programs, picks the account, makes the folder, creates the cluster and chooses a port, and
 * then hands over to StartAgain. Starting, restarting and stopping go through Control, which
 * builds the pg_ctl arguments and records in m_running whether the destructor has a server to
 * stop. Start must come first, because the other calls rely on the folder, port and account it
 * stores.
 */
#include "tests/FormsHost/LocalPostgres.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
QString FindBinaries()
{
    const QString onPath = QStandardPaths::findExecutable("pg_ctl");
    // Links are resolved first, because initdb is looked for beside the real pg_ctl, not beside a
    // link to it.
    if (!onPath.isEmpty())
        return QFileInfo(QFileInfo(onPath).canonicalFilePath()).absolutePath();
    QDir versions("/usr/lib/postgresql");
    // Reversed name order tries "16" before "15"; the first folder that holds pg_ctl wins.
    for (const QString &version : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        if (QFileInfo::exists(versions.filePath(version + "/bin/pg_ctl")))
            return versions.filePath(version + "/bin");
    return QString();
}

int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // With sin_port left at zero the system picks a free port, which getsockname then reads back.
    // The result stays 0 if either call fails.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}
} // namespace

LocalPostgres::~LocalPostgres()
{
    QString ignored;
    // The server has to be gone before its folder is removed. Immediate mode skips the orderly
    // shutdown, which is no loss for data about to be deleted.
    if (m_running)
        Run(m_binaries + "/pg_ctl", {"-D", m_folder + "/data", "-m", "immediate", "-w", "stop"}, ignored);
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

bool LocalPostgres::Run(const QString &program, const QStringList &arguments, QString &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (m_runAs.isEmpty())
        process.start(program, arguments);
    else
        process.start("runuser", QStringList{"-u", m_runAs, "--", program} + arguments);
    const bool finished = process.waitForFinished(60000);
    output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool LocalPostgres::Start(QString &reason)
{
    m_binaries = FindBinaries();
    if (m_binaries.isEmpty() || !QFileInfo::exists(m_binaries + "/initdb"))
    {
        reason = "the PostgreSQL server programs (initdb, pg_ctl) are not installed";
        return false;
    }
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (owner == 0)
    {
        const passwd *account = getpwnam("postgres");
        if (account == nullptr || QStandardPaths::findExecutable("runuser").isEmpty())
        {
            reason = "running as root without a \"postgres\" account to run initdb as";
            return false;
        }
        m_runAs = "postgres";
        owner = account->pw_uid;
        group = account->pw_gid;
    }
    // Outside the test's private home, which the server's account may not enter.
    QByteArray pattern = "/tmp/forms-postgres-XXXXXX";
    // mkdtemp writes the final name into pattern and opens the folder to its creator only, hence
    // the chown to the server's account.
    if (mkdtemp(pattern.data()) == nullptr || chown(pattern.constData(), owner, group) != 0)
    {
        reason = "cannot make a folder for the cluster";
        return false;
    }
    m_folder = QString::fromLocal8Bit(pattern);
    QString output;
    if (!Run(m_binaries + "/initdb", {"-D", m_folder + "/data", "-A", "trust", "-U", "forms", "-E", "UTF8",
                                      "--no-locale"},
             output))
    {
        reason = "initdb failed: " + output.right(400);
        return false;
    }
    m_port = FreePort();
    return StartAgain(reason);
}

bool LocalPostgres::Control(const QString &action, QString &reason)
{
    const QString serverOptions =
        QString("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off").arg(m_port).arg(m_folder);
    QStringList arguments{"-D", m_folder + "/data", "-w", "-t", "60"};
    // Stopping takes neither server options nor a log file.
    if (action != "stop")
        arguments << "-o" << serverOptions << "-l" << m_folder + "/server.log";
    QString output;
    if (!Run(m_binaries + "/pg_ctl", arguments << action, output))
    {
        reason = "pg_ctl " + action + " failed: " + output.right(400);
        return false;
    }
    m_running = action != "stop";
    return true;
}

bool LocalPostgres::Restart(QString &reason)
{
    return Control("restart", reason);
}

bool LocalPostgres::Stop(QString &reason)
{
    return Control("stop", reason);
}

bool LocalPostgres::StartAgain(QString &reason)
{
    return Control("start", reason);
}

QString LocalPostgres::Connection() const
{
    return QString("host=127.0.0.1 port=%1 user=forms dbname=postgres connect_timeout=10").arg(m_port);
}
