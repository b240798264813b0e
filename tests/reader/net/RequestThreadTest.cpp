/*
 * Sends requests through CRequestThread to an HTTPS service process or to small socket servers in
 * the test itself, and checks what arrived there and which signals came back. Most cases go
 * through RunRequest, which runs one request on a pool of its own and returns its signals as an
 * Outcome. A table of requests drives the broadest test, which compares each row with the newest
 * entry in the service's log. Cases whose server lives in the test's own thread use signal spies
 * and the global pool instead, because that server needs a running event loop and RunRequest
 * blocks its caller.
 */
#include "ServiceFixture.h"

#include "reader/net/RequestThread.h"
#include "reader/net/SecureRequest.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace
{

// Plain values taken from the request's signals, so a test can check them without touching the
// request object again.
struct Outcome
{
    QByteArray answer;
    // Stays -1 when no response signal arrived, a value that none of the table's kinds uses.
    int kind = -1;
    // Holds the second argument of each status signal, the detailed text. An empty list means that
    // no network error was reported.
    QStringList statusTexts;
    // RunRequest overwrites this on every run; it becomes false when a status came first and also
    // when nothing was signalled at all.
    bool responseFirst = true;
};

// Runs one request on the pool and collects its signals, in order.
Outcome RunRequest(const QString &base, int method, int kind, const QString &path, const QByteArray &body,
                   const QMap<QByteArray, QByteArray> &headers = {}, int timeout = 0)
{
    // A pool deletes a QRunnable after its run unless auto-deletion is switched off, so the
    // request lives on the heap and is not used here once it has been started.
    auto *request = new CRequestThread;
    Outcome outcome;
    QStringList order;
    // The direct connection runs the lambda in the pool's thread at the moment of the signal. A
    // queued call would need an event loop, and the calling thread is blocked in waitForDone, so
    // the answer would not reach the locals before they are returned.
    QObject::connect(request, &CRequestThread::signal_response, request,
                     [&](const QByteArray &answer, int answerKind, const QByteArray &) {
                         outcome.answer = answer;
                         outcome.kind = answerKind;
                         order << "response";
                     },
                     Qt::DirectConnection);
    QObject::connect(request, &CRequestThread::signal_networkStatus, request,
                     [&](const QString &, const QString &text) {
                         outcome.statusTexts << text;
                         order << "status";
                     },
                     Qt::DirectConnection);
    request->setUrl(base, method);
    request->setType(kind);
    request->setData(path, body);
    request->setRawHeaders(headers);
    // With 0 the request keeps whatever timeout it has by itself.
    if (timeout > 0)
        request->setTimeout(timeout);
    QThreadPool pool;
    pool.start(request);
    // Waits up to 30 seconds for the run to end. The lambdas write to locals of this function
    // without a lock, so the results are read after this wait and not before.
    pool.waitForDone(30000);
    // A failed request answers too, with an empty response, so exactly one response is expected in
    // every case, while a status is optional.
    EXPECT_EQ(order.count("response"), 1);
    EXPECT_LE(order.count("status"), 1);
    // QStringList::value gives an empty string for a missing index, so an empty list yields false
    // here and not an access out of range.
    outcome.responseFirst = order.value(0) == "response";
    return outcome;
}

// One request as handed to RunRequest. The session values in the bodies are empty on purpose: the
// service's log masks them, and the test turns each mask back into an empty value before it
// compares.
struct Row
{
    // Also selects the expected Content-Type, through contentTypeOf.
    int kind;
    // 0 is sent as a POST with the body as payload, 1 as a GET with the body as query.
    int method;
    bool onWebSite; // base WebSiteUrl instead of the service base
    // Has no leading slash; the sender puts one between base and path.
    const char *path;
    // UTF-8 text, since one row holds Chinese characters; the test decodes it with fromUtf8 before
    // comparing.
    const char *body;
};

// The reader's requests, as its main window and login dialog build them.
const Row kRows[] = {
    {4, 0, false, "api/EditEBook", "BookId=b1&Condition=Download&version=1.8.2&networktype=wifi&SessionId="},
    {11, 0, false, "api/GetCataLog", "Streamingreadflag=false&BookId=b1"},
    {14, 0, false, "api/AddPersonal", "SessionId=&BookId=b1&Content=好书&Condition=EBookRecommend&RDPhone=1"},
    {15, 0, false, "api/GetPdaTips", "pinstruid=100"},
    {16, 0, false, "api/NonBorrow", "BookId=b1&version=1.8.2&systemtype=app&devicetype=Windows&networktype=wifi&SessionId="},
    {17, 0, false, "api/GetBookCaseListByRuid", R"({"BookIDList":["b1"],"SessionId":""})"},
    {18, 1, false, "api/GetRoleInfo", "bookruid=b1&sessionid=&obj=0"},
    {19, 0, false, "api/GetExpireTime", R"({"BookIDList":["b1"],"SessionId":""})"},
    {20, 0, false, "api/OnlineBorrow", "SessionId=&BookId=b1&Condition=Borrow"},
    {21, 0, false, "api/EBookReturn", R"({"ReturnInfoList":[{"BookID":"b1","PercentAge":"0"}],"SessionId":""})"},
    {22, 0, false, "api/GetReadingBook", "BookId=b1&SessionId="},
    {23, 0, false, "api/AddReadingBook", "BookId=b1&StartParam=1&StartCharIndex=2&version=1.8.2&networktype=wifi&SessionId="},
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

// Adds nothing to the fixture but gives these tests their own suite name, which the filter of the
// child process below relies on.
class RequestThreadTest : public ServiceFixture
{
};

TEST_F(RequestThreadTest, EveryRequestIsSentWithItsMethodAddressContentTypeAndHeaders)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    for (const Row &row : kRows)
    {
        // Adds the row's kind to each failure message, since all rows share the same expectations.
        SCOPED_TRACE(row.kind);
        // Row 4 therefore goes to "/ebookapisso/api/EditEBook", while row 35 goes to
        // "/fxapi/SyncShlef" straight under the service's address.
        const QString base = row.onWebSite ? m_base : m_base + "/ebookapisso";
        QMap<QByteArray, QByteArray> headers;
        // Only the GET rows get a token, and the log is later checked to show it masked.
        if (row.method == 1)
            headers.insert("Authorization", "token-text");
        const Outcome outcome = RunRequest(base, row.method, row.kind, row.path, row.body, headers);
        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_TRUE(outcome.statusTexts.isEmpty()) << outcome.statusTexts.join(';').toStdString();
        EXPECT_FALSE(outcome.answer.isEmpty());

        // RunRequest returns after the request has ended and the rows run one by one, so the
        // newest log entry belongs to this row.
        const QJsonObject logged = m_service.LoggedRequests().last();
        const QString path = (row.onWebSite ? "/" : "/ebookapisso/") + QString(row.path);
        EXPECT_EQ(logged.value("path").toString(), path);
        EXPECT_EQ(logged.value("method").toString(), row.method == 0 ? "POST" : "GET");
        const QJsonObject sent = logged.value("headers").toObject();
        // Compares with the sender's own table, which proves that the header follows
        // contentTypeOf. The literal texts for kinds 18 and 4 are pinned in the test of the
        // sender's URL.
        EXPECT_EQ(sent.value("Content-Type").toString(), QString(CRequestThread::contentTypeOf(row.kind)));
        EXPECT_EQ(sent.value("User-Agent").toString(), "QVReader/1.8.2(Windows)");
        if (row.method == 1)
        {
            // A GET carries its body as the query, an empty one as a bare "?".
            EXPECT_TRUE(logged.contains("query"));
            // The log writes "SessionID=***" for the row's "SessionID=", so the mask is cut back
            // to the bare "=". A row with a real session value would lose it here and fail.
            EXPECT_EQ(logged.value("query").toString().replace("=***", "="), QString::fromUtf8(row.body));
            EXPECT_EQ(sent.value("Authorization").toString(), "***");
            EXPECT_TRUE(logged.value("body").toString().isEmpty());
        }
        else
        {
            EXPECT_FALSE(logged.contains("query"));
            // Masks come in two shapes: "SessionId=***" in form bodies and "SessionId":"***" in
            // JSON ones. Both are turned back into the empty value that the row sent.
            const QString body = logged.value("body").toString().replace("=***", "=").replace(R"("***")", R"("")");
            EXPECT_EQ(body, QString::fromUtf8(row.body));
        }
    }
}

// Follows one category name through three requests: it is added in GBK, used for moving a book in
// UTF-8, and read back from the shelf.
TEST_F(RequestThreadTest, AQueryKeepsItsBytesSoGbkCategoryNamesArriveUnchanged)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    const QByteArray token = Login();
    const QByteArray gbkNovel = QByteArray::fromHex("cec4d1a7"); // 文学 in GBK
    // The name is joined as raw bytes. These four bytes are not valid UTF-8, so a detour through
    // QString with UTF-8 decoding would replace them and the service could no longer recognise the
    // name.
    const Outcome outcome =
        RunRequest(m_base, 1, 37, "fxapi/BookShelfClassifyEdit",
                   "oldBookShelfClassName=&newBookShelfClassName=" + gbkNovel + "&operateType=0", {{"Authorization", token}});
    EXPECT_EQ(QJsonDocument::fromJson(outcome.answer).object().value("rc").toInt(), 1);
    // The log shows the name as readable text, so the service received the GBK bytes whole and
    // could decode them.
    EXPECT_EQ(m_service.LoggedRequests().last().value("query").toString().toStdString(),
              "oldBookShelfClassName=&newBookShelfClassName=文学&operateType=0");
    // The same name now goes out as UTF-8 inside JSON, and the query must arrive with its quotes,
    // brackets and braces as written.
    const QByteArray moves = R"(lists=[{"bookId":"b1","newBookShelfClassName":"文学","oldBookShelfClassName":""}])";
    RunRequest(m_base, 1, 38, "fxapi/BookShelfBookEdit", moves, {{"Authorization", token}});
    EXPECT_EQ(m_service.LoggedRequests().last().value("query").toString().toStdString(), moves.toStdString());
    // Reads the shelf back so that the name is seen in the service's data and not just in its log;
    // the answer spells it in UTF-8.
    const Outcome shelf = RunRequest(m_base, 1, 35, "fxapi/SyncShlef", "", {{"Authorization", token}});
    EXPECT_TRUE(shelf.answer.contains(R"("className":"文学")")) << shelf.answer.toStdString();
}

