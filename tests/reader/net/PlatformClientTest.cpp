// The platform client against the stand-in service over HTTPS and against small servers of its own: every
// request as its table entry says, answers handed back with their caller's context from the event loop,
// failures and time-outs reported once, secrets masked, and nothing delivered to whoever is gone.
#include "Gzip.h"
#include "ServiceFixture.h"

#include "reader/net/BoundedBody.h"
#include "reader/net/PlatformClient.h"
#include "reader/net/SecureRequest.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// What one RunRequest call saw; the defaults stand if no reply ever arrives.
struct Outcome
{
    QByteArray answer;
    // Compared by address with the table entry, so it shows that the reply names the very request
    // that was sent.
    const ServiceRequest *request = nullptr;
    QStringList statusTexts;
    // Tells whether the reply came before the status text; a run in which nothing arrived sets it
    // to false.
    bool responseFirst = true;
};

ServiceCall callOf(const ServiceRequest &request, const QString &base, const QByteArray &body,
                   const QMap<QByteArray, QByteArray> &headers = {}, int timeout = 0)
{
    ServiceCall call;
    // Only the address is kept, so the request must outlive the call. The entries of
    // ServiceRequests do; a temporary would not.
    call.request = &request;
    call.base = base;
    call.body = body;
    call.headers = headers;
    call.timeout = timeout;
    return call;
}

// Sends one request and collects what comes back, in order.
Outcome RunRequest(const ServiceRequest &request, const QString &base, const QByteArray &body,
                   const QMap<QByteArray, QByteArray> &headers = {}, int timeout = 0)
{
    // The callbacks below write to these locals by reference, so they may only run while this
    // function is waiting further down.
    PlatformClient client;
    Outcome outcome;
    QStringList order;
    QObject::connect(&client, &PlatformClient::networkStatus, [&](const QString &, const QString &text) {
        outcome.statusTexts << text;
        order << "status";
    });
    // The client is its own receiver here, so the reply cannot be dropped for want of a living
    // receiver.
    client.send(callOf(request, base, body, headers, timeout), &client, [&](const ServiceReply &reply) {
        outcome.answer = reply.answer;
        outcome.request = reply.request;
        order << "response";
    });
    // Replies are delivered from the event loop, which turns while this waits; without the wait
    // the outcome would still hold its defaults.
    EXPECT_TRUE(client.waitForIdle(30000));
    // A failed request must also give exactly one reply, with an empty answer, and at most one
    // status text beside it. Every test that uses this helper checks that rule too.
    EXPECT_EQ(order.count("response"), 1);
    EXPECT_LE(order.count("status"), 1);
    // value(0) yields an empty string for an empty list, so this line needs no check that
    // something arrived.
    outcome.responseFirst = order.value(0) == "response";
    return outcome;
}

// One expected request: the code to look it up by, and the method, base, path and body it must be
// sent with.
struct Row
{
    // The code given to ServiceRequests::byCode.
    int kind;
    // 0 stands for POST and 1 for GET, as the test that walks the table checks.
    int method;
    bool onWebSite; // base WebSiteUrl instead of the service base
    const char *path;
    const char *body;
};

