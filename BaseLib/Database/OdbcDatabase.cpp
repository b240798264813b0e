/*
 * Runs statements, single-value queries and transactions over a borrowed ODBC connection. Execute
 * and ExecuteScalar turn a thrown CThrow into a return code and keep the error in the object.
 * Transactions switch the connection's auto-commit off and later put back the value read
 * beforehand: RunTransaction does this within one call, while BeginTrans leaves it to the
 * destructor of the object it returns. Because auto-commit belongs to the connection, other
 * statements run on it meanwhile join the same transaction.
 */
#include "BaseLib/Database/OdbcDatabase.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcStatement.h"
#include "BaseLib/Database/OdbcValues.h"

#include <strings.h>

namespace
{

constexpr int kTransactionSqlId = 23006;
constexpr int kSqlId = 3001;
constexpr int kErrorActionId = 3024;

SQLUINTEGER ReadAutoCommit(SQLHDBC connection)
{
    SQLUINTEGER value = SQL_AUTOCOMMIT_ON;
    CheckConnectionResult(connection,
                          SQLGetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, &value, sizeof value, nullptr));
    return value;
}

void WriteAutoCommit(SQLHDBC connection, SQLUINTEGER value)
{
    // ODBC takes an integer attribute in the pointer argument itself, not through an address; the
    // cast by way of uintptr_t widens it to pointer size first.
    CheckConnectionResult(connection, SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                                                        (SQLPOINTER)(std::uintptr_t)value, SQL_IS_UINTEGER));
}

} // namespace

// Case is ignored but the whole name must match: "ORACLE" gives OracleDbms, while "SQL Server"
// alone gives OtherDbms.
std::int32_t COdbcDatabase::DbmsKindFromName(const std::string &name)
{
    if (strcasecmp(name.c_str(), "Oracle") == 0)
        return OracleDbms;
    if (strcasecmp(name.c_str(), "Microsoft SQL Server") == 0)
        return SqlServerDbms;
    return OtherDbms;
}

void COdbcDatabase::GetDbmsName(SQLHDBC connection, std::string &name)
{
    SQLCHAR buffer[260] = {};
    SQLSMALLINT length = 0;
    CheckConnectionResult(connection, SQLGetInfo(connection, SQL_DBMS_NAME, buffer, 259, &length));
    // SQLGetInfo can report the full length of a name it had to cut, so the length is held between
    // 0 and 259 before it is used to read the buffer.
    name.assign((const char *)buffer, (size_t)std::min<SQLSMALLINT>(std::max<SQLSMALLINT>(length, 0), 259));
}

std::int32_t COdbcDatabase::GetDbmsKind(SQLHDBC connection)
{
    std::string name;
    GetDbmsName(connection, name);
    return DbmsKindFromName(name);
}

COdbcDatabase::~COdbcDatabase() = default;

int COdbcDatabase::SetConnection(SQLHDBC connection)
{
    m_connection = connection;
    return 1;
}

std::int32_t COdbcDatabase::Execute(const std::string &sql)
{
    try
    {
        COdbcStatement statement;
        statement.AttachConnection(m_connection);
        statement.Allocate();
        SQLHSTMT handle = statement.GetHandle();
        statement.Check(SQLPrepare(handle, (SQLCHAR *)sql.c_str(), SQL_NTS));
        statement.Check(SQLExecute(handle));
        std::int32_t rows = 0;
        SQLRETURN more;
        do
        {
            SQLLEN count = -1;
            // Results without a count report -1 and are skipped: counts of 3, -1 and 2 add up to
            // 5.
            if (IsOdbcResultOk(SQLRowCount(handle, &count)) && count != -1)
                rows += (std::int32_t)count;
            more = SQLMoreResults(handle);
        } while (more == SQL_SUCCESS || more == SQL_SUCCESS_WITH_INFO);
        return rows;
    }
    catch (const CThrow &error)
    {
        SetError(error);
        return -1;
    }
}

std::int32_t COdbcDatabase::ExecuteScalar(const std::string &sql, std::string &value)
{
    value.clear();
    try
    {
        COdbcStatement statement;
        statement.AttachConnection(m_connection);
        statement.Allocate();
        statement.Check(SQLExecDirect(statement.GetHandle(), (SQLCHAR *)sql.c_str(), SQL_NTS), sql);
        SQLRETURN fetched = SQLFetch(statement.GetHandle());
        // Check has to let SQL_NO_DATA pass, because an empty result is answered with 100 below
        // and is not an error.
        statement.Check(fetched, sql);
        if (fetched == SQL_NO_DATA)
            return 100;
        return GetColumnText(statement, 1, value);
    }
    catch (const CThrow &error)
    {
        SetError(error);
        return 0;
    }
}

