#pragma once

// A forward-only reader: executes one statement and steps through its rows, reading values as text.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Database/OdbcStatement.h"
#include "BaseLib/Database/OdbcValues.h"

class CDataReceiver;
class CThrow;

class COdbcReader : public CBase
{
public:
    COdbcReader() = default;
    ~COdbcReader() override;

    virtual void Close();
    // 0 with the value and its length (-1 for null), -1 when the read failed or the index is out of range.
    virtual std::int32_t GetFieldValue(std::int32_t index, std::int32_t &length, std::string &value);
    // 1 with the number, 0 when the text is no number, -1 on a failed read; null values set the flag.
    virtual std::int32_t GetIntValue(std::int32_t index, std::int32_t &value, std::int32_t &isNull);
    virtual const std::vector<COdbcColumnInfo> &GetColumnInfos() const { return m_columns; }
    // Every remaining row, each value as a 32-bit length and its bytes; write failures are thrown.
    virtual void WriteAllRows(CDataReceiver *receiver, std::int32_t &rowCount);
    // From 0; null out of range.
    virtual const COdbcColumnInfo *GetColumnInfo(std::int32_t index) const;
    virtual std::int32_t GetColumnCount() const { return m_columnCount; }
    // 0 on a row, 100 at the end, -1 on an error; the statement is closed at the end and on an error.
    virtual std::int32_t MoveNext();
    virtual std::int32_t Execute();

    std::int32_t Open(SQLHDBC connection, const std::string &sql);
    std::int32_t Open(SQLHDBC connection, const std::string &sql, std::int32_t first, std::int32_t second);

private:
    void Keep(const CThrow &failure);

    std::int32_t m_columnCount = 0;
    std::int32_t m_first = 0;
    std::int32_t m_second = -1;
    std::vector<COdbcColumnInfo> m_columns;
    COdbcStatement m_statement;
    std::string m_sql;
};
