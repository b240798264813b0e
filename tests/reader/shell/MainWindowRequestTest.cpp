/*
 * Drives a main window through its request dispatcher and checks what goes out and what an answer
 * changes. One test sends requests to the fixture's service and reads them back from its log. The
 * others hand answers in through receiveAnswer or deliverAnswer, then look at the prompts, the
 * book in hand, the reading tracker or the shelf. The fixture's prompter records the prompts, and
 * a scripted button index has to be set before the call that asks.
 */
#include "reader/net/ServiceRequest.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/PdfPageView.h"
#include "tests/reader/shell/ShellServiceTest.h"

#include <QJsonObject>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;

class MainWindowRequestTest : public ShellServiceTest
{
};

TEST_F(MainWindowRequestTest, EveryRowReachesTheServiceAsTheTableSays)
{
    startService();
    MainWindow window;
    window.account().switchAccount("session-token");
    int sent = 0;
    // Requests go one at a time: a row is sent, waited for and read as the last log entry, so the
    // log size has to equal the number sent so far. A lost or doubled request stops the test at
    // its row.
    for (const ServiceRequest *row : ServiceRequests::all())
    {
        // The login dialog's requests are not the main window's: they have no log tag of their own here.
        if (QByteArray(row->logTag).isEmpty())
            continue;
        const QByteArray body = QByteArray("BookId=b") + QByteArray::number(row->code);
        window.requests().send(*row, body);
        window.requests().waitForRequests();
        ++sent;
        const QList<QJsonObject> logged = m_service.LoggedRequests();
        ASSERT_EQ(logged.size(), sent) << row->path;
        const QJsonObject request = logged.last();
        // A sender other than Post means a GET, which carries the Authorization header and puts
        // the body text in the query. A POST has no such header and keeps the text in its body.
        // WebSiteGet rows go to the site root instead of /ebookapisso/.
        const bool get = row->sender != ServiceRequest::Sender::Post;
        const QString prefix = row->sender == ServiceRequest::Sender::WebSiteGet ? "/" : "/ebookapisso/";
        EXPECT_EQ(request.value("method").toString(), get ? "GET" : "POST") << row->code;
        EXPECT_EQ(request.value("path").toString(), prefix + row->path) << row->code;
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(headers.value("Content-Type").toString(), QString::fromLatin1(row->contentType())) << row->code;
        EXPECT_EQ(headers.contains("Authorization"), get) << row->code;
        EXPECT_TRUE(headers.value("User-Agent").toString().startsWith("QVReader/")) << row->code;
        EXPECT_EQ(request.value(get ? "query" : "body").toString(), QString::fromLatin1(body)) << row->code;
    }
    // Pins the number of rows with a log tag, so the loop cannot pass by skipping rows. A new
    // tagged row has to raise this count.
    EXPECT_EQ(sent, 30);
    QCoreApplication::processEvents();
}

TEST_F(MainWindowRequestTest, ClientDescriptionNamesAKnownClient)
{
    // Compared byte for byte, so key order counts too. The raw literal stops just after the
    // opening quote of v, and the version and the closing quote and brace are joined on behind it.
    EXPECT_EQ(CLoginDialog::clientDescription(),
              QByteArray(R"({"brand":"PC","dt":"PC","from":"PC","net":"PC","os":"Windows","osv":"10.0","v":")") +
                  ReaderSettings::current().appVersion().toUtf8() + "\"}");
}

TEST_F(MainWindowRequestTest, DispatcherFrameShowsErrorsAndStopsAtHtml)
{
    MainWindow window;
    // Seven answers give four prompts. The HTML text is replaced by a general message, 失败了 is
    // shown as it came, and two of the remaining five lead to 未获得内容 while three stay silent.
    window.requests().receiveAnswer(ServiceRequests::BookList, R"({"code":0,"text":"<html>bad</html>"})");
    window.requests().receiveAnswer(ServiceRequests::BookList, R"({"code":0,"text":"失败了"})");
    window.requests().receiveAnswer(ServiceRequests::ExpireTimes, R"({"code":0})");
    window.requests().receiveAnswer(ServiceRequests::RoleInfo, R"({"code":0})");
    window.requests().receiveAnswer(ServiceRequests::BookButton, "not json");
    window.requests().receiveAnswer(ServiceRequests::DeleteMarks, R"({"code":0})");
    window.requests().receiveAnswer(ServiceRequests::BookList, QByteArray());
    EXPECT_EQ(prompter().texts(),
              (QStringList{"服务器返回了错误页面，请稍后再试", "失败了", "未获得内容", "未获得内容"}));
    EXPECT_EQ(prompter().prompts().first().title, "错误");

    prompter().clear();
    window.requests().receiveAnswer(ServiceRequests::ReturnBooks, R"({"code":1,"text":"ok","renewsuccess":true,"renewtips":"续借成功"})");
    window.requests().receiveAnswer(ServiceRequests::ReadRule, R"({"code":1,"mess":"m","read":true,"buttondata":{"borrow":true}})");
    EXPECT_EQ(prompter().texts(), QStringList{"续借成功"});
    EXPECT_EQ(window.bookInHand().readRules().message, "m");
    // The top-level read flag is true, yet canRead stays false: buttondata names borrow and
    // nothing else, and canBorrow follows it.
    EXPECT_FALSE(window.bookInHand().readRules().canRead);
    EXPECT_TRUE(window.bookInHand().readRules().canBorrow);

    window.requests().receiveAnswer(ServiceRequests::ReadingState, R"({"code":1,"isfinish":true,"readinglen":75})");
    EXPECT_TRUE(window.readingSide().tracker().isEndReported());
    EXPECT_EQ(window.readingSide().tracker().earlierReadingSeconds(), 75);
}

