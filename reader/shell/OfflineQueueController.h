#pragma once

// The user's offline queue while the reader runs: what could not reach the service is stored in the
// user's folder and sent again when the network is back. Every kind goes out as one batch with a context
// of its own; only an answer to that very request confirms the batch, and only a confirmed batch leaves
// the queue, so a failed send keeps the user's records and marks for the next time.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>

class OfflineQueueController : public QObject
{
    Q_OBJECT

public:
    explicit OfflineQueueController(QObject *parent = nullptr);

    // The queue file of the user; empty without a user (no token) or with a user id unfit for a folder.
    QString queueFile() const;

public slots:
    // The account whose queue this is; guests and the public user have none.
    void setAccount(const QByteArray &token, const QString &userId, bool guest);
    // Adds an entry of the kind (mark uploads only when not queued yet).
    void save(const QVariant &value, const QString &kind);
    // Adds the value under its kind as it is: a list's elements, any other value as one entry.
    void append(const QString &kind, const QVariant &value);
    // Adds the value like append and sends it at once as a batch of its own (without a queue, just sends it).
    void appendAndSend(const QString &kind, const QVariant &value);
    // Sends every kind of the stored queue as one batch each; batches of an earlier send that got no
    // answer are forgotten (they are still queued).
    void upload();
    // The answer to the request sent with that context; accepted, the batch's entries leave the queue.
    void confirm(const QByteArray &context, bool accepted);

signals:
    // A batch for the service; the request that carries it passes the context back with its answer.
    void sendBatch(QString kind, QVariantList entries, QByteArray context);

private:
    bool hasQueue() const;

    QByteArray m_token;
    QString m_userId;
    bool m_guest = false;
    QMap<QByteArray, QPair<QString, QVariantList>> m_inFlight;
    quint64 m_batchSerial = 0;
};
