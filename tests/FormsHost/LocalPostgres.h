#pragma once

// A private PostgreSQL server for one test: a cluster made by initdb in a temporary folder, listening
// on a free loopback port, stopped and removed again at the end. initdb refuses to run as root, so a
// root test runs the server programs as the "postgres" account. When that cannot be done, Start says why.

#include <QString>

class LocalPostgres
{
public:
    LocalPostgres() = default;
    ~LocalPostgres();
    LocalPostgres(const LocalPostgres &) = delete;
    LocalPostgres &operator=(const LocalPostgres &) = delete;

    // False with the reason (missing programs, no normal account, a failed start).
    bool Start(QString &reason);
    // The connection string of the running server's "postgres" database.
    QString Connection() const;
    // The server stopped and started again as an administrator restarts it (every connection is ended),
    // stopped, or started again after a stop; false with the reason.
    bool Restart(QString &reason);
    bool Stop(QString &reason);
    bool StartAgain(QString &reason);

private:
    bool Run(const QString &program, const QStringList &arguments, QString &output);
    bool Control(const QString &action, QString &reason);

    QString m_binaries;
    QString m_folder;
    QString m_runAs; // the account the programs run as, empty for the current one
    int m_port = 0;
    bool m_running = false;
};