std::int32_t COdbcDatabase::TestConnection()
{
    try
    {
        COdbcStatement statement;
        statement.AttachConnection(m_connection);
        // No SQL is sent: the answer depends only on getting a statement on the connection, and a
        // failure is not kept in the object.
        statement.Allocate();
        return 1;
    }
    catch (const CThrow &)
    {
        return 0;
    }
}

// Only children with the ID kTransactionSqlId that hold an SQL item are run, in the order
// collected. When the callback reports a failure, the child's own action decides: 0, also the
// default, rolls everything back and stops; 1 commits what has succeeded so far and stops; another
// value goes on with the next child.
std::int32_t COdbcDatabase::RunTransaction(CExtendData *statements, const std::function<bool(const std::string &)> &run)
{
    SQLUINTEGER saved = ReadAutoCommit(m_connection);
    WriteAutoCommit(m_connection, SQL_AUTOCOMMIT_OFF);
    auto endAndRestore = [&](SQLSMALLINT completion) {
        SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, m_connection, completion);
        WriteAutoCommit(m_connection, saved);
        return ended;
    };
    try
    {
        bool ran = false;
        CExtendDataArray children;
        statements->CollectAllChildren(children);
        for (const RefPtr<CExtendData> &child : children)
        {
            if (child->GetID() != kTransactionSqlId)
                continue;
            RefPtr<CExtendData> sqlItem = RefPtr<CExtendData>::Adopt(child->FindChild(kSqlId));
            if (!sqlItem)
                continue;
            std::string sql;
            sqlItem->GetText(sql);
            ran = true;
            if (run(sql))
                continue;
            char action = 0;
            child->GetChar(kErrorActionId, action, 0);
            if (action == 0)
            {
                endAndRestore(SQL_ROLLBACK);
                return kRolledBack;
            }
            if (action == 1)
            {
                endAndRestore(SQL_COMMIT);
                return 1;
            }
        }
        SQLRETURN committed = ran ? SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_COMMIT) : SQL_SUCCESS;
        if (!IsOdbcResultOk(committed))
        {
            std::string text;
            // The diagnostic must be read before the rollback, since the next ODBC call on the
            // connection handle replaces it.
            std::int32_t code = GetErrorText(nullptr, m_connection, nullptr, text, std::string());
            SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
            WriteAutoCommit(m_connection, saved);
            throw CThrow(code, text);
        }
        WriteAutoCommit(m_connection, saved);
        return 0;
    }
    catch (const CThrow &)
    {
        // The result is not checked here, so a second failure cannot replace the exception being
        // passed on.
        SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(std::uintptr_t)saved, SQL_IS_UINTEGER);
        throw;
    }
}

std::int32_t COdbcDatabase::ExecuteTransaction(CExtendData *statements)
{
    if (statements == nullptr)
        return 0;
    RefPtr<CExtendData> held = RefPtr<CExtendData>::Keep(statements);
    try
    {
        // Execute answers a row count, so a statement that touches 0 rows still counts as
        // successful; only -1 is a failure.
        const std::int32_t outcome =
            RunTransaction(statements, [this](const std::string &sql) { return Execute(sql) != -1; });
        return outcome == kRolledBack ? 0 : outcome;
    }
    catch (const CThrow &error)
    {
        SetError(error);
    }
    ThrowError();
    return -1;
}

COdbcTransaction *COdbcDatabase::BeginTrans()
{
    RefPtr<COdbcTransaction> transaction = RefPtr<COdbcTransaction>::Adopt(new COdbcTransaction);
    try
    {
        transaction->m_savedAutoCommit = ReadAutoCommit(m_connection);
        WriteAutoCommit(m_connection, SQL_AUTOCOMMIT_OFF);
        // Set last, because the destructor restores auto-commit only when a connection is present;
        // a failure above leaves it nothing to undo.
        transaction->m_connection = m_connection;
    }
    catch (const CThrow &error)
    {
        SetError(error);
        transaction = nullptr;
        ThrowError();
    }
    return transaction.Detach();
}

COdbcTransaction::~COdbcTransaction()
{
    // Switching auto-commit back on makes ODBC commit whatever is still open, so work to be
    // discarded needs Rollback before the last reference is released.
    if (m_connection != nullptr)
        SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(std::uintptr_t)m_savedAutoCommit,
                          SQL_IS_UINTEGER);
}

void COdbcTransaction::End(SQLSMALLINT completion)
{
    try
    {
        CheckConnectionResult(m_connection, SQLEndTran(SQL_HANDLE_DBC, m_connection, completion));
    }
    catch (const CThrow &error)
    {
        SetError(error);
        throw;
    }
}

void COdbcTransaction::Commit()
{
    End(SQL_COMMIT);
}

void COdbcTransaction::Rollback()
{
    End(SQL_ROLLBACK);
}
