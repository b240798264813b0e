/*
 * Serves the HTML pages of the online library under "/web/". OnlineLibrary takes the session token
 * from the opening request, hands it back as a cookie, and for the other pages finds the user
 * through that cookie. An empty user id means that there is no valid session: the list and the
 * book pages still answer, but borrowing is refused. The page builders join fragments of markup
 * and pass them to Page, which adds the frame and the search form. Library and request text goes
 * through Escaped or Encoded before it is put into the markup.
 */
#include "service/ServiceAnswers.h"

#include "service/SessionTokens.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

// The platform's web site keeps the reader's session in a cookie once the reader has opened it with its
// token; its pages link back into the reader through the hand-off address that Quilfer takes.

namespace
{

const QByteArray kSessionCookie = "qvweb";

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// For values inside a URL: "&", "=" and non-ASCII characters become percent escapes, so that an id
// cannot end its own parameter. The result is pure ASCII, so reading it as Latin-1 loses nothing.
QString Encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// For "a=1; qvweb=abc" the items are "a=1" and " qvweb=abc"; the second matches once trimmed and
// gives "abc". The first match wins, and a missing cookie gives an empty value.
QByteArray CookieValue(const ServiceRequest &request, const QByteArray &name)
{
    for (QByteArray item : request.Header("Cookie").split(';'))
    {
        item = item.trimmed();
        // The "=" belongs to the comparison, or a cookie whose name merely begins with this one
        // would match too.
        if (item.startsWith(name + "="))
            return item.mid(name.size() + 1);
    }
    return {};
}

// The title is plain text and is escaped here, while the body must already be finished markup.
// Both go into one arg call, so a "%1" that happens to stand in the body is not taken for a place
// to fill.
QByteArray Page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%1</title><style>"
                          "body{font-family:sans-serif;margin:24px;color:#333}a{color:#ff584c}"
                          ".book{margin:10px 0;padding:8px;border-bottom:1px solid #eee}.book "
                          "img{height:48px;vertical-align:middle;margin-right:10px}"
                          "img.cover{height:160px}"
                          ".state{color:#888;margin-left:12px}.notice{color:#2a8c3a}"
                          "button{background:#ff584c;color:#fff;border:none;padding:6px 18px;border-radius:3px}"
                          "</style></head><body><h2>%1</h2><form action='/web/opac/books' method='get'>"
                          "<input name='q' id='q' placeholder='书名、作者'> <button type='submit' "
                          "id='search'>搜索</button></form>%2"
                          "</body></html>")
        .arg(Escaped(title), body)
        .toUtf8();
}

ServiceAnswer Html(int status, QByteArray body)
{
    ServiceAnswer answer;
    answer.status = status;
    answer.contentType = "text/html;charset=UTF-8";
    answer.body = std::move(body);
    return answer;
}

QString HandOffLink(const QJsonObject &book)
{
    return QStringLiteral("qvreader://open?bookid=%1&type=%2&from=web")
        .arg(Encoded(book.value("bookid").toString()))
        .arg(book.value("fileType").toInt());
}

} // namespace

ServiceAnswer ServiceAnswers::OnlineLibrary(const ServiceRequest &request)
{
    // Answer passes only paths that start with "/web/", so cutting that length off leaves, for
    // example, "opac/books".
    const QString path = request.path.mid(QStringLiteral("/web/").size());
    if (path == "Account/opacLoginBySso")
    {
        // The reader opens the site with its session token; the site keeps it for the pages that follow.
        const QByteArray token = request.Value("_qvtoken").toUtf8();
        // The browser has no cookie yet on this request, so the token is read from the parameter.
        // An id that comes back empty ends in a 401 and no cookie is set.
        const QString userId = SessionTokens::UserIdOf(token, m_store.TokenKey());
        if (userId.isEmpty())
            return Html(401, Page("在线书库", "<p>登录已失效，请从阅读器重新打开在线书库。</p>"));
        ServiceAnswer answer = Html(200, BookListPage(userId, QString()));
        // Path=/web/ limits the cookie to these pages, HttpOnly hides it from page scripts, and
        // SameSite=Lax keeps browsers from sending it with a form posted from another site.
        QByteArray cookie = kSessionCookie + "=" + token + "; Path=/web/; HttpOnly; SameSite=Lax";
        // Browsers do not return a Secure cookie over plain http, so setting it there would lose
        // the session on the next page.
        if (m_baseUrl.startsWith("https:"))
            cookie += "; Secure";
        answer.headers.append({"Set-Cookie", cookie});
        return answer;
    }
    const QString userId = SessionTokens::UserIdOf(CookieValue(request, kSessionCookie), m_store.TokenKey());
    if (path == "opac/books")
        return Html(200, BookListPage(userId, request.Value("q").trimmed()));
    if (path == "opac/book" || path == "opac/borrow")
    {
        // Value finds the id in the query of a book link as well as in the form body that the
        // borrow button posts, so both paths share this lookup.
        const std::optional<QJsonObject> book = m_store.Book(request.Value("bookid"));
        if (!book)
            return Html(404, Page("在线书库", "<p>图书不存在。</p>"));
        if (path == "opac/book")
            return Html(200, BookPage(userId, *book, QString()));
        // Borrowing changes the user's state, so merely following or preloading a link must not
        // start a loan.
        if (request.method != "POST")
            return Html(405, Page("在线书库", "<p>请在图书页面借阅。</p>"));
        if (userId.isEmpty())
            return Html(401, Page("在线书库", "<p>登录已失效，请从阅读器重新打开在线书库。</p>"));
        // Borrow's text becomes the notice whether it lent the book or refused. BookPage runs
        // after it and looks at the loans again, so a fresh loan already shows the reading link.
        const QJsonObject result = Borrow(userId, *book, false);
        return Html(200, BookPage(userId, *book, result.value("text").toString()));
    }
    return Html(404, Page("在线书库", "<p>页面不存在。</p>"));
}

