#include "reader/shell/InstanceChannel.h"

#include "reader/common/SingleInstanceLock.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

InstanceChannel::InstanceChannel(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::on_newConnection_slot);
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::serverName()
{
    // Never the shared temporary folder: another account could listen there first.
    const QString folder = SingleInstanceLock::privateFolder();
    return folder.isEmpty() ? QString() : QString("%1/Orlisk-%2.instance").arg(folder).arg(::getuid());
}

bool InstanceChannel::listen()
{
    const QString name = serverName();
    // A private socket is made beside its place and renamed over it, which would take the place of a
    // running reader's socket: only a socket that nobody answers on is replaced.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
    {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

bool InstanceChannel::send(const QByteArray &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

void InstanceChannel::raiseReaderWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
    {
        if (widget->windowTitle() != QString::fromUtf8(kWindowTitle) || !widget->isVisible())
            continue;
        if (widget->isMinimized())
            widget->showNormal();
        widget->raise();
        widget->activateWindow();
        return;
    }
}

void InstanceChannel::on_newConnection_slot()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
    {
        if (socket->state() == QLocalSocket::ConnectedState)
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        else
            finish(socket);
    }
}

void InstanceChannel::finish(QLocalSocket *socket)
{
    // The sender closes the connection after its message, so everything it sent is buffered now.
    QByteArray message = socket->readAll();
    socket->deleteLater();
    // Probes (a start that only asks whether a reader runs) connect without a message.
    if (message.isEmpty())
        return;
    if (message == kActivate)
        raiseReaderWindow();
    emit signal_message(message);
}
