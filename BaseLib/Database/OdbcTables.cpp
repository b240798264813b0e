// Creating and changing tables on a live connection: the plans of OdbcTablePlan run here, inside one
// transaction on the engines whose DDL takes part in transactions.
#include <strings.h>

#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcDatabase.h"
#include "BaseLib/Database/OdbcTablePlan.h"
#include "BaseLib/Database/OdbcValues.h"

namespace
{
const char *const kCheckFailure = "判断表名 %s 是否存在时发生错误：%s";

// The type of the object of that name ("TABLE", "VIEW", ...), or empty when there is none.
std::string ObjectType(SQLHDBC connection, const std::string &table)
{
    COdbcStatement statement;
    statement.AttachConnection(connection);
    statement.Allocate();
    const SQLRETURN listed =
        SQLTables(statement.GetHandle(), nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS, nullptr, 0);
    if (!IsOdbcResultOk(listed))
    {
        std::string text;
        COdbcDatabase::GetErrorText(nullptr, connection, statement.GetHandle(), text, std::string());
        throw CThrow(-1, FormatText(kCheckFailure, table.c_str(), text.c_str()));
    }
    const SQLRETURN fetched = SQLFetch(statement.GetHandle());
    // No row means that no object has this name. The test comes first because IsOdbcResultOk
    // accepts SQL_NO_DATA as well.
    if (fetched == SQL_NO_DATA)
        return std::string();
    std::string type;
    // Column 4 of the SQLTables result is the table type. GetColumnText reports a failure by its
    // return value instead of throwing, so the error text is fetched here.
    if (!IsOdbcResultOk(fetched) || GetColumnText(statement, 4, type) != 1)
    {
        std::string text;
        COdbcDatabase::GetErrorText(nullptr, connection, statement.GetHandle(), text, std::string());
        throw CThrow(-1, FormatText("判断已经存在对象 %s 的类型时发生错误：%s", table.c_str(), text.c_str()));
    }
    return type;
}

// Letter case is ignored, so "TABLE" from the driver matches "table".
bool IsType(const std::string &type, const char *name)
{
    return strcasecmp(type.c_str(), name) == 0;
}
} // namespace

// Asks for info.sqlType and fills the record from the first row, which ODBC reserves for the type
// closest to the requested one. typeLetter serves only the error messages. The columns are read in
// ascending order because a driver need not let SQLGetData go back to an earlier one.
void COdbcDatabase::GetTypeInfo(COdbcTypeInfo &info)
{
    COdbcStatement statement;
    statement.AttachConnection(m_connection);
    statement.Allocate();
    const SQLHSTMT handle = statement.GetHandle();
    // Ends in a throw, so no reading goes on after a failed call. The text is taken from the
    // handle while the statement still holds it.
    const auto fail = [&](const char *format) {
        std::string text;
        GetErrorText(nullptr, m_connection, handle, text, std::string());
        throw CThrow(-1, FormatText(format, info.typeLetter, text.c_str()));
    };
    const char *const callFailure = "获取字段类型 %c 的信息错误：%s";
    if (!IsOdbcResultOk(SQLGetTypeInfo(handle, info.sqlType)))
        fail(callFailure);
    const SQLRETURN fetched = SQLFetch(handle);
    // SQL_NO_DATA counts as a failure here, since a data source without the type returns no row.
    // IsOdbcResultOk would let it through.
    if (fetched != SQL_SUCCESS && fetched != SQL_SUCCESS_WITH_INFO)
        fail(callFailure);
    SQLCHAR text[129] = {};
    SQLLEN length = 0;
    if (!IsOdbcResultOk(SQLGetData(handle, 1, SQL_C_CHAR, text, sizeof text, &length)))
        fail("获取字段类型 %c 的信息的类型名称时发生错误：%s");
    // A null arrives as a negative length and becomes an empty text.
    info.typeName = length > 0 ? std::string((const char *)text) : std::string();
    SQLINTEGER size = 0;
    if (!IsOdbcResultOk(SQLGetData(handle, 3, SQL_C_SLONG, &size, 0, &length)))
        fail("获取字段类型 %c 的信息的字段精度时发生错误：%s");
    info.columnSize = length == SQL_NULL_DATA ? 0 : size;
    // The buffer still holds the type name, so it is emptied before it is used again.
    text[0] = 0;
    if (!IsOdbcResultOk(SQLGetData(handle, 6, SQL_C_CHAR, text, sizeof text, &length)))
        fail("获取字段类型 %c 的信息的创建参数时发生错误：%s");
    info.createParams = length > 0 ? std::string((const char *)text) : std::string();
    SQLSMALLINT scale = 0;
    if (!IsOdbcResultOk(SQLGetData(handle, 14, SQL_C_SSHORT, &scale, 0, &length)))
        fail("获取字段类型 %c 的信息的最小小数位时发生错误：%s");
    info.minimumScale = length == SQL_NULL_DATA ? 0 : scale;
    scale = 0;
    if (!IsOdbcResultOk(SQLGetData(handle, 15, SQL_C_SSHORT, &scale, 0, &length)))
        fail("获取字段类型 %c 的信息的最大小数位时发生错误：%s");
    info.maximumScale = length == SQL_NULL_DATA ? 0 : scale;
}