// Starts this same test program again as a child process that runs three tests in a row, each with
// a service of its own.
TEST_F(RequestThreadTest, TestsOfOneProgramRunTogetherOnTheSameCertificates)
{
    // The certificates made for the first test must outlive that test's private folder.
    QProcess run;
    // Joins error output to standard output, so the one readAll below shows both when the child
    // fails.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The patterns match by the beginning of the test names and must be kept in step with them.
    // This test matches none of them, so the child does not start a further child.
    run.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=RequestThreadTest.ACatalogue*:RequestThreadTest.AQueryKeeps*:RequestThreadTest.AServerWith*"});
    // Allows ten minutes for the three tests together; waitForFinished also returns false if the
    // child could not be started.
    ASSERT_TRUE(run.waitForFinished(600000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
}

TEST_F(RequestThreadTest, TheSenderFormsItsUrlByMethodAndKind)
{
    // Lives on the stack because it is not given to a pool; just its URL is examined, so no
    // service is needed.
    CRequestThread request;
    request.setUrl("https://service.example/ebookapisso", 1);
    request.setType(35);
    request.setData("fxapi/SyncShlef", "");
    // The question mark stays even with an empty body.
    EXPECT_EQ(request.requestUrl().toString(), "https://service.example/ebookapisso/fxapi/SyncShlef?");
    // The explicit length 7 counts three characters, the zero byte and three more; without it the
    // array would end at the zero byte. The query is expected to stop there, leaving "a=1".
    request.setData("api/GetReadRule", QByteArray("a=1\0b=2", 7));
    EXPECT_EQ(request.requestUrl().toString(), "https://service.example/ebookapisso/api/GetReadRule?a=1");
    // For kind 5 a GET goes to the bare base, without the path or query that were set before.
    request.setType(5);
    EXPECT_EQ(request.requestUrl().toString(), "https://service.example/ebookapisso");
    // The same kind as a POST gets its path again, so the exception for kind 5 does not hold
    // there. The body is payload now and stays out of the URL.
    request.setUrl("https://service.example/ebookapisso", 0);
    EXPECT_EQ(request.requestUrl().toString(), "https://service.example/ebookapisso/api/GetReadRule");
    EXPECT_EQ(CRequestThread::contentTypeOf(18), "application/json;charset=UTF-8");
    EXPECT_EQ(CRequestThread::contentTypeOf(4), "application/x-www-form-urlencoded;charset=UTF-8");
    EXPECT_EQ(CRequestThread::catalogueBookId("Streamingreadflag=false&BookId=b7"), "b7");
    EXPECT_EQ(CRequestThread::catalogueBookId("abcdefgh"), "gh");
}

TEST_F(RequestThreadTest, ACatalogueAnswerNamesItsBook)
{
    StartService({Book("b1", 0, Bytes(100, 1))});
    const QByteArray token = Login();
    // The token is put in front of BookId, so the body still ends in "BookId=b1", the form from
    // which catalogueBookId takes the id.
    const Outcome withBook = RunRequest(m_base + "/ebookapisso", 0, 11, "api/GetCataLog",
                                        "Streamingreadflag=false&SessionId=" + token + "&BookId=b1");
    const QJsonObject answer = QJsonDocument::fromJson(withBook.answer).object();
    EXPECT_EQ(answer.value("bookid").toString(), "b1");
    EXPECT_EQ(answer.value("code").toInt(), 1);
    EXPECT_TRUE(answer.value("cataloglist").isArray());
}

TEST_F(RequestThreadTest, AServerWithACertificateOfAnotherAuthorityIsRefused)
{
    // The reader's settings still name the shared test authority, so a server certificate from a
    // different one has to fail the check.
    StartService({Book("b1", 0, Bytes(100, 1))}, Certificates().strangerServer);
    const Outcome outcome = RunRequest(m_base + "/ebookapisso", 0, 15, "api/GetPdaTips", "pinstruid=1");
    EXPECT_TRUE(outcome.answer.isEmpty());
    // The status text itself is not compared here, just that exactly one came, after the empty
    // response.
    ASSERT_EQ(outcome.statusTexts.size(), 1);
    EXPECT_TRUE(outcome.responseFirst);
    // The connection fails during the TLS handshake, before any HTTP text is sent, so the service
    // has nothing to log.
    EXPECT_TRUE(m_service.LoggedRequests().isEmpty());
}

TEST_F(RequestThreadTest, ARequestWithoutAnswerTimesOutAsANetworkError)
{
    // Accepts connections but writes nothing, so the request can end only by its own timeout.
    // Plain HTTP works here because the address is on this machine.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    const QString base = QString("http://127.0.0.1:%1/ebookapisso").arg(silent.serverPort());
    auto *request = new CRequestThread;
    // Both spies are attached before the start, so that a fast signal cannot be missed.
    QSignalSpy answers(request, &CRequestThread::signal_response);
    QSignalSpy errors(request, &CRequestThread::signal_networkStatus);
    request->setUrl(base, 0);
    request->setType(15);
    request->setData("api/GetPdaTips", "pinstruid=1");
    // A timeout of 300 ms against a wait of 10 seconds leaves ample room for a slow machine.
    request->setTimeout(300);
    QThreadPool::globalInstance()->start(request);
    // Waits for the status and not for the response: the response is sent first, so both have been
    // recorded once this returns.
    ASSERT_TRUE(errors.wait(10000));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.first().first().toByteArray().isEmpty());
    // The first argument is the general title, "network error", and the second gives the reason,
    // "request timed out".
    EXPECT_EQ(errors.first().at(0).toString(), "网络错误");
    EXPECT_EQ(errors.first().at(1).toString(), "请求超时");
}

// Encrypted addresses may name any host, plain HTTP just the loopback one, by number or by name,
// and another scheme such as ftp is refused even there.
TEST_F(RequestThreadTest, PlainHttpIsRefusedForAddressesOutsideThisMachine)
{
    EXPECT_TRUE(SecureRequest::isAllowed(QUrl("http://127.0.0.1:8080/x")));
    EXPECT_TRUE(SecureRequest::isAllowed(QUrl("http://localhost/x")));
    EXPECT_TRUE(SecureRequest::isAllowed(QUrl("https://service.example/x")));
    EXPECT_FALSE(SecureRequest::isAllowed(QUrl("http://service.example/x")));
    EXPECT_FALSE(SecureRequest::isAllowed(QUrl("ftp://127.0.0.1/x")));
    // The ".invalid" domain is reserved and does not resolve, so a real attempt would fail as
    // well. Comparing the exact text below shows that the rule stopped the request and not a
    // failed name lookup.
    const Outcome outcome = RunRequest("http://service.invalid/ebookapisso", 0, 15, "api/GetPdaTips", "pinstruid=1");
    EXPECT_TRUE(outcome.answer.isEmpty());
    EXPECT_EQ(outcome.statusTexts, QStringList{SecureRequest::kRefusedText});
}

TEST_F(RequestThreadTest, ABadGatewayAnswerIsHandedOnWithoutANetworkError)
{
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    // These handlers run in the test's thread while answers.wait turns its event loop.
    QObject::connect(&gateway, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = gateway.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The Content-Length of 7 matches "upgrade". A wrong number would make the client see
            // a broken answer and not a complete one with status 502.
            socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 7\r\nConnection: close\r\n\r\nupgrade");
            // Closes after the pending bytes have been written, so the answer is not cut off.
            socket->disconnectFromHost();
        });
    });
    auto *request = new CRequestThread;
    QSignalSpy answers(request, &CRequestThread::signal_response);
    QSignalSpy errors(request, &CRequestThread::signal_networkStatus);
    request->setUrl(QString("http://127.0.0.1:%1/ebookapisso").arg(gateway.serverPort()), 0);
    request->setType(15);
    request->setData("api/GetPdaTips", "pinstruid=1");
    QThreadPool::globalInstance()->start(request);
    ASSERT_TRUE(answers.wait(10000));
    EXPECT_EQ(answers.first().first().toByteArray(), "upgrade");
    // A status would follow the response, so the test listens for another 300 ms; wait returns
    // false when nothing comes.
    EXPECT_FALSE(errors.wait(300));
}

} // namespace
