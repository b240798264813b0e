/*
 * Puts together the request bodies for the shelf, the history and the book information; sending
 * them is left to the caller. The encodings differ from body to body: GBK text, JSON, a form built
 * by formBody, or text joined by hand. A change to one body therefore says nothing about how
 * another has to be written.
 */
#include "reader/shell/ShelfRequests.h"

#include "reader/data/Json.h"
#include "reader/net/FormBody.h"

#include <QTextCodec>
#include <QUrlQuery>
#include <QVariantMap>

namespace ShelfRequests
{

QByteArray classifyEditBody(int type, const QString &oldName, const QString &newName)
{
    const QString text =
        QStringLiteral("oldBookShelfClassName=%1&newBookShelfClassName=%2&operateType=%3").arg(oldName, newName).arg(type);
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    // codecForName returns null when Qt has no GBK codec; the text then goes out as UTF-8 instead
    // of not at all.
    return gbk ? gbk->fromUnicode(text) : text.toUtf8();
}

QVariantMap classifyOperation(int type, const QString &oldName, const QString &newName)
{
    return {{"operateType", type}, {"newBookShelfClassName", newName}, {"oldBookShelfClassName", oldName}};
}

QVariantList bookMoves(const QString &oldName, const QString &newName, const QStringList &ids)
{
    QVariantList moves;
    // Each entry repeats both category names, so moving three books gives three complete entries
    // in the order of the ids. No ids give an empty list.
    for (const QString &id : ids)
        moves.append(QVariantMap{{"oldBookShelfClassName", oldName}, {"newBookShelfClassName", newName}, {"bookId", id}});
    return moves;
}

QByteArray bookEditBody(const QVariantList &moves)
{
    return "lists=" + serializeJson(moves);
}

QByteArray bookListBody(const QString &token, const QStringList &ids)
{
    QVariantList list;
    for (const QString &id : ids)
        list.append(id);
    return serializeJson(QVariantMap{{"SessionId", token}, {"BookIDList", list}});
}

QByteArray readHistoryBody(int finishFlag, int pageSize, int page, const QString &word)
{
    // The search word is filled in last, so a "%1" typed by the user stays as text and is not
    // taken for a placeholder by a later arg call.
    return QStringLiteral("finishflag=%1&ps=%2&pn=%3&getcount=%4&word=%5")
        .arg(finishFlag)
        .arg(pageSize)
        .arg(page)
        .arg(1)
        .arg(word)
        .toUtf8();
}

QByteArray deleteHistoryBody(const QStringList &recordIds)
{
    return "id=" + recordIds.join(QLatin1Char(',')).toUtf8();
}

QByteArray bookButtonBody(const QString &bookId, const QString &version, const QString &networkType, const QString &token)
{
    return formBody({{"BookId", bookId}, {"version", version}, {"networktype", networkType}, {"SessionId", token}});
}

QByteArray readingPositionBody(const QString &bookId, const QString &token)
{
    return formBody({{"BookId", bookId}, {"SessionId", token}});
}

QByteArray catalogueBody(const QString &bookId)
{
    // Percent-encoding keeps an "&" or "=" inside the id from starting a new form field. The
    // bodies below that are joined by hand do the same.
    return "Streamingreadflag=false&BookId=" + QUrl::toPercentEncoding(bookId);
}

QByteArray roleInfoBody(const QString &bookId)
{
    // Apart from the book id this body is constant: the session id is sent empty even when a user
    // is logged in.
    return "bookruid=" + QUrl::toPercentEncoding(bookId) + "&sessionid=&obj=0";
}

QByteArray readRuleBody(const QString &bookId, const QString &token)
{
    return "bookruid=" + QUrl::toPercentEncoding(bookId) + "&SessionID=" + QUrl::toPercentEncoding(token);
}

QByteArray syncBookBody(const QString &bookId)
{
    return "bookid=" + QUrl::toPercentEncoding(bookId);
}

} // namespace ShelfRequests
