// The forms service over an SQLite file whose disk is full (every write fails, injected through the
// process's file size limit): every refusal is told in Chinese with the database's own words in the request
// log only, and a refused add leaves no introduction behind that nothing names.

#include "BaseLib/Core/DataDictionary.h"
#include "service/forms/DemoForms.h"
#include "Platform/CodePage.h"
#include "tests/FormsService/PageCalls.h"
#include "tests/reader/support/FullDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <unistd.h>

namespace
{
// This file's texts are compiled as GBK, the clients' code page.
const std::string kDiskFull = "服务器上的数据库写不进去（可能磁盘已满），这次没有保存；请稍后再试";

class StorageFailurePagesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { InitExtendDataDictionary(); }
    void SetUp() override
    {
        folder = std::filesystem::path(testing::TempDir()) / ("forms-full-disk-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::string reason;
        database = formsservice::OpenSqliteDatabase((folder / "forms.sqlite").string(), reason);
        ASSERT_TRUE(database) << reason;
        ASSERT_TRUE(formsservice::PrepareDemoDatabase(*database, reason)) << reason;
        pages = std::make_unique<formsservice::FormsPages>(*database, formsservice::DemoTables());
        calls = std::make_unique<PageCalls>(*pages);
    }
    void TearDown() override
    {
        calls.reset();
        pages.reset();
        database.reset();
        std::filesystem::remove_all(folder);
    }

    std::string Count(const std::string &table) { return database->Scalar("SELECT COUNT(*) FROM " + table).value_or(""); }
    static RefPtr<CExtendDataSection> WithSql(const std::string &sql)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::SQL, sql.c_str());
        return block;
    }

    std::filesystem::path folder;
    std::unique_ptr<formsservice::FormsDatabase> database;
    std::unique_ptr<formsservice::FormsPages> pages;
    std::unique_ptr<PageCalls> calls;
};

TEST_F(StorageFailurePagesTest, WhileTheDiskIsFullEveryRefusalIsToldInChineseAndTheLogKeepsTheDatabasesWords)
{
    const std::string intro = calls->SaveContent("", "<p>简介</p>")->GetString(DataItem::htmlRUID);
    ASSERT_FALSE(intro.empty());
    const struct
    {
        const char *what;
        std::function<RefPtr<CExtendDataSection>()> request;
    } requests[] = {
        {"add", [&] { return calls->Add({{"RUID", ""}, {"TITLE", "狂人日记"}, {"INTRORUID", intro}}); }},
        {"update", [&] { return calls->Update("RUID='B01'", "TITLE", "新书名", "红楼梦"); }},
        {"delete", [&] { return calls->Delete("RUID='B02'"); }},
        {"introduction", [&] { return calls->SaveContent("", "<p>另一段简介</p>"); }},
        {"statements",
         [&] { return calls->Call("system/DataSource/ExecTrans.aspx", WithSql("UPDATE BOOKS SET TITLE='y'").Get()); }},
    };
    for (const auto &entry : requests)
    {
        std::string note;
        std::string error;
        {
            const readertest::FullDisk full;
            error = PageCalls::Error(entry.request().Get());
            note = calls->LastNote();
        }
        EXPECT_EQ(error, kDiskFull) << entry.what;
        EXPECT_NE(note.find("error: "), std::string::npos) << entry.what << ": " << note;
        EXPECT_EQ(note.find("服务器"), std::string::npos) << entry.what << ": the log has the database's own words";
    }
    EXPECT_EQ(Count("BOOKS"), std::to_string(formsservice::kDemoRowCount));
    EXPECT_EQ(database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B01'"), platform::ToUtf8("红楼梦"));
}

// A book's form saves its introduction first and then the book naming it: when the disk refuses the book,
// the introduction goes too, at once or, when the disk refuses that as well, with the next request.
TEST_F(StorageFailurePagesTest, ARefusedAddLeavesNoIntroductionThatNothingNames)
{
    const std::string intro = calls->SaveContent("", "<p>简介</p>")->GetString(DataItem::htmlRUID);
    ASSERT_FALSE(intro.empty());
    {
        const readertest::FullDisk full;
        EXPECT_EQ(PageCalls::Error(calls->Add({{"RUID", ""}, {"TITLE", "狂人日记"}, {"INTRORUID", intro}}).Get()),
                  kDiskFull);
    }
    EXPECT_EQ(PageCalls::Error(
                  calls->Call("system/DataSource/ExecuteScalar.aspx", WithSql("SELECT COUNT(*) FROM BOOKS").Get()).Get()),
              "");
    EXPECT_EQ(Count("SYSTEM_HTML3"), "0");
}
} // namespace
