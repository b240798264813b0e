// The form pages as program flows use them, over SQLite and PostgreSQL alike: a flow's computed update
// changes every record its condition names, a condition that is more than comparisons of the table's fields
// with values is refused and says so, a person's save that does not say what it read is still refused,
// binary fields keep their bytes, and deletions take a condition on any field.

#include "BaseLib/Core/DataDictionary.h"
#include "Platform/CodePage.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsService/DemoPagesTest.h"
#include "tests/FormsService/PageCalls.h"
#include "tests/FormsService/TestDatabases.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace
{
// This file's texts are compiled as GBK, the clients' code page.
const char kUpdatePage[] = "system/Form/UpdateForm.aspx";
const char kAddPage[] = "system/Form/AddForm.aspx";
const std::string kReadNotSaid = "这次修改没有带上读取时的值，不能确认不会覆盖别人的修改；请刷新后再改";
const std::string kUpdateConditionRefused = "服务器不能按这个条件找出要修改的记录：";
const std::string kDeleteConditionRefused = "服务器不能按这个条件找出要删除的记录：";

bool StartsWith(const std::string &text, const std::string &start)
{
    return text.rfind(start, 0) == 0;
}

class FlowChangePagesTest : public DemoPagesTest
{
protected:
    // The RUIDs of the books whose author is the (GBK) text, in order, joined by ",".
    std::string BooksBy(const std::string &author)
    {
        formsservice::QueryResult result;
        EXPECT_TRUE(database->Query("SELECT RUID FROM BOOKS WHERE AUTHOR=? ORDER BY RUID", {platform::ToUtf8(author)},
                                    result));
        std::string joined;
        for (const formsprotocol::FieldValues &row : result.rows)
            joined += (joined.empty() ? "" : ",") + row.front().value_or("");
        return joined;
    }
    std::string StoredSketch(const std::string &ruid)
    {
        const std::string stored = Scalar("SELECT SKETCH FROM BOOKNOTES WHERE RUID=?", {ruid});
        return QByteArray::fromBase64(QByteArray::fromStdString(stored)).toStdString();
    }

};

TEST_P(FlowChangePagesTest, AComputedUpdateChangesEveryRecordItsConditionNames)
{
    const struct
    {
        const char *condition;
        const char *changed;
    } updates[] = {
        {"RUID='B02'", "B02"},
        {"CATEGORY = '散文'", "B15,B16,B17"},
        {"(CATEGORY IN ('诗歌', '散文') AND AVAILABLE = 0) OR TITLE LIKE '红%'", "B01,B19,B20"},
        {"PUBLISHED >= {d '1926-01-01'} AND PUBLISHED < '1930-01-01' AND CATEGORY <> '散文'", "B08"},
        {"BOOKS.AVAILABLE=0 AND RUID!='B03' AND NOT (CATEGORY IS NULL)", "B06,B10,B14,B19,B24"},
        {"TITLE NOT LIKE '%\\%%' ESCAPE '\\' AND RUID IN ('B21','B22', NULL)", "B21,B22"},
        {"RUID = 'B99'", ""},
    };
    int number = 0;
    for (const auto &update : updates)
    {
        const std::string author = "作者" + std::to_string(++number);
        const RefPtr<CExtendDataSection> reply =
            calls->FormRequest(kUpdatePage, "DD_BOOKS", {{"AUTHOR", author}}, update.condition);
        EXPECT_EQ(PageCalls::Error(reply.Get()), "") << update.condition;
        EXPECT_EQ(BooksBy(author), update.changed) << update.condition;
    }
}

TEST_P(FlowChangePagesTest, AConditionOtherThanComparisonsOfTheTablesFieldsIsRefusedAndChangesNothing)
{
    for (const char *condition :
         {"", "1=1", "TITLE = (SELECT NAME FROM CATEGORIES)", "NOPE = 1", "TITLE = 'a'; DELETE FROM BOOKS",
          "upper(TITLE) = 'A'", "RUID='B01' OR 1=1", "((TITLE='a')", "CATEGORIES.NAME = 'x'", "TITLE = TITLE",
          "RUID = 'B01' --", "TITLE = 'unended"})
    {
        const std::string error = PageCalls::Error(
            calls->FormRequest(kUpdatePage, "DD_BOOKS", {{"AUTHOR", "坏"}}, condition).Get());
        EXPECT_TRUE(StartsWith(error, kUpdateConditionRefused)) << condition << ": " << error;
    }
    EXPECT_EQ(BooksBy("坏"), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS"), std::to_string(formsservice::kDemoRowCount));
}

TEST_P(FlowChangePagesTest, APersonsSaveThatDoesNotSayWhatItReadIsStillRefused)
{
    EXPECT_EQ(PageCalls::Error(calls->Update("RUID='B02'", "TITLE", "西游释厄传").Get()), kReadNotSaid);
    // Without the flow's mark, a change by another condition is a person's save: refused as before.
    EXPECT_NE(PageCalls::Error(
                  calls->FormRequest(kUpdatePage, "DD_BOOKS", {{"AUTHOR", "坏"}}, "RUID='B02'", false).Get()),
              "");
    EXPECT_NE(PageCalls::Error(
                  calls->FormRequest(kUpdatePage, "DD_BOOKS", {{"AUTHOR", "坏"}}, "CATEGORY='散文'", false).Get()),
              "");
    EXPECT_EQ(BooksBy("坏"), "");
    EXPECT_EQ(Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B02'"), platform::ToUtf8("西游记"));
}

TEST_P(FlowChangePagesTest, ABinaryFieldKeepsItsBytesAndABinaryValueElsewhereIsRefused)
{
    const std::string sketch("\x00\x01\xff\xfe sketch \x00\x80", 14);
    RefPtr<CExtendDataSection> reply = calls->FormRequest(
        kAddPage, "DD_BOOKNOTES", {{"RUID", ""}, {"BOOKRUID", "B02"}, {"NOTE", "读后感"}, {"SKETCH", sketch, true}});
    ASSERT_EQ(PageCalls::Error(reply.Get()), "");
    const std::string ruid = Scalar("SELECT RUID FROM BOOKNOTES");
    EXPECT_EQ(StoredSketch(ruid), sketch);
    EXPECT_EQ(Scalar("SELECT NOTE FROM BOOKNOTES"), platform::ToUtf8("读后感"));

    const std::string redrawn("\xff\x00\x7f", 3);
    reply = calls->FormRequest(kUpdatePage, "DD_BOOKNOTES", {{"SKETCH", redrawn, true}}, "BOOKRUID = 'B02'");
    ASSERT_EQ(PageCalls::Error(reply.Get()), "");
    EXPECT_EQ(StoredSketch(ruid), redrawn);

    // Bytes for a text field, and a text for the binary field that is not its base64 form: refused, unstored.
    const struct
    {
        const char *page;
        std::vector<PageCalls::Value> values;
    } refused[] = {
        {kAddPage, {{"RUID", ""}, {"NOTE", sketch, true}}},
        {kUpdatePage, {{"NOTE", sketch, true}}},
        {kAddPage, {{"RUID", ""}, {"SKETCH", "不是 base64"}}},
        {kUpdatePage, {{"SKETCH", "不是 base64"}}},
    };
    for (const auto &request : refused)
        EXPECT_NE(PageCalls::Error(calls->FormRequest(request.page, "DD_BOOKNOTES", request.values,
                                                      "BOOKRUID = 'B02'")
                                       .Get()),
                  "")
            << request.page;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKNOTES"), "1");
    EXPECT_EQ(StoredSketch(ruid), redrawn);
    EXPECT_EQ(Scalar("SELECT NOTE FROM BOOKNOTES"), platform::ToUtf8("读后感"));
}

TEST_P(FlowChangePagesTest, ADeletionTakesAConditionOnAnyFieldOfTheTable)
{
    ASSERT_EQ(PageCalls::Error(calls->Delete("CATEGORY = '诗歌' AND AVAILABLE = 1").Get()), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS WHERE RUID IN ('B18', 'B20')"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS"), std::to_string(formsservice::kDemoRowCount - 2));

    for (const char *condition : {"1=1", "RUID = RUID", "TITLE LIKE '%' OR 'a'='a'"})
        EXPECT_TRUE(StartsWith(PageCalls::Error(calls->Delete(condition).Get()), kDeleteConditionRefused))
            << condition;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS"), std::to_string(formsservice::kDemoRowCount - 2));
}

INSTANTIATE_TEST_SUITE_P(Databases, FlowChangePagesTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });
} // namespace
