/*
 * Runs the platform service as a separate process and checks its answers over HTTP and HTTPS:
 * login, borrowing, file downloads with ranges, the shelf, reading positions and marks. The
 * fixture writes a small library first, because the service does not start without one; a test
 * then starts the service, logs in and passes the token along with its requests. Several tests
 * stop or kill the service and start it again on the same data folder to see what was kept. A
 * marker file in that folder simulates a full disk. After a restart the tests log in again and use
 * the new address in m_base.
 */
#include "HttpExchange.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::PlatformServiceProcess;
using testsupport::ServiceBook;

namespace
{

// Reproducible content: byte i is (i * 31 + seed * 7) mod 256, so seed 1 starts with 7, 38, 69.
// The pattern repeats only after 256 bytes, so a download that begins at a slightly wrong offset
// does not compare equal, and the seeds used here give different contents.
QByteArray Bytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// Unless told otherwise a book has no parts and is not free, which means its files open only after
// a borrow.
ServiceBook MakeBook(const QString &id, int fileType, const QByteArray &content, const QList<QByteArray> &parts = {},
                     bool free = false)
{
    ServiceBook book;
    book.bookId = id;
    book.title = "书" + id;
    book.fileType = fileType;
    book.content = content;
    book.parts = parts;
    book.free = free;
    return book;
}

// With an empty certificate the service speaks plain HTTP; with one it speaks HTTPS.
PlatformServiceProcess::Options ServiceOptions(const QString &data, const QString &certificate = {})
{
    PlatformServiceProcess::Options options;
    options.dataFolder = data;
    options.certificate = certificate;
    return options;
}

// A body that is not a JSON object gives an empty object. Lookups in it yield defaults, so a
// broken answer fails a test's comparison instead of stopping the helper.
QJsonObject Json(const HttpExchange &exchange)
{
    return QJsonDocument::fromJson(exchange.body).object();
}

// Holds the data folder, the running service and its address for one test. SetUp only writes the
// library; the tests start the service themselves, because some change the library or the options
// beforehand.
class PlatformServiceTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_data = QString::fromStdString(WorkPath("service"));
        m_container = MakeBook("c1", 0, Bytes(70000, 1), {Bytes(3000, 2), Bytes(4000, 3)});
        // c1 has to be borrowed and has two parts besides its main file; q1 is free and has none.
        // The mark tests use q1, which they never borrow.
        ASSERT_TRUE(testsupport::WriteServiceLibrary(m_data, {m_container, MakeBook("q1", 1, Bytes(5000, 4), {}, true)}));
    }

    // The address is read again after each start, since no port is asked for in the options. A
    // failed ASSERT in here leaves only this helper, not the test that called it.
    void StartService(const QString &certificate = {})
    {
        QString output;
        ASSERT_TRUE(m_service.Start(ServiceOptions(m_data, certificate), &output)) << output.toStdString();
        m_base = m_service.BaseUrl();
    }

    // Gives an empty token when the login fails, because the missing steps of the chain fall back
    // to empty values.
    QByteArray Login()
    {
        const HttpExchange answer =
            HttpExchange::Run("POST", m_base + "/uniauth/qvinter/applogin", "uid=reader&pwd=secret&ccode=100&appid=1&openid=");
        return Json(answer).value("out").toArray().first().toObject().value("jwt").toString().toUtf8();
    }

    // While this file exists the service started by StartServiceWithDiskFullMarker finds its disk full.
    QString DiskFullMarker() const { return m_data + "/disk-full"; }
    // The marker path is given at the start, but the file need not exist then: tests create and
    // remove it while the service runs.
    void StartServiceWithDiskFullMarker()
    {
        PlatformServiceProcess::Options options = ServiceOptions(m_data);
        options.fullDiskWhen = DiskFullMarker();
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
        m_base = m_service.BaseUrl();
    }

    // For the reader interface, where the token travels in the body as SessionId and not in a
    // header.
    QJsonObject Post(const QString &path, const QByteArray &body)
    {
        return Json(HttpExchange::Run("POST", m_base + "/ebookapisso/api/" + path, body));
    }

    // For the shelf interface, which takes the token in the Authorization header. The path must
    // bring its own `?`, and values in the query must already be percent-encoded.
    QJsonObject ShelfGet(const QString &pathAndQuery, const QByteArray &token)
    {
        return Json(HttpExchange::Run("GET", m_base + "/fxapi/" + pathAndQuery, {}, {{"Authorization", token}}));
    }

    QString m_data;
    QString m_base;
    // Kept so that downloads of c1 can be compared with the bytes that were written.
    ServiceBook m_container;
    PlatformServiceProcess m_service;
};

TEST_F(PlatformServiceTest, StartsPrintsItsAddressServesAndStopsOnTerminate)
{
    StartService();
    EXPECT_TRUE(m_base.startsWith("http://127.0.0.1:"));
    const HttpExchange config = HttpExchange::Run("GET", m_base + "/client/config.json");
    EXPECT_EQ(config.status, 200);
    EXPECT_EQ(Json(config).value("version").toString(), "1.0.0");
    const QJsonObject institutions = Json(HttpExchange::Run("POST", m_base + "/uniauth/qvinter/customer", "appid=1"));
    EXPECT_EQ(institutions.value("out").toArray().first().toObject().value("lists").toObject().value("dolist")
                  .toArray().first().toObject().value("customerCode").toInt(),
              100);
    EXPECT_EQ(m_service.Stop(), 0);
}

