/*
 * Wraps an ODBC connection and a statement handle on it, and turns failed result codes into
 * CThrow. A statement gets its connection through AttachConnection first, then its handle through
 * Allocate, and later result codes go through Check. A connection opened here is disconnected and
 * freed here, while an attached one is only forgotten.
 */
#include "BaseLib/Database/OdbcStatement.h"

#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcDatabase.h"

bool IsOdbcResultOk(SQLRETURN result)
{
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO || result == SQL_NEED_DATA || result == SQL_NO_DATA;
}

int CheckConnectionResult(SQLHDBC connection, SQLRETURN result)
{
    if (!IsOdbcResultOk(result))
        RaiseOdbcError(nullptr, connection, nullptr, std::string());
    return 1;
}

void RaiseOdbcError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, const std::string &sql)
{
    std::string text;
    std::int32_t code = COdbcDatabase::GetErrorText(environment, connection, statement, text, sql);
    throw CThrow(code, text);
}

COdbcConnection::~COdbcConnection()
{
    Free();
}

// Leaves the holder empty and non-owning, so a second call does nothing. Attach relies on this
// reset, as it does not set the ownership flag itself.
void COdbcConnection::Free()
{
    if (m_connection != nullptr && m_ownsConnection)
    {
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    }
    m_connection = nullptr;
    m_dbmsKind = OtherDbms;
    m_ownsConnection = 0;
}

void COdbcConnection::Attach(SQLHDBC connection)
{
    Free();
    m_connection = connection;
    m_dbmsKind = COdbcDatabase::GetDbmsKind(connection);
}

void COdbcConnection::Open(SQLHENV environment, const std::string &dataSource, const std::string &user,
                           const std::string &password)
{
    Free();
    SQLHDBC connection = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection) == SQL_ERROR)
        RaiseOdbcError(environment, nullptr, nullptr, std::string());
    SQLRETURN result = SQLConnect(connection, (SQLCHAR *)dataSource.c_str(), SQL_NTS, (SQLCHAR *)user.c_str(), SQL_NTS,
                                  (SQLCHAR *)password.c_str(), SQL_NTS);
    if (result == SQL_ERROR)
    {
        std::string text;
        // The diagnostics belong to the connection handle, so they are read before it is freed.
        std::int32_t code = COdbcDatabase::GetErrorText(environment, connection, nullptr, text, std::string());
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
        throw CThrow(code, text);
    }
    m_connection = connection;
    m_ownsConnection = 1;
    m_dbmsKind = COdbcDatabase::GetDbmsKind(connection);
}

// Runs before m_connection is destroyed, so the statement handle goes before the connection it was
// allocated on.
COdbcStatement::~COdbcStatement()
{
    Close();
}

void COdbcStatement::Allocate()
{
    Close();
    SQLRETURN result = SQLAllocHandle(SQL_HANDLE_STMT, m_connection.GetHandle(), &m_statement);
    if (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO)
        return;
    m_statement = nullptr;
    // An invalid handle has no diagnostic records to read, so this case gets a fixed message.
    if (result == SQL_INVALID_HANDLE)
        throw CThrow(-1, "无效的数据库连接句柄");
    RaiseOdbcError(nullptr, m_connection.GetHandle(), nullptr, std::string());
}

int COdbcStatement::Close()
{
    if (m_statement != nullptr)
    {
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
        m_statement = nullptr;
    }
    return 1;
}

// SQL_NO_DATA passes too, so a caller that needs a row has to test for it.
int COdbcStatement::Check(SQLRETURN result, const std::string &sql)
{
    if (!IsOdbcResultOk(result))
        RaiseOdbcError(nullptr, m_connection.GetHandle(), m_statement, sql);
    return 1;
}
