/*
 * Turns an ODBC diagnostic into a message for the user. GetErrorText reads the first record of a
 * handle and passes its state, native code and text to ComposeErrorText, which picks a fixed
 * wording or cuts the driver's own. For a duplicate key it first takes the table name out of the
 * failed SQL and asks the data source for that table's key columns, so the message can name them.
 */
#include "BaseLib/Database/OdbcDatabase.h"
#include "BaseLib/Database/OdbcStatement.h"
#include "BaseLib/Database/OdbcValues.h"

#include <algorithm>
#include <cctype>

namespace
{

constexpr std::int32_t kNullNotAllowed = 515;
constexpr std::int32_t kDuplicateKey = 2627;

std::string Trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// Works on an upper-case copy, so the name comes back in upper case: "insert into t_user (id)
// values (1)" gives "T_USER". "INSERT INTO " has to be tried before "INSERT ", or the table found
// would be "INTO".
std::string COdbcDatabase::TableOfStatement(const std::string &sql)
{
    std::string text = Trimmed(sql);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::toupper(c); });
    for (const char *keyword : {"UPDATE ", "INSERT INTO ", "INSERT "})
    {
        size_t at = text.find(keyword);
        if (at == std::string::npos)
            continue;
        std::string rest = text.substr(at + std::char_traits<char>::length(keyword));
        return rest.substr(0, rest.find_first_of(" \t,\r\n"));
    }
    return std::string();
}

void COdbcDatabase::GetPrimaryKeyColumns(SQLHDBC connection, const std::string &table,
                                         std::vector<std::string> &columns)
{
    columns.clear();
    COdbcStatement statement;
    statement.AttachConnection(connection);
    statement.Allocate();
    statement.Check(SQLPrimaryKeys(statement.GetHandle(), nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS));
    SQLRETURN fetched;
    while ((fetched = SQLFetch(statement.GetHandle())) != SQL_NO_DATA)
    {
        statement.Check(fetched);
        std::string column;
        // Column 4 of the SQLPrimaryKeys result is the column name. A table without a primary key
        // yields no rows and leaves the list empty.
        if (GetColumnText(statement, 4, column) != 1)
            break;
        columns.push_back(column);
    }
}

std::string COdbcDatabase::ComposeErrorText(const std::string &state, std::int32_t native, const std::string &message,
                                            const std::vector<std::string> *keyColumns)
{
    std::string text;
    if (native == kNullNotAllowed)
        text = "请在不允许为空的字段中输入值!";
    else if (native == kDuplicateKey)
    {
        text = "关键字段值重复,";
        if (keyColumns != nullptr)
        {
            text += "下列字段中：";
            for (const std::string &column : *keyColumns)
                text += column + "、";
            text.resize(text.size() - 2);
            text += "，有一个或多个和以前内容重复，";
        }
    }
    else if (state == "22001")
        text = "字符型数据的长度超出范围,";
    else
    {
        // Drivers put their origin in brackets before the message, so only the text after the last
        // one is kept: "[Microsoft][SQL Server]Login failed" becomes "Login failed".
        size_t bracket = message.rfind(']');
        if (bracket != std::string::npos)
            text = message.substr(bracket + 1);
    }
    return Trimmed(text);
}

std::int32_t COdbcDatabase::GetErrorText(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, std::string &text,
                                         const std::string &sql)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1001] = {};
    SQLSMALLINT length = 0;
    SQLRETURN result;
    // The most specific handle given wins, since a failed call leaves its diagnostic on the handle
    // it was made with.
    if (statement != nullptr)
        result = SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, message, 1000, &length);
    else if (connection != nullptr)
        result = SQLGetDiagRec(SQL_HANDLE_DBC, connection, 1, state, &native, message, 1000, &length);
    else if (environment != nullptr)
        result = SQLGetDiagRec(SQL_HANDLE_ENV, environment, 1, state, &native, message, 1000, &length);
    else
        result = SQL_INVALID_HANDLE;
    if (result == SQL_INVALID_HANDLE)
    {
        text = "句柄不能为空";
        return -1;
    }
    // The reported length is that of the whole message and may exceed the buffer, so it is held
    // between 0 and 1000.
    std::string messageText((const char *)message, std::min<size_t>(std::max<SQLSMALLINT>(length, 0), 1000));
    std::vector<std::string> keyColumns;
    bool withColumns = false;
    // The key lookup needs a connection to open its own statement on, and the SQL to find the
    // table in.
    if (native == kDuplicateKey && sql.size() > 1 && connection != nullptr)
    {
        std::string table = TableOfStatement(sql);
        if (!table.empty())
        {
            withColumns = true;
            // An error is already being reported here; a failing lookup must not replace it, so
            // whatever it throws is dropped.
            try
            {
                GetPrimaryKeyColumns(connection, table, keyColumns);
            }
            catch (...)
            {
                keyColumns.clear();
            }
        }
    }
    text =
        ComposeErrorText(std::string((const char *)state, 5), native, messageText, withColumns ? &keyColumns : nullptr);
    return native;
}