// The reader's requests, as its main window and login dialog build them.
const Row kRows[] = {
    {4, 0, false, "api/EditEBook", "BookId=b1&Condition=Download&version=1.8.2&networktype=wifi&SessionId="},
    {11, 0, false, "api/GetCataLog", "Streamingreadflag=false&BookId=b1"},
    {14, 0, false, "api/AddPersonal", "SessionId=&BookId=b1&Content=好书&Condition=EBookRecommend&RDPhone=1"},
    {15, 0, false, "api/GetPdaTips", "pinstruid=100"},
    {16, 0, false, "api/NonBorrow",
     "BookId=b1&version=1.8.2&systemtype=app&devicetype=Windows&networktype=wifi&SessionId="},
    {17, 0, false, "api/GetBookCaseListByRuid", R"({"BookIDList":["b1"],"SessionId":""})"},
    {18, 1, false, "api/GetRoleInfo", "bookruid=b1&sessionid=&obj=0"},
    {19, 0, false, "api/GetExpireTime", R"({"BookIDList":["b1"],"SessionId":""})"},
    {20, 0, false, "api/OnlineBorrow", "SessionId=&BookId=b1&Condition=Borrow"},
    {21, 0, false, "api/EBookReturn", R"({"ReturnInfoList":[{"BookID":"b1","PercentAge":"0"}],"SessionId":""})"},
    {22, 0, false, "api/GetReadingBook", "BookId=b1&SessionId="},
    {23, 0, false, "api/AddReadingBook",
     "BookId=b1&StartParam=1&StartCharIndex=2&version=1.8.2&networktype=wifi&SessionId="},
    {24, 0, false, "api/GetBookMarkByTime", "BookId=b1&DateTime=&apptype=pc&SessionId="},
    {25, 0, false, "api/AddBookMarkArrayByCreateTime", R"({"BookMarkList":[],"version":"1.8.2"})"},
    {26, 0, false, "api/AddOffReadBook", R"({"BookId":"b1"})"},
    {27, 0, false, "api/DelBookMark", R"({"RuidList":["r1"],"SessionId":""})"},
    {29, 1, false, "api/GetReadRule", "bookruid=b1&SessionID="},
    {30, 1, false, "api/ImgReadingPosition", "BookId=b1&SessionId="},
    {31, 0, false, "api/ImgReadingPosition", "BookId=b1&SessionId=&PageNo=3"},
    {32, 0, false, "api/Book_Reading_State", R"({"BookId":"b1","Token":""})"},
    {33, 0, false, "api/AddBook_Reading_State", "Token=&BookId=b1"},
    {34, 0, false, "api/GetBookButton", "BookId=b1&version=1.8.2&networktype=wifi&SessionId="},
    {35, 1, true, "fxapi/SyncShlef", ""},
    {36, 1, true, "fxapi/SyncBook", "bookid=b1"},
    {37, 1, true, "fxapi/BookShelfClassifyEdit", "oldBookShelfClassName=&newBookShelfClassName=new&operateType=0"},
    {38, 1, true, "fxapi/BookShelfBookEdit", "lists=[]"},
    {39, 0, false, "api/BatchReleaseBF", R"({"returninfolist":[{"bookid":"b1"}],"sessionid":""})"},
    {40, 1, true, "fxapi/myread", "finishflag=0&ps=10&pn=1&getcount=1&word="},
    {41, 1, true, "fxapi/deleteread", "id=1,2"},
    {12, 1, true, "fxapi/borrowmode", ""},
};

// Adds nothing to ServiceFixture, but its name is the suite name that the nested run further down
// puts in its test filter.
class PlatformClientTest : public ServiceFixture
{
};

TEST_F(PlatformClientTest, EveryRequestIsSentWithItsMethodAddressContentTypeAndHeaders)
{
    // One service answers all rows, so its log grows by the requests of each row in turn.
    StartService({Book("b1", 0, Bytes(100, 1))});
    for (const Row &row : kRows)
    {
        SCOPED_TRACE(row.kind);
        // Codes are not unique, so the path is compared as well. Both checks are ASSERTs: going on
        // with a null or a wrong entry would crash or only repeat the same failure.
        const ServiceRequest *entry = ServiceRequests::byCode(row.kind);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(QString(entry->path), QString(row.path));
        ASSERT_EQ(entry->isGet(), row.method == 1);
        // Web site requests hang directly under the server's root, the others under /ebookapisso:
        // code 35 goes to /fxapi/SyncShlef, code 18 to /ebookapisso/api/GetRoleInfo.
        const QString base = row.onWebSite ? m_base : m_base + "/ebookapisso";
        QMap<QByteArray, QByteArray> headers;
        if (row.method == 1)
            headers.insert("Authorization", "token-text");
        const Outcome outcome = RunRequest(*entry, base, row.body, headers);
        EXPECT_EQ(outcome.request, entry);
        EXPECT_TRUE(outcome.statusTexts.isEmpty()) << outcome.statusTexts.join(';').toStdString();
        EXPECT_FALSE(outcome.answer.isEmpty());

        // RunRequest has waited for the answer, so the last entry of the log belongs to this row.
        const QJsonObject logged = m_service.LoggedRequests().last();
        const QString path = (row.onWebSite ? "/" : "/ebookapisso/") + QString(row.path);
        EXPECT_EQ(logged.value("path").toString(), path);
        EXPECT_EQ(logged.value("method").toString(), row.method == 0 ? "POST" : "GET");
        const QJsonObject sent = logged.value("headers").toObject();
        EXPECT_EQ(sent.value("Content-Type").toString(), QString(entry->contentType()));
        EXPECT_EQ(sent.value("User-Agent").toString(), "QVReader/1.8.2(Windows)");
        if (row.method == 1)
        {
            // A GET carries its body as the query, an empty one as a bare "?".
            EXPECT_TRUE(logged.contains("query"));
            // The log puts *** in place of secrets. The rows leave theirs empty, so taking the
            // mask out restores the text: SessionId=*** becomes SessionId= again, as the row has
            // it.
            EXPECT_EQ(logged.value("query").toString().replace("=***", "="), QString::fromUtf8(row.body));
            // The log hides the token, so this proves that the header arrived, not which value it
            // had.
            EXPECT_EQ(sent.value("Authorization").toString(), "***");
            EXPECT_TRUE(logged.value("body").toString().isEmpty());
        }
        else
        {
            EXPECT_FALSE(logged.contains("query"));
            // Form bodies show a masked secret after an equals sign and JSON bodies show it
            // between quotes, so both forms are turned back into empty values.
            const QString body = logged.value("body").toString().replace("=***", "=").replace(R"("***")", R"("")");
            EXPECT_EQ(body, QString::fromUtf8(row.body));
        }
    }
}