TEST_F(MainWindowRequestTest, CloseAsksFirst)
{
    MainWindow window;
    window.show();
    // The number is an index into the box's buttons, 关闭 then 取消, so 1 declines and the window
    // stays open, while the 0 set later closes it.
    prompter().answer(1);
    window.chrome().askClose();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompter().texts(), QStringList{"是否关闭客户端？"});
    EXPECT_EQ(prompter().prompts().first().buttons, (QStringList{"关闭", "取消"}));
    prompter().answer(0);
    window.chrome().askClose();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.readingSide().pdfView()->pageAreaRect().isValid());
    EXPECT_EQ(window.stackedWidget()->count(), 1);
}

} // namespace

namespace
{

class DispatcherShelfTest : public readertest::ReaderTest
{
};

TEST_F(DispatcherShelfTest, LoanTimesAndMarkTimesReachTheShelf)
{
    MainWindow window;
    // The account takes its user id from the middle part of a dot-separated token, base64url-coded
    // JSON in which uruid becomes userId. The books below carry the same id.
    window.account().switchAccount("h." +
                                   QByteArray(R"({"uruid":"u1","nm":"读者"})").toBase64(QByteArray::Base64UrlEncoding) +
                                   ".s");
    ASSERT_EQ(window.account().userId(), "u1");
    window.account().setLoginInfo({{"mode", "borrow"}});
    QDomDocument document;
    for (const char *id : {"b1", "b2"})
    {
        QDomElement element = document.createElement("book");
        element.setAttribute("bookid", id);
        element.setAttribute("userid", "u1");
        element.setAttribute("position", "9");
        window.shelf().addBook(element.attributes(), id);
    }
    window.readingSide().bookRequests().setExpiryList({"b1", "b2"});
    // Entries are matched to the expiry list by position, not by bookid: the first names b2 but
    // its -2 goes to b1, and the second has no bookid and its 5 goes to b2. The order given to
    // setExpiryList therefore decides who gets which time. With -2 the saved position of b1 also
    // drops from 9 to 0.
    window.requests().receiveAnswer(ServiceRequests::ExpireTimes, R"({"code":1,"expiredatalist":[{"bookid":"b2","ExpireTime":-2,"renew":true},{"ExpireTime":5}]})");
    const QDomNamedNodeMap b1 = window.shelf().findBook("bookid", "b1", "userid", "u1");
    EXPECT_EQ(attributeValue(b1, "readEnableHour"), "-2");
    EXPECT_EQ(attributeValue(b1, "position"), "0");
    EXPECT_EQ(attributeValue(window.shelf().findBook("bookid", "b2", "userid", "u1"), "readEnableHour"), "5");

    // The time the service took a book's marks when it was left is where the book's next fetch starts,
    // whatever book is in hand by the answer.
    window.bookInHand().setRecord(readertest::bookRecord({{"bookid", "b2"}}));
    window.requests().deliverAnswer(ServiceRequests::UploadMarks, R"({"code":1,"createtime":"20240102"})",
                         [&](const ServiceAnswer &answer) { window.readingSide().reading().marksUploaded(answer, "b1"); });
    EXPECT_EQ(attributeValue(window.shelf().findBook("bookid", "b1", "userid", "u1"), "bookmarktime"), "20240102");
    // Marks sent from the offline queue move no book's time: what other machines sent meanwhile was
    // never fetched.
    window.requests().deliverAnswer(ServiceRequests::UploadMarks, R"({"code":1,"createtime":"20240103"})",
                         [&](const ServiceAnswer &answer) { window.readingSide().reading().marksUploaded(answer); });
    EXPECT_EQ(attributeValue(window.shelf().findBook("bookid", "b1", "userid", "u1"), "bookmarktime"), "20240102");
    EXPECT_EQ(attributeValue(window.shelf().findBook("bookid", "b2", "userid", "u1"), "bookmarktime"), QString());
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

} // namespace
