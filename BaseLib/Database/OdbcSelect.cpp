// Query results of the database object: record sets, the columns and key of a table, single values and the
// block cursor.
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcDatabase.h"
#include "BaseLib/Database/OdbcQuery.h"
#include "BaseLib/Database/OdbcReader.h"
#include "BaseLib/Database/OdbcRecordSet.h"
#include "BaseLib/Database/OdbcValues.h"

namespace
{
// Adds the fields, then one record per fetched row, with values in column order so that a value's
// index equals its field's index. Fetch and read errors leave as CThrow, and the rows read before
// them stay in the set.
void FillRecordSet(COdbcStatement &statement, const std::vector<COdbcColumnInfo> &columns, COdbcRecordSet &set,
                   const std::string &sql)
{
    // Done before the first fetch, so a result without rows still describes its fields.
    for (const COdbcColumnInfo &column : columns)
        set.AddField(column.name, column.typeLetter, static_cast<std::int32_t>(column.columnSize),
                     static_cast<unsigned char>(column.decimalDigits));
    for (;;)
    {
        const SQLRETURN fetched = SQLFetch(statement.GetHandle());
        if (fetched != SQL_SUCCESS && fetched != SQL_SUCCESS_WITH_INFO)
        {
            // SQL_NO_DATA is the normal end of the rows; other codes go to Check to be raised as
            // errors.
            if (fetched != SQL_NO_DATA)
                statement.Check(fetched, sql);
            return;
        }
        COdbcRecord *record = set.NewRecord();
        for (const COdbcColumnInfo &column : columns)
        {
            std::int32_t length = -1;
            std::string value;
            // A value left out would move every later value into the wrong field.
            if (GetColumnValue(statement, column, length, value) != 0)
                throw CThrow(-1, FormatText("读取字段 %s 的值错误", column.name.c_str()));
            if (record->AppendValue(length, value.data()) != 0)
                throw CThrow(-1, record->GetErrorMessage());
        }
    }
}
} // namespace