TEST_F(PlatformServiceTest, ALoginAnswersATokenAndAWrongPasswordIsRefused)
{
    StartService();
    // A JWT consists of header, payload and signature, joined by dots.
    EXPECT_EQ(Login().split('.').size(), 3);
    const QJsonObject refused =
        Json(HttpExchange::Run("POST", m_base + "/uniauth/qvinter/applogin", "uid=reader&pwd=wrong&ccode=100"));
    EXPECT_EQ(refused.value("rc").toInt(), -1);
    EXPECT_TRUE(refused.value("out").toArray().isEmpty());
    // The extra character ends up in the signature, which then no longer fits the rest of the
    // token.
    const QJsonObject forged = ShelfGet("borrowmode?", Login() + "x");
    EXPECT_EQ(forged.value("rc").toInt(), -1);
}

TEST_F(PlatformServiceTest, BorrowingOpensTheBookFilesAndReturningClosesThem)
{
    StartService();
    const QByteArray token = Login();
    // Ends in `part=` so that each request can add what it wants: `ebk&partindex=1` for the main
    // file, `part&partindex=2` for the second part.
    const QString download = m_base + "/files/c1?bookid=c1&sessionid=" + token + "&serverurl=x&pagecount=10&part=";

    // Before the borrow the answer's body is a message (no right of access) in place of the file.
    EXPECT_EQ(HttpExchange::Run("GET", download + "ebk&partindex=1").body, QString("无权访问").toUtf8());
    const QJsonObject borrowed = Post("EditEBook", "BookId=c1&Condition=Borrow&version=1&networktype=x&SessionId=" + token);
    EXPECT_EQ(borrowed.value("code").toInt(), 1);
    EXPECT_TRUE(borrowed.value("borrowinfo").toObject().value("borrowsuccess").toBool());
    EXPECT_TRUE(borrowed.value("downinfo").toObject().value("bookurl").toString().startsWith(m_base + "/files/c1"));

    EXPECT_EQ(HttpExchange::Run("GET", download + "ebk&partindex=1").body, m_container.content);
    // From byte 65000 of 70000 there are 5000 bytes left. Content-Range names the last byte
    // inclusively, hence 69999 and not 70000.
    const HttpExchange tail = HttpExchange::Run("GET", download + "ebk&partindex=1", {}, {{"Range", "bytes=65000-"}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, m_container.content.mid(65000));
    EXPECT_EQ(tail.contentRange, "bytes 65000-69999/70000");
    // partindex counts from 1, so index 2 is parts[1], and index 3 is past the two parts of this
    // book.
    EXPECT_EQ(HttpExchange::Run("GET", download + "part&partindex=2").body, m_container.parts[1]);
    EXPECT_EQ(HttpExchange::Run("GET", download + "part&partindex=3").status, 404);
    EXPECT_EQ(HttpExchange::Run("GET", download + "ebk&partindex=1", {}, {{"Range", "bytes=70000-"}}).status, 416);

    // This request is a JSON object, unlike the form bodies above, so it states its content type.
    const QJsonObject expiry = Json(HttpExchange::Run(
        "POST", m_base + "/ebookapisso/api/GetExpireTime",
        QJsonDocument(QJsonObject{{"SessionId", QString(token)}, {"BookIDList", QJsonArray{"c1", "q1"}}}).toJson(),
        {{"Content-Type", "application/json;charset=UTF-8"}}));
    const QJsonArray times = expiry.value("expiredatalist").toArray();
    ASSERT_EQ(times.size(), 2);
    // The times come in the order the books were asked for: the borrowed c1 has a positive one,
    // the free q1, which was not borrowed, a negative one.
    EXPECT_GT(times[0].toObject().value("ExpireTime").toInt(), 0);
    EXPECT_LT(times[1].toObject().value("ExpireTime").toInt(), 0);

    const QJsonObject shelf = ShelfGet("SyncShlef?", token);
    EXPECT_EQ(shelf.value("out").toArray().first().toObject().value("value").toObject().value("dolist").toArray()
                  .first().toObject().value("bookId").toString(),
              "c1");

    EXPECT_EQ(Post("EditEBook", "BookId=c1&Condition=Return&version=1&networktype=x&SessionId=" + token)
                  .value("code").toInt(),
              1);
    // The same address that delivered the file a moment ago is refused again: the loan is looked
    // up for each download, and the token alone is not enough.
    EXPECT_EQ(HttpExchange::Run("GET", download + "ebk&partindex=1").body, QString("无权访问").toUtf8());
}

TEST_F(PlatformServiceTest, RangesAreServedClampedOrIgnoredAsHttpSays)
{
    StartService();
    const QByteArray token = Login();
    ASSERT_EQ(Post("EditEBook", "BookId=c1&Condition=Borrow&version=1&networktype=x&SessionId=" + token)
                  .value("code")
                  .toInt(),
              1);
    const QString download =
        m_base + "/files/c1?bookid=c1&sessionid=" + token + "&serverurl=x&pagecount=10&part=ebk&partindex=1";
    const QByteArray &content = m_container.content; // 70000 bytes
    // One Range header and the answer expected for it. `first` and `size` say which piece of the
    // content the body must be.
    struct Case
    {
        const char *range;
        int status;
        int first; // of the body, -1 with status 416
        int size;
        const char *contentRange;
    };
    // Two forms are easy to confuse. `bytes=100-199` names both ends, so it is 199 - 100 + 1 = 100
    // bytes, while `bytes=-100` means the last 100 bytes, from 70000 - 100 = 69900. `bytes=-0`
    // asks for the last zero bytes, which no range can satisfy, so it gets 416 and not the whole
    // file.
    const Case cases[] = {
        {"bytes=65000-", 206, 65000, 5000, "bytes 65000-69999/70000"},
        {"bytes=100-199", 206, 100, 100, "bytes 100-199/70000"},
        {"bytes=69990-99999999", 206, 69990, 10, "bytes 69990-69999/70000"}, // clamped to the end
        {"bytes=-100", 206, 69900, 100, "bytes 69900-69999/70000"},
        {"bytes=-99999999", 206, 0, 70000, "bytes 0-69999/70000"}, // clamped to the start
        {"bytes=70000-", 416, -1, 0, "bytes */70000"},
        {"bytes=-0", 416, -1, 0, "bytes */70000"},
        // Not one valid byte range: ignored, the whole file.
        {"bytes=0-1,5-6", 200, 0, 70000, ""},
        {"bytes=200-100", 200, 0, 70000, ""},
        {"bytes=abc-", 200, 0, 70000, ""},
        {"bytes=+5-9", 200, 0, 70000, ""},
        {"items=0-5", 200, 0, 70000, ""},
        {"bytes", 200, 0, 70000, ""},
    };
    for (const Case &c : cases)
    {
        const HttpExchange answer = HttpExchange::Run("GET", download, {}, {{"Range", c.range}});
        EXPECT_EQ(answer.status, c.status) << c.range;
        EXPECT_EQ(answer.contentRange, QByteArray(c.contentRange)) << c.range;
        // With status 416 there is no piece of the file to compare, so only the status and
        // Content-Range are checked.
        if (c.first >= 0)
        {
            EXPECT_EQ(answer.body, content.mid(c.first, c.size)) << c.range;
        }
    }
}

TEST_F(PlatformServiceTest, IdleConnectionsDoNotHoldUpOtherClients)
{
    const testsupport::TestCertificates &certificates = testsupport::SharedTestCertificates();
    StartService(certificates.server);
    const QUrl base(m_base);
    // The test authority is not among the system's certificates, so without this the handshakes
    // below would fail.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates(QSslCertificate::fromPath(certificates.authority));
    // Clients that connect, shake hands and then send nothing.
    std::vector<std::unique_ptr<QSslSocket>> idle;
    for (int i = 0; i < 12; ++i)
    {
        // Held by pointer because a QSslSocket can be neither copied nor moved. The vector keeps
        // the connections open until the test ends.
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(trusting);
        socket->connectToHostEncrypted(base.host(), static_cast<quint16>(base.port()));
        // Waiting for the handshake makes sure the server has really taken on each connection
        // before the request below is sent.
        ASSERT_TRUE(socket->waitForEncrypted(10000)) << socket->errorString().toStdString();
        idle.push_back(std::move(socket));
    }
    // Answered while they are open (they are dropped only once the time for a request head has passed).
    const HttpExchange answer =
        HttpExchange::Run("GET", m_base + "/client/config.json", {}, {}, certificates.authority);
    EXPECT_EQ(answer.status, 200);
}

namespace
{

// Wraps one mark as the reader uploads it. BookId and SessionId are put into the mark itself,
// replacing such values if it has them, and the mark is sent as a list of one.
QByteArray MarkUpload(const QByteArray &token, const QJsonObject &mark)
{
    QJsonObject item = mark;
    item.insert("BookId", "q1");
    item.insert("SessionId", QString::fromUtf8(token));
    return QJsonDocument(QJsonObject{{"BookMarkList", QJsonArray{item}}, {"version", "1"}})
        .toJson(QJsonDocument::Compact);
}

// An empty ruid leaves it to the service to assign an id. baseTime is the DateTime of the copy the
// edit started from; when the stored note has another time by then, the upload is a conflict.
QJsonObject Note(const QString &ruid, const QString &note, const QString &dateTime, const QString &baseTime)
{
    return QJsonObject{{"Ruid", ruid},        {"StartParam", "3"},    {"StartCharIndex", "0"}, {"EndParam", "3"},
                       {"EndCharIndex", "5"}, {"Type", "NOTE"},       {"Text", "山中"},        {"Note", note},
                       {"Color", "#6BC468"},  {"DateTime", dateTime}, {"BaseTime", baseTime}};
}

} // namespace

TEST_F(PlatformServiceTest, ChangesSurviveARestartOfTheService)
{
    StartService();
    QByteArray token = Login();
    Post("EditEBook", "BookId=c1&Condition=Borrow&SessionId=" + token);
    // Category names arrive as raw GBK bytes.
    const QByteArray gbkName = QByteArray::fromHex("d0a1cbb5"); // 小说
    // An empty old name together with operateType 0 adds a new category. The name goes out as
    // `%D0%A1%CB%B5`.
    EXPECT_EQ(ShelfGet("BookShelfClassifyEdit?oldBookShelfClassName=&newBookShelfClassName=" + gbkName.toPercentEncoding() +
                           "&operateType=0",
                       token)
                  .value("rc").toInt(),
              1);
    // Moves c1 from no category into the new one. toJson writes UTF-8, so here the name travels in
    // a different encoding from the one above.
    const QByteArray moves = QJsonDocument(QJsonArray{QJsonObject{
                                               {"oldBookShelfClassName", ""}, {"newBookShelfClassName", "小说"}, {"bookId", "c1"}}})
                                 .toJson(QJsonDocument::Compact);
    EXPECT_EQ(ShelfGet("BookShelfBookEdit?lists=" + moves.toPercentEncoding(), token).value("rc").toInt(), 1);
    EXPECT_EQ(Post("AddReadingBook", "BookId=c1&StartParam=12&StartCharIndex=3&version=1&networktype=x&SessionId=" + token)
                  .value("code").toInt(),
              1);
    // Two marks, one of them deleted again.
    const QJsonObject uploaded = Post(
        "AddBookMarkArrayByCreateTime",
        MarkUpload(token, Note("", "留下的", "2026-12-16 15:44:40", "")));
    // Placed at paragraph 7, away from the note at 3, so that the two are separate marks.
    const QJsonObject bookmark{{"Ruid", ""},       {"StartParam", "7"}, {"StartCharIndex", "0"}, {"EndParam", "0"},
                               {"EndCharIndex", "0"}, {"Type", "BOOKMARK"}, {"Text", "第七段"},       {"DateTime", "2026-12-16 15:45:00"}};
    const QString gone =
        Post("AddBookMarkArrayByCreateTime", MarkUpload(token, bookmark)).value("BookMarkList").toArray().first().toObject().value("Ruid").toString();
    // The deletion below names the mark by this id, so without one it would test nothing.
    ASSERT_FALSE(gone.isEmpty());
    EXPECT_EQ(Post("DelBookMark", QJsonDocument(QJsonObject{{"SessionId", QString::fromUtf8(token)}, {"RuidList", QJsonArray{gone}}})
                                      .toJson(QJsonDocument::Compact))
                  .value("code").toInt(),
              1);
    ASSERT_EQ(m_service.Stop(), 0);

    StartService();
    token = Login();
    const QJsonObject book = ShelfGet("SyncShlef?", token).value("out").toArray().first().toObject().value("value")
                                 .toObject().value("dolist").toArray().first().toObject();
    EXPECT_EQ(book.value("className").toString(), "小说");
    // The position comes back as StartParam and StartCharIndex joined by an underscore: 12 and 3
    // give "12_3".
    EXPECT_EQ(Post("GetReadingBook", "BookId=c1&SessionId=" + token).value("startparar_charindex").toString(), "12_3");
    const QJsonObject history = ShelfGet("myread?finishflag=0&ps=10&pn=1&getcount=1&word=", token);
    EXPECT_EQ(history.value("out").toArray().first().toObject().value("value").toObject().value("dolist").toArray()
                  .first().toObject().value("dataid").toString(),
              "c1");
    // The marks as they were: the kept one for a machine that asks for everything, the deletion as well for
    // one that asks for what changed since the first upload.
    const auto marks = [&](const QString &since) {
        // The token is captured by reference, so after the next restart this sends the token of
        // the new login.
        return Post("GetBookMarkByTime", "BookId=q1&DateTime=" + since.toUtf8() + "&apptype=pc&SessionId=" + token)
            .value("bookmark")
            .toArray();
    };
    const QJsonArray all = marks(QString());
    ASSERT_EQ(all.size(), 1) << QJsonDocument(all).toJson().constData();
    EXPECT_EQ(all.first().toObject().value("Note").toString(), QStringLiteral("留下的"));
    // The note of the first upload is returned for that upload's own time too, so the bound is
    // inclusive: one kept note and one deletion make 2.
    const QJsonArray changed = marks(uploaded.value("createtime").toString());
    ASSERT_EQ(changed.size(), 2) << QJsonDocument(changed).toJson().constData();
    EXPECT_EQ(changed.last().toObject().value("Ruid").toString(), gone);
    EXPECT_EQ(changed.last().toObject().value("operation").toString(), "DEL");

    // And again after a stop without a word (killed): every change was on the disk when it was answered.
    QJsonObject another = Note("", "又一条", "2026-12-16 16:00:00", "");
    // A position of its own again, so that this note is added next to the one at 3.
    another.insert("StartParam", "9");
    const QJsonObject later = Post("AddBookMarkArrayByCreateTime", MarkUpload(token, another));
    ASSERT_EQ(later.value("code").toInt(), 1);
    m_service.Kill();
    StartService();
    token = Login();
    // The two notes; the deleted bookmark stays deleted after the kill as well.
    EXPECT_EQ(marks(QString()).size(), 2);
}

TEST_F(PlatformServiceTest, TheShelfListIsJsonWhateverItsTextsHoldAndCountsTheBooksItNames)
{
    // Has a quote, a backslash, a newline, a tab, the control character U+0001 and a character
    // outside the 16-bit range. Each would break the answer or change the title if it were escaped
    // wrongly.
    const QString oddTitle =
        QString("引号\" 反斜杠\\ 换行\n 制表\t ") + QChar(1) + QString::fromUtf8(" \xF0\x9F\x93\x9A");
    ServiceBook odd = MakeBook("c1", 0, Bytes(100, 1));
    odd.title = oddTitle;
    // Replaces the library SetUp wrote, which works because the service has not been started yet.
    ASSERT_TRUE(testsupport::WriteServiceLibrary(m_data, {odd, MakeBook("q1", 1, Bytes(100, 2), {}, true)}));
    StartService();
    const QByteArray token = Login();
    // Checks that the answer parses and returns its inner object. There are two `rc` values: the
    // outer one is 1 for success, the inner one is the number of books listed.
    const auto shelfList = [&] {
        const HttpExchange answer =
            HttpExchange::Run("GET", m_base + "/fxapi/SyncShlef?", {}, {{"Authorization", token}});
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << answer.body.toStdString();
        EXPECT_EQ(document.object().value("rc").toInt(), 1);
        return document.object().value("out").toArray().first().toObject().value("value").toObject();
    };
    const QJsonObject empty = shelfList();
    EXPECT_EQ(empty.value("rc").toInt(), 0);
    // Checked separately because toArray() gives an empty array for a missing `dolist` too, so the
    // next line alone would not notice.
    EXPECT_TRUE(empty.value("dolist").isArray());
    EXPECT_TRUE(empty.value("dolist").toArray().isEmpty());

    for (const char *bookId : {"c1", "q1"})
        ASSERT_EQ(Post("EditEBook", QByteArray("BookId=") + bookId + "&Condition=Borrow&SessionId=" + token)
                      .value("code")
                      .toInt(),
                  1);
    // A quote and a backslash in the category name, which comes back in the same list as the
    // title.
    const QString category = "类\"别\\";
    const QByteArray moves =
        QJsonDocument(QJsonArray{QJsonObject{
                          {"oldBookShelfClassName", ""}, {"newBookShelfClassName", category}, {"bookId", "c1"}}})
            .toJson(QJsonDocument::Compact);
    ShelfGet("BookShelfClassifyEdit?oldBookShelfClassName=&newBookShelfClassName=" +
                 category.toUtf8().toPercentEncoding() + "&operateType=0",
             token);
    EXPECT_EQ(ShelfGet("BookShelfBookEdit?lists=" + moves.toPercentEncoding(), token).value("rc").toInt(), 1);

    const QJsonObject listed = shelfList();
    EXPECT_EQ(listed.value("rc").toInt(), 2);
    const QJsonArray books = listed.value("dolist").toArray();
    ASSERT_EQ(books.size(), 2);
    const QJsonObject first = books[0].toObject();
    EXPECT_EQ(first.value("bookId").toString(), "c1");
    EXPECT_EQ(first.value("title").toString(), oddTitle);
    EXPECT_EQ(first.value("className").toString(), category);
    // The default of -1 keeps a missing fileType from passing as 0.
    EXPECT_EQ(first.value("fileType").toInt(-1), 0);
    EXPECT_FALSE(first.value("time").toString().isEmpty());
    const QJsonObject second = books[1].toObject();
    EXPECT_EQ(second.value("bookId").toString(), "q1");
    EXPECT_EQ(second.value("fileType").toInt(), 1);
    EXPECT_EQ(second.value("className").toString(), "");
}

TEST_F(PlatformServiceTest, TheRequestLogHoldsNoTokenAndNoPassword)
{
    StartService();
    const QByteArray token = Login();
    Post("EditEBook", "BookId=c1&Condition=Borrow&SessionId=" + token);
    ShelfGet("SyncShlef?", token);
    HttpExchange::Run("GET", m_base + "/files/c1?bookid=c1&sessionid=" + token + "&part=ebk&partindex=1");
    const QList<QJsonObject> requests = m_service.LoggedRequests();
    // Login, borrow, shelf list and file download, in this order, so index 2 is the shelf list.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[2].value("path").toString(), "/fxapi/SyncShlef");
    EXPECT_EQ(requests[2].value("query").toString(), "");
    // The header is still listed, with its value masked.
    EXPECT_EQ(requests[2].value("headers").toObject().value("Authorization").toString(), "***");
    QFile log(m_data + "/requests.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Only the signature, the third piece of the token, is searched for: a token logged in full
    // would contain it.
    EXPECT_FALSE(text.contains(token.split('.')[2]));
    // The password used by Login().
    EXPECT_FALSE(text.contains("secret"));
}

TEST_F(PlatformServiceTest, HttpsIsServedWithTheGivenCertificateAndVerifiedByClients)
{
    // Made anew in the test's own folder, unlike the shared set the test of idle connections uses.
    testsupport::TestCertificates certificates;
    QString error;
    ASSERT_TRUE(testsupport::MakeTestCertificates(QString::fromStdString(WorkPath("tls")), &certificates, &error))
        << error.toStdString();
    StartService(certificates.server);
    EXPECT_TRUE(m_base.startsWith("https://127.0.0.1:"));
    const HttpExchange trusted = HttpExchange::Run("GET", m_base + "/client/config.json", {}, {}, certificates.authority);
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(Json(trusted).value("version").toString(), "1.0.0");
    // The same request without the test authority: the client cannot verify the certificate, so it
    // reports an error and gets no body.
    const HttpExchange untrusted = HttpExchange::Run("GET", m_base + "/client/config.json");
    EXPECT_NE(untrusted.error, QNetworkReply::NoError);
    EXPECT_TRUE(untrusted.body.isEmpty());
    EXPECT_EQ(m_service.Stop(), 0);
}

TEST_F(PlatformServiceTest, AMissingDataFolderIsAClearError)
{
    QString output;
    // SetUp wrote its library into another folder; nothing was written into this one.
    m_data = QString::fromStdString(WorkPath("absent"));
    EXPECT_FALSE(m_service.Start(ServiceOptions(m_data), &output));
    EXPECT_TRUE(output.contains("library.json")) << output.toStdString();
}

} // namespace


// The upload answers every mark with its id; the incremental fetch compares times as times, whatever
// form the reader writes them in; a note edited from an older copy keeps both texts.
TEST_F(PlatformServiceTest, MarksSyncByIdAndTimeAndKeepBothTextsOfAConflict)
{
    StartService();
    const QByteArray token = Login();
    const QJsonObject added =
        Post("AddBookMarkArrayByCreateTime", MarkUpload(token, Note("", "第一稿", "2026-12-16 15:44:40", "")));
    ASSERT_EQ(added.value("code").toInt(), 1) << QJsonDocument(added).toJson().constData();
    const QJsonObject stored = added.value("BookMarkList").toArray().first().toObject();
    const QString ruid = stored.value("Ruid").toString();
    EXPECT_FALSE(ruid.isEmpty());
    // CreateTime inside a mark is the time the reader gave it, while `createtime` on the answer
    // itself, read below, is the time of the upload. Only the latter is used to fetch changes.
    EXPECT_EQ(stored.value("CreateTime").toString(), "2026-12-16 15:44:40");

    const auto fetch = [&](const QString &since) {
        const QJsonObject answer =
            Post("GetBookMarkByTime", "BookId=q1&DateTime=" + since.toUtf8() + "&apptype=pc&SessionId=" + token);
        // The fetch answers the marks only: where the next one starts is the upload's time.
        EXPECT_EQ(answer.keys(), (QStringList{"bookmark", "code", "text"}));
        return answer.value("bookmark").toArray();
    };
    const QString firstTime = added.value("createtime").toString();
    ASSERT_FALSE(firstTime.isEmpty());
    ASSERT_EQ(fetch(QString()).size(), 1);
    // Nothing changed since then: nothing comes back for a time in either form of a far future.
    EXPECT_EQ(fetch("2099-01-01T00:00:00").size(), 0);
    // A space sorts before `T`, so two times on the same day in different forms would be ordered
    // wrongly if they were compared as text.
    EXPECT_EQ(fetch("2099-01-01 00:00:00").size(), 0);
    // A change after the upload comes back, although the mark's own time is older than the upload.
    const QJsonObject edited =
        Post("AddBookMarkArrayByCreateTime",
             MarkUpload(token, Note(ruid, "第二稿", "2026-12-16 15:50:00", "2026-12-16 15:44:40")));
    // No conflict: the base time 15:44:40 is that of the stored first version. From here on the
    // stored note has the time 15:50:00.
    EXPECT_FALSE(edited.value("BookMarkList").toArray().first().toObject().value("conflict").toBool());
    const QJsonArray changed = fetch(firstTime);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().toObject().value("Note").toString(), "第二稿");

    // Another machine edited the first copy: both texts stay, and the answer says so.
    const QJsonObject other =
        Post("AddBookMarkArrayByCreateTime",
             MarkUpload(token, Note(ruid, "另一台的稿", "2026-12-16 15:55:00", "2026-12-16 15:44:40")));
    // This edit is again based on 15:44:40, but the stored note is at 15:50:00 by now. The stored
    // text comes first, then a newline and the arriving one, all under the same id.
    const QJsonObject kept = other.value("BookMarkList").toArray().first().toObject();
    EXPECT_TRUE(kept.value("conflict").toBool());
    EXPECT_EQ(kept.value("Note").toString(), "第二稿\n另一台的稿");
    EXPECT_EQ(kept.value("Ruid").toString(), ruid);

    // A deletion is a change the next fetch from the last upload brings; a machine that asks for
    // everything (it holds none of the marks) is not told of it.
    const QString beforeDelete = other.value("createtime").toString();
    EXPECT_EQ(Post("DelBookMark",
                   QJsonDocument(QJsonObject{{"SessionId", QString::fromUtf8(token)}, {"RuidList", QJsonArray{ruid}}})
                       .toJson(QJsonDocument::Compact))
                  .value("code")
                  .toInt(),
              1);
    const QJsonArray deleted = fetch(beforeDelete);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().toObject().value("operation").toString(), "DEL");
    EXPECT_TRUE(fetch(QString()).isEmpty());
}

