#pragma once

// A database of its own in the test's work folder, reached through the SQLite ODBC driver without a DSN.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <string>

#include "BaseLib/Database/OdbcDatabase.h"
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
        if (!std::filesystem::exists(kDriverPath))
            GTEST_SKIP() << "the SQLite ODBC driver is not installed";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment), SQL_SUCCESS);
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection), SQL_SUCCESS);
        std::string text =
            std::string("Driver=") + kDriverPath + ";Database=" + (WorkFolder() / "test.db").string() + ";";
        SQLRETURN result = SQLDriverConnect(m_connection, nullptr, (SQLCHAR *)text.c_str(), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO);
        m_connected = true;
        m_database.SetConnection(m_connection);
    }
    void TearDown() override
    {
        if (m_connected)
            SQLDisconnect(m_connection);
        if (m_connection)
            SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        if (m_environment)
            SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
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
        SQLUINTEGER value = 99;
        SQLGetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, &value, sizeof value, nullptr);
        return value;
    }

    SQLHENV m_environment = nullptr;
    SQLHDBC m_connection = nullptr;
    bool m_connected = false;
    COdbcDatabase m_database;
};
} // namespace testsupport
