#pragma once

// The statements that create or change a table from its description, worked out before anything runs. The
// data source names each column type (asked through a TypeInfoSource), so one description serves every
// engine; the change takes Oracle's ADD (...) / MODIFY (...) form or SQL Server's ADD, ALTER COLUMN and
// DROP COLUMN form. Every name written into a statement is a plain name and every default a literal.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CExtendData;

// What the data source says of one SQL type.
struct COdbcTypeInfo
{
    std::string typeName;
    std::int32_t columnSize = 0;
    std::int16_t sqlType = 0;
    std::string createParams;
    std::int16_t minimumScale = 0;
    std::int16_t maximumScale = 0;
    char typeLetter = 'C';
};

// Fills the record for the SQL type it names; failures are thrown.
using TypeInfoSource = std::function<void(COdbcTypeInfo &)>;

struct TableField
{
    std::string name;
    char typeLetter = 'C';
    std::int32_t length = 10;
    std::int32_t decimals = 0;
    std::string defaultValue;
    std::int32_t nullable = 1;
};

struct TableDescription
{
    std::string table;
    char repeatAction = 'E';
    std::vector<TableField> fields;
    bool hasKey = false;
    std::string keyName;
    // As given: an empty entry is a key column without a name.
    std::vector<std::string> keyColumns;
};

struct PresentColumn
{
    std::string name;
    bool nullable = true;
};

// The table as the database has it now.
struct PresentTable
{
    std::vector<PresentColumn> columns;
    std::vector<std::string> keyColumns;
    std::string keyName;
};

struct PlannedStatement
{
    std::string sql;
    // The message of its failure, filled with the statement and the database's error text.
    std::string failureFormat;
};

// Reads the description; a missing table name throws the given message, a missing field name its own.
TableDescription ReadTableDescription(CExtendData *description, const char *missingTableMessage);

// "name type[(length[,decimals])] [DEFAULT literal]" before the null part.
std::string DefineColumn(const TableDescription &description, std::size_t fieldIndex, const std::string &spelling,
                         const TypeInfoSource &typeInfo);

std::vector<PlannedStatement> PlanCreateTable(const TableDescription &description, const TypeInfoSource &typeInfo);
std::vector<PlannedStatement> PlanAlterTableOracle(const TableDescription &description, const PresentTable &present,
                                                   const TypeInfoSource &typeInfo);
// nextKeyNumber gives the number of a new key's name "PK_%d".
std::vector<PlannedStatement> PlanAlterTableSqlServer(const TableDescription &description, const PresentTable &present,
                                                      const TypeInfoSource &typeInfo,
                                                      const std::function<std::int32_t()> &nextKeyNumber);