// A mark list that is not JSON is refused as what it is, not as a lost login.
TEST_F(PlatformServiceTest, AMarkListThatIsNotJsonIsRefusedAsSuch)
{
    StartService();
    const QByteArray token = Login();
    // The list and its mark are closed, but the brace that ends the outer object is left out, so
    // the body as a whole does not parse although the token can be read in it.
    const QJsonObject refused = Post("AddBookMarkArrayByCreateTime",
                                     "{\"BookMarkList\":[{\"SessionId\":\"" + token + "\",\"Note\":\"a\\\"b\"}]");
    EXPECT_EQ(refused.value("code").toInt(), -1);
    EXPECT_EQ(refused.value("text").toString(), QStringLiteral("书签数据格式错误"));
}

// A full disk: the upload is answered as a failure, in Chinese, and nothing of it comes back after a
// restart; once there is room again uploads are kept.
TEST_F(PlatformServiceTest, AnUploadTheDiskCannotHoldIsAnsweredAsNotSaved)
{
    // A failed ASSERT inside the helper only leaves the helper. This wrapper ends the test as
    // well, which would otherwise go on without a service.
    ASSERT_NO_FATAL_FAILURE(StartServiceWithDiskFullMarker());
    const QString full = DiskFullMarker();
    const QByteArray token = Login();
    // Opening for writing creates the empty file, and the temporary closes it at once. It is the
    // file's existence that counts, not its content.
    ASSERT_TRUE(QFile(full).open(QIODevice::WriteOnly));
    const QJsonObject refused = Post("AddBookMarkArrayByCreateTime", MarkUpload(token, Note("r1", "没存上", "2026-12-16 15:44:40", "")));
    EXPECT_EQ(refused.value("code").toInt(), -1) << QJsonDocument(refused).toJson().constData();
    EXPECT_EQ(refused.value("text").toString(), QStringLiteral("书签未能保存，请稍后重试"));
    // Without a time in the answer the reader has no new starting point for its next fetch.
    EXPECT_FALSE(refused.contains("createtime"));
    ASSERT_TRUE(QFile::remove(full));
    QJsonObject second = Note("r2", "存上了", "2026-12-16 15:45:00", "");
    // At another position than the refused note, so that this one cannot be taken for a change of
    // it.
    second.insert("StartParam", "8");
    ASSERT_EQ(Post("AddBookMarkArrayByCreateTime", MarkUpload(token, second)).value("code").toInt(), 1);
    // A kill, not a stop, so the service gets no chance to write anything on its way out: what the
    // restart finds was on disk when the upload was answered.
    m_service.Kill();
    ASSERT_NO_FATAL_FAILURE(StartServiceWithDiskFullMarker());
    const QJsonArray kept =
        Post("GetBookMarkByTime", "BookId=q1&DateTime=&apptype=pc&SessionId=" + Login()).value("bookmark").toArray();
    ASSERT_EQ(kept.size(), 1) << QJsonDocument(kept).toJson().constData();
    EXPECT_EQ(kept[0].toObject().value("Ruid").toString(), "r2");
}

