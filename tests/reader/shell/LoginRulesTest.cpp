/*
 * Checks the rules of logging in and of reading the service's answers as plain functions, with no
 * service and no window. The first group calls static functions of the login dialog that encode
 * text, take a start parameter apart and compare versions. The second covers how a request and its
 * answer yield a status, a message and a tip, and how a mark from the server becomes a local
 * record. The last test applies loan times to a shelf file in the test's data root. Most checks
 * are tables, so a new case is usually one more row.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/ResponseRules.h"
#include "tests/reader/support/ReaderTest.h"

#include <gtest/gtest.h>

namespace
{

using readertest::ReaderTest;

TEST(LoginRules, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    // Text outside ASCII is encoded byte by byte from its UTF-8 form, so the two characters of 读者
    // give six escapes. A space becomes %20, and the percent sign is encoded too, which means that
    // encoding twice gives a different result.
    const struct
    {
        QString text;
        QByteArray encoded;
    } cases[] = {
        {"plain-Name_1.2~", "plain-Name_1.2~"}, {"a&b", "a%26b"}, {"k=v", "k%3Dv"}, {"读者", "%E8%AF%BB%E8%80%85"},
        {"a b+c/%", "a%20b%2Bc%2F%25"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CLoginDialog::percentEncode(c.text), c.encoded) << c.text.toStdString();
}

TEST(LoginRules, StartParameterCarriesATokenOnlyWithThreeItems)
{
    EXPECT_EQ(CLoginDialog::startParameterToken("user=r&token=abc&from=demo"), "abc");
    EXPECT_EQ(CLoginDialog::startParameterToken("user=r&token=abc"), "");
    EXPECT_EQ(CLoginDialog::startParameterToken("user=r&token=abc&from=demo&x=1"), "");
    EXPECT_EQ(CLoginDialog::startParameterToken("user=r&token=&from=demo"), "");
    EXPECT_EQ(CLoginDialog::startParameterToken("user=r&token&from=demo"), "");
    // Position decides here, not the name: the second of three items is t=x=y, and its part
    // between the first and the second equals sign is the token. Its key need not be "token".
    EXPECT_EQ(CLoginDialog::startParameterToken("a&t=x=y&c"), "x");
}

TEST(LoginRules, StartParameterNamesItsUserInTheFirstOfThreeItems)
{
    EXPECT_EQ(CLoginDialog::startParameterUser("user=读者&token=abc&from=demo"), "读者");
    EXPECT_EQ(CLoginDialog::startParameterUser("user=r&token=abc"), "");
    EXPECT_EQ(CLoginDialog::startParameterUser("user&token=abc&from=demo"), "");
    // Three items are not enough for a user: the first one names a book here, so no user is found.
    EXPECT_EQ(CLoginDialog::startParameterUser("bookid=c2003&type=0&from=web"), "");
}

TEST(LoginRules, ABookHandedOverIsNoLogin)
{
    // The item may stand in any place, but its whole key has to be bookid: "mybookid" merely ends
    // with it and does not count. The number of items plays no part.
    const struct
    {
        const char *parameter;
        bool handOff;
    } cases[] = {
        {"bookid=c2003&type=0&from=web", true},
        {"x&bookid=h2&type=1", true},
        {"user=r&token=abc&from=demo", false},
        {"user=r&mybookid=1&from=demo", false},
        {"", false},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(CLoginDialog::isHandOffRequest(c.parameter), c.handOff) << c.parameter;
        if (c.handOff)
        {
            // By the rule for three items alone, the first hand-over would give the token "0" from
            // type=0 and the second "h2" from its bookid. A hand-over therefore has to be ruled
            // out before the token is read.
            EXPECT_EQ(CLoginDialog::startParameterToken(c.parameter), "") << c.parameter;
        }
    }
}

TEST(LoginRules, VersionsCompareAsNumbers)
{
    // When all shared parts are equal, the version with more parts is the greater one, even if the
    // extra part is 0.
    EXPECT_EQ(CLoginDialog::compareVersions("1.8.2.0", "1.8.2"), 1);
    EXPECT_EQ(CLoginDialog::compareVersions("1.8.2", "1.8.2"), 0);
    // The parts are compared as numbers, 9 below 10; compared as text, the order would be
    // reversed.
    EXPECT_EQ(CLoginDialog::compareVersions("1.8.9", "1.8.10"), -1);
    EXPECT_EQ(CLoginDialog::compareVersions("1.8", "1.8.0"), -1);
    // A part that is not a number gives -2. Callers therefore cannot treat every negative result
    // as "older".
    EXPECT_EQ(CLoginDialog::compareVersions("1.x", "1.2"), -2);
    EXPECT_EQ(CLoginDialog::fileVersion(), "1.8.2.0");
}

TEST(ResponseRules, CommonFrameTable)
{
    // The markup is found even inside a text value of valid JSON, so parsing successfully does not
    // make an answer a proper one.
    EXPECT_TRUE(ResponseRules::isHtmlAnswer(R"({"code":1,"text":"<html>oops</html>"})"));
    EXPECT_TRUE(ResponseRules::isHtmlAnswer("<!DOCTYPE html><html></html>"));
    EXPECT_FALSE(ResponseRules::isHtmlAnswer(R"({"code":1})"));

    using namespace ServiceRequests;
    // The two status fields disagree on purpose, code 0 against rc 1, so the result tells which
    // kind of frame a request is read as: 1 for RoleInfo and ShelfSync, 0 for BookList.
    const QVariantMap failed = parseJson(QByteArray(R"({"code":0,"rc":1,"text":"bad"})")).toMap();
    EXPECT_EQ(ResponseRules::statusOf(RoleInfo, failed), 1);
    // For this request the message is "success" although the status is 1 and the answer has a text
    // of its own.
    EXPECT_EQ(ResponseRules::messageOf(RoleInfo, failed), "success");
    EXPECT_EQ(ResponseRules::statusOf(BookList, failed), 0);
    EXPECT_EQ(ResponseRules::statusOf(ShelfSync, failed), 1);
    EXPECT_EQ(ResponseRules::statusOf(ExpireTimes, QVariantMap()), 0);
    // Requests that share a number are told apart by their entry, not by the number.
    const ServiceRequest sameNumberAsRoleInfo = RoleInfo;
    // The copy equals RoleInfo in every field but lies at another address, and its status is 0
    // instead of 1. Callers have to pass the entry itself; a copy made on the way silently changes
    // the rule.
    EXPECT_EQ(ResponseRules::statusOf(sameNumberAsRoleInfo, failed), 0);
    EXPECT_EQ(ResponseRules::statusOf(ClassifyBatchEdit, failed), 1);
    // The list holds pointers for the same reason: a loop over copies would ask about entries the
    // rules do not know.
    for (const ServiceRequest *own : {&EditBook, &NonBorrow, &OnlineBorrow, &DeleteMarks, &ReadHistory})
        EXPECT_TRUE(ResponseRules::handlesOwnFailure(*own)) << own->path;
    for (const ServiceRequest *generic : {&ExpireTimes, &UploadMarks, &OfflineReading, &ReturnBooks})
        EXPECT_FALSE(ResponseRules::handlesOwnFailure(*generic)) << generic->path;

    const QVariantMap renewed{{"renewsuccess", true}, {"renewtips", "续借成功"}};
    // A renewal shows the tip from the answer, and falls back to the message passed in when the
    // answer has none. OnlineBorrow ignores the tip and has a fixed text, but only when there is a
    // message.
    EXPECT_EQ(ResponseRules::successTip(EditBook, renewed, "ok"), "续借成功");
    EXPECT_EQ(ResponseRules::successTip(OnlineBorrow, renewed, "ok"), "免费PDA成功");
    EXPECT_EQ(ResponseRules::successTip(OnlineBorrow, renewed, ""), "");
    EXPECT_EQ(ResponseRules::successTip(EditBook, QVariantMap{{"renewsuccess", true}}, "ok"), "ok");
}

TEST(ResponseRules, ServerMarkConversionTable)
{
    EXPECT_EQ(ResponseRules::createTimeOf("2024-01-02T03:04:05"), "2024-01-02 03:04:05");
    EXPECT_EQ(ResponseRules::createTimeOf("2024-01-02 03:04:05"), "2024-01-02 03:04:05");
    // The T is replaced only where it is the single separator between date and time; a text with
    // two of them comes back unchanged.
    EXPECT_EQ(ResponseRules::createTimeOf("aTbTc"), "aTbTc");
    // Pure yellow is the one colour in this table that is swapped for another; green passes
    // through.
    EXPECT_EQ(ResponseRules::markColorOf("#FFFF00"), "#F3A200");
    EXPECT_EQ(ResponseRules::markColorOf("#00FF00"), "#00FF00");

    QVariantMap entry{{"Ruid", "r1"},
                      {"StartParam", "3"},
                      {"StartCharIndex", "7"},
                      {"EndParam", "4"},
                      {"EndCharIndex", "2"},
                      {"CreateTime", "2024-01-02T03:04:05"},
                      {"Text", QString("ab") + QChar(0) + "c"},
                      {"Note", "n"},
                      {"Type", "NOTE"},
                      {"Color", "#FFFF00"},
                      {"operation", "ADD"}};
    // Start and end are each joined from two fields with an underscore, 3 and 7 to "3_7" and 4 and
    // 2 to "4_2". The null character inside the text is dropped, which leaves "abc".
    const MarkRecord qvbf = ResponseRules::serverMark(entry, true, 0);
    EXPECT_EQ(qvbf.ruid, "r1");
    EXPECT_EQ(qvbf.position, "3_7");
    EXPECT_EQ(qvbf.end, "4_2");
    EXPECT_EQ(qvbf.createTime, "2024-01-02 03:04:05");
    EXPECT_EQ(qvbf.content, "abc");
    EXPECT_EQ(qvbf.color, "#F3A200");
    EXPECT_EQ(qvbf.operation, "ADD");

    entry["Type"] = "BOOKMARK";
    entry["Text"] = "";
    // The box the reader uploaded from its local {"bottom":110,"left":20,"right":45,"top":10}.
    entry["coordinate"] = R"({"bottom":45,"left":10,"right":110,"top":20})";
    // The server's box has its axes exchanged: right 110 becomes bottom, top 20 becomes left,
    // bottom 45 becomes right and left 10 becomes top. The position is the page alone, without a
    // character index.
    const MarkRecord pdf = ResponseRules::serverMark(entry, false, 10);
    EXPECT_EQ(pdf.position, "3");
    EXPECT_EQ(pdf.end, R"({"bottom":110,"left":20,"right":45,"top":10})");
    EXPECT_EQ(pdf.content, "第3页");
    // A bookmark without a text is named after its page. Page 1 is the front cover, the page equal
    // to the last argument, 10, is the back cover, and those between get their number.
    entry["StartParam"] = "1";
    EXPECT_EQ(ResponseRules::serverMark(entry, false, 10).content, "封面");
    entry["StartParam"] = "10";
    EXPECT_EQ(ResponseRules::serverMark(entry, false, 10).content, "封底");

    // Positions become keys in the local records and in the reading page's script: anything but their
    // form is not taken.
    struct Case
    {
        bool qvbf;
        const char *type;
        const char *startParam;
        const char *startCharacter;
        const char *endParam;
        bool taken;
    };
    // Only plain digits are taken: a minus sign, a trailing space or an underscore inside one
    // field is refused just like script. A bookmark may leave its end empty, and where the first
    // flag is false the start character may be empty too.
    const Case cases[] = {
        {true, "NOTE", "3", "5", "4", true},
        {true, "NOTE", "1);document.title='x';(0", "5", "4", false},
        {true, "NOTE", "3", "5');alert(1);('", "4", false},
        {true, "NOTE", "3", "5", "4_9", false},
        {true, "NOTE", "-3", "5", "4", false},
        {true, "NOTE", "", "5", "4", false},
        {true, "BOOKMARK", "3", "5", "", true},
        {false, "BOOKMARK", "7", "", "", true},
        {false, "BOOKMARK", "7);alert(1", "", "", false},
        {false, "NOTE", "7 ", "", "", false},
    };
    for (const Case &c : cases)
    {
        QVariantMap mark{{"Ruid", "r"},          {"Type", c.type},          {"StartParam", c.startParam},
                         {"StartCharIndex", c.startCharacter}, {"EndParam", c.endParam}, {"EndCharIndex", "1"},
                         {"coordinate", "{}"},   {"operation", "ADD"}};
        const MarkRecord record = ResponseRules::serverMark(mark, c.qvbf, 10);
        // A refused mark still yields a record; its empty position is the sign that it was not
        // taken, so callers have to look at that before storing it.
        EXPECT_EQ(!record.position.isEmpty(), c.taken) << c.startParam << " " << c.startCharacter << " " << c.endParam;
    }
}

class ExpireTimesTest : public ReaderTest
{
};

TEST_F(ExpireTimesTest, EntriesMatchRequestedBooksByPosition)
{
    DefaultShelf shelf;
    shelf.setFileName(dataRoot() + "/book.xml");
    shelf.load();
    QDomDocument document;
    // Both books start out alike, fully loaded and at position 5, so any difference afterwards
    // comes from the entries.
    for (const char *id : {"b1", "b2"})
    {
        QDomElement element = document.createElement("book");
        element.setAttribute("bookid", id);
        element.setAttribute("userid", "u1");
        element.setAttribute("fullbook", "true");
        element.setAttribute("position", "5");
        shelf.addBook(element.attributes(), id);
    }
    // The entries name other books: position decides.
    const QVariantList entries{QVariantMap{{"bookid", "zz"}, {"ExpireTime", -1}, {"renew", true}},
                               QVariantMap{{"bookid", "yy"}, {"ExpireTime", 48}, {"renew", false}},
                               QVariantMap{{"ExpireTime", 7}}};
    // Entry 0 goes to b1 and entry 1 to b2, whatever ids they name, and the third has no partner
    // and is ignored. Only b1 is returned, as its time is -1; 48 hours leave b2 alone.
    const QStringList expired = ResponseRules::applyExpireTimes(shelf, {"b1", "b2"}, "u1", entries, true);
    EXPECT_EQ(expired, QStringList{"b1"});
    const QDomNamedNodeMap b1 = shelf.findBook("bookid", "b1", "userid", "u1");
    const QDomNamedNodeMap b2 = shelf.findBook("bookid", "b2", "userid", "u1");
    EXPECT_EQ(attributeValue(b1, "readEnableHour"), "-1");
    // In borrow mode a loan that has run out also loses its reading position and its full-book
    // mark, while the renew flag is taken from the entry.
    EXPECT_EQ(attributeValue(b1, "position"), "0");
    EXPECT_EQ(attributeValue(b1, "renewenable"), "true");
    EXPECT_EQ(attributeValue(b1, "fullbook"), "false");
    EXPECT_EQ(attributeValue(b2, "readEnableHour"), "48");
    EXPECT_EQ(attributeValue(b2, "position"), "5");

    // Outside borrow mode a run-out loan only updates the loan attributes.
    ResponseRules::applyExpireTimes(shelf, {"b2"}, "u1", {QVariantMap{{"ExpireTime", -3}}}, false);
    // The map was fetched before the second call and still shows the new value, because QDom maps
    // refer to the shelf's own nodes and are not copies.
    EXPECT_EQ(attributeValue(b2, "readEnableHour"), "-3");
    EXPECT_EQ(attributeValue(b2, "position"), "5");
}

} // namespace
