#include "reader/net/RequestThread.h"
#include "reader/shell/ServiceRequestTable.h"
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
    window.switchAccount("session-token", nullptr, false);
    const QString site = ReaderSettings::current().webSiteUrl();
    int sent = 0;
    for (const ServiceRequestRow &row : serviceRequestTable())
    {
        const QByteArray body = QByteArray("BookId=b") + QByteArray::number(row.code);
        if (row.sender == ServiceRequestRow::Sender::Post)
            window.sendRequest(row.code, row.path, body, row.logNumber);
        else
            window.sendAuthorizedRequest(row.code, row.path, body,
                                         row.sender == ServiceRequestRow::Sender::WebSiteGet ? site
                                                                                             : window.serviceBase());
        window.waitForRequests();
        ++sent;
        const QList<QJsonObject> logged = m_service.LoggedRequests();
        ASSERT_EQ(logged.size(), sent) << row.path.toStdString();
        const QJsonObject request = logged.last();
        const bool get = row.sender != ServiceRequestRow::Sender::Post;
        const QString prefix = row.sender == ServiceRequestRow::Sender::WebSiteGet ? "/" : "/ebookapisso/";
        EXPECT_EQ(request.value("method").toString(), get ? "GET" : "POST") << row.code;
        EXPECT_EQ(request.value("path").toString(), prefix + row.path) << row.code;
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(headers.value("Content-Type").toString(),
                  QString::fromLatin1(CRequestThread::contentTypeOf(row.code)));
        EXPECT_EQ(headers.contains("Authorization"), get) << row.code;
        EXPECT_TRUE(headers.value("User-Agent").toString().startsWith("QVReader/")) << row.code;
        EXPECT_EQ(request.value(get ? "query" : "body").toString(), QString::fromLatin1(body)) << row.code;
    }
    QCoreApplication::processEvents();
}

TEST_F(MainWindowRequestTest, ClientDescriptionNamesAKnownClient)
{
    EXPECT_EQ(MainWindow::clientDescription(),
              QByteArray(R"({"brand":"PC","dt":"PC","from":"PC","net":"PC","os":"Windows","osv":"10.0","v":")") +
                  ReaderSettings::current().appVersion().toUtf8() + "\"}");
}

TEST_F(MainWindowRequestTest, DispatcherFrameShowsErrorsAndSkipsHtml)
{
    MainWindow window;
    window.onResponse(R"({"code":0,"text":"<html>bad</html>"})", 17);
    window.onResponse(R"({"code":0,"text":"失败了"})", 17);
    window.onResponse(R"({"code":0})", 19);
    window.onResponse(R"({"code":0})", 18);
    window.onResponse("not json", 34);
    window.onResponse(R"({"code":0})", 27);
    window.on_response_slot(QByteArray(), 17, QByteArray());
    EXPECT_EQ(prompter().texts(), (QStringList{"失败了", "未获得内容", "未获得内容"}));
    EXPECT_EQ(prompter().prompts().first().title, "错误");

    prompter().clear();
    window.onResponse(R"({"code":1,"text":"ok","renewsuccess":true,"renewtips":"续借成功"})", 21);
    window.onResponse(R"({"code":1,"mess":"m","read":true,"buttondata":{"borrow":true}})", 29);
    EXPECT_EQ(prompter().texts(), QStringList{"续借成功"});
    EXPECT_EQ(window.readRules().message, "m");
    EXPECT_FALSE(window.readRules().canRead);
    EXPECT_TRUE(window.readRules().canBorrow);

    window.onResponse(R"({"code":1,"isfinish":true,"readinglen":75})", 32);
    EXPECT_TRUE(window.isEndReported());
    EXPECT_EQ(window.earlierReadingSeconds(), 75);
}

TEST_F(MainWindowRequestTest, CloseAsksFirst)
{
    MainWindow window;
    window.show();
    prompter().answer(1);
    window.on_close_slot();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompter().texts(), QStringList{"是否关闭客户端？"});
    EXPECT_EQ(prompter().prompts().first().buttons, (QStringList{"关闭", "取消"}));
    prompter().answer(0);
    window.on_close_slot();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.pageAreaRect().isValid());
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
    window.switchAccount("h." + QByteArray(R"({"uruid":"u1","nm":"读者"})").toBase64(QByteArray::Base64UrlEncoding) +
                             ".s",
                         nullptr, false);
    ASSERT_EQ(window.userId(), "u1");
    window.setLoginInfo({{"mode", "borrow"}});
    QDomDocument document;
    for (const char *id : {"b1", "b2"})
    {
        QDomElement element = document.createElement("book");
        element.setAttribute("bookid", id);
        element.setAttribute("userid", "u1");
        element.setAttribute("position", "9");
        window.shelf().addBook(element.attributes(), id);
    }
    window.setExpiryList({"b1", "b2"});
    window.onResponse(R"({"code":1,"expiredatalist":[{"bookid":"b2","ExpireTime":-2,"renew":true},{"ExpireTime":5}]})",
                      19);
    const QDomNamedNodeMap b1 = window.shelf().findBook("bookid", "b1", "userid", "u1");
    EXPECT_EQ(attributeValue(b1, "readEnableHour"), "-2");
    EXPECT_EQ(attributeValue(b1, "position"), "0");
    EXPECT_EQ(attributeValue(window.shelf().findBook("bookid", "b2", "userid", "u1"), "readEnableHour"), "5");

    window.setCurrentRecord({{"bookid", "b2"}});
    window.onResponse(R"({"code":1,"createtime":"20240102"})", 25);
    EXPECT_EQ(attributeValue(window.shelf().findBook("bookid", "b2", "userid", "u1"), "bookmarktime"), "20240102");
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

} // namespace
