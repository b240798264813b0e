/*
 * Gives the tests a freshly seeded database of either kind. SQLite opens a new in-memory one each
 * time, while PostgreSQL goes through one cluster shared by the whole test program, which a global
 * test environment starts on first demand and stops at the end. Because that cluster outlives a
 * single test, its demonstration tables are dropped before they are prepared again.
 */
#include "tests/FormsService/TestDatabases.h"

#include "service/forms/DemoForms.h"
#include "tests/FormsHost/LocalPostgres.h"

#include <gtest/gtest.h>

namespace testdatabases
{
namespace
{
// Stopped when the test program ends, before the process tears down what the server programs need.
class PostgresEnvironment : public testing::Environment
{
public:
    LocalPostgres *Cluster(std::string &reason)
    {
        // One attempt per run: after a failed start, later callers get null and the stored reason
        // at once instead of another try.
        if (!m_tried)
        {
            m_tried = true;
            m_cluster = std::make_unique<LocalPostgres>();
            QString why;
            if (!m_cluster->Start(why))
            {
                m_reason = why.toStdString();
                m_cluster.reset();
            }
        }
        // Also overwrites the caller's text on success, when the stored reason is empty.
        reason = m_reason;
        return m_cluster.get();
    }
    void TearDown() override { m_cluster.reset(); }

private:
    bool m_tried = false;
    std::unique_ptr<LocalPostgres> m_cluster;
    std::string m_reason;
};

// Registered during static initialisation, so before the tests run. GoogleTest owns and deletes
// the object; this pointer only borrows it.
PostgresEnvironment *const environment =
    static_cast<PostgresEnvironment *>(testing::AddGlobalTestEnvironment(new PostgresEnvironment));
} // namespace

LocalPostgres *SharedPostgres(std::string &reason)
{
    return environment->Cluster(reason);
}

std::unique_ptr<formsservice::FormsDatabase> OpenDemoDatabase(const std::string &kind, std::string &reason)
{
    std::unique_ptr<formsservice::FormsDatabase> database;
    // Any kind other than "sqlite" takes the PostgreSQL branch; without a cluster, database stays
    // null and reason is already filled.
    if (kind == "sqlite")
        database = formsservice::OpenSqliteDatabase(":memory:", reason);
    else if (LocalPostgres *cluster = SharedPostgres(reason))
    {
        database = formsservice::OpenPostgresDatabase(cluster->Connection().toStdString(), reason);
        // What an earlier test left goes: each test starts from the demonstration's first rows.
        for (const formsservice::TableDefinition &table : formsservice::DemoTables())
            if (database && database->Execute("DROP TABLE IF EXISTS " + table.table) < 0)
            {
                reason = database->LastError();
                return nullptr;
            }
    }
    if (database && !formsservice::PrepareDemoDatabase(*database, reason))
        return nullptr;
    return database;
}
} // namespace testdatabases
