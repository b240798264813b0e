#pragma once

// The window's side of the offline queue: what its topics keep for later and ask to send goes out as
// signals to the session's queue, and each batch the queue sends back goes to the request or the
// controller of its kind, with the batch's context on every request it makes.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

class AccountController;
class ReadingController;
class ShelfController;
class WindowRequests;

class OfflineSender : public QObject
{
    Q_OBJECT

public:
    // The controllers that send kinds of their own; asked for when a batch is sent.
    struct Senders
    {
        std::function<ShelfController *()> shelf;
        std::function<ReadingController *()> reading;
    };

    OfflineSender(WindowRequests &requests, const AccountController &account, Senders senders,
                  QObject *parent = nullptr);

    // An entry of the kind for the queue (mark uploads only when not queued yet).
    void keep(const QVariant &value, const QString &kind);
    // Whatever the queue holds is sent.
    void sendKept();

public slots:
    // The value is added under its kind as it is (a list's elements, any other value as one entry).
    void queue(const QString &kind, const QVariant &value);
    // The same, and the value is sent at once; it leaves the queue when the service confirms it.
    void queueAndSend(const QString &kind, const QVariant &value);
    void sendBatch(const QString &kind, const QVariantList &entries, const QByteArray &context);

signals:
    // For the session's queue: an entry to keep, a value to add as it is, a send of what it holds.
    void signal_entry(QVariant value, QString kind);
    void signal_queued(QString kind, QVariant value);
    void signal_sendWanted();
    void signal_queuedToSend(QString kind, QVariant value);

private:
    bool sendKind(const QString &kind, const QVariantList &entries); // false: unknown kind, nothing sent

    WindowRequests &m_requests;
    const AccountController &m_account;
    Senders m_senders;
};