// A full disk under the users' state: a borrow, a reading position and a new category are answered as not
// saved, none of them is seen afterwards (nor after a restart), and once there is room again they are kept.
TEST_F(PlatformServiceTest, AStateChangeTheDiskCannotHoldIsAnsweredAsNotSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartServiceWithDiskFullMarker());
    const QString full = DiskFullMarker();
    QByteArray token = Login();
    const QString notSaved = QStringLiteral("服务器未能保存这次的修改，请稍后重试");
    // Ends in `SessionId=` because the token is added at each use; it changes with the login after
    // the restart.
    const QByteArray position = "BookId=c1&StartParam=12&StartCharIndex=3&version=1&networktype=x&SessionId=";
    const QString newCategory = "BookShelfClassifyEdit?oldBookShelfClassName=&newBookShelfClassName=" +
                                QString::fromLatin1(QByteArray::fromHex("d0a1cbb5").toPercentEncoding()) +
                                "&operateType=0";
    // Puts the whole shelf answer and the borrow state of c1 into one string, so a single
    // comparison before and after covers both. It reads the token by reference and so follows the
    // later logins.
    auto shelfNames = [&] {
        return QString::fromUtf8(QJsonDocument(ShelfGet("SyncShlef?", token)).toJson(QJsonDocument::Compact)) +
               (ShelfGet("SyncBook?bookid=c1", token).value("out").toArray().first().toObject().value("value")
                        .toObject().value("ifborrow").toBool()
                    ? " borrowed"
                    : "");
    };
    const QString shelfBefore = shelfNames();

    ASSERT_TRUE(QFile(full).open(QIODevice::WriteOnly));
    const QJsonObject borrow = Post("EditEBook", "BookId=c1&Condition=Borrow&SessionId=" + token);
    EXPECT_EQ(borrow.value("code").toInt(), -1);
    EXPECT_EQ(borrow.value("text").toString(), notSaved);
    const QJsonObject reading = Post("AddReadingBook", position + token);
    EXPECT_EQ(reading.value("code").toInt(), -1);
    EXPECT_EQ(reading.value("text").toString(), notSaved);
    const QJsonObject category = ShelfGet(newCategory, token);
    EXPECT_EQ(category.value("rc").toInt(), -1);
    EXPECT_EQ(category.value("text").toString(), notSaved);
    // Asked while the service is still running: the refused position must not linger in memory
    // either.
    EXPECT_EQ(Post("GetReadingBook", "BookId=c1&SessionId=" + token).value("startparar_charindex").toString(), "");
    EXPECT_EQ(shelfNames(), shelfBefore);

    // Killed while the disk still counts as full, and the marker is removed only afterwards. The
    // running service thus never sees free space and cannot write the refused changes late.
    m_service.Kill();
    ASSERT_TRUE(QFile::remove(full));
    ASSERT_NO_FATAL_FAILURE(StartServiceWithDiskFullMarker());
    token = Login();
    EXPECT_EQ(Post("GetReadingBook", "BookId=c1&SessionId=" + token).value("startparar_charindex").toString(), "");
    EXPECT_EQ(shelfNames(), shelfBefore);
    // The same three changes as before, now with room on the disk, and each is answered as saved.
    EXPECT_EQ(Post("EditEBook", "BookId=c1&Condition=Borrow&SessionId=" + token).value("code").toInt(), 1);
    EXPECT_EQ(Post("AddReadingBook", position + token).value("code").toInt(), 1);
    EXPECT_EQ(ShelfGet(newCategory, token).value("rc").toInt(), 1);
    m_service.Kill();
    ASSERT_NO_FATAL_FAILURE(StartServiceWithDiskFullMarker());
    token = Login();
    EXPECT_EQ(Post("GetReadingBook", "BookId=c1&SessionId=" + token).value("startparar_charindex").toString(), "12_3");
    // The shelf answer itself ends in a brace, so this ending can only come from the borrow state.
    EXPECT_TRUE(shelfNames().endsWith(" borrowed"));
}

