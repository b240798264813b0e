/*
 * Reads a query's result forward in blocks of rows, with every value fetched as text. Open
 * prepares the statement, lays out one buffer for a whole block, binds the columns to its first
 * row and executes. MoveNext then steps through the block and calls Fetch when it is used up, and
 * GetValue reads the current row out of the buffer. The statement holds addresses inside that
 * buffer, so the buffer must keep its place for as long as the columns are bound.
 */
#include "BaseLib/Database/OdbcQuery.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BaseLib/Core/Throw.h"

namespace
{
constexpr std::int32_t kIndicatorSize = static_cast<std::int32_t>(sizeof(SQLLEN));

// The text part of a slot, padded so the indicator after it is aligned for the driver's writes.
std::int32_t TextSpace(const COdbcColumnInfo &column)
{
    // One byte is added for the terminator, then the size is rounded up: with an 8-byte SQLLEN, a
    // column of size 10 needs 11 bytes and gets 16.
    const std::int32_t text = static_cast<std::int32_t>(column.columnSize) + 1;
    return (text + kIndicatorSize - 1) / kIndicatorSize * kIndicatorSize;
}

bool IsNumberSqlType(std::int16_t type)
{
    // The ODBC codes from SQL_NUMERIC to SQL_DOUBLE are consecutive and include the integer and
    // decimal types; SQL_TINYINT and SQL_BIGINT are negative and need their own tests.
    return (type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_TINYINT || type == SQL_BIGINT;
}
} // namespace

std::int32_t COdbcRowBuffer::GetValueText(std::int32_t row, std::int32_t column, std::int32_t &length,
                                          std::string &value) const
{
    value.clear();
    length = 0;
    // Row and column count from 1. The upper limit for the row matches the buffer, which is
    // allocated with one row more than a fetch fills.
    if (row < 1 || row > m_rowsPerFetch + 1 || column < 1 || column > m_columnCount)
        return 0;
    const COdbcColumnInfo &info = m_columns[static_cast<std::size_t>(column - 1)];
    const unsigned char *slot =
        m_rows.data() + static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(m_rowSize) + info.rowOffset;
    SQLLEN indicator = 0;
    std::memcpy(&indicator, slot + TextSpace(info), sizeof indicator);
    // The indicator is handed out even when 0 is returned, so a caller can tell NULL, which is -1,
    // from an empty text, which is 0.
    length = static_cast<std::int32_t>(indicator);
    if (length <= 0)
        return 0;
    value.assign(reinterpret_cast<const char *>(slot));
    const std::size_t last = value.find_last_not_of(' ');
    value.erase(last == std::string::npos ? 0 : last + 1);
    if (IsNumberSqlType(info.sqlType))
    {
        // Zero in whatever form, such as ".00" or "0.000", becomes "0", and a missing leading
        // digit is added: ".5" becomes "0.5".
        double number = 1;
        if (std::sscanf(value.c_str(), "%lf", &number) == 1 && number == 0)
            value = "0";
        else if (value.size() > 1 && value[0] == '.')
            value = "0" + value;
    }
    else if (IsDateType(info.sqlType))
        value = NormalizeDateText(value);
    length = static_cast<std::int32_t>(value.size());
    return 1;
}

COdbcQuery::~COdbcQuery()
{
    COdbcQuery::Close();
}

void COdbcQuery::Close()
{
    // The statement goes first, because its bound columns point into the row buffer replaced on
    // the next line.
    m_statement.Close();
    m_rowBuffer = COdbcRowBuffer();
    m_currentRow = 0;
}

std::int32_t COdbcQuery::AttachAndOpen(SQLHDBC connection, const std::string &sql)
{
    // Closes the old statement before the connection changes; the second Close inside Open then
    // finds nothing left to release.
    Close();
    AttachConnection(connection);
    return Open(sql);
}

void COdbcQuery::PrepareAndBind(SQLULEN concurrency, SQLULEN cursorType, std::int32_t rowsPerFetch)
{
    const SQLHSTMT handle = m_statement.GetHandle();
    if (m_statement.GetDbmsKind() == OracleDbms)
        SQLSetStmtAttr(handle, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_OFF, 0);
    else
        SQLSetStmtAttr(handle, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_ON, 0);
    m_statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_CONCURRENCY, (SQLPOINTER)concurrency, 0), m_sql);
    m_statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)cursorType, 0), m_sql);
    // SQL_ROWSET_SIZE is the block size that SQLExtendedFetch obeys; SQL_ATTR_ROW_ARRAY_SIZE would
    // apply to SQLFetch instead.
    m_statement.Check(SQLSetStmtAttr(handle, SQL_ROWSET_SIZE, (SQLPOINTER)(SQLULEN)rowsPerFetch, 0), m_sql);
    m_rowBuffer.m_rowsPerFetch = rowsPerFetch;
    m_statement.Check(SQLPrepare(handle, (SQLCHAR *)m_sql.c_str(), SQL_NTS), m_sql);
    DescribeColumns(m_statement, 1, m_rowBuffer.m_columnCount, m_rowBuffer.m_columns);

    std::int32_t rowSize = 0;
    for (COdbcColumnInfo &column : m_rowBuffer.m_columns)
    {
        // With an 8-byte SQLLEN, columns of size 10 and 4 take 16 + 8 and 8 + 8 bytes: the offsets
        // are 0 and 24 and a row is 40 bytes, so the second column of row 3 starts at 80 + 24 =
        // 104.
        column.rowOffset = rowSize;
        rowSize += TextSpace(column) + kIndicatorSize;
    }
    m_rowBuffer.m_rowSize = rowSize;
    // This selects row-wise binding: the driver adds the row size to each bound address for every
    // further row, so binding the first row is enough.
    m_statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(SQLULEN)rowSize, 0), m_sql);
    try
    {
        m_rowBuffer.m_rows.assign(static_cast<std::size_t>(rowsPerFetch + 1) * static_cast<std::size_t>(rowSize), 0);
        m_rowBuffer.m_rowStatus.assign(static_cast<std::size_t>(rowsPerFetch + 1), 0);
    }
    catch (const std::bad_alloc &)
    {
        // With 0 rows per fetch, MoveNext answers 0 at once and does not fetch into a missing
        // buffer.
        m_rowBuffer.m_rowsPerFetch = 0;
        m_rowBuffer.m_rows.clear();
        throw CThrow(-1, "不能分配足够的内存空间来存放结果");
    }
    for (COdbcColumnInfo &column : m_rowBuffer.m_columns)
    {
        unsigned char *slot = m_rowBuffer.m_rows.data() + column.rowOffset;
        column.lengthIndicator = reinterpret_cast<SQLLEN *>(slot + TextSpace(column));
        m_statement.Check(SQLBindCol(handle, static_cast<SQLUSMALLINT>(column.columnNumber), SQL_C_CHAR, slot,
                                     static_cast<SQLLEN>(column.columnSize) + 1, column.lengthIndicator),
                          m_sql);
    }
}

