#pragma once

// Books handed over from the web site: a command from the hand-off listener names a book to download.
// This class decides what becomes of a command and keeps one that arrived while nobody was logged in
// until the login; HandOffFlow takes a command through to the download request.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class HandOffController : public QObject
{
    Q_OBJECT

public:
    // What the reader is doing when a command arrives.
    struct Shell
    {
        bool online = false;
        bool readingBoxOpen = false;
        bool operationPending = false;
        bool loggedIn = false;
    };
    enum class Admission
    {
        Refused,
        LoginFirst,
        Taken,
    };

    explicit HandOffController(QObject *parent = nullptr);

    // Whether a command can be taken now; refused, refusal says why.
    static Admission admit(const Shell &shell, QString &refusal);
    // The values of a decoded command; empty when it names no book that may be downloaded.
    static QMap<QString, QString> bookOf(const QString &decoded);
    // Why the book cannot be downloaded now (already on the shelf, a download running); empty when it can.
    static QString refusalFor(const QString &bookId, bool onShelf, bool downloading, const QString &downloadBookId);

    // The command waiting for a login.
    bool isPending() const { return m_pending; }
    const QByteArray &pendingCommand() const { return m_command; }

public slots:
    // An empty command keeps the one waiting.
    void setPending(bool pending, const QByteArray &command);
    void clearPending();

private:
    bool m_pending = false;
    QByteArray m_command;
};
