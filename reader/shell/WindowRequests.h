#pragma once

// The main window's traffic with the platform service: requests go out through the platform client with
// the account's token and service address; each answer passes the common answer frame (error boxes, HTML
// pages, the offline batch it confirms) and then goes to the callback it was sent with, or to the topic
// that reads answers of its kind, with the context it was sent with. What has to wait for the service
// goes to the offline queue. The window's parts see it as their ShellRequests.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/ServiceSender.h"
#include "reader/shell/WindowRoles.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class AccountController;
class PlatformClient;
class QWidget;
class ServiceAnswerFrame;

class WindowRequests : public QObject, public ShellRequests
{
    Q_OBJECT

public:
    // Boxes and tips of the answer frame are shown over promptParent.
    WindowRequests(QWidget *promptParent, const AccountController &account, QObject *parent = nullptr);
    ~WindowRequests() override;

    PlatformClient &client() const { return *m_client; }
    ServiceAnswerFrame &frame() const { return *m_frame; }

    // Without a context, a request carries the offline batch being sent, if any.
    void send(const ServiceRequest &request, const QByteArray &body) override;
    void send(const ServiceRequest &request, const QByteArray &body, const QByteArray &context);
    void sendTo(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered,
                const QByteArray &context = QByteArray());
    // The answer goes to the route of the request's kind.
    void sendRouted(const ServiceRequest &request, const QByteArray &body) override;
    void sendRouted(const ServiceRequest &request, const QByteArray &body, const QByteArray &context);
    ServiceSender serviceSender() override;
    // Handed on as signal_queueOffline.
    void queueOffline(const QString &kind, const QVariant &value) override;
    // Sends the request; when it cannot reach the service, the entry of the kind goes to the offline queue
    // instead, to be sent once the service is back.
    void sendOrKeep(const ServiceRequest &request, const QByteArray &body, const QString &kind, const QVariant &entry);
    // Open requests reach the service before the program ends; their answers are not handed over.
    void finishRequests() override;

    // An answer as if it came from the service: to its route, or to the callback given.
    void receiveAnswer(const ServiceRequest &request, const QByteArray &data, const QByteArray &context = QByteArray());
    void deliverAnswer(const ServiceRequest &request, const QByteArray &data, const ServiceAnswered &answered,
                       const QByteArray &context = QByteArray());
    void waitForRequests(); // runs the event loop until every request was answered (tests)

    // Who reads the answers of a kind of request; kinds without a route pass the frame only.
    void route(const ServiceRequest &request, ServiceAnswered answered);
    ServiceAnswered answerRoute(const ServiceRequest &request) const;

    // Every request sent while `sending` runs carries the offline batch's context; the reading view's own
    // requests of the same kind go without it and never confirm a batch.
    void sendInBatch(const QByteArray &context, const std::function<void()> &sending);

signals:
    // An entry for the offline queue.
    void signal_queueOffline(QString kind, QVariant value);

private:
    // unreachable runs instead of the answer when the request could not reach the service.
    void sendCall(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered,
                  const QByteArray &context, std::function<void()> unreachable);

    const AccountController &m_account;
    PlatformClient *m_client = nullptr;
    ServiceAnswerFrame *m_frame = nullptr;
    QHash<int, ServiceAnswered> m_routes;
    QByteArray m_batchContext;
};
