/*
 * Runs one SQL text on a connection and steps through its rows, giving values as text. Open stores
 * the text and calls Execute, which fills the column list; MoveNext must then return 0 before a
 * value is read. Failures caught in Execute and MoveNext are kept on the reader, so callers have
 * to test the return code.
 */
#include "BaseLib/Database/OdbcReader.h"

#include <cstdio>

#include "BaseLib/Core/Throw.h"

COdbcReader::~COdbcReader()
{
    // Named with its class because virtual dispatch no longer reaches a derived Close during
    // destruction.
    COdbcReader::Close();
}

void COdbcReader::Keep(const CThrow &failure)
{
    SetError(failure);
}

void COdbcReader::Close()
{
    m_statement.Close();
    m_columns.clear();
}

std::int32_t COdbcReader::Open(SQLHDBC connection, const std::string &sql)
{
    Close();
    // Close empties the column list but leaves the count, so it is reset here; a failing Execute
    // then leaves 0.
    m_columnCount = 0;
    m_statement.AttachConnection(connection);
    m_sql = sql;
    return Execute();
}

std::int32_t COdbcReader::Open(SQLHDBC connection, const std::string &sql, std::int32_t first, std::int32_t second)
{
    m_first = first;
    m_second = second;
    return Open(connection, sql);
}

std::int32_t COdbcReader::Execute()
{
    try
    {
        m_statement.Allocate();
        m_statement.Check(SQLExecDirect(m_statement.GetHandle(), (SQLCHAR *)m_sql.c_str(), SQL_NTS), m_sql);
        std::int16_t count = 0;
        DescribeColumns(m_statement, 1, count, m_columns);
        m_columnCount = count;
        return 0;
    }
    catch (const CThrow &failure)
    {
        Keep(failure);
        return -1;
    }
}

std::int32_t COdbcReader::MoveNext()
{
    // Without a statement the reader reports the end.
    if (m_statement.GetHandle() == nullptr)
        return 100;
    const SQLRETURN fetched = SQLFetch(m_statement.GetHandle());
    if (fetched == SQL_NO_DATA)
    {
        m_statement.Close();
        return 100;
    }
    try
    {
        m_statement.Check(fetched, m_sql);
        return 0;
    }
    catch (const CThrow &failure)
    {
        Keep(failure);
        m_statement.Close();
        return -1;
    }
}

const COdbcColumnInfo *COdbcReader::GetColumnInfo(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(m_columns.size()))
        return nullptr;
    return &m_columns[static_cast<std::size_t>(index)];
}

std::int32_t COdbcReader::GetFieldValue(std::int32_t index, std::int32_t &length, std::string &value)
{
    const COdbcColumnInfo *column = GetColumnInfo(index);
    if (column == nullptr || m_statement.GetHandle() == nullptr)
        return -1;
    return GetColumnValue(m_statement, *column, length, value);
}

std::int32_t COdbcReader::GetIntValue(std::int32_t index, std::int32_t &value, std::int32_t &isNull)
{
    std::int32_t length = 0;
    std::string text;
    const std::int32_t result = GetFieldValue(index, length, text);
    if (result == -1)
        return -1;
    // Null is a successful read: the flag is set and the caller's number stays as it was.
    if (length == -1)
    {
        isNull = 1;
        return result;
    }
    isNull = 0;
    // Leading digits are enough: "12ab" gives 12 and 1, while "ab" gives 0.
    return std::sscanf(text.c_str(), "%d", &value) == 1 ? 1 : 0;
}

void COdbcReader::WriteAllRows(CDataReceiver *receiver, std::int32_t &rowCount)
{
    rowCount = 0;
    while (MoveNext() == 0)
    {
        for (const COdbcColumnInfo &column : m_columns)
            WriteColumnValue(m_statement, column, receiver);
        // Counted after the whole row is written, so a throwing write leaves the number of
        // complete rows.
        ++rowCount;
    }
}
