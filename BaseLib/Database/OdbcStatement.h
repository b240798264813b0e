#pragma once

// The holders every ODBC operation works through: a connection (given or opened here) and one statement
// that lives as long as the operation. Result codes are checked here; failures become CThrow.

#include "BaseLib/Core/RefObject.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

// Engine kinds some operations branch on.
enum OdbcDbmsKind : std::int32_t
{
    OtherDbms = 0,
    SqlServerDbms = 1,
    OracleDbms = 3,
};

// True for the codes an operation goes on after: success, success with info, need data, no data.
bool IsOdbcResultOk(SQLRETURN result);
// 1 when the code is one of those; otherwise the connection's error is thrown.
int CheckConnectionResult(SQLHDBC connection, SQLRETURN result);
// Throws CThrow with the native error number and the error text of the handles.
[[noreturn]] void RaiseOdbcError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, const std::string &sql);

class COdbcConnection : public CRefObject
{
public:
    COdbcConnection() = default;
    ~COdbcConnection() override;

    // Uses a connection someone else owns.
    void Attach(SQLHDBC connection);
    // Connects to a data source; the holder owns and later frees the connection.
    void Open(SQLHENV environment, const std::string &dataSource, const std::string &user, const std::string &password);

    SQLHDBC GetHandle() const { return m_connection; }
    std::int32_t GetDbmsKind() const { return m_dbmsKind; }

private:
    void Free();

    SQLHDBC m_connection = nullptr;
    std::int32_t m_dbmsKind = OtherDbms;
    std::int32_t m_ownsConnection = 0;
};

class COdbcStatement : public CRefObject
{
public:
    COdbcStatement() = default;
    ~COdbcStatement() override;

    void AttachConnection(SQLHDBC connection) { m_connection.Attach(connection); }
    void Allocate();
    int Close();
    // 1 for the codes an operation goes on after; otherwise the statement's error is thrown.
    int Check(SQLRETURN result, const std::string &sql = std::string());

    SQLHSTMT GetHandle() const { return m_statement; }
    SQLHDBC GetConnection() const { return m_connection.GetHandle(); }
    std::int32_t GetDbmsKind() const { return m_connection.GetDbmsKind(); }

private:
    COdbcConnection m_connection;
    SQLHSTMT m_statement = nullptr;
};