QByteArray ServiceAnswers::BookListPage(const QString &userId, const QString &search) const
{
    QString list;
    int shown = 0;
    for (const QJsonValue &value : m_store.Library().value("books").toArray())
    {
        const QJsonObject book = value.toObject();
        const QString title = book.value("bookname").toString();
        const QString author = book.value("author").toString();
        // An empty search keeps every book; otherwise a part of the title or of the author is
        // enough, in either case of letters.
        if (!search.isEmpty() && !title.contains(search, Qt::CaseInsensitive) &&
            !author.contains(search, Qt::CaseInsensitive))
            continue;
        // The free test comes first, so a free book is shown as free even while the user has a
        // loan of it.
        const QString state = book.value("free").toBool()                  ? QStringLiteral("免费阅读")
                              : !userId.isEmpty() && MayRead(userId, book) ? QStringLiteral("已借阅")
                                                                           : QStringLiteral("可借阅");
        const QString cover = CoverUrl(book);
        // The cover is %5 yet stands first in the markup. All five values go into one arg call,
        // because ids encoded as "%E4..." and titles holding "%1" would otherwise be open to
        // replacement by a later call.
        list += QStringLiteral("<div class='book'>%5<a class='title' href='/web/opac/book?bookid=%1'>%2</a> %3"
                               "<span class='state'>%4</span></div>")
                    .arg(Encoded(book.value("bookid").toString()), Escaped(title), Escaped(author), state,
                         cover.isEmpty() ? QString() : QStringLiteral("<img src='%1' alt=''>").arg(Escaped(cover)));
        ++shown;
    }
    const QString heading = search.isEmpty() ? QStringLiteral("共%1种图书").arg(shown)
                                             : QStringLiteral("“%1”的搜索结果：%2种").arg(Escaped(search)).arg(shown);
    return Page("在线书库", QStringLiteral("<p id='count'>%1</p>%2").arg(heading, list));
}

QByteArray ServiceAnswers::BookPage(const QString &userId, const QJsonObject &book, const QString &notice) const
{
    const QString bookId = book.value("bookid").toString();
    const QString cover = CoverUrl(book);
    QString body =
        QStringLiteral("<p><a href='/web/opac/books'>返回书库</a></p>%4"
                       "<p>作者：%1</p><p>出版社：%2</p><p>%3</p>")
            .arg(Escaped(book.value("author").toString()), Escaped(book.value("press").toString()),
                 Escaped(book.value("introduce").toString()),
                 cover.isEmpty() ? QString()
                                 : QStringLiteral("<img class='cover' src='%1' alt=''>").arg(Escaped(cover)));
    if (!notice.isEmpty())
        body += QStringLiteral("<p class='notice' id='notice'>%1</p>").arg(Escaped(notice));
    // The order of the branches matters: the reading link needs a session and the right to read, a
    // visitor without a session is told to come from the reader, and only then does "lendable"
    // decide between a refusal and the borrow form. A book without a "lendable" member counts as
    // lendable.
    if (!userId.isEmpty() && MayRead(userId, book))
        body += QStringLiteral("<p><a id='read' href='%1'>在阅读器中阅读</a></p>").arg(Escaped(HandOffLink(book)));
    else if (userId.isEmpty())
        body += QStringLiteral("<p>请从阅读器打开在线书库后借阅。</p>");
    else if (!book.value("lendable").toBool(true))
        body += QStringLiteral("<p>该书暂不可借阅。</p>");
    else
        body += QStringLiteral("<form action='/web/opac/borrow' method='post'><input type='hidden' name='bookid' "
                               "value='%1'><button type='submit' id='borrow'>借阅</button></form>")
                    .arg(Escaped(bookId));
    return Page(book.value("bookname").toString(), body);
}
