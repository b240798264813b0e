/*
 * Gives each test a SQLite file in its own work folder and one ODBC connection to it. SetUp opens
 * the connection through m_odbc and lends the handle to m_database, so the wrapper and raw ODBC
 * calls see the same session and transaction state. TearDown closes the connection before the
 * isolated environment is taken down.
 */
#pragma once

// A database of its own in the test's work folder, reached through the SQLite ODBC driver without a DSN.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <string>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Database/OdbcDatabase.h"
#include "tests/BaseLib/Database/OdbcTestConnection.h"
#include "tests/support/IsolatedEnvironment.h"

namespace testsupport
{
inline const char *const kDriverPath = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class SqliteOdbcTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // GTEST_SKIP returns from this SetUp at once, which leaves m_connection null and
        // m_database without a connection.
        if (!std::filesystem::exists(kDriverPath))
            GTEST_SKIP() << "the SQLite ODBC driver is not installed";
        const std::string reason = m_odbc.Open(std::string("Driver=") + kDriverPath +
                                               ";Database=" + (WorkFolder() / "test.db").string() + ";");
        ASSERT_EQ(reason, "");
        m_connection = m_odbc.Handle();
        m_database.SetConnection(m_connection);
    }
    void TearDown() override
    {
        m_odbc.Close();
        IsolatedTest::TearDown();
    }
    std::string Scalar(const std::string &sql)
    {
        std::string value;
        EXPECT_EQ(m_database.ExecuteScalar(sql, value), 1) << m_database.GetErrorMessage();
        return value;
    }
    SQLUINTEGER AutoCommit()
    {
        // 99 is neither autocommit off (0) nor on (1), so a failed attribute read shows up as 99
        // instead of passing for a real mode.
        SQLUINTEGER value = 99;
        SQLGetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, &value, sizeof value, nullptr);
        return value;
    }

    OdbcTestConnection m_odbc;
    SQLHDBC m_connection = nullptr;
    COdbcDatabase m_database;
};

// The same database, with the framework's data dictionary started afresh for each test.
class SqliteOdbcDictionaryTest : public SqliteOdbcTest
{
protected:
    void SetUp() override
    {
        SqliteOdbcTest::SetUp();
        // A skip in the base SetUp only ends that function, so control comes back here and has to
        // be stopped again.
        if (IsSkipped())
            return;
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};
} // namespace testsupport