// Runs the statements in order and stops at the first failure. Inside a transaction the earlier
// steps are then rolled back; without one, those already run are not undone here.
void COdbcDatabase::RunPlan(const std::vector<PlannedStatement> &plan, bool inTransaction)
{
    RefPtr<COdbcTransaction> transaction;
    if (inTransaction)
        transaction = AdoptRef(BeginTrans());
    for (const PlannedStatement &step : plan)
    {
        if (Execute(step.sql) == -1)
        {
            // The message is put together before the rollback, so it carries the error of the
            // statement that failed.
            const std::string message =
                FormatText(step.failureFormat.c_str(), step.sql.c_str(), GetErrorMessage().c_str());
            if (transaction != nullptr)
                SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
            throw CThrow(-1, message);
        }
    }
    if (transaction != nullptr)
        transaction->Commit();
}

// repeatAction matters only when the name is taken: A changes the existing table, D drops the
// table or view and creates the table anew, and other letters, among them the initial E, throw.
std::int32_t COdbcDatabase::CreateTable(CExtendData *description)
{
    try
    {
        const TableDescription table = ReadTableDescription(description, "扩展数据中必须存在要创建的数据库表名");
        const std::string existing = ObjectType(m_connection, table.table);
        std::vector<PlannedStatement> plan;
        if (!existing.empty())
        {
            if (table.repeatAction == 'A')
                return ModifyTable(description);
            if (table.repeatAction != 'D')
                throw CThrow(-1, FormatText("已经存在于要创建的表 %s 同名的表或视图", table.table.c_str()));
            if (IsType(existing, "table"))
                plan.push_back(
                    {FormatText("DROP TABLE %s", table.table.c_str()), "执行删除原对象的sql语句（%s）时发生错误：%s"});
            else if (IsType(existing, "view"))
                plan.push_back(
                    {FormatText("DROP VIEW %s", table.table.c_str()), "执行删除原对象的sql语句（%s）时发生错误：%s"});
            else
                throw CThrow(-1, FormatText("不能处理的对象类型：%s", existing.c_str()));
        }
        // Planning comes before the first statement, so a field that is too long throws while the
        // old table is still in place.
        const std::vector<PlannedStatement> create =
            PlanCreateTable(table, [this](COdbcTypeInfo &info) { GetTypeInfo(info); });
        plan.insert(plan.end(), create.begin(), create.end());
        // Except on Oracle, the drop and the create share one transaction, so the rollback after a
        // failed CREATE TABLE covers the DROP before it.
        RunPlan(plan, GetDbmsKind(m_connection) != OracleDbms);
        return 0;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        throw;
    }
}

// Failure reaches the caller in two ways. An engine other than Oracle and SQL Server gives -1 with
// the error code and message set, while a CThrow is recorded and thrown again. CreateTable passes
// both on when it hands over to this method.
std::int32_t COdbcDatabase::ModifyTable(CExtendData *description)
{
    try
    {
        const TableDescription table = ReadTableDescription(description, "扩展数据中必须存在要修改的数据库表名");
        const std::string existing = ObjectType(m_connection, table.table);
        if (IsType(existing, "view"))
            throw CThrow(-1, FormatText("存在名称为 %s 的视图，不能作为表来修改", table.table.c_str()));
        if (!existing.empty() && !IsType(existing, "table"))
            throw CThrow(-1, FormatText("存在名称为 %s 的类型为 %s 的对象，不能作为表来修改", table.table.c_str(),
                                        existing.c_str()));
        switch (GetDbmsKind(m_connection))
        {
        case OracleDbms:
            return AlterTableOracle(description);
        case SqlServerDbms:
            return AlterTable(description);
        default: {
            std::string name;
            GetDbmsName(m_connection, name);
            SetErrorCode(-1);
            SetErrorMessage(FormatText("不能修改数据库 %s 中的表 %s：只支持 Oracle 和 SQL Server", name.c_str(),
                                       table.table.c_str()));
            return -1;
        }
        }
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        throw;
    }
}

PresentTable COdbcDatabase::ReadPresentTable(const std::string &table)
{
    PresentTable present;
    COdbcColumnInfoList columns;
    GetTableColumns(table, columns);
    // Only SQL_NO_NULLS counts as not nullable, so a column whose null state the driver does not
    // know is taken as nullable.
    for (const auto &column : columns)
        present.columns.push_back({column->name, column->nullable != SQL_NO_NULLS});
    GetPrimaryKey(m_connection, table, present.keyColumns, present.keyName);
    return present;
}

std::int32_t COdbcDatabase::AlterTableOracle(CExtendData *description)
{
    const TableDescription table = ReadTableDescription(description, "扩展数据中必须存在要修改的数据库表名");
    // The whole plan is worked out before its first statement runs. As nothing is rolled back
    // here, this keeps a faulty description from leaving the table half changed.
    const std::vector<PlannedStatement> plan =
        PlanAlterTableOracle(table, ReadPresentTable(table.table), [this](COdbcTypeInfo &info) { GetTypeInfo(info); });
    // Oracle commits around each DDL statement on its own.
    RunPlan(plan, false);
    return 0;
}

std::int32_t COdbcDatabase::AlterTable(CExtendData *description)
{
    const TableDescription table = ReadTableDescription(description, "扩展数据中必须存在要修改的数据库表名");
    // Called while planning, and only for a changed key on a table without a constraint name. A
    // failed sequence read becomes a CThrow, so planning ends before a statement of the plan runs.
    const auto nextKeyNumber = [this] {
        std::int32_t value = 0;
        if (NextSequenceValue("PKNAME", value) != 0)
            throw CThrow(GetErrorCode(), GetErrorMessage());
        return value;
    };
    const std::vector<PlannedStatement> plan = PlanAlterTableSqlServer(
        table, ReadPresentTable(table.table), [this](COdbcTypeInfo &info) { GetTypeInfo(info); }, nextKeyNumber);
    RunPlan(plan, true);
    return 0;
}
