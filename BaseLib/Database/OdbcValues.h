#pragma once

// Column descriptions of a result and the readers that turn one value into text: numbers to the column's
// scale, dates as year-month-day hour:minute:second, character and binary data whole.

#include "BaseLib/Database/OdbcStatement.h"

#include <cstdint>
#include <string>
#include <vector>

class CDataReceiver;

struct COdbcColumnInfo
{
    std::string name;
    std::int16_t columnNumber = 0;
    std::int16_t sqlType = 0;
    char typeLetter = 'C';
    std::uint32_t columnSize = 0;
    std::int16_t decimalDigits = 0;
    std::int16_t nullable = 0;
    std::int32_t hasExtendedAttributes = 0;
    std::int32_t autoIncrement = 0;
    std::int32_t caseSensitive = 0;
    std::int32_t displaySize = 0;
    std::string label;
    std::int32_t length = 0;
    std::int32_t money = 0;
    std::string ownerName;
    std::string qualifierName;
    std::int32_t searchable = 0;
    std::string tableName;
    std::string typeName;
    std::int32_t isUnsigned = 0;
    std::int32_t updatable = 0;
    std::int32_t rowOffset = 0;
    SQLLEN *lengthIndicator = nullptr;
};

char GetFieldTypeLetter(std::int16_t sqlType);
// Dates and time stamps, in their ODBC 2 and 3 codes.
bool IsDateType(std::int16_t type);
// Describes the columns of a prepared or executed statement; ODBC failures are thrown.
int DescribeColumns(COdbcStatement &statement, int extended, std::int16_t &count,
                    std::vector<COdbcColumnInfo> &columns);
// Dates to year-month-day with two-digit fields, times to hour:minute:second; other texts unchanged.
std::string NormalizeDateText(const std::string &text);
// Gives a number text exactly the scale's count of decimals.
std::string FormatNumberText(const std::string &text, int scale);
// The number without trailing zeros after its decimal point.
std::string StripNumberText(const std::string &text);

// 1 with the value of the column (from 1), 0 when the column is missing or its read failed.
int GetColumnText(COdbcStatement &statement, int column, std::string &value);
// 0 with the value and its length (-1 for null), -1 when the read failed.
int GetColumnValue(COdbcStatement &statement, const COdbcColumnInfo &column, std::int32_t &length, std::string &value);
// Writes the value as a 32-bit length and its bytes; ODBC failures are thrown.
int WriteColumnValue(COdbcStatement &statement, const COdbcColumnInfo &column, CDataReceiver *receiver);
