// The forms service over a PostgreSQL server that restarts: the next request renews the connection the
// restart ended and is served; while the server is down the person reads in Chinese that the database
// cannot be reached, and the database's own words go to the request log only.

#include "BaseLib/Core/DataDictionary.h"
#include "Platform/CodePage.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsHost/LocalPostgres.h"
#include "tests/FormsService/PageCalls.h"
#include "tests/FormsService/TestDatabases.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Sends page requests through one long-lived set of objects while the PostgreSQL server beneath
// them is restarted or stopped. SetUp builds a chain for each test: the database, the pages over
// it, and the PageCalls client over the pages. The server itself comes from SharedPostgres, so
// TearDown brings it back up after a test. Tests judge a request by the error text in its reply,
// and by rows read back through the pages or directly from the database.
class PostgresConnectionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { InitExtendDataDictionary(); }
    void SetUp() override
    {
        std::string reason;
        cluster = testdatabases::SharedPostgres(reason);
        // A skip returns from SetUp here and the test body does not run, but TearDown still does,
        // with cluster null.
        if (cluster == nullptr)
            GTEST_SKIP() << "no PostgreSQL for this test: " << reason;
        database = testdatabases::OpenDemoDatabase("postgres", reason);
        ASSERT_TRUE(database) << reason;
        pages = std::make_unique<formsservice::FormsPages>(*database, formsservice::DemoTables());
        calls = std::make_unique<PageCalls>(*pages);
    }
    void TearDown() override
    {
        // The next test finds the server running whatever this one left.
        QString ignored;
        if (cluster != nullptr)
            cluster->StartAgain(ignored);
    }

    // A book's title through the data-source page, as a form reads it.
    RefPtr<CExtendDataSection> ReadTitle(const char *book)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        // ReadTitle("B01") sends SELECT TITLE FROM BOOKS WHERE RUID='B01'; the title comes back in
        // the reply's returnValue item.
        block->AddStringItem(DataItem::SQL, (std::string("SELECT TITLE FROM BOOKS WHERE RUID='") + book + "'").c_str());
        return calls->Call("system/DataSource/ExecuteScalar.aspx", block.Get());
    }
    RefPtr<CExtendDataSection> AddBook(const std::string &title)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
        CExtendDataSection *values = block->AddSection(DataItem::FieldValueSection);
        using Field = std::pair<const char *, std::string>;
        // Naming Field lets the braced list deduce as an initializer_list, which lives until the
        // loop ends.
        for (const auto &[name, value] : {Field{"RUID", ""}, Field{"TITLE", title}})
        {
            CExtendDataSection *entry = values->AddSection(DataItem::FieldValueSection);
            entry->AddStringItem(DataItem::fieldName, name);
            entry->AddStringItem(DataItem::fieldValue, value.c_str());
        }
        return calls->Call("system/Form/AddForm.aspx", block.Get());
    }

    LocalPostgres *cluster = nullptr;
    std::unique_ptr<formsservice::FormsDatabase> database;
    std::unique_ptr<formsservice::FormsPages> pages;
    // Holds a reference to *pages, so it is declared after pages and destroyed before it.
    std::unique_ptr<PageCalls> calls;
};

TEST_F(PostgresConnectionTest, EveryKindOfRequestIsServedAgainAfterTheDatabaseRestarts)
{
    // Uses the connection before the first restart, and stores the title that is read back after
    // the last one.
    ASSERT_EQ(PageCalls::Error(calls->Update("RUID='B01'", "TITLE", "石头记", "红楼梦").Get()), "");
    const struct
    {
        const char *what;
        // Deferred in a function so that each request is sent only after its own restart.
        std::function<RefPtr<CExtendDataSection>()> request;
    } requests[] = {
        {"a read", [&] { return ReadTitle("B01"); }},
        {"a change of a record", [&] { return calls->Update("RUID='B02'", "AUTHOR", "吴承恩（明）", "吴承恩"); }},
        {"a new record", [&] { return AddBook("狂人日记"); }},
        {"an introduction", [&] { return calls->SaveContent("", "<p>简介</p>"); }},
    };
    for (const auto &each : requests)
    {
        QString reason;
        // Restarting before each request keeps one kind from being served over a connection that
        // an earlier kind already renewed.
        ASSERT_TRUE(cluster->Restart(reason)) << reason.toStdString();
        const RefPtr<CExtendDataSection> reply = each.request();
        EXPECT_EQ(PageCalls::Error(reply.Get()), "") << each.what;
    }
    EXPECT_EQ(ReadTitle("B01")->GetString(DataItem::returnValue), "石头记");
    // Scalar bypasses the pages and gives UTF-8, while this file's literals are in the clients'
    // code page.
    EXPECT_EQ(database->Scalar("SELECT AUTHOR FROM BOOKS WHERE RUID='B02'"), platform::ToUtf8("吴承恩（明）"));
    // Exactly one more row: an insert lost in the restart would leave the count unchanged, and one
    // sent twice would add 2.
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM BOOKS"), std::to_string(formsservice::kDemoRowCount + 1));
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3"), "1");
}

TEST_F(PostgresConnectionTest, WhileTheDatabaseIsDownThePersonIsToldSoInChineseAndTheLogKeepsItsWords)
{
    QString reason;
    ASSERT_TRUE(cluster->Stop(reason)) << reason.toStdString();
    const std::string unreachable = "暂时连不上数据库，请稍后再试";
    const std::function<RefPtr<CExtendDataSection>()> requests[] = {
        [&] { return ReadTitle("B01"); },
        [&] { return calls->Update("RUID='B01'", "TITLE", "石头记", "红楼梦"); },
        [&] { return AddBook("狂人日记"); },
        [&] { return calls->SaveContent("", "<p>简介</p>"); },
    };
    for (const auto &request : requests)
    {
        const RefPtr<CExtendDataSection> reply = request();
        EXPECT_EQ(PageCalls::Error(reply.Get()), unreachable);
        // The log has the database's own words.
        EXPECT_EQ(calls->LastNote().find(platform::ToUtf8(unreachable)), std::string::npos) << calls->LastNote();
        // The prefix has 7 characters, so the note must have at least 8, that is, some text beyond
        // a bare prefix.
        EXPECT_GT(calls->LastNote().size(), std::string("error: ").size());
    }

    ASSERT_TRUE(cluster->StartAgain(reason)) << reason.toStdString();
    // The same pages and database objects serve again; nothing is reopened after the outage.
    EXPECT_EQ(PageCalls::Error(calls->Update("RUID='B01'", "TITLE", "石头记", "红楼梦").Get()), "");
    EXPECT_EQ(ReadTitle("B01")->GetString(DataItem::returnValue), "石头记");
}
} // namespace