// A marks file cut short: the service does not start, says why, and leaves the file as it was.
TEST_F(PlatformServiceTest, ADamagedMarksFileStopsTheStartAndIsLeftAsItWas)
{
    StartService();
    ASSERT_EQ(Post("AddBookMarkArrayByCreateTime", MarkUpload(Login(), Note("n1", "一", "2026-12-16 15:44:40", "")))
                  .value("code").toInt(),
              1);
    ASSERT_EQ(m_service.Stop(), 0);
    StartService(); // folds the log into marks.json
    ASSERT_EQ(m_service.Stop(), 0);
    QFile marks(m_data + "/marks.json");
    // ReadWrite keeps the content; opening with WriteOnly alone would empty the file before it is
    // read.
    ASSERT_TRUE(marks.open(QIODevice::ReadWrite));
    const QByteArray cut = marks.readAll().chopped(5);
    // Makes sure the mark is still in the shortened file, so there is something to lose if the
    // service overwrote it.
    ASSERT_TRUE(cut.contains("n1"));
    // Shortens the file in place, which leaves exactly the bytes in `cut` for the comparison at
    // the end.
    ASSERT_TRUE(marks.resize(cut.size()));
    marks.close();
    QString output;
    EXPECT_FALSE(m_service.Start(ServiceOptions(m_data), &output));
    // The process ended on its own with an error, so its exit code is not 0.
    EXPECT_NE(m_service.Stop(), 0);
    EXPECT_TRUE(output.contains("marks.json")) << output.toStdString();
    ASSERT_TRUE(marks.open(QIODevice::ReadOnly));
    EXPECT_EQ(marks.readAll(), cut);
}

