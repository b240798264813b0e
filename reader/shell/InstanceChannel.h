#pragma once

// The single-instance channel of the reader: the running reader listens on a local socket in the
// user's runtime folder; a later start connects, sends one message ("activate", never its start
// parameter) and ends. Each connection carries one message, ended by closing the connection; a
// connection without one is a probe and delivers nothing, so a text that may be empty needs a prefix.

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kActivate = "activate";
    // The window the activation raises.
    static constexpr const char *kWindowTitle = "Lumora阅读器";

    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path.
    static QString serverName();
    // Starts listening; a socket left behind by a reader that is gone is replaced. False when another
    // reader answers on it or the socket cannot be made.
    bool listen();
    // Sends one message to the running reader; false when none answers within the time-out.
    static bool send(const QByteArray &message, int timeoutMs = 3000);
    // Brings the reader's top-level window forward: restores it when minimised, else raises it.
    static void raiseReaderWindow();

signals:
    // Every message received; "activate" has also raised the window.
    void signal_message(QByteArray message);

private slots:
    void on_newConnection_slot();

private:
    void finish(QLocalSocket *socket);

    QLocalServer *m_server;
};
