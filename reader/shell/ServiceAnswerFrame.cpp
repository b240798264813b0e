/*
 * Decides for each raw answer whether a handler gets to see it. read turns away empty data, leaves
 * the checks and message boxes to passes, then sets the status and message and announces the
 * outcome. Each way through read announces once, and only a request sent with a context is heard
 * of. A returned answer is not yet a success: its status still has to be looked at.
 */
#include "reader/shell/ServiceAnswerFrame.h"

#include "reader/data/Json.h"
#include "reader/shell/ResponseRules.h"
#include "reader/shell/ShelfListAnswer.h"
#include "reader/shell/ShellDialogs.h"

#include <QWidget>

ServiceAnswerFrame::ServiceAnswerFrame(QWidget *promptParent, QObject *parent)
    : QObject(parent), m_promptParent(promptParent)
{
}

std::optional<ServiceAnswer> ServiceAnswerFrame::read(const ServiceRequest &request, const QByteArray &data,
                                                      const QByteArray &context)
{
    if (data.isEmpty())
    {
        // Not sent: an offline batch stays queued for the next time.
        announce(context, false);
        emit noAnswer();
        return std::nullopt;
    }
    ServiceAnswer answer;
    answer.context = context;
    if (!passes(request, data, answer))
    {
        announce(context, false);
        return std::nullopt;
    }
    answer.status = ResponseRules::statusOf(request, answer.values);
    answer.message = ResponseRules::messageOf(request, answer.values);
    // A request that handles its own failures gets here with a status other than 1 too: its answer
    // is returned, yet announced as not accepted.
    announce(context, answer.status == 1);
    return answer;
}

bool ServiceAnswerFrame::passes(const ServiceRequest &request, const QByteArray &data, ServiceAnswer &reply)
{
    // Refers to the reply's own values, so what is parsed below reaches the caller of read.
    QVariantMap &answer = reply.values;
    if (ResponseRules::isHtmlAnswer(data))
    {
        showMessageBox(m_promptParent, QMessageBox::Warning, QStringLiteral("错误"),
                       QStringLiteral("服务器返回了错误页面，请稍后再试"));
        emit errorPage();
        return false;
    }
    bool readable = true;
    if (&request == &ServiceRequests::ShelfSync)
    {
        // A shelf list can hold hundreds of thousands of books: it is read where it lies.
        reply.shelfList = std::make_shared<const ShelfListAnswer>(data);
        answer = reply.shelfList->head();
        readable = reply.shelfList->readableForm();
    }
    else
    {
        const QVariant parsed = parseJsonBytes(data);
        answer = parsed.toMap();
        readable = parsed.userType() == QMetaType::QVariantMap && ResponseRules::hasReadableForm(request, answer);
    }
    // A request that reads its own failures would take an answer it cannot read as an empty one.
    if (ResponseRules::handlesOwnFailure(request) && !readable)
    {
        showMessageBox(m_promptParent, QMessageBox::Warning, QStringLiteral("错误"),
                       QStringLiteral("服务器返回的数据格式不正确，无法读取"));
        emit errorPage();
        return false;
    }
    const int status = ResponseRules::statusOf(request, answer);
    const QString message = ResponseRules::messageOf(request, answer);
    if (status == 1)
    {
        const QString tip = ResponseRules::successTip(request, answer, message);
        if (!tip.isEmpty())
            showTip(m_promptParent, tip);
        return true;
    }
    // Must come before the generic box, or the user would see that box as well as the handler's
    // own reaction.
    if (ResponseRules::handlesOwnFailure(request))
        return true;
    showMessageBox(m_promptParent, QMessageBox::Warning, QStringLiteral("错误"),
                   message.isEmpty() ? QStringLiteral("未获得内容") : message);
    emit refused();
    return false;
}

void ServiceAnswerFrame::announce(const QByteArray &context, bool accepted)
{
    if (!context.isEmpty())
        emit answered(context, accepted);
}