std::int32_t COdbcQuery::Open(const std::string &sql)
{
    m_sql = sql;
    Close();
    try
    {
        m_statement.Allocate();
        PrepareAndBind(SQL_CONCUR_READ_ONLY, SQL_CURSOR_STATIC, kRowsPerFetch);
        m_statement.Check(SQLExecute(m_statement.GetHandle()), m_sql);
        return 1;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return 0;
    }
}

// True covers the end of the result as well, with no rows fetched; false means an error, which is
// kept in the object.
bool COdbcQuery::Fetch(SQLUSMALLINT direction)
{
    m_rowBuffer.m_rowsFetched = 0;
    const SQLRETURN fetched = SQLExtendedFetch(m_statement.GetHandle(), direction, 0, &m_rowBuffer.m_rowsFetched,
                                               m_rowBuffer.m_rowStatus.data());
    if (fetched == SQL_NO_DATA)
    {
        m_rowBuffer.m_rowsFetched = 0;
        return true;
    }
    try
    {
        m_statement.Check(fetched, m_sql);
        return true;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        m_rowBuffer.m_rowsFetched = 0;
        return false;
    }
}

// Row 0 means nothing has been fetched yet. With blocks of 10 and a result of 12 rows, the 11th
// call fetches the next block and starts again at row 1, and the 13th finds no data and answers 0.
// Later calls stay at 0 without another fetch. A failed fetch also answers 0.
std::int32_t COdbcQuery::MoveNext()
{
    if (m_statement.GetHandle() == nullptr || m_rowBuffer.m_rowsPerFetch == 0)
        return 0;
    if (m_currentRow == 0)
    {
        m_currentRow = 1;
        if (!Fetch(SQL_FETCH_FIRST))
            return 0;
    }
    else if (++m_currentRow > static_cast<std::int32_t>(m_rowBuffer.m_rowsFetched))
    {
        if (m_rowBuffer.m_rowsFetched == 0)
            return 0;
        m_currentRow = 1;
        if (!Fetch(SQL_FETCH_NEXT))
            return 0;
    }
    return m_rowBuffer.m_rowsFetched > 0 ? 1 : 0;
}

void COdbcQuery::GetValue(std::int32_t column, std::string &value) const
{
    value.clear();
    if (m_rowBuffer.m_rowsFetched == 0 || m_currentRow < 1 ||
        m_currentRow > static_cast<std::int32_t>(m_rowBuffer.m_rowsFetched))
        return;
    std::int32_t length = 0;
    // Columns count from 0 in this method but from 1 in GetValueText and GetColumnInfo.
    m_rowBuffer.GetValueText(m_currentRow, column + 1, length, value);
}

void COdbcQuery::GetColumnInfo(std::int32_t column, std::string &name, std::int16_t &sqlType, std::uint32_t &columnSize,
                               std::int16_t &decimalDigits, std::int16_t &nullable) const
{
    // A column out of range leaves all the output arguments as they were.
    if (column < 1 || column > m_rowBuffer.m_columnCount)
        return;
    const COdbcColumnInfo &info = m_rowBuffer.m_columns[static_cast<std::size_t>(column - 1)];
    name = info.name;
    sqlType = info.sqlType;
    columnSize = info.columnSize;
    decimalDigits = info.decimalDigits;
    nullable = info.nullable;
}
