/*
 * Writes trace rows into a database table over an ODBC connection that the log object owns.
 * Opening allocates an environment and a connection, connects, and lends the connection to
 * m_database; a failure at a checked step gives a null log instead of a CThrow. Each row carries a
 * time stamp and five texts that pass through MaskSecrets first.
 */
#include "BaseLib/Database/DebugLog.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/AsciiCase.h"

#include <sqlext.h>

#include <vector>

namespace
{

// Names whose values never go into a trace row.
const char *const kSecretNames[] = {"password", "passwd", "pwd", "token", "secret", "口令", "密码"};

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

CDebugLog::~CDebugLog()
{
    if (m_connection != SQL_NULL_HDBC)
    {
        // m_database is destroyed only after this body, so it must let go of the connection before
        // the handle is freed. ODBC wants the order disconnect, free the connection, free the
        // environment.
        m_database.SetConnection(SQL_NULL_HDBC);
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    }
    if (m_environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

CDebugLog *OpenDebugDataSource()
{
    RefPtr<CDebugLog> log = MakeRef<CDebugLog>();
    try
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &log->m_environment)))
        {
            // A null handle tells the destructor that there is nothing to free.
            log->m_environment = SQL_NULL_HENV;
            throw CThrow(-1, "初始化数据库环境错误");
        }
        // ODBC needs the version set before a connection can be allocated on the environment.
        SQLSetEnvAttr(log->m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, log->m_environment, &log->m_connection)))
        {
            log->m_connection = SQL_NULL_HDBC;
            throw CThrow(-1, "分配ODBC连接错误");
        }
        SQLCHAR name[] = "Ambrel_Debug";
        SQLCHAR empty[] = "";
        const SQLRETURN connected = SQLConnect(log->m_connection, name, SQL_NTS, empty, SQL_NTS, empty, SQL_NTS);
        if (connected != SQL_SUCCESS && connected != SQL_SUCCESS_WITH_INFO)
        {
            // Freed here, because the destructor would call SQLDisconnect on a handle that never
            // connected. The environment is left to the destructor.
            SQLFreeHandle(SQL_HANDLE_DBC, log->m_connection);
            log->m_connection = SQL_NULL_HDBC;
            throw CThrow(-1, "登录调试数据源错误");
        }
        log->m_database.SetConnection(log->m_connection);
    }
    catch (const CThrow &)
    {
        return nullptr;
    }
    // Detach passes the reference on to the caller, who has to release it.
    return log.Detach();
}

CDebugLog *OpenDebugLogForPage(const std::string &debugParameter)
{
    return debugParameter == "1" ? OpenDebugDataSource() : nullptr;
}

void CDebugLog::WriteProgramFlowLog(const std::string &formatText, const std::string &objectName,
                                    const std::string &operation, const std::string &step, const std::string &source)
{
    std::string number;
    GetCurrentTimeStamp(number);
    // The values are bound, so quotes in them arrive as they are.
    const std::vector<std::string> values{number,
                                          MaskSecrets(formatText),
                                          MaskSecrets(objectName),
                                          MaskSecrets(operation),
                                          MaskSecrets(step),
                                          MaskSecrets(source)};
    try
    {
        m_database.ExecuteWithValues("INSERT INTO PROGRAMFLOWLOG (NO,FORMATNAME,SRCUNIQUENAME,OPTIONNAME,EXPLAIN,"
                                     "SOURCECODE) VALUES(?,?,?,?,?,?)",
                                     values);
    }
    catch (const CThrow &failure)
    {
        // The failure ends here, so a trace row that cannot be written does not interrupt the
        // caller.
        m_database.SetErrorMessage(failure.GetErrorText());
    }
}

std::string DebugFormatText(CParser *parser)
{
    if (parser == nullptr)
        return std::string();
    std::string formatID;
    std::string formatName;
    parser->GetProperty("formatID", formatID);
    parser->GetProperty("formatName", formatName);
    return FormatText("(%d)%s-%s", CHandleTable::HandleOf(parser), formatID.c_str(), formatName.c_str());
}

// Copies the text and puts "***" in place of a value that follows a listed name and a separator.
// Names are sought in the lower-case copy while the output comes from text, so both must have the
// same length. In "id=7&pwd=abc&x=1" the name matches at 5, the value runs from 9 up to 12, and
// the result is "id=7&pwd=***&x=1".
std::string MaskSecrets(const std::string &text)
{
    const std::string lower = platform::LowerAscii(text);
    std::string result;
    std::size_t at = 0;
    while (at < text.size())
    {
        // Still npos after the loop over the names means that none matched at this position.
        std::size_t valueEnd = std::string::npos;
        std::size_t valueStart = 0;
        for (const char *name : kSecretNames)
        {
            const std::string key(name);
            if (lower.compare(at, key.size(), key) != 0)
                continue;
            // An ASCII name has to start a word but may go on: "pwd2=abc" is masked, "mypwd=abc"
            // is not. For the other names no word borders are checked.
            const bool word = IsNameChar(key[0]);
            if (word && at > 0 && IsNameChar(lower[at - 1]))
                continue;
            std::size_t next = at + key.size();
            while (word && next < text.size() && IsNameChar(text[next]))
                ++next;
            while (next < text.size() && text[next] == ' ')
                ++next;
            // compare accepts next equal to text.size() and simply finds no match, so a name at
            // the very end is copied like other text.
            if (text.compare(next, 2, "->") == 0)
                next += 2;
            else if (next < text.size() && (text[next] == '=' || text[next] == ':'))
                ++next;
            else
                continue;
            while (next < text.size() && text[next] == ' ')
                ++next;
            valueStart = next;
            valueEnd = text.find_first_of("&; ,", next);
            if (valueEnd == std::string::npos)
                valueEnd = text.size();
            break;
        }
        if (valueEnd == std::string::npos)
        {
            result += text[at++];
            continue;
        }
        result.append(text, at, valueStart - at);
        // An empty value gets no stars. The position still moves forward, since valueEnd lies
        // behind the name and its separator.
        if (valueEnd > valueStart)
            result += "***";
        at = valueEnd;
    }
    return result;
}
