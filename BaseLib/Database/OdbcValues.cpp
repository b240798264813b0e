/*
 * Describes the result columns of a statement and reads its values as text. DescribeColumns
 * records the number, type and scale of each column; ReadValueText uses them to choose how to read
 * a value and to normalise dates and numbers. GetColumnText, GetColumnValue and WriteColumnValue
 * pass the result on, each with its own trimming and its own way of reporting null. A row has to
 * be fetched first, and a value should be read once per row, because SQLGetData hands it out piece
 * by piece.
 */
#include "BaseLib/Database/OdbcValues.h"

#include "BaseLib/Core/DataReceiver.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Takes the older SQL_DATE and SQL_TIMESTAMP codes as well as the ODBC 3 ones. A time without a
// date is not among them, so its text is not normalised.
bool IsDateType(std::int16_t type)
{
    return type == SQL_DATE || type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP;
}

namespace
{

constexpr std::uint32_t kMaximumColumnSize = 2000;

std::string TrimBlanks(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsNumberType(std::int16_t type)
{
    // SQL_NUMERIC to SQL_DOUBLE are the adjacent codes 2 to 8, with decimal, integer, smallint,
    // float and real between them. The other three lie outside that range.
    return (type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_TINYINT || type == SQL_BIGINT || type == SQL_BIT;
}

bool IsBinaryType(std::int16_t type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Attributes a driver does not know are left at their defaults instead of failing the description.
SQLRETURN CheckAttribute(COdbcStatement &statement, SQLRETURN result)
{
    if (result == SQL_ERROR)
    {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLCHAR message[8];
        SQLGetDiagRec(SQL_HANDLE_STMT, statement.GetHandle(), 1, state, &native, message, sizeof message, &length);
        std::string code((const char *)state);
        // These states mean an unknown attribute or an optional feature the driver lacks, in their
        // ODBC 3 and ODBC 2 spellings. Other errors go on to Check and are thrown.
        if (code == "HY091" || code == "HYC00" || code == "S1091" || code == "S1C00")
            return SQL_SUCCESS;
    }
    statement.Check(result);
    return result;
}

// Reads the whole value in pieces; answers false for null. A failed read is thrown.
bool ReadWholeValue(COdbcStatement &statement, int column, SQLSMALLINT targetType, std::string &bytes)
{
    bytes.clear();
    // Each text piece ends in a terminator that is not part of the value, so a full buffer brings
    // 4095 bytes of text but 4096 of binary data.
    const SQLLEN terminator = targetType == SQL_C_CHAR ? 1 : 0;
    char buffer[4096];
    for (;;)
    {
        SQLLEN indicator = 0;
        SQLRETURN result =
            SQLGetData(statement.GetHandle(), (SQLUSMALLINT)column, targetType, buffer, sizeof buffer, &indicator);
        if (result == SQL_NO_DATA)
            return true;
        statement.Check(result);
        if (indicator == SQL_NULL_DATA)
            return false;
        SQLLEN room = (SQLLEN)sizeof buffer - terminator;
        // The indicator gives the length left before this call. A text of 10000 bytes reports
        // 10000, 5905 and 1810, and arrives in pieces of 4095, 4095 and 1810.
        if (indicator == SQL_NO_TOTAL || indicator > room)
        {
            bytes.append(buffer, (size_t)room);
            if (result == SQL_SUCCESS)
                return true;
            continue;
        }
        bytes.append(buffer, (size_t)indicator);
        return true;
    }
}

// Stops after nine digits, so the value fits an int, and leaves the position on the first
// character not read. A result of 0 means there was no digit.
int ParseNumber(const std::string &text, size_t &at, int &value, int &digits)
{
    value = 0;
    digits = 0;
    while (at < text.size() && std::isdigit((unsigned char)text[at]) && digits < 9)
    {
        value = value * 10 + (text[at++] - '0');
        ++digits;
    }
    return digits;
}

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string YearText(int value, int digits)
{
    // Years written with one or two digits are short forms of this and the last century.
    if (digits <= 2)
        value += value < 10 ? 2000 : 1900;
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    return text;
}

// Reads a value as text with number and date columns normalised; false for null.
bool ReadValueText(COdbcStatement &statement, const COdbcColumnInfo &column, std::string &value)
{
    // Binary bytes are passed on as they are, since trimming or reformatting would damage them.
    if (IsBinaryType(column.sqlType))
        return ReadWholeValue(statement, column.columnNumber, SQL_C_BINARY, value);
    bool present = ReadWholeValue(statement, column.columnNumber, SQL_C_CHAR, value);
    if (!present)
        return false;
    if (IsDateType(column.sqlType))
        value = NormalizeDateText(TrimBlanks(value));
    else if (IsNumberType(column.sqlType))
        value = FormatNumberText(TrimBlanks(value), column.decimalDigits);
    return true;
}

} // namespace

char GetFieldTypeLetter(std::int16_t sqlType)
{
    switch (sqlType)
    {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_VARBINARY:
    case SQL_BINARY:
        return 'N';
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 'D';
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return 'M';
    case SQL_LONGVARBINARY:
        return 'G';
    // Types not listed, such as SQL_CHAR and SQL_VARCHAR, get C.
    default:
        return 'C';
    }
}

// Failed calls are thrown by Check; the result then tells whether the last ODBC call plainly
// succeeded. A statement without result columns gives 1 with an empty list.
int DescribeColumns(COdbcStatement &statement, int extended, std::int16_t &count, std::vector<COdbcColumnInfo> &columns)
{
    SQLHSTMT handle = statement.GetHandle();
    count = 0;
    columns.clear();
    SQLSMALLINT found = 0;
    statement.Check(SQLNumResultCols(handle, &found));
    count = found;
    columns.resize((size_t)std::max<SQLSMALLINT>(found, 0));
    SQLRETURN last = SQL_SUCCESS;
    for (SQLSMALLINT i = 0; i < found; ++i)
    {
        COdbcColumnInfo &info = columns[(size_t)i];
        info.columnNumber = (std::int16_t)(i + 1);
        SQLCHAR name[1024] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        last = SQLDescribeCol(handle, (SQLUSMALLINT)(i + 1), name, sizeof name, &nameLength, &type, &size, &digits,
                              &nullable);
        statement.Check(last);
        info.name = (const char *)name;
        info.sqlType = type;
        info.typeLetter = GetFieldTypeLetter(type);
        info.columnSize = (std::uint32_t)size;
        // These number types get ten more than their precision, then every size is capped at 2000:
        // a precision of 12 gives 22, and a text size of 100000 gives 2000.
        if ((type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_TINYINT)
            info.columnSize += 10;
        if (info.columnSize > kMaximumColumnSize)
            info.columnSize = kMaximumColumnSize;
        info.decimalDigits = digits;
        info.nullable = nullable;
        // On Oracle the first column gets no extended attributes even when they are asked for, so
        // hasExtendedAttributes tells whether the fields below were filled.
        if (!extended || (statement.GetDbmsKind() == OracleDbms && i == 0))
            continue;
        info.hasExtendedAttributes = 1;
        auto number = [&](SQLUSMALLINT field) {
            // Stays 0 when the driver does not know the attribute; the text form below stays empty
            // in the same case.
            SQLLEN value = 0;
            last = SQLColAttribute(handle, (SQLUSMALLINT)(i + 1), field, nullptr, 0, nullptr, &value);
            last = CheckAttribute(statement, last);
            return (std::int32_t)value;
        };
        auto text = [&](SQLUSMALLINT field) {
            SQLCHAR buffer[1024] = {};
            SQLSMALLINT length = 0;
            last = SQLColAttribute(handle, (SQLUSMALLINT)(i + 1), field, buffer, sizeof buffer, &length, nullptr);
            last = CheckAttribute(statement, last);
            return std::string((const char *)buffer);
        };
        info.autoIncrement = number(SQL_COLUMN_AUTO_INCREMENT);
        if (info.autoIncrement)
            info.typeLetter = 'I';
        info.caseSensitive = number(SQL_COLUMN_CASE_SENSITIVE);
        info.displaySize = number(SQL_COLUMN_DISPLAY_SIZE);
        info.label = text(SQL_COLUMN_LABEL);
        info.length = number(SQL_COLUMN_LENGTH);
        info.money = number(SQL_COLUMN_MONEY);
        info.ownerName = text(SQL_COLUMN_OWNER_NAME);
        info.qualifierName = text(SQL_COLUMN_QUALIFIER_NAME);
        info.searchable = number(SQL_COLUMN_SEARCHABLE);
        info.tableName = text(SQL_COLUMN_TABLE_NAME);
        info.typeName = text(SQL_COLUMN_TYPE_NAME);
        info.isUnsigned = number(SQL_COLUMN_UNSIGNED);
        info.updatable = number(SQL_COLUMN_UPDATABLE);
    }
    return last == SQL_SUCCESS || last == SQL_SUCCESS_WITH_INFO ? 1 : 0;
}

// Brings a date into one form: "2024/1/5 8:3:7" becomes "2024-01-05 08:03:07", and "2024-01-05
// 00:00:00.000" becomes "2024-01-05". A text that is not made up of three or six numbers is
// returned unchanged, as "2024-01-05 08:30" is with its five.
std::string NormalizeDateText(const std::string &text)
{
    if (text.size() <= 9 || text[0] == '{')
        return text;
    int fields[6] = {};
    int yearDigits = 0;
    size_t at = 0;
    int read = 0;
    for (; read < 6; ++read)
    {
        int digits = 0;
        if (!ParseNumber(text, at, fields[read], digits))
            break;
        if (read == 0)
            yearDigits = digits;
        // Nothing is skipped after the seconds, so a decimal point there is left for the fraction
        // below.
        if (read < 5)
        {
            if (at >= text.size())
            {
                // Counts the number just read, because the break passes over the loop's own
                // increment.
                ++read;
                break;
            }
            ++at; // any one separator
        }
    }
    std::string fraction;
    if (read == 6 && at < text.size() && text[at] == '.')
    {
        size_t end = at + 1;
        while (end < text.size() && std::isdigit((unsigned char)text[end]))
            ++end;
        fraction = text.substr(at, end - at);
        // ".120" becomes ".12", while ".000" shrinks to "." and is then cleared, which lets a
        // midnight value lose its time part.
        while (fraction.size() > 1 && fraction.back() == '0')
            fraction.pop_back();
        if (fraction == ".")
            fraction.clear();
        at = end;
    }
    if ((read != 3 && read != 6) || at < text.size())
        return text;
    std::string date = YearText(fields[0], yearDigits) + "-" + TwoDigits(fields[1]) + "-" + TwoDigits(fields[2]);
    if (read == 3 || (fields[3] == 0 && fields[4] == 0 && fields[5] == 0 && fraction.empty()))
        return date;
    return date + " " + TwoDigits(fields[3]) + ":" + TwoDigits(fields[4]) + ":" + TwoDigits(fields[5]) + fraction;
}

std::string FormatNumberText(const std::string &text, int scale)
{
    if (scale <= 0 || text.empty())
        return text;
    size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    size_t point = text.find('.');
    size_t integerEnd = point == std::string::npos ? text.size() : point;
    bool plain = integerEnd > start;
    for (size_t i = start; i < text.size(); ++i)
        if (i != point && !std::isdigit((unsigned char)text[i]))
            plain = false;
    size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
    // Zeros are added to the text itself, so a long decimal keeps digits that a double would lose.
    // With scale 2, "12" becomes "12.00" and "12.5" becomes "12.50".
    if (plain && decimals <= (size_t)scale)
        return (point == std::string::npos ? text + "." : text) + std::string((size_t)scale - decimals, '0');
    // More decimals than the scale, or an exponent form: rounded through a double.
    char *end = nullptr;
    // With scale 2, "3.14159" becomes "3.14" and "1e3" becomes "1000.00". Text that is not wholly
    // a finite number is returned unchanged.
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
        return text;
    char formatted[512];
    std::snprintf(formatted, sizeof formatted, "%.*f", scale, value);
    return formatted;
}

std::string StripNumberText(const std::string &text)
{
    // Zeros count without a decimal point or in an exponent, so "100" and "1.5e10" stay as they
    // are. "12.50" becomes "12.5" and "3.00" becomes "3".
    if (text.find('.') == std::string::npos || text.find_first_of("eE") != std::string::npos)
        return text;
    std::string result = text;
    while (!result.empty() && result.back() == '0')
        result.pop_back();
    if (!result.empty() && result.back() == '.')
        result.pop_back();
    return result;
}

// Columns count from 1. Null gives 1 with an empty value, so it looks the same as an empty text; 0
// stands for a column out of range or a failed read, as exceptions end here. The columns are
// described anew on each call.
int GetColumnText(COdbcStatement &statement, int column, std::string &value)
{
    value.clear();
    try
    {
        std::int16_t count = 0;
        std::vector<COdbcColumnInfo> columns;
        DescribeColumns(statement, 0, count, columns);
        if (column < 1 || count < column)
            return 0;
        std::string text;
        if (ReadValueText(statement, columns[(size_t)column - 1], text))
            value = IsBinaryType(columns[(size_t)column - 1].sqlType) ? text : TrimBlanks(text);
        return 1;
    }
    catch (...)
    {
        value.clear();
        return 0;
    }
}

// Null and a failed read both set the length to -1; the return value, 0 or -1, tells them apart.
// Numbers keep the decimals that FormatNumberText added.
int GetColumnValue(COdbcStatement &statement, const COdbcColumnInfo &column, std::int32_t &length, std::string &value)
{
    value.clear();
    try
    {
        if (!ReadValueText(statement, column, value))
        {
            length = -1;
            return 0;
        }
    }
    catch (...)
    {
        value.clear();
        length = -1;
        return -1;
    }
    // Only trailing blanks go, so leading blanks of a text column are kept, unlike in
    // GetColumnText.
    if (!IsBinaryType(column.sqlType))
    {
        size_t last = value.find_last_not_of(" \t\r\n");
        value.erase(last == std::string::npos ? 0 : last + 1);
    }
    length = (std::int32_t)value.size();
    return 0;
}

// Writes a four-byte length and then that many bytes. Null is sent as -1 and an empty value as 0,
// both without data, so the receiving side can tell them apart. A failed read throws before
// anything is written.
int WriteColumnValue(COdbcStatement &statement, const COdbcColumnInfo &column, CDataReceiver *receiver)
{
    std::string value;
    std::int32_t length = -1;
    if (ReadValueText(statement, column, value))
    {
        if (!IsBinaryType(column.sqlType))
            value = TrimBlanks(value);
        if (IsNumberType(column.sqlType))
            value = StripNumberText(value);
        length = (std::int32_t)value.size();
    }
    receiver->Write(&length, sizeof length);
    if (length > 0)
        receiver->Write(value.data(), length);
    return 0;
}
