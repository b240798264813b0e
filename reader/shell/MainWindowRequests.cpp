// The main window's requests to the platform service: each goes out through the platform client and its
// answer, once it passed the common answer frame, comes back to the handler its sender named, with the
// context it was sent with.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ServiceAnswerFrame.h"

// Sends with no handler. The answer still passes through the answer frame, so whoever listens to
// the frame's signals hears of it.
void MainWindow::send(const ServiceRequest &request, const QByteArray &body, const QByteArray &context)
{
    sendTo(request, body, ServiceAnswered(), context);
}

ServiceSender MainWindow::serviceSender()
{
    return [this](const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered) {
        sendTo(request, body, std::move(answered));
    };
}

// The one place where a call is put together; send() and the serviceSender() callback both end
// here.
void MainWindow::sendTo(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered,
                        const QByteArray &context)
{
    ServiceCall call;
    // Holds the address, not a copy, so the request must outlive the call and its answer.
    call.request = &request;
    call.body = body;
    call.base = request.sender == ServiceRequest::Sender::WebSiteGet ? ReaderSettings::current().webSiteUrl()
                                                                     : serviceBase();
    if (request.isAuthorized())
        call.headers.insert("Authorization", token());
    // Fixed at sending and captured by the callback, because m_requestContext may have changed by
    // the time the answer arrives. A context given by the caller wins over it.
    const QByteArray sentWith = context.isEmpty() ? m_requestContext : context;
    m_client->send(call, this, [this, answered = std::move(answered), sentWith](const ServiceReply &reply) {
        deliverAnswer(*reply.request, reply.answer, answered, sentWith);
    });
    FileLog::write(QString::fromLatin1(request.logTag),
                   QString("method:%1_%2").arg(request.code).arg(QString::fromLatin1(request.path)).toUtf8());
}

void MainWindow::waitForRequests()
{
    m_client->waitForIdle();
}

// Feeds in an answer that did not come through sendTo(); its handler is found by the request
// itself.
void MainWindow::receiveAnswer(const ServiceRequest &request, const QByteArray &data, const QByteArray &context)
{
    deliverAnswer(request, data, answerRoute(request), context);
}

// The handler runs only when the frame gives back an answer. The second test covers send(), whose
// handler is empty.
void MainWindow::deliverAnswer(const ServiceRequest &request, const QByteArray &data, const ServiceAnswered &answered,
                               const QByteArray &context)
{
    const std::optional<ServiceAnswer> answer = m_answerFrame->read(request, data, context);
    if (answer && answered)
        answered(*answer);
}

// Links the frame's outcomes to the window's state, so that a failed request leaves no wait or
// pending flag behind.
void MainWindow::connectAnswerFrame()
{
    connect(m_answerFrame, &ServiceAnswerFrame::answered, this, &MainWindow::signal_answered);
    connect(m_answerFrame, &ServiceAnswerFrame::noAnswer, this, [this] {
        m_currentBookValues.clear();
        deleteWaitBox();
    });
    // Unlike the other two failures, this one leaves the wait box and the current book values
    // alone.
    connect(m_answerFrame, &ServiceAnswerFrame::errorPage, this, [this] {
        m_lending->flow().state().operationPending = false;
        m_openRequested = false;
    });
    // A refusal also ends the download it may have belonged to, so both download flags are reset
    // before the wait goes.
    connect(m_answerFrame, &ServiceAnswerFrame::refused, this, [this] {
        m_lending->flow().state().fullDownload = false;
        m_lending->flow().state().requested = false;
        deleteWaitBox();
        m_currentBookValues.clear();
    });
}
