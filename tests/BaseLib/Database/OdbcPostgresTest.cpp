/*
 * Checks against a live PostgreSQL server how a select call turns what the driver sends back into
 * a list of record sets. The fixture supplies the connected database, each test fills a new list,
 * and Value reads single fields out of it by record and field index, both counted from zero.
 */
#include <gtest/gtest.h>

#include "BaseLib/Database/OdbcRecordSet.h"
#include "tests/BaseLib/Database/PostgresOdbcFixture.h"

namespace
{
class OdbcPostgresTest : public testsupport::PostgresOdbcTest
{
protected:
    std::string Value(COdbcRecordSet *set, int record, int field)
    {
        std::int32_t length = 0;
        std::string value;
        set->GetRecord(record)->GetFieldValue(field, length, value);
        return value;
    }
};
} // namespace

TEST_F(OdbcPostgresTest, BatchOfSelectsGivesARecordSetEachInOrder)
{
    auto results = MakeRef<COdbcRecordSetList>();
    ASSERT_EQ(m_database.SelectToRecordSets("SELECT 1 AS A UNION ALL SELECT 2; SELECT 'x' AS B, 3 AS C", results.Get()),
              0)
        << m_database.GetErrorMessage();
    ASSERT_EQ(results->GetCount(), 2);
    EXPECT_EQ(results->GetAt(0)->GetRecordCount(), 2);
    EXPECT_EQ(Value(results->GetAt(0), 1, 0), "2");
    // PostgreSQL folds an unquoted alias to lower case, so B comes back as b.
    EXPECT_EQ(results->GetAt(1)->GetField(0)->m_name, "b");
    EXPECT_EQ(Value(results->GetAt(1), 0, 0), "x");
    EXPECT_EQ(Value(results->GetAt(1), 0, 1), "3");
}

TEST_F(OdbcPostgresTest, ResultThatComesWithInfoKeepsItsRows)
{
    // The notice makes the driver answer success with info instead of plain success; the row
    // holding 7 must still be collected.
    ASSERT_GE(m_database.Execute("CREATE FUNCTION NOISY() RETURNS INT AS $$ BEGIN RAISE NOTICE 'counted'; "
                                 "RETURN 7; END $$ LANGUAGE plpgsql"),
              0)
        << m_database.GetErrorMessage();
    auto results = MakeRef<COdbcRecordSetList>();
    ASSERT_EQ(m_database.SelectToRecordSets("SELECT NOISY() AS N", results.Get()), 0) << m_database.GetErrorMessage();
    ASSERT_EQ(results->GetCount(), 1);
    EXPECT_EQ(Value(results->GetAt(0), 0, 0), "7");
}