TEST_F(PlatformClientTest, AQueryKeepsItsBytesSoGbkCategoryNamesArriveUnchanged)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    // The edits below change a user's shelf, so they carry the token of a real login instead of a
    // made-up text.
    const QByteArray token = Login();
    const QByteArray gbkNovel = QByteArray::fromHex("cec4d1a7"); // 文学 in GBK
    // The four GBK bytes go into the query as they are. Had the client taken them for UTF-8 and
    // encoded them anew, the service could not read the name back, and the logged query would
    // differ.
    const Outcome outcome = RunRequest(ServiceRequests::ClassifyEdit, m_base,
                                       "oldBookShelfClassName=&newBookShelfClassName=" + gbkNovel + "&operateType=0",
                                       {{"Authorization", token}});
    EXPECT_EQ(QJsonDocument::fromJson(outcome.answer).object().value("rc").toInt(), 1);
    EXPECT_EQ(m_service.LoggedRequests().last().value("query").toString().toStdString(),
              "oldBookShelfClassName=&newBookShelfClassName=文学&operateType=0");
    // The same name now travels as UTF-8 inside JSON, so brackets, quotes and braces have to come
    // through the query unchanged too.
    const QByteArray moves = R"(lists=[{"bookId":"b1","newBookShelfClassName":"文学","oldBookShelfClassName":""}])";
    RunRequest(ServiceRequests::BookEdit, m_base, moves, {{"Authorization", token}});
    EXPECT_EQ(m_service.LoggedRequests().last().value("query").toString().toStdString(), moves.toStdString());
    // Reading the shelf back shows that the service stored the name from the edits, not merely
    // that it logged them.
    const Outcome shelf = RunRequest(ServiceRequests::ShelfSync, m_base, "", {{"Authorization", token}});
    EXPECT_TRUE(shelf.answer.contains(R"("className":"文学")")) << shelf.answer.toStdString();
}

