/*
 * Keeps the windows alive while a server call blocks their thread, and words the failures of a
 * save. The wait hook runs the event loop for one pass with a filter on the application that
 * swallows user input and lets painting and timers through. The save texts share one phrase,
 * UnknownSaveOutcome, by which SaveFailureHeadline recognises a message that SaveFailureText has
 * already reworded.
 */
#include "forms-host/ServerCallWaiting.h"

#include <utility>

#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/SocketHelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextCodec>

namespace
{
std::function<void()> g_droppedInputNotice;

// Drops the user's input to every window while it is installed.
class UserInputDropper : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            // Only presses give notice; the matching release is dropped silently, so one click or
            // key stroke is not announced twice.
            if (g_droppedInputNotice)
                g_droppedInputNotice();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // The window stays: what it holds is in use by the call.
            event->ignore();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

QString FromSystem(const char *gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk);
}
} // namespace

void KeepWindowsAliveDuringServerCalls()
{
    SockSetThreadWaitHook([] {
        QCoreApplication *application = QCoreApplication::instance();
        if (application == nullptr)
            return;
        // The filter lives for this one pass only, so input is dropped just while a call waits and
        // reaches the windows again afterwards.
        UserInputDropper dropper;
        application->installEventFilter(&dropper);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        application->removeEventFilter(&dropper);
    });
}

std::function<void()> SetDroppedInputNotice(std::function<void()> notice)
{
    // Handing back the earlier notice lets a caller put it back when its own is no longer wanted.
    return std::exchange(g_droppedInputNotice, std::move(notice));
}

QString UnknownSaveOutcome()
{
    return QStringLiteral("不知道是否已保存");
}

QString SaveFailureText(const QString &reason)
{
    const QString lost = FromSystem(ReplyLostText());
    if (!reason.contains(lost))
        return reason;
    QString detail = reason;
    // What remains besides the lost-reply text is kept as detail. If nothing remains, the message
    // reads "…没有回答完整。请按…" with no gap.
    detail.remove(lost);
    return QStringLiteral("%1：服务器没有回答完整%2。请按“刷新”查看服务器上保存的内容")
        .arg(UnknownSaveOutcome(), detail.trimmed());
}

QString SaveFailureHeadline(const QString &message)
{
    // "磁盘已满" becomes "保存失败：磁盘已满"; a message with the unknown outcome stays as it is, since it must
    // not claim that the save failed.
    return message.contains(UnknownSaveOutcome()) ? message : QStringLiteral("保存失败：%1").arg(message);
}
