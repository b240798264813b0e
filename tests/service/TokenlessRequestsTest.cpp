// What the stand-in answers to the requests the reader sends without a session, and to the bodies the
// reader builds (reading records, mark uploads and deletions), as the platform answers them.
#include "HttpExchange.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceBookDetails.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testsupport::PlatformServiceProcess;
using testsupport::ServiceBook;

namespace
{

// A body that is not a JSON object becomes an empty object, whose "code" reads as 0. That matches
// neither the 1 nor the -1 the tests expect, so a broken answer fails them.
QJsonObject Json(const HttpExchange &exchange)
{
    return QJsonDocument::fromJson(exchange.body).object();
}

// Gives each test its own service process over a library that holds one book, c1, so marks and
// reading records left by one test are not seen by the next.
class TokenlessRequestsTest : public testsupport::IsolatedTest
{
protected:
    // The library is complete on disk before the service starts on it. A failed ASSERT here ends
    // the set-up, and gtest then skips the test body, so no test runs against an empty m_base.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        const QString data = QString::fromStdString(WorkPath("service"));
        ServiceBook book;
        book.bookId = "c1";
        book.title = "书";
        book.content = QByteArray(1000, 'x');
        ASSERT_TRUE(testsupport::WriteServiceLibrary(data, {book}));
        ASSERT_TRUE(testsupport::SetServiceBookDetails(data, "c1", {{"第一章", 1}, {"第二章", 4}}, 6));
        PlatformServiceProcess::Options options;
        options.dataFolder = data;
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
        m_base = m_service.BaseUrl();
    }

    // Takes the token from out[0].jwt. A refused login is not reported here: the missing fields
    // collapse to an empty token, and the failure shows in the first check that needs the session.
    QByteArray Login()
    {
        const HttpExchange answer = HttpExchange::Run("POST", m_base + "/uniauth/qvinter/applogin",
                                                      "uid=reader&pwd=secret&ccode=100&appid=1&openid=");
        return Json(answer).value("out").toArray().first().toObject().value("jwt").toString().toUtf8();
    }

    // The body is sent as given; the flag only adds the JSON content type, so the caller must pass
    // a body that matches it.
    QJsonObject Post(const QString &path, const QByteArray &body, bool json = false)
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (json)
            headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json;charset=UTF-8")));
        return Json(HttpExchange::Run("POST", m_base + "/ebookapisso/api/" + path, body, headers));
    }

    // With an empty since the DateTime field stays blank and the answer lists the marks that still
    // exist; with a time it also reports deletions, as the last test relies on.
    QJsonArray MarksOf(const QByteArray &token, const QString &since = {})
    {
        return Post("GetBookMarkByTime", "BookId=c1&DateTime=" + since.toUtf8() + "&apptype=pc&SessionId=" + token)
            .value("bookmark")
            .toArray();
    }

    PlatformServiceProcess m_service;
    QString m_base;
};

TEST_F(TokenlessRequestsTest, TheCatalogueIsAnsweredWithoutASessionInTheReadersEntryForm)
{
    const QJsonObject answer = Post("GetCataLog", "Streamingreadflag=false&BookId=c1");
    EXPECT_EQ(answer.value("code").toInt(), 1) << answer.value("text").toString().toStdString();
    EXPECT_TRUE(answer.value("resultentity").toObject().isEmpty());
    const QJsonArray list = answer.value("cataloglist").toArray();
    // Fatal on a mismatch, because the lines below index the second entry.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toObject().value("text").toString(), "第二章");
    // The page was stored as the number 4, but toString gives an empty string for a JSON number,
    // so this also proves that the service sends it as text.
    EXPECT_EQ(list[1].toObject().value("pageno").toString(), "4");
    // The field must be there as an array even for a chapter without children.
    EXPECT_TRUE(list[1].toObject().value("subcatalog").isArray());
    // An unknown book is an error, not an empty catalogue.
    EXPECT_EQ(Post("GetCataLog", "Streamingreadflag=false&BookId=absent").value("code").toInt(), -1);
}