TEST_F(PlatformClientTest, TestsOfOneProgramRunTogetherOnTheSameCertificates)
{
    // The certificates made for the first test must outlive that test's private folder.
    QProcess run;
    // Puts the child's error output into the same stream, so that readAll below shows all it
    // printed if it fails.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same program with three of its tests. The filter must never match this test
    // itself, or each run would start another without end.
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=PlatformClientTest.AQueryKeeps*:PlatformClientTest.AServerWith*:"
               "PlatformClientTest.EachAnswerGoesBack*"});
    ASSERT_TRUE(run.waitForFinished(600000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
}

TEST_F(PlatformClientTest, TheTableFormsEachUrlByMethod)
{
    // No service is started: the table only builds addresses here, and nothing is sent.
    const QString base = "https://service.example/ebookapisso";
    // An empty query still leaves the question mark. The base is joined as given, even for an
    // entry that is otherwise sent to the web site.
    EXPECT_EQ(ServiceRequests::ShelfSync.url(base, "").toString(),
              "https://service.example/ebookapisso/fxapi/SyncShlef?");
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 3 + 1 + 3 = 7 bytes. The query stops at that byte, so only a=1 is left.
    EXPECT_EQ(ServiceRequests::ReadRule.url(base, QByteArray("a=1\0b=2", 7)).toString(),
              "https://service.example/ebookapisso/api/GetReadRule?a=1");
    // For this entry the base is already the whole address: no path is added, and the body does
    // not show up as a query.
    EXPECT_EQ(ServiceRequests::UpdateDescription.url("https://client.example/config.json", "x").toString(),
              "https://client.example/config.json");
    // A POST keeps its body out of the address, without even a bare question mark.
    EXPECT_EQ(ServiceRequests::PdaTips.url(base, "a=1").toString(),
              "https://service.example/ebookapisso/api/GetPdaTips");
    EXPECT_EQ(ServiceRequests::RoleInfo.contentType(), "application/json;charset=UTF-8");
    EXPECT_EQ(ServiceRequests::EditBook.contentType(), "application/x-www-form-urlencoded;charset=UTF-8");
    EXPECT_EQ(ServiceRequest::catalogueBookId("Streamingreadflag=false&BookId=b7"), "b7");
    // A text without the BookId name does not give an empty id but its tail from position 6: of
    // abcdefgh, gh is left.
    EXPECT_EQ(ServiceRequest::catalogueBookId("abcdefgh"), "gh");
    // Code 37 names the single category edit first.
    EXPECT_EQ(ServiceRequests::byCode(37), &ServiceRequests::ClassifyEdit);
    // An unknown code gives null, so callers have to check the result before they use it.
    EXPECT_EQ(ServiceRequests::byCode(999), nullptr);
}

TEST_F(PlatformClientTest, EachAnswerGoesBackToItsCallerWithItsContext)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    PlatformClient client;
    QObject batchOwner;
    QObject viewOwner;
    QStringList arrived;
    const QByteArray marks = R"({"BookMarkList":[],"version":"1.8.2"})";
    // Two requests of one kind from two callers: each learns of its own answer only.
    client.send(callOf(ServiceRequests::UploadMarks, m_base + "/ebookapisso", marks), &batchOwner,
                [&](const ServiceReply &reply) { arrived << "batch:" + QString::number(reply.answer.isEmpty()); });
    // Plain HTTP to another host is refused, so this caller gets an empty answer while the other
    // gets a real one. The flag is written as a number: 1 for empty, 0 for filled.
    client.send(callOf(ServiceRequests::UploadMarks, "http://service.invalid/ebookapisso", marks), &viewOwner,
                [&](const ServiceReply &reply) { arrived << "view:" + QString::number(reply.answer.isEmpty()); });
    // Nothing is handed over inside send(), not even a refusal.
    EXPECT_TRUE(arrived.isEmpty());
    // The refused request counts as open as well until its reply has been handed over.
    EXPECT_EQ(client.openRequests(), 2);
    ASSERT_TRUE(client.waitForIdle(30000));
    // The two replies may come in either order, so they are sorted before the comparison.
    arrived.sort();
    EXPECT_EQ(arrived, (QStringList{"batch:0", "view:1"}));
}

TEST_F(PlatformClientTest, AnAnswerForAReceiverThatIsGoneIsDropped)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    PlatformClient client;
    auto receiver = std::make_unique<QObject>();
    bool called = false;
    client.send(callOf(ServiceRequests::PdaTips, m_base + "/ebookapisso", "pinstruid=1"), receiver.get(),
                [&](const ServiceReply &) { called = true; });
    // The receiver goes before the event loop has turned, so the reply cannot have been delivered
    // yet.
    receiver.reset();
    ASSERT_TRUE(client.waitForIdle(30000));
    EXPECT_FALSE(called);
    // Dropping the reply must still close the request, or waiting for an idle client would run
    // into its limit.
    EXPECT_EQ(client.openRequests(), 0);
}

TEST_F(PlatformClientTest, AClientGoneBeforeTheAnswerDropsItsRequests)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The server accepts connections and never writes to them, which keeps the request open for as
    // long as the test needs.
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    bool called = false;
    QObject receiver;
    {
        // The inner block ends the client while its request is open. The flag and the receiver are
        // declared outside, so a late call would find them alive and be noticed.
        PlatformClient client;
        client.send(callOf(ServiceRequests::PdaTips,
                           QString("http://127.0.0.1:%1/ebookapisso").arg(silent.serverPort()), "pinstruid=1"),
                    &receiver, [&](const ServiceReply &) { called = true; });
        // Waits until the server has the connection, so that the client goes in the middle of a
        // request and not before it began.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }, 10000));
    }
    // Turns the event loop a little longer, to give a reply that was wrongly left behind the
    // chance to arrive.
    QTest::qWait(100);
    EXPECT_FALSE(called);
}

