// The online library's pages as the reader's browser reaches them: entered with the reader's session,
// browsed, searched, and a book borrowed from its page, which then links back into the reader.

#include "HttpExchange.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testsupport::PlatformServiceProcess;
using testsupport::ServiceBook;

namespace
{

// Gives each test its own service process over a library of two books, one to be borrowed (c1) and
// one free (q1), and a logged-in reader's token. The tests build their addresses from m_base.
class OnlineLibraryPagesTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        const QString data = QString::fromStdString(WorkPath("service"));
        ServiceBook lent;
        lent.bookId = "c1";
        lent.title = QStringLiteral("围城");
        lent.fileType = 0;
        lent.content = QByteArray(3000, 'x');
        // A copy of the first book, so the two share their content and differ in id, title, file
        // type and the free flag.
        ServiceBook free = lent;
        free.bookId = "q1";
        free.title = QStringLiteral("山中夜读");
        free.fileType = 1;
        free.free = true;
        ASSERT_TRUE(testsupport::WriteServiceLibrary(data, {lent, free}));
        PlatformServiceProcess::Options options;
        options.dataFolder = data;
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
        m_base = m_service.BaseUrl();
        const HttpExchange login = HttpExchange::Run("POST", m_base + "/uniauth/qvinter/applogin",
                                                     "uid=reader&pwd=secret&ccode=100&appid=1&openid=");
        // A missing step in this chain gives an empty value, not an error, so a failed login shows
        // only as the empty token checked below.
        m_token = QJsonDocument::fromJson(login.body)
                      .object()
                      .value("out")
                      .toArray()
                      .first()
                      .toObject()
                      .value("jwt")
                      .toString()
                      .toUtf8();
        ASSERT_FALSE(m_token.isEmpty());
    }

    QString Text(const HttpExchange &exchange) const { return QString::fromUtf8(exchange.body); }

    // The reader's link into the site: the web address of its login information and the entry page.
    HttpExchange Enter(const QByteArray &token)
    {
        // The link is always fetched with the valid m_token. The parameter goes only into the
        // entry address, so a bad token tests the entry page alone.
        const QJsonObject mode =
            QJsonDocument::fromJson(
                HttpExchange::Run("GET", m_base + "/fxapi/borrowmode?", {}, {{"Authorization", m_token}}).body)
                .object();
        const QString web =
            mode.value("out").toArray().first().toObject().value("value").toObject().value("pcweburl").toString();
        // An ASSERT cannot be used here: it returns without a value, and this function returns an
        // exchange.
        EXPECT_EQ(web, m_base + "/web/");
        return HttpExchange::Run("GET", web + "Account/opacLoginBySso?pinst=100&_qvtoken=" + token);
    }

    PlatformServiceProcess m_service;
    QString m_base;
    QByteArray m_token;
};

TEST_F(OnlineLibraryPagesTest, TheReadersLinkOpensTheLibraryWhichListsAndSearchesItsBooks)
{
    const HttpExchange entry = Enter(m_token);
    ASSERT_EQ(entry.status, 200);
    EXPECT_TRUE(Text(entry).contains(QStringLiteral("围城")));
    EXPECT_TRUE(Text(entry).contains(QStringLiteral("山中夜读")));
    EXPECT_TRUE(entry.setCookie.startsWith("qvweb=" + m_token)) << entry.setCookie.toStdString();
    EXPECT_TRUE(entry.setCookie.contains("HttpOnly"));
    // One character added to the token is enough for the entry to be refused.
    EXPECT_EQ(Enter(m_token + "x").status, 401);

    // The query is the percent-encoded UTF-8 of 山中, which occurs in the title of q1 but not in
    // that of c1. No session is passed along with the search.
    const HttpExchange found = HttpExchange::Run("GET", m_base + "/web/opac/books?q=%E5%B1%B1%E4%B8%AD");
    EXPECT_EQ(found.status, 200);
    EXPECT_TRUE(Text(found).contains(QStringLiteral("山中夜读")));
    EXPECT_FALSE(Text(found).contains(QStringLiteral("围城")));
    // An unknown page and an unknown book id are both answered with 404.
    EXPECT_EQ(HttpExchange::Run("GET", m_base + "/web/opac/nothing").status, 404);
    EXPECT_EQ(HttpExchange::Run("GET", m_base + "/web/opac/book?bookid=none").status, 404);
}

TEST_F(OnlineLibraryPagesTest, ABookIsBorrowedOnItsPageWhichThenLinksBackIntoTheReader)
{
    // Only the part before the first `;` goes back to the service, i.e. `qvweb=<token>`. What
    // follows, such as HttpOnly, is meant for the browser and is not part of a Cookie header.
    const QByteArray cookie = Enter(m_token).setCookie.split(';').first();
    const QList<QPair<QByteArray, QByteArray>> session{{"Cookie", cookie}};
    // The same request is sent before and after the borrow. It is answered with -1 first and with
    // 1 and a file address afterwards, which shows that the borrow on the web page counts for the
    // reader's own interface too.
    const QByteArray download = "BookId=c1&Condition=Download&version=1&networktype=x&SessionId=" + m_token;
    EXPECT_EQ(QJsonDocument::fromJson(HttpExchange::Run("POST", m_base + "/ebookapisso/api/EditEBook", download).body)
                  .object()
                  .value("code")
                  .toInt(),
              -1);

    // Before the borrow the page offers the button and no link into the reader; the link appears
    // in the answer to the borrow.
    const QString page = Text(HttpExchange::Run("GET", m_base + "/web/opac/book?bookid=c1", {}, session));
    EXPECT_TRUE(page.contains("id='borrow'"));
    EXPECT_FALSE(page.contains("qvreader://"));
    // Without the session nothing is borrowed.
    EXPECT_EQ(HttpExchange::Run("POST", m_base + "/web/opac/borrow", "bookid=c1").status, 401);

    // The same form as the refused one above, now with the session cookie, which is what tells the
    // service who borrows.
    const HttpExchange borrowed = HttpExchange::Run("POST", m_base + "/web/opac/borrow", "bookid=c1", session);
    EXPECT_EQ(borrowed.status, 200);
    EXPECT_TRUE(Text(borrowed).contains(QStringLiteral("借阅成功")));
    EXPECT_TRUE(Text(borrowed).contains("href='qvreader://open?bookid=c1&amp;type=0&amp;from=web'"))
        << Text(borrowed).toStdString();
    const QJsonObject answer =
        QJsonDocument::fromJson(HttpExchange::Run("POST", m_base + "/ebookapisso/api/EditEBook", download).body)
            .object();
    EXPECT_EQ(answer.value("code").toInt(), 1);
    EXPECT_TRUE(answer.value("downinfo").toObject().value("bookurl").toString().startsWith(m_base + "/files/c1"));
    // The request log keeps neither the token nor the cookie.
    for (const QJsonObject &request : m_service.LoggedRequests())
        EXPECT_FALSE(QJsonDocument(request).toJson().contains(m_token))
            << request.value("path").toString().toStdString();
}

} // namespace
