#pragma once

// COdbcDatabase: statements, single values and transactions on one ODBC connection that its giver owns.
// Every operation makes its own statement and frees it before it returns.

#include "BaseLib/Core/Base.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CExtendData;
class COdbcQuery;
struct COdbcTypeInfo;
struct PlannedStatement;
struct PresentTable;
class COdbcRecordSet;
class COdbcRecordSetList;
struct COdbcColumnInfo;
using COdbcColumnInfoList = std::vector<std::unique_ptr<COdbcColumnInfo>>;

class COdbcTransaction : public CBase
{
public:
    COdbcTransaction() = default;
    ~COdbcTransaction() override;

    void Commit();
    void Rollback();

private:
    friend class COdbcDatabase;
    void End(SQLSMALLINT completion);

    SQLHDBC m_connection = nullptr;
    SQLUINTEGER m_savedAutoCommit = SQL_AUTOCOMMIT_ON;
};

class COdbcDatabase : public CBase
{
public:
    COdbcDatabase() = default;
    ~COdbcDatabase() override;

    static std::int32_t GetDbmsKind(SQLHDBC connection);
    static void GetDbmsName(SQLHDBC connection, std::string &name);
    static std::int32_t DbmsKindFromName(const std::string &name);
    // Fills the text from the handles' first diagnostic; answers the native error, or -1.
    static std::int32_t GetErrorText(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, std::string &text,
                                     const std::string &sql);
    // The message for a diagnostic; the key columns name the table a duplicate was refused in.
    static std::string ComposeErrorText(const std::string &state, std::int32_t native, const std::string &message,
                                        const std::vector<std::string> *keyColumns);
    // The table an INSERT or UPDATE statement writes to, empty when there is none.
    static std::string TableOfStatement(const std::string &sql);
    static void GetPrimaryKeyColumns(SQLHDBC connection, const std::string &table, std::vector<std::string> &columns);

    int SetConnection(SQLHDBC connection);
    SQLHDBC GetConnection() const { return m_connection; }
    // Affected rows over all results, or -1 with the error kept.
    std::int32_t Execute(const std::string &sql);
    // 1 with the first value of the first row, 100 without a row, 0 on failure.
    std::int32_t ExecuteScalar(const std::string &sql, std::string &value);
    std::int32_t TestConnection();
    // Runs the TransactionSQL children under one commit: 0, 1 (committed after a failure) or -1 (thrown).
    std::int32_t ExecuteTransaction(CExtendData *statements);
    // A transaction with a reference for the caller; auto-commit stays off until it is released.
    COdbcTransaction *BeginTrans();

    // Runs a statement whose values are bound as text parameters: affected rows; failures are thrown.
    std::int32_t ExecuteWithValues(const std::string &sql, const std::vector<std::string> &values);
    // The first value of the first row of a statement with bound values: false without a row; thrown failures.
    bool QueryWithValues(const std::string &sql, const std::vector<std::string> &values, std::string &value);

    // Sequences kept in the SYSTEM_SEQUENCE3 table.
    std::int32_t NextSequenceValue(const std::string &name, std::int32_t &value);
    std::int32_t CreateSequence(CExtendData *sequence);
    std::int32_t UpdateSequence(CExtendData *sequence);

    // The WHERE text of the Filter sections; values become literals of their field's type.
    std::int32_t BuildFilter(CExtendData *filter, std::string &text);

    // Query results (OdbcSelect.cpp).
    using RecordSetCallback = void (*)(COdbcRecordSet *recordSet, std::int32_t tag, std::int32_t reserved);
    // Every result set of the statement appended to the list: 0, or -1 with the error kept.
    std::int32_t SelectToRecordSets(const std::string &sql, COdbcRecordSetList *results, std::int32_t tag = 0,
                                    RecordSetCallback callback = nullptr);
    // ExecuteTransaction with every statement's result sets appended: 1, or 0 after a rollback or an error.
    std::int32_t ExecuteSelectTransaction(CExtendData *statements, COdbcRecordSetList *results);
    // The columns of a table (the statement is prepared, never run); failures are thrown.
    void GetTableColumns(const std::string &table, COdbcColumnInfoList &columns);
    // 0 with the first value of the first row, 100 without a row (value untouched); -1 is thrown.
    std::int32_t QueryScalar(const std::string &sql, std::string &value, std::int32_t &length);
    // 1 when the query opened on this connection; 0 with its error moved here.
    std::int32_t OpenQuery(const std::string &sql, COdbcQuery *query);
    static void GetPrimaryKey(SQLHDBC connection, const std::string &table, std::vector<std::string> &columns,
                              std::string &name);

    // Tables from their descriptions (OdbcTables.cpp); failures are thrown with the error kept here.
    // 0, or ModifyTable's result when an existing table is changed.
    std::int32_t CreateTable(CExtendData *description);
    // 0, or -1 with the reason on an engine without a change form.
    std::int32_t ModifyTable(CExtendData *description);
    std::int32_t AlterTableOracle(CExtendData *description);
    std::int32_t AlterTable(CExtendData *description);
    // Fills the record for the SQL type it names, as the data source describes it.
    void GetTypeInfo(COdbcTypeInfo &info);

private:
    static constexpr std::int32_t kRolledBack = 2;

    PresentTable ReadPresentTable(const std::string &table);
    // Runs the statements in order; inside one transaction when asked, rolled back on a failure.
    void RunPlan(const std::vector<PlannedStatement> &plan, bool inTransaction);

    std::int32_t WriteSequence(CExtendData *sequence, bool create);
    // 0 when every statement ran, 1 when one failed and the transaction was committed, kRolledBack.
    std::int32_t RunTransaction(CExtendData *statements, const std::function<bool(const std::string &)> &run);

    SQLHDBC m_connection = nullptr;
};

// yyyyMMddHHmmss, hundredths of a second and a five-digit counter shared by all threads (21 characters). 1.
std::int32_t GenerateTimeStampID(std::string &id);