TEST_F(PlatformClientTest, AServerWithACertificateOfAnotherAuthorityIsRefused)
{
    // The service shows a certificate from an authority that the client has not been told to
    // accept.
    StartService({Book("b1", 0, Bytes(100, 1))}, Certificates().strangerServer);
    const Outcome outcome = RunRequest(ServiceRequests::PdaTips, m_base + "/ebookapisso", "pinstruid=1");
    EXPECT_TRUE(outcome.answer.isEmpty());
    ASSERT_EQ(outcome.statusTexts.size(), 1);
    EXPECT_TRUE(outcome.responseFirst);
    // The connection fails in the handshake, so no request, and with it no session data, reaches
    // the service.
    EXPECT_TRUE(m_service.LoggedRequests().isEmpty());
}

TEST_F(PlatformClientTest, ARequestWithoutAnswerTimesOutAsANetworkError)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    // RunRequest is not used because its Outcome keeps neither the timedOut flag nor the first
    // argument of the signal, and both are checked here.
    PlatformClient client;
    QSignalSpy errors(&client, &PlatformClient::networkStatus);
    QList<ServiceReply> replies;
    client.send(callOf(ServiceRequests::PdaTips, QString("http://127.0.0.1:%1/ebookapisso").arg(silent.serverPort()),
                       "pinstruid=1", {}, 300),
                &client, [&](const ServiceReply &reply) { replies << reply; });
    // The request gives up after 300 ms, far below this limit of 10 seconds, so it is the
    // request's own time-out that ends the wait.
    ASSERT_TRUE(client.waitForIdle(10000));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_TRUE(replies.first().answer.isEmpty());
    EXPECT_TRUE(replies.first().timedOut);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(0).toString(), "网络错误");
    EXPECT_EQ(errors.first().at(1).toString(), "请求超时");
}

TEST_F(PlatformClientTest, AnAnswerIsCountedAsItUnpacksAndRedirectsStayFewAndAtHome)
{
    // Two megabytes that unpack to 2 GiB, sent though the request asks for no compression.
    const QByteArray bomb = readertest::GzipOf("[", qint64{2} << 30);
    const QByteArray small = readertest::GzipOf(R"({"code":1})");
    // The first folder of the address picks the behaviour: /bomb/ gives the huge answer, /loop/ a
    // redirect, and anything else the small answer.
    testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &request) {
        const std::string json = "Content-Type: application/json\r\nContent-Encoding: gzip\r\n";
        if (request.target.rfind("/bomb/", 0) == 0)
            return testsupport::LoopbackHttpServer::Answer(200, json, bomb.toStdString());
        // The redirect points back at the address just asked for, so a client that followed
        // without a limit would never finish.
        if (request.target.rfind("/loop/", 0) == 0)
            return testsupport::LoopbackHttpServer::Answer(301, "Location: " + request.target + "\r\n", "");
        return testsupport::LoopbackHttpServer::Answer(200, json, small.toStdString());
    });
    const auto base = [&](const char *folder) { return QString::fromStdString(server.Url(folder)) + "ebookapisso"; };

    testsupport::PeakResidentKiB(true);
    // Taken before the request so that only the growth counts. Without a positive reading there is
    // no baseline, and the memory check is skipped.
    const std::int64_t before = testsupport::PeakResidentKiB();
    const Outcome bombed = RunRequest(ServiceRequests::PdaTips, base("/bomb/"), "pinstruid=1", {}, 60000);
    EXPECT_TRUE(bombed.answer.isEmpty());
    // The comparison is with a list of one, so a second text would fail as well as a different
    // one.
    EXPECT_EQ(bombed.statusTexts, QStringList{BoundedBody::tooLargeText()});
    if (before > 0)
    {
        // The limit is 512 MiB, a quarter of the 2 GiB the answer unpacks to, so an answer
        // unpacked whole in memory would go over it.
        EXPECT_LT(testsupport::PeakResidentKiB() - before, 512 * 1024);
    }
    EXPECT_EQ(server.Requests().front().headers.at("accept-encoding"), "identity");

    // A server that compresses an answer anyway is still understood.
    EXPECT_EQ(RunRequest(ServiceRequests::PdaTips, base("/fine/"), "pinstruid=1").answer, R"({"code":1})");

    // The server counts requests from its start, so those of the earlier parts have to be taken
    // off.
    const std::size_t asked = server.Requests().size();
    const Outcome looped = RunRequest(ServiceRequests::PdaTips, base("/loop/"), "pinstruid=1");
    EXPECT_TRUE(looped.answer.isEmpty());
    EXPECT_EQ(looped.statusTexts, QStringList{SecureRequest::kRedirectRefusedText});
    // One first request plus the redirects that may be followed: with a limit of 3, for instance,
    // the server would see at most 4.
    EXPECT_LE(server.Requests().size() - asked, std::size_t(SecureRequest::kMostRedirects + 1));
}