// Executes the text and turns each result that has columns into a record set, moving on with
// SQLMoreResults. Returns 0, or -1 with the error kept on the database object. results and
// callback may both be null.
std::int32_t COdbcDatabase::SelectToRecordSets(const std::string &sql, COdbcRecordSetList *results, std::int32_t tag,
                                               RecordSetCallback callback)
{
    const RefPtr<COdbcRecordSetList> held = KeepRef(results);
    try
    {
        COdbcStatement statement;
        statement.AttachConnection(m_connection);
        statement.Allocate();
        statement.Check(SQLPrepare(statement.GetHandle(), (SQLCHAR *)sql.c_str(), SQL_NTS), sql);
        SQLRETURN last = SQLExecute(statement.GetHandle());
        statement.Check(last, sql);
        // A result with info still carries its rows.
        while (last == SQL_SUCCESS || last == SQL_SUCCESS_WITH_INFO)
        {
            std::int16_t count = 0;
            std::vector<COdbcColumnInfo> columns;
            DescribeColumns(statement, 0, count, columns);
            // A statement that yields no columns, such as an UPDATE, succeeds without adding a
            // set.
            if (count == 0)
                return 0;
            auto set = MakeRef<COdbcRecordSet>();
            // The set joins the list before it is filled, so after a failed fetch the list holds
            // it with the rows read so far, and the callback has not been called for it.
            if (results != nullptr)
                results->Add(set.Get());
            FillRecordSet(statement, columns, *set, sql);
            // With no list the set lives just for this pass of the loop; a callback that wants it
            // longer must take its own reference.
            if (callback != nullptr)
                callback(set.Get(), tag, 0);
            last = SQLMoreResults(statement.GetHandle());
            // SQL_NO_DATA means there are no more results. It ends the loop as a success and so
            // must not reach Check as an error.
            if (last != SQL_NO_DATA)
                statement.Check(last, sql);
        }
        return 0;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
}

// Passes the statements to RunTransaction with a function that runs one SQL text and reports
// whether it succeeded. Returns 0 for null statements, a rollback or a thrown error, and 1
// otherwise. Sets already added to results are not taken out here after a rollback.
std::int32_t COdbcDatabase::ExecuteSelectTransaction(CExtendData *statements, COdbcRecordSetList *results)
{
    if (statements == nullptr)
        return 0;
    const RefPtr<CExtendData> heldStatements = KeepRef(statements);
    const RefPtr<COdbcRecordSetList> heldResults = KeepRef(results);
    try
    {
        const std::int32_t outcome = RunTransaction(
            statements, [this, results](const std::string &sql) { return SelectToRecordSets(sql, results) == 0; });
        return outcome == kRolledBack ? 0 : 1;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return 0;
    }
}

// Describes the columns of a table from a statement that is prepared but not executed, so no rows
// are read. The descriptions are appended to columns without clearing it, and errors are thrown to
// the caller.
void COdbcDatabase::GetTableColumns(const std::string &table, COdbcColumnInfoList &columns)
{
    // A table name cannot be bound as a parameter and goes into the SQL as text, so it is checked
    // before the statement is built.
    CheckedSqlName(table);
    COdbcStatement statement;
    statement.AttachConnection(m_connection);
    statement.Allocate();
    const std::string sql = FormatText("SELECT * FROM %s", table.c_str());
    statement.Check(SQLPrepare(statement.GetHandle(), (SQLCHAR *)sql.c_str(), SQL_NTS), sql);
    std::int16_t count = 0;
    std::vector<COdbcColumnInfo> described;
    if (DescribeColumns(statement, 1, count, described) == 0)
        throw CThrow(GetErrorCode(), GetErrorMessage());
    for (const COdbcColumnInfo &column : described)
    {
        columns.push_back(std::make_unique<COdbcColumnInfo>(column));
        // The copies outlive this call's statement and describe the column alone, so they carry no
        // indicator pointer.
        columns.back()->lengthIndicator = nullptr;
    }
}

// Reads the first column of the first row. Returns 100 when there is no row, with value and length
// untouched; otherwise it returns the result of the read, with length -1 for null. Failures are
// gathered in the catch block and leave through ThrowError.
std::int32_t COdbcDatabase::QueryScalar(const std::string &sql, std::string &value, std::int32_t &length)
{
    std::int32_t result = -1;
    const auto reader = MakeRef<COdbcReader>();
    try
    {
        // The reader keeps its own error, so code and message are carried over by a CThrow that
        // the catch block stores on the database object.
        if (reader->Open(m_connection, sql) == -1)
            throw CThrow(reader->GetErrorCode(), FormatText("在执行sql语句（%s）时，发生错误：%s", sql.c_str(),
                                                            reader->GetErrorMessage().c_str()));
        const std::int32_t moved = reader->MoveNext();
        if (moved == -1)
            throw CThrow(reader->GetErrorCode(),
                         FormatText("向下移动记录时发生错误：%s", reader->GetErrorMessage().c_str()));
        if (moved == 100)
            return 100;
        if (reader->GetColumnInfo(0) == nullptr)
            throw CThrow(-1, "获取第0个字段的信息错误");
        std::string read;
        result = reader->GetFieldValue(0, length, read);
        if (result == -1)
            throw CThrow(-1, FormatText("读取字段值错误：%s", reader->GetErrorMessage().c_str()));
        // Assigned after the read has succeeded, so a failure leaves the caller's value alone;
        // length has no such protection.
        value = read;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        result = -1;
    }
    if (result == -1)
        ThrowError();
    return result;
}

std::int32_t COdbcDatabase::OpenQuery(const std::string &sql, COdbcQuery *query)
{
    if (query == nullptr)
        return 0;
    const RefPtr<COdbcQuery> held = KeepRef(query);
    query->AttachConnection(m_connection);
    if (query->Open(sql) != 0)
        return 1;
    // The failure was recorded on the query, while callers of this method look at the database
    // object, so code and message are moved across. A null query returns 0 above without setting
    // an error.
    SetErrorCode(query->TakeErrorCode());
    std::string text;
    query->TakeErrorMessage(text);
    SetErrorMessage(text);
    return 0;
}

// Lists the key columns through SQLPrimaryKeys, which returns one row per column in key order. A
// table without a key gives an empty list and an empty name. It works on the connection passed in,
// not on m_connection.
void COdbcDatabase::GetPrimaryKey(SQLHDBC connection, const std::string &table, std::vector<std::string> &columns,
                                  std::string &name)
{
    columns.clear();
    name.clear();
    COdbcStatement statement;
    statement.AttachConnection(connection);
    statement.Allocate();
    statement.Check(SQLPrimaryKeys(statement.GetHandle(), nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS));
    for (;;)
    {
        const SQLRETURN fetched = SQLFetch(statement.GetHandle());
        if (fetched == SQL_NO_DATA)
            return;
        statement.Check(fetched);
        std::string column;
        // Column 4 of this result is the name of the key column and is required, since a list with
        // a gap would describe a different key.
        if (GetColumnText(statement, 4, column) != 1)
            throw CThrow(-1, FormatText("读取表 %s 的主键字段错误", table.c_str()));
        columns.push_back(column);
        std::string keyName;
        // Column 6 is the name of the key, which ODBC allows to be null; without it the name stays
        // empty.
        if (GetColumnText(statement, 6, keyName) == 1)
            name = keyName;
    }
}