// The request carries neither a BookId nor a SessionId, and must still bring a non-empty text.
TEST_F(TokenlessRequestsTest, TheFreeAcquisitionTipsNeedNeitherASessionNorABook)
{
    const QJsonObject answer = Post("GetPdaTips", "pinstruid=100");
    EXPECT_EQ(answer.value("code").toInt(), 1) << answer.value("text").toString().toStdString();
    EXPECT_FALSE(answer.value("pdatips").toString().isEmpty());
}

// Asks for c1, which exists: an unknown book is answered with -1 too, at least for the catalogue,
// and would hide whether the missing session was the cause.
TEST_F(TokenlessRequestsTest, EveryOtherBookRequestStillNeedsTheSession)
{
    for (const char *path : {"GetReadingBook", "GetBookMarkByTime", "EditEBook", "NonBorrow"})
        EXPECT_EQ(Post(path, "BookId=c1").value("code").toInt(), -1) << path;
}

// Writes through one interface and reads back through another. The same token travels in the body
// as SessionId for the first and in the Authorization header for the second. The record's userid,
// u1, differs from the login's uid, reader, yet the row must appear in the history asked for with
// that token.
TEST_F(TokenlessRequestsTest, AReadingRecordListReachesTheReadingHistory)
{
    const QByteArray token = Login();
    const QJsonObject body{{"userid", "u1"},
                           {"SessionId", QString::fromUtf8(token)},
                           {"offlinereadlist", QJsonArray{QJsonObject{{"bookid", "c1"}, {"readtime", "10"}}}}};
    EXPECT_EQ(Post("AddOffReadBook", QJsonDocument(body).toJson(QJsonDocument::Compact), true).value("code").toInt(), 1);
    const QJsonObject history = Json(HttpExchange::Run(
        "GET", m_base + "/fxapi/myread?finishflag=0&ps=10&pn=1&getcount=1&word=", {}, {{"Authorization", token}}));
    const QJsonArray rows =
        history.value("out").toArray().first().toObject().value("value").toObject().value("dolist").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("dataid").toString(), "c1");
}

// Follows one mark from upload through listing to deletion, each step using what the one before
// returned: the Ruid names the mark to delete, and the upload's createtime is the starting point
// for asking about changes.
TEST_F(TokenlessRequestsTest, MarksComeBackAsAdditionsAndADeletionStaysKnownAsOne)
{
    const QByteArray token = Login();
    // Ruid goes up empty, so the identifier read back below is one the service assigned. The
    // coordinate is a string that holds JSON, not a nested object.
    const QJsonObject mark{{"BookId", "c1"}, {"SessionId", QString::fromUtf8(token)}, {"Ruid", ""},
                           {"StartParam", "2"}, {"coordinate", R"({"bottom":45,"left":10,"right":110,"top":20})"},
                           {"Type", "NOTE"}, {"Note", "n"}, {"Text", "t"}, {"Color", "#F3A200"}, {"DateTime", ""}};
    const QJsonObject upload{{"BookMarkList", QJsonArray{mark}}, {"version", "1"}, {"networktype", "x"}};
    const QJsonObject uploaded = Post("AddBookMarkArrayByCreateTime", QJsonDocument(upload).toJson(QJsonDocument::Compact), true);
    ASSERT_EQ(uploaded.value("code").toInt(), 1);
    QJsonArray marks = MarksOf(token);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].toObject().value("operation").toString(), "ADD");
    const QString ruid = marks[0].toObject().value("Ruid").toString();
    // Stops here if no identifier came, since the deletion would then name no mark.
    ASSERT_FALSE(ruid.isEmpty());

    const QJsonObject deletion{{"SessionId", QString::fromUtf8(token)}, {"RuidList", QJsonArray{ruid}}};
    EXPECT_EQ(Post("DelBookMark", QJsonDocument(deletion).toJson(QJsonDocument::Compact), true).value("code").toInt(), 1);
    // Known as one to a machine that asks for what changed since it sent the mark.
    marks = MarksOf(token, uploaded.value("createtime").toString());
    // The deletion replaces the addition: one entry under the same Ruid, not an ADD followed by a
    // DEL.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].toObject().value("operation").toString(), "DEL");
    EXPECT_EQ(marks[0].toObject().value("Ruid").toString(), ruid);
    // Without a time the deleted mark is gone from the list altogether.
    EXPECT_TRUE(MarksOf(token).isEmpty());
}

} // namespace
