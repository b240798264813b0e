/*
 * Owns the environment and connection handles behind a test's database access. Open allocates the
 * two in turn and connects without prompting; Handle then lends the connection out, and Close or
 * the destructor ends it. Copying is forbidden because two holders would free the same handles.
 */
#pragma once

// One ODBC connection of a test, opened from a connection text and closed with the holder.

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace testsupport
{
class OdbcTestConnection
{
public:
    OdbcTestConnection() = default;
    OdbcTestConnection(const OdbcTestConnection &) = delete;
    OdbcTestConnection &operator=(const OdbcTestConnection &) = delete;
    ~OdbcTestConnection() { Close(); }

    // Empty when connected; otherwise why not.
    std::string Open(const std::string &text)
    {
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment) != SQL_SUCCESS)
            return "no ODBC environment";
        // The ODBC version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        if (SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection) != SQL_SUCCESS)
            return "no ODBC connection handle";
        const SQLRETURN result = SQLDriverConnect(m_connection, nullptr, (SQLCHAR *)text.c_str(), SQL_NTS, nullptr, 0,
                                                  nullptr, SQL_DRIVER_NOPROMPT);
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO)
            return "the driver refused the connection: " + text;
        m_connected = true;
        return std::string();
    }

    // Undoes Open in reverse: disconnect, free the connection, then the environment it came from.
    // Each step checks its own state, so this also cleans up after an Open that stopped halfway,
    // and the resets make a second call harmless.
    void Close()
    {
        if (m_connected)
            SQLDisconnect(m_connection);
        if (m_connection)
            SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        if (m_environment)
            SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_connected = false;
        m_connection = nullptr;
        m_environment = nullptr;
    }

    SQLHDBC Handle() const { return m_connection; }

private:
    SQLHENV m_environment = nullptr;
    SQLHDBC m_connection = nullptr;
    bool m_connected = false;
};
} // namespace testsupport
