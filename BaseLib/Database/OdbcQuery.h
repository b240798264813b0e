#pragma once

// The block cursor: every column bound as text into one row buffer, 100 rows fetched per call.
//
// A row holds the columns one after another; each slot is the column size + 1 bytes of zero-terminated text,
// padded to the indicator's alignment, followed by the length indicator.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Database/OdbcStatement.h"
#include "BaseLib/Database/OdbcValues.h"

class COdbcRowBuffer
{
public:
    // Row and column from 1: 1 with the text of a value of positive length; 0 with the length (-1 null, or 0)
    // otherwise, the text left empty.
    std::int32_t GetValueText(std::int32_t row, std::int32_t column, std::int32_t &length, std::string &value) const;

    std::int32_t m_rowsPerFetch = 0;
    std::vector<unsigned char> m_rows;
    std::int32_t m_rowSize = 0;
    std::int16_t m_columnCount = 0;
    std::vector<COdbcColumnInfo> m_columns;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_rowsFetched = 0;
};

class COdbcCommand : public CBase
{
public:
    const std::string &GetSql() const { return m_sql; }

protected:
    std::string m_sql;
};

class COdbcQuery : public COdbcCommand
{
public:
    static constexpr std::int32_t kRowsPerFetch = 100;

    ~COdbcQuery() override;

    virtual void Close();
    // 1 on a row, 0 at the end or with the error kept.
    virtual std::int32_t MoveNext();
    virtual std::int32_t GetColumnCount() const { return m_rowBuffer.m_columnCount; }
    // Column from 0; empty when the current row holds no value there.
    virtual void GetValue(std::int32_t column, std::string &value) const;
    // 1, or 0 with the error kept.
    virtual std::int32_t Open(const std::string &sql);

    void AttachConnection(SQLHDBC connection) { m_statement.AttachConnection(connection); }
    std::int32_t AttachAndOpen(SQLHDBC connection, const std::string &sql);
    // Column from 1; nothing is set beyond the column count.
    void GetColumnInfo(std::int32_t column, std::string &name, std::int16_t &sqlType, std::uint32_t &columnSize,
                       std::int16_t &decimalDigits, std::int16_t &nullable) const;

private:
    void PrepareAndBind(SQLULEN concurrency, SQLULEN cursorType, std::int32_t rowsPerFetch);
    bool Fetch(SQLUSMALLINT direction);

    COdbcStatement m_statement;
    COdbcRowBuffer m_rowBuffer;
    std::int32_t m_currentRow = 0;
};