TEST_F(PlatformClientTest, PlainHttpIsRefusedForAddressesOutsideThisMachine)
{
    // Scheme and host decide together: HTTPS may go anywhere, plain HTTP only to this machine, and
    // another scheme such as FTP not even there.
    EXPECT_TRUE(SecureRequest::isAllowed(QUrl("http://127.0.0.1:8080/x")));
    EXPECT_TRUE(SecureRequest::isAllowed(QUrl("http://localhost/x")));
    EXPECT_TRUE(SecureRequest::isAllowed(QUrl("https://service.example/x")));
    EXPECT_FALSE(SecureRequest::isAllowed(QUrl("http://service.example/x")));
    EXPECT_FALSE(SecureRequest::isAllowed(QUrl("ftp://127.0.0.1/x")));
    // Names under .invalid never resolve, so getting the refusal text instead of a lookup error
    // shows that the request was stopped before it touched the network.
    const Outcome outcome = RunRequest(ServiceRequests::PdaTips, "http://service.invalid/ebookapisso", "pinstruid=1");
    EXPECT_TRUE(outcome.answer.isEmpty());
    EXPECT_EQ(outcome.statusTexts, QStringList{SecureRequest::kRefusedText});
}

TEST_F(PlatformClientTest, ABadGatewayAnswerIsHandedOnWithoutANetworkError)
{
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    QObject::connect(&gateway, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = gateway.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // Content-Length has to match the body: upgrade has 7 letters. With a larger number
            // the answer would count as cut short.
            socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 7\r\nConnection: close\r\n\r\nupgrade");
            socket->disconnectFromHost();
        });
    });
    const Outcome outcome = RunRequest(
        ServiceRequests::PdaTips, QString("http://127.0.0.1:%1/ebookapisso").arg(gateway.serverPort()), "pinstruid=1");
    // An HTTP error status with a body is an answer like any other: the caller gets the text and
    // judges it, and no status is reported.
    EXPECT_EQ(outcome.answer, "upgrade");
    EXPECT_TRUE(outcome.statusTexts.isEmpty());
}

TEST_F(PlatformClientTest, SecretsInReportedTextsAreMasked)
{
    // The mask covers the value up to the next space, so the rest of the message stays readable.
    // The name in front of it stays too, and so does bookruid, which is not a secret.
    EXPECT_EQ(
        PlatformClient::masked("Error transferring https://s.example/api/GetReadRule?bookruid=b1&SessionID=abc.d "
                               "- server replied: Not Found"),
        "Error transferring https://s.example/api/GetReadRule?bookruid=b1&SessionID=*** - server replied: Not Found");
    // Each secret ends at the next ampersand, so the plain fields between and after them keep
    // their values.
    EXPECT_EQ(PlatformClient::masked("uid=u&pwd=secret&token=t1&signkey=k&x=1"),
              "uid=u&pwd=***&token=***&signkey=***&x=1");
    EXPECT_EQ(PlatformClient::masked("no secrets here"), "no secrets here");
}

TEST_F(PlatformClientTest, ClosingQuietlyLetsRequestsFinishWithoutHandingOverAnswers)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    PlatformClient client;
    bool called = false;
    // The client is the receiver and lives on to the end of the test, so a missing call cannot be
    // put down to a receiver that is gone.
    client.send(callOf(ServiceRequests::PdaTips, m_base + "/ebookapisso", "pinstruid=1"), &client,
                [&](const ServiceReply &) { called = true; });
    // Unlike destroying the client, this lets the open request run to its end: the service has
    // logged it, yet its callback stays uncalled.
    client.finishQuietly(30000);
    EXPECT_EQ(client.openRequests(), 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(m_service.LoggedRequests().size(), 1);
}

} // namespace
