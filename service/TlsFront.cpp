/*
 * Ends TLS for each accepted connection and relays the bytes to and from a plain TCP connection on
 * loopback. LoadCertificate has to succeed before the first connection arrives, because
 * incomingConnection copies m_chain and m_key into each new socket's configuration. The backend is
 * dialled only once the handshake is done; from then on signals carry the data, and the client's
 * disconnected signal tears down both sockets.
 */
#include "service/TlsFront.h"

#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace
{
constexpr int kHandshakeMs = 5000;
} // namespace

TlsFront::TlsFront(quint16 backendPort, QObject *parent) : QTcpServer(parent), m_backendPort(backendPort)
{
}

bool TlsFront::LoadCertificate(const QString &pemFile, QString *error)
{
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = "cannot read the certificate file " + pemFile;
        return false;
    }
    const QByteArray pem = file.readAll();
    m_chain = QSslCertificate::fromData(pem, QSsl::Pem);
    // QSslKey has to be told the algorithm, so RSA is tried first and EC only when that gives a
    // null key.
    m_key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
    if (m_key.isNull())
        m_key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (m_chain.isEmpty() || m_key.isNull())
    {
        *error = "the certificate file holds no certificate or no private key: " + pemFile;
        return false;
    }
    return true;
}

void TlsFront::incomingConnection(qintptr descriptor)
{
    auto *client = new QSslSocket(this);
    if (!client->setSocketDescriptor(descriptor))
    {
        delete client;
        return;
    }
    QSslConfiguration configuration = client->sslConfiguration();
    configuration.setLocalCertificateChain(m_chain);
    configuration.setPrivateKey(m_key);
    configuration.setProtocol(QSsl::SecureProtocols);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    client->setSslConfiguration(configuration);

    // As the client's child, the backend socket is deleted together with it.
    auto *backend = new QTcpSocket(client);
    QPointer<QSslSocket> guardedClient(client);
    connect(client, &QSslSocket::encrypted, backend,
            [backend, this] { backend->connectToHost(QHostAddress::LocalHost, m_backendPort); });
    // Bytes decrypted while the backend was still connecting were left in the client's buffer by
    // the readyRead handler below. Without this flush a request that had arrived whole by then
    // would wait for a readyRead that does not come.
    connect(backend, &QTcpSocket::connected, client, [client, backend] {
        if (client->bytesAvailable() > 0)
            backend->write(client->readAll());
    });
    connect(client, &QSslSocket::readyRead, backend, [client, backend] {
        if (backend->state() == QAbstractSocket::ConnectedState)
            backend->write(client->readAll());
    });
    connect(backend, &QTcpSocket::readyRead, client, [client, backend] { client->write(backend->readAll()); });
    connect(backend, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    // deleteLater, because this runs inside a signal of the very socket being deleted.
    connect(client, &QSslSocket::disconnected, client, [client, backend] {
        backend->abort();
        client->deleteLater();
    });
    connect(client, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), client,
            [client](const QList<QSslError> &) { client->abort(); });
    connect(client, &QAbstractSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->abort();
    });
    // A client that does not finish its handshake in time holds nothing longer.
    QTimer::singleShot(kHandshakeMs, client, [client] {
        if (!client->isEncrypted())
            client->abort();
    });
    // Started last, so that the handlers are in place before the handshake can emit a signal.
    client->startServerEncryption();
}
