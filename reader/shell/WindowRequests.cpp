/*
 * Sends the window's service requests and brings the answers to their handlers. The sending
 * variants end in sendCall, which adds the base address, token and context and hands the call to
 * the client. Each answer passes through the frame first, and a handler runs only if the frame
 * gives a result. Handlers are passed along with a request or registered by request code with
 * route() before sendRouted is used.
 */
#include "reader/shell/WindowRequests.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/ServiceAnswerFrame.h"

#include <QWidget>

WindowRequests::WindowRequests(QWidget *promptParent, const AccountController &account, QObject *parent)
    : QObject(parent), m_account(account), m_client(new PlatformClient(this)),
      m_frame(new ServiceAnswerFrame(promptParent, this))
{
}

// Left to its parent, the client would be deleted only in QObject's destructor, when members such
// as the route table are already gone.
WindowRequests::~WindowRequests()
{
    // Requests still open are dropped with the client before the routes they would reach go.
    delete m_client;
    m_client = nullptr;
}

void WindowRequests::send(const ServiceRequest &request, const QByteArray &body)
{
    send(request, body, QByteArray());
}

void WindowRequests::send(const ServiceRequest &request, const QByteArray &body, const QByteArray &context)
{
    // With an empty handler the frame still reads the answer, but nothing runs after it.
    sendTo(request, body, ServiceAnswered(), context);
}

ServiceSender WindowRequests::serviceSender()
{
    // The function keeps a pointer to this object, so it must not be called after the object is
    // destroyed.
    return [this](const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered) {
        sendTo(request, body, std::move(answered));
    };
}

void WindowRequests::sendTo(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered,
                            const QByteArray &context)
{
    sendCall(request, body, std::move(answered), context, {});
}

void WindowRequests::sendOrKeep(const ServiceRequest &request, const QByteArray &body, const QString &kind,
                                const QVariant &entry)
{
    // The entry is queued only when the service was unreachable; an answer that did arrive goes to
    // the frame, even if it reports an error.
    sendCall(request, body, ServiceAnswered(), QByteArray(), [this, kind, entry] { queueOffline(kind, entry); });
}

void WindowRequests::sendCall(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered,
                              const QByteArray &context, std::function<void()> unreachable)
{
    ServiceCall call;
    // This is the address and not a copy, so pass a request that outlives the exchange.
    call.request = &request;
    call.body = body;
    call.base = request.sender == ServiceRequest::Sender::WebSiteGet ? ReaderSettings::current().webSiteUrl()
                                                                     : m_account.serviceBase();
    if (request.isAuthorized())
        call.headers.insert("Authorization", m_account.token());
    // Fixed at sending time, because the batch context is already cleared when a later answer
    // comes in. A context given by the caller wins over the batch's.
    const QByteArray sentWith = context.isEmpty() ? m_batchContext : context;
    m_client->send(call, this,
                   [this, answered = std::move(answered), sentWith, unreachable = std::move(unreachable)](
                       const ServiceReply &reply) {
                       // Without an unreachable handler the failed reply takes the normal way
                       // through the frame.
                       if (reply.unreachable && unreachable)
                           unreachable();
                       else
                           deliverAnswer(*reply.request, reply.answer, answered, sentWith);
                   });
    // Logs the request's code and path, but not its body or token.
    FileLog::write(QString::fromLatin1(request.logTag),
                   QString("method:%1_%2").arg(request.code).arg(QString::fromLatin1(request.path)).toUtf8());
}

void WindowRequests::sendRouted(const ServiceRequest &request, const QByteArray &body)
{
    sendRouted(request, body, QByteArray());
}

void WindowRequests::sendRouted(const ServiceRequest &request, const QByteArray &body, const QByteArray &context)
{
    // The route is looked up now, so a later route() call does not change where this answer goes.
    sendTo(request, body, answerRoute(request), context);
}

void WindowRequests::queueOffline(const QString &kind, const QVariant &value)
{
    emit signal_queueOffline(kind, value);
}

void WindowRequests::finishRequests()
{
    m_client->finishQuietly();
}

void WindowRequests::waitForRequests()
{
    m_client->waitForIdle();
}

void WindowRequests::receiveAnswer(const ServiceRequest &request, const QByteArray &data, const QByteArray &context)
{
    // Lets data that did not come through the client take the same way as a routed answer.
    deliverAnswer(request, data, answerRoute(request), context);
}

void WindowRequests::deliverAnswer(const ServiceRequest &request, const QByteArray &data,
                                   const ServiceAnswered &answered, const QByteArray &context)
{
    const std::optional<ServiceAnswer> answer = m_frame->read(request, data, context);
    if (answer && answered)
        answered(*answer);
}

void WindowRequests::route(const ServiceRequest &request, ServiceAnswered answered)
{
    // A second route for the same code replaces the first, and requests with equal codes share one
    // route.
    m_routes.insert(request.code, std::move(answered));
}

ServiceAnswered WindowRequests::answerRoute(const ServiceRequest &request) const
{
    // An unknown code gives an empty function, which deliverAnswer tests for before calling.
    return m_routes.value(request.code);
}

void WindowRequests::sendInBatch(const QByteArray &context, const std::function<void()> &sending)
{
    // Applies only to requests sent before the callback returns. Batches do not nest: an inner one
    // clears the context for the rest of the outer one.
    m_batchContext = context;
    sending();
    m_batchContext.clear();
}
