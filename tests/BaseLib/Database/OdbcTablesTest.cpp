/*
 * Creates and changes real tables in SQLite from the same kind of description the planner reads,
 * and checks what is left in the database afterwards. Books builds the description, and its repeat
 * action decides what happens when the table already exists: refuse, drop and create again, or
 * change it. SQLite cannot add a key to an existing table or take part in table changes here, and
 * the tests use those limits to provoke failures and check the rollback. A last test, which needs
 * no database, generates time-based ids from several threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcTablePlan.h"
#include "tests/BaseLib/Database/SqliteOdbcFixture.h"

namespace
{
class OdbcTablesTest : public testsupport::SqliteOdbcDictionaryTest
{
protected:
    // Action 0 leaves item 4050 out, and an existing table is then refused; D drops and recreates
    // it, and A asks for a change.
    RefPtr<CExtendDataSection> Books(char repeatAction)
    {
        auto description = MakeRef<CExtendDataSection>();
        description->AddStringItem(3025, "BOOKS");
        if (repeatAction != 0)
            description->AddCharItem(4050, repeatAction);
        const auto field = [&](const char *name, char letter, int length, int nullable, const char *byDefault) {
            CExtendData *section = description->AddSection(23009);
            section->AddStringItem(3010, name);
            section->AddCharItem(3011, letter);
            section->AddInt4Item(3012, length);
            section->AddBoolItem(3016, static_cast<unsigned char>(nullable));
            if (byDefault != nullptr)
                section->AddStringItem(3017, byDefault);
        };
        field("ID", 'Z', 0, 0, nullptr);
        field("TITLE", 'C', 40, 1, "'无题'");
        field("ADDED", 'D', 0, 1, nullptr);
        CExtendData *key = description->AddSection(23003);
        key->AddStringItem(10, "PK_BOOKS");
        key->AddStringItem(3010, "ID");
        return description;
    }
    std::string Scalar(const std::string &sql)
    {
        std::string value;
        m_database.ExecuteScalar(sql, value);
        return value;
    }
};
} // namespace

TEST_F(OdbcTablesTest, TypeInfoComesFromTheDataSource)
{
    COdbcTypeInfo info;
    info.sqlType = SQL_CHAR;
    m_database.GetTypeInfo(info);
    EXPECT_FALSE(info.typeName.empty());
    EXPECT_GT(info.columnSize, 0);
}

TEST_F(OdbcTablesTest, CreateTableMakesTheTableWithItsDefaults)
{
    // SQLite adds a key only in CREATE TABLE, so this table goes without one.
    auto description = Books(0);
    // AdoptRef takes over the reference that FindChild hands out, so it is released at the end of
    // the statement.
    description->RemoveChild(AdoptRef(description->FindChild(23003)).Get());
    ASSERT_EQ(m_database.CreateTable(description.Get()), 0);
    ASSERT_EQ(m_database.Execute("INSERT INTO BOOKS (ID) VALUES (1)"), 1);
    EXPECT_EQ(Scalar("SELECT TITLE FROM BOOKS"), "无题");
    // In SQLite an INTEGER primary key would fill itself in. Without the key the missing ID
    // violates NOT NULL, and Execute answers -1 instead of throwing.
    EXPECT_EQ(m_database.Execute("INSERT INTO BOOKS (TITLE) VALUES ('x')"), -1) << "ID is NOT NULL";

    try
    {
        m_database.CreateTable(description.Get());
        // Reached only if no exception came, since otherwise the test would pass without checking
        // the message.
        ADD_FAILURE() << "an existing table was created again";
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "已经存在于要创建的表 BOOKS 同名的表或视图");
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS"), "1");

    // With D the same call succeeds on the existing table, and the count of 0 shows that its row
    // went with the old table.
    description->SetChar(4050, 'D');
    ASSERT_EQ(m_database.CreateTable(description.Get()), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS"), "0");
}

TEST_F(OdbcTablesTest, FailedCreationLeavesNothingBehind)
{
    ASSERT_EQ(m_database.Execute("CREATE TABLE BOOKS (ID INTEGER)"), 0);
    ASSERT_EQ(m_database.Execute("INSERT INTO BOOKS VALUES (7)"), 1);
    // Dropping and recreating fails at the key statement, which SQLite cannot run: the drop is rolled back.
    EXPECT_THROW(m_database.CreateTable(Books('D').Get()), CThrow);
    EXPECT_NE(m_database.GetErrorMessage().find("执行创建数据库表主键的sql语句（ALTER TABLE BOOKS ADD CONSTRAINT"),
              std::string::npos);
    // The old row 7 is still there, so the drop and the failed creation were undone together.
    EXPECT_EQ(Scalar("SELECT ID FROM BOOKS"), "7");
}

TEST_F(OdbcTablesTest, ChangeOnAnEngineWithoutAChangeFormSaysWhy)
{
    ASSERT_EQ(m_database.Execute("CREATE TABLE BOOKS (ID INTEGER)"), 0);
    // An engine without a change form gives -1 and a message, while a view under that name throws.
    // The view's message appears although this engine could not change a table either.
    EXPECT_EQ(m_database.CreateTable(Books('A').Get()), -1);
    EXPECT_NE(m_database.GetErrorMessage().find("只支持 Oracle 和 SQL Server"), std::string::npos);
    ASSERT_EQ(m_database.Execute("CREATE VIEW SHELF AS SELECT * FROM BOOKS"), 0);
    auto view = Books('A');
    view->SetString(3025, "SHELF");
    EXPECT_THROW(m_database.ModifyTable(view.Get()), CThrow);
    EXPECT_EQ(m_database.GetErrorMessage(), "存在名称为 SHELF 的视图，不能作为表来修改");
}

TEST(TimeStampIdTest, IdsAreTimeThenAThreadSafeCounter)
{
    std::set<std::string> ids;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            for (int index = 0; index < 500; ++index)
            {
                // The id is made outside the lock, which protects only the set, so the four
                // threads really do generate at the same time. A repeated id would leave fewer
                // than 4 * 500 = 2000 entries.
                std::string id;
                EXPECT_EQ(GenerateTimeStampID(id), 1);
                std::lock_guard guard(lock);
                ids.insert(id);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(ids.size(), 2000u);
    const std::string sample = *ids.begin();
    ASSERT_EQ(sample.size(), 21u);
    EXPECT_EQ(sample.find_first_not_of("0123456789"), std::string::npos);
    // The first twelve digits run from the year to the minute, so the two from position 12 are the
    // seconds.
    const int seconds = std::stoi(sample.substr(12, 2));
    EXPECT_LT(seconds, 60) << "the seconds are real seconds";
}
