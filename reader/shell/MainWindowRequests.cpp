// The main window's requests to the platform service: each goes out through the platform client and its
// answer comes back to the handler its sender named, with the context it was sent with.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/data/Json.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/ResponseRules.h"

void MainWindow::send(const ServiceRequest &request, const QByteArray &body, AnswerHandler handler,
                      const QByteArray &context)
{
    ServiceCall call;
    call.request = &request;
    call.body = body;
    call.base = request.sender == ServiceRequest::Sender::WebSiteGet ? ReaderSettings::current().webSiteUrl()
                                                                     : m_serviceBase;
    if (request.isAuthorized())
        call.headers.insert("Authorization", m_token);
    const QByteArray sentWith = context.isEmpty() ? m_requestContext : context;
    m_client->send(call, this, [this, handler, sentWith](const ServiceReply &reply) {
        receiveAnswer(*reply.request, reply.answer, handler, sentWith);
    });
    FileLog::write(QString::fromLatin1(request.logTag),
                   QString("method:%1_%2").arg(request.code).arg(QString::fromLatin1(request.path)).toUtf8());
}

void MainWindow::waitForRequests()
{
    m_client->waitForIdle();
}

void MainWindow::receiveAnswer(const ServiceRequest &request, const QByteArray &data, AnswerHandler handler,
                               const QByteArray &context)
{
    if (data.isEmpty())
    {
        // Not sent: an offline batch stays queued for the next time.
        answered(context, false);
        m_currentBookValues.clear();
        deleteWaitBox();
        return;
    }
    ServiceAnswer answer;
    answer.context = context;
    if (!passesCommonFrame(data, request, answer.values))
    {
        answered(context, false);
        return;
    }
    answer.status = ResponseRules::statusOf(request, answer.values);
    answer.message = ResponseRules::messageOf(request, answer.values);
    answered(context, answer.status == 1);
    if (handler)
        (this->*handler)(answer);
}

void MainWindow::answered(const QByteArray &context, bool accepted)
{
    if (!context.isEmpty())
        emit signal_answered(context, accepted);
}

bool MainWindow::passesCommonFrame(const QByteArray &data, const ServiceRequest &request, QVariantMap &answer)
{
    if (ResponseRules::isHtmlAnswer(data))
    {
        m_operationPending = false;
        m_openRequested = false;
        return false;
    }
    answer = parseJsonBytes(data).toMap();
    const int status = ResponseRules::statusOf(request, answer);
    const QString message = ResponseRules::messageOf(request, answer);
    if (status == 1)
    {
        const QString tip = ResponseRules::successTip(request, answer, message);
        if (!tip.isEmpty())
            showTip(this, tip);
        return true;
    }
    if (ResponseRules::handlesOwnFailure(request))
        return true;
    showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"),
                   message.isEmpty() ? QStringLiteral("未获得内容") : message);
    m_fullDownload = false;
    m_downloadRequested = false;
    deleteWaitBox();
    m_currentBookValues.clear();
    return false;
}
