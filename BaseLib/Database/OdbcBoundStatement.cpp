/*
 * Runs SQL whose values travel as bound text parameters instead of being written into the
 * statement. Both public calls hand their values to one helper that prepares, binds and executes,
 * then read the row count or the first column. Nothing is caught here, so failures reach the
 * caller.
 */
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcDatabase.h"
#include "BaseLib/Database/OdbcStatement.h"
#include "BaseLib/Database/OdbcValues.h"

namespace
{

void PrepareWithValues(COdbcStatement &statement, const std::string &sql, const std::vector<std::string> &values,
                       std::vector<SQLLEN> &lengths)
{
    statement.Allocate();
    SQLHSTMT handle = statement.GetHandle();
    statement.Check(SQLPrepare(handle, (SQLCHAR *)sql.c_str(), SQL_NTS), sql);
    // Size the list once, before the loop: the driver keeps the address of each element until
    // SQLExecute, so growing the list later would leave those addresses dangling.
    lengths.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i)
    {
        lengths[i] = (SQLLEN)values[i].size();
        // The extra 1 keeps the column size above zero for an empty value.
        statement.Check(SQLBindParameter(handle, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                         values[i].size() + 1, 0, (SQLPOINTER)values[i].data(),
                                         (SQLLEN)values[i].size() + 1, &lengths[i]),
                        sql);
    }
    statement.Check(SQLExecute(handle), sql);
}

} // namespace

std::int32_t COdbcDatabase::ExecuteWithValues(const std::string &sql, const std::vector<std::string> &values)
{
    COdbcStatement statement;
    statement.AttachConnection(m_connection);
    std::vector<SQLLEN> lengths;
    PrepareWithValues(statement, sql, values, lengths);
    SQLLEN count = -1;
    // A driver that cannot tell the count reports -1, which is answered as 0 rows.
    if (IsOdbcResultOk(SQLRowCount(statement.GetHandle(), &count)) && count != -1)
        return (std::int32_t)count;
    return 0;
}

bool COdbcDatabase::QueryWithValues(const std::string &sql, const std::vector<std::string> &values, std::string &value)
{
    value.clear();
    COdbcStatement statement;
    statement.AttachConnection(m_connection);
    std::vector<SQLLEN> lengths;
    PrepareWithValues(statement, sql, values, lengths);
    SQLRETURN fetched = SQLFetch(statement.GetHandle());
    statement.Check(fetched, sql);
    if (fetched == SQL_NO_DATA)
        return false;
    if (GetColumnText(statement, 1, value) != 1)
        throw CThrow(-1, "读取查询结果失败");
    return true;
}