// An upload of more marks than any book holds is refused whole, with a clear answer.
TEST_F(PlatformServiceTest, AnUploadOfTooManyMarksIsRefused)
{
    StartService();
    const QByteArray token = Login();
    QByteArray body = "{\"BookMarkList\":[";
    // Counts from 0 up to and including 100000, which makes 100001 marks, one more than the limit
    // the answer names.
    for (int i = 0; i <= 100000; ++i)
        body += (i > 0 ? "," : "") + QByteArray("{\"BookId\":\"q1\",\"Type\":\"BOOKMARK\",\"StartParam\":\"") +
                QByteArray::number(i) + "\"}";
    // Here the token stands once beside the list and not in each mark as in MarkUpload, which
    // keeps the large body smaller.
    body += "],\"SessionId\":\"" + token + "\"}";
    const QJsonObject refused = Post("AddBookMarkArrayByCreateTime", body);
    EXPECT_EQ(refused.value("code").toInt(), -1);
    EXPECT_EQ(refused.value("text").toString(), QStringLiteral("一次上传的书签过多（最多100000条）"));
    // Not even the first 100000 marks were stored.
    EXPECT_TRUE(Post("GetBookMarkByTime", "BookId=q1&DateTime=&apptype=pc&SessionId=" + token)
                    .value("bookmark").toArray().isEmpty());
}
