// A client's statement that never ends or never stops growing is stopped at the request's time limit or its
// result's size limit, over SQLite and PostgreSQL alike, and told in Chinese; the other clients are answered.

#include "BaseLib/Core/DataDictionary.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsService/DemoPagesTest.h"
#include "tests/FormsService/PageCalls.h"
#include "tests/FormsService/TestDatabases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// This file's texts are compiled as GBK, the clients' code page.
const std::string kOverTime = "这次的语句运行超过了 1 秒的限制，已被停止，什么也没有改；请缩小范围后再试";
const std::string kOverSize = "查询的结果超过了 1 MB 的限制，已被放弃；请缩小查询范围";

const std::string kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c";

class StatementLimitsTest : public DemoPagesTest
{
protected:
    void Configure(formsservice::FormsDatabase &opened) override
    {
        opened.SetLimits(formsservice::DatabaseLimits{500ms, std::size_t(1) << 20});
    }

    static RefPtr<CExtendDataSection> WithSql(const std::string &sql)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::SQL, sql.c_str());
        return block;
    }
};

TEST_P(StatementLimitsTest, ARunawayStatementIsStoppedAndToldWhileAnotherClientIsAnswered)
{
    const struct
    {
        const char *page;
        std::string sql;
        std::string error;
    } cases[] = {
        {"system/DataSource/SelectRecordSet.aspx", kEndless + " WHERE x<0", kOverTime},
        {"system/DataSource/ExecuteScalar.aspx", kEndless + " WHERE x<0", kOverTime},
        {"system/DataSource/GetDataGridCtrlResult.aspx", kEndless + " WHERE x<0", kOverTime},
        {"system/DataSource/ExecuteNonQuery.aspx",
         "UPDATE BOOKS SET TITLE='x' WHERE EXISTS (" + kEndless + " WHERE x<0)", kOverTime},
        {"system/DataSource/SelectRecordSet.aspx", kEndless, kOverSize},
        {"system/DataSource/SelectRecordSet.aspx", kEndless + " LIMIT 100000", kOverSize},
    };
    for (const auto &entry : cases)
    {
        std::string runawayNote;
        auto runaway = std::async(std::launch::async, [&] {
            PageCalls client(*pages);
            const std::string error = PageCalls::Error(client.Call(entry.page, WithSql(entry.sql).Get()).Get());
            runawayNote = client.LastNote();
            return error;
        });
        // Let the runaway start first; the plain query then waits for it at most its limit.
        std::this_thread::sleep_for(50ms);
        PageCalls other(*pages);
        std::string rows;
        const RefPtr<CExtendDataSection> plain = other.Call(
            "system/DataSource/SelectRecordSet.aspx", WithSql("SELECT TITLE FROM BOOKS WHERE RUID='B01'").Get(), &rows);
        EXPECT_EQ(PageCalls::Error(plain.Get()), "") << entry.sql;
        EXPECT_NE(rows.find("红楼梦"), std::string::npos) << entry.sql;

        EXPECT_EQ(runaway.get(), entry.error) << entry.page << ": " << entry.sql;
        EXPECT_EQ(runawayNote.find("error: 这次"), std::string::npos) << "the log keeps the database's words";
    }
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM BOOKS WHERE TITLE='x'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Databases, StatementLimitsTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });
} // namespace
