/*
 * Judges a hand-off command in static steps that keep no state, and holds one command as a flag
 * and its bytes. HandOffFlow calls admit() first, then bookOf() on the decoded text, then
 * refusalFor() with the id found there. An empty map means no usable book, an empty refusal no
 * objection.
 */
#include "reader/shell/HandOffController.h"

#include "reader/data/FileLog.h"
#include "reader/shell/WebLinks.h"

HandOffController::HandOffController(QObject *parent) : QObject(parent) {}

HandOffController::Admission HandOffController::admit(const Shell &shell, QString &refusal)
{
    // The first hindrance met gives the text; login is looked at last, so LoginFirst comes back
    // only when nothing else stands in the way.
    if (!shell.online)
        refusal = QStringLiteral("网络连接已中断，请联网后再下载");
    else if (shell.readingBoxOpen)
        refusal = QStringLiteral("当前有未完成的操作，请稍候");
    else if (shell.operationPending)
        refusal = QStringLiteral("当前书架有书籍正在下载，请稍后再试");
    else
        return shell.loggedIn ? Admission::Taken : Admission::LoginFirst;
    return Admission::Refused;
}

QMap<QString, QString> HandOffController::bookOf(const QString &decoded)
{
    const QMap<QString, QString> values = weblinks::parseHandOffCommand(decoded);
    // The command comes from a web page: only a well-formed book id may become a download request.
    if (weblinks::isAcceptableHandOff(values))
        return values;
    FileLog::write("10000", "hand-off command refused: no valid book id");
    return {};
}

QString HandOffController::refusalFor(const QString &bookId, bool onShelf, bool downloading,
                                      const QString &downloadBookId)
{
    if (onShelf)
        return QStringLiteral("书架中已经存在此书");
    // The book being downloaded gets the shelf text, another book the busy text.
    if (downloading)
        return bookId == downloadBookId ? QStringLiteral("书架中已经存在此书")
                                        : QStringLiteral("当前书架有书籍正在下载，请稍后再试");
    return {};
}

void HandOffController::setPending(bool pending, const QByteArray &command)
{
    m_pending = pending;
    if (!command.isEmpty())
        m_command = command;
}

void HandOffController::clearPending()
{
    m_pending = false;
    m_command.clear();
}
