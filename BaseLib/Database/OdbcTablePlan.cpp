/*
 * Turns a table description into an ordered list of SQL statements that create or change the
 * table, without running them. ReadTableDescription fills a TableDescription from the extended
 * data; the plan functions then build the columns through DefineColumn, which asks the
 * TypeInfoSource for type names, and add the key statements. The list has to run in its own order,
 * since a later statement can rest on an earlier one, such as a key on a column just added. Faults
 * found in the description are thrown during planning, before a statement of the plan can run.
 */
#include "BaseLib/Database/OdbcTablePlan.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/AsciiCase.h"

namespace
{
constexpr int kTableNameId = 3025;
constexpr int kRepeatActionId = 4050;
constexpr int kFieldPropertyId = 23009;
constexpr int kPrimaryKeyId = 23003;
constexpr int kKeyNameId = 10;
constexpr int kFieldNameId = 3010;
constexpr int kFieldTypeId = 3011;
constexpr int kFieldLengthId = 3012;
constexpr int kFieldDecimalsId = 3013;
constexpr int kNullableId = 3016;
constexpr int kDefaultValueId = 3017;

const char *const kDropConstraintFailure = "在执行更新数据库表时，执行删除不需要约束的sql语句（%s）发生错误：%s";
const char *const kAddColumnsFailure = "执行更新数据库表的sql语句（%s）时发生错误：%s";
const char *const kKeyFailure = "执行创建数据库表主键的sql语句（%s）时发生错误：%s";

// Ignores ASCII letter case, as a database may report a name in another case than the description
// has: "Name" and "NAME" match. Both texts are taken by value because they are changed here.
bool SameName(std::string first, std::string second)
{
    platform::ToUpperAscii(first);
    platform::ToUpperAscii(second);
    return first == second;
}

// The parts a, b and c give "a,b,c"; no parts give an empty text.
std::string Join(const std::vector<std::string> &parts)
{
    std::string text;
    for (const std::string &part : parts)
        text = text.empty() ? part : FormatText("%s,%s", text.c_str(), part.c_str());
    return text;
}

bool IsNumberLiteral(const std::string &text)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    std::strtod(text.c_str(), &end);
    // strtod has to use up the whole text, so "12abc" fails. It would also accept hexadecimal,
    // infinity and NaN forms, which the letter search shuts out; "1e5" still passes.
    return end != nullptr && *end == '\0' && text.find_first_of("xXpPnNiI") == std::string::npos;
}

// A text default as the designer wrote it, with or without its quotes: one quote at each end is the
// designer's, everything between is the value.
std::string DefaultLiteral(std::string text)
{
    // Both 'abc' and abc end up as the value abc. In 'it's' only the outer quotes go, and the
    // inner one is left to SqlLiteral.
    if (!text.empty() && text.front() == '\'')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '\'')
        text.pop_back();
    return SqlLiteral('C', text);
}

// The result points into present.columns, so it holds only while that vector is unchanged. Null
// means the table has no such column.
const PresentColumn *FindPresent(const PresentTable &present, const std::string &name)
{
    for (const PresentColumn &column : present.columns)
        if (SameName(column.name, name))
            return &column;
    return nullptr;
}

// Keeps the order of the description and checks each name before it goes into a statement. An
// empty list or an empty entry throws, so a PRIMARY KEY clause without columns is not planned.
std::string KeyColumnList(const TableDescription &description)
{
    if (description.keyColumns.empty())
        throw CThrow(-1, "缺少主键字段");
    for (const std::string &column : description.keyColumns)
    {
        if (column.empty())
            throw CThrow(-1, "缺少主键字段");
        CheckedSqlName(column);
    }
    return Join(description.keyColumns);
}

// Order counts, so a key on (A,B) differs from one on (B,A), while letter case does not. Empty
// entries throw before the sizes are compared. The constraint's name is not compared, so a new
// name alone does not rebuild the key.
bool KeyUnchanged(const TableDescription &description, const PresentTable &present)
{
    for (const std::string &column : description.keyColumns)
        if (column.empty())
            throw CThrow(-1, "缺少主键字段");
    if (description.keyColumns.size() != present.keyColumns.size())
        return false;
    for (std::size_t index = 0; index < present.keyColumns.size(); ++index)
        if (!SameName(description.keyColumns[index], present.keyColumns[index]))
            return false;
    return true;
}

// The key statements of a change: a drop of the present constraint when the key changes, and the new key.
// unnamedKey names a changed key when the table has no constraint yet.
void PlanKeyChange(const TableDescription &description, const PresentTable &present,
                   const std::function<std::string()> &unnamedKey, std::vector<PlannedStatement> &drops,
                   std::vector<PlannedStatement> &keys)
{
    // Without a key section in the description, the table keeps the key it has.
    if (!description.hasKey || KeyUnchanged(description, present))
        return;
    // The new key takes over the name of the constraint it replaces, and the description's key
    // name is then not used. unnamedKey is called only when there is no such name, which matters
    // when a call uses up a number.
    std::string name = present.keyName;
    if (!name.empty())
    {
        CheckedSqlName(name);
        // The drop and the new key go into separate lists so that the caller can put the column
        // changes between them.
        drops.push_back({FormatText("ALTER TABLE %s DROP CONSTRAINT %s", description.table.c_str(), name.c_str()),
                         kDropConstraintFailure});
    }
    else
        name = unnamedKey();
    CheckedSqlName(name);
    const std::string columns = KeyColumnList(description);
    keys.push_back({FormatText("ALTER TABLE %s ADD CONSTRAINT %s PRIMARY KEY (%s)", description.table.c_str(),
                               name.c_str(), columns.c_str()),
                    kKeyFailure});
}

std::string RequiredKeyName(const TableDescription &description)
{
    if (description.keyName.empty())
        throw CThrow(-1, "缺少主键名称");
    return description.keyName;
}
} // namespace

TableDescription ReadTableDescription(CExtendData *description, const char *missingTableMessage)
{
    TableDescription read;
    if (description == nullptr || description->GetString(kTableNameId, read.table) < 0 || read.table.empty())
        throw CThrow(-1, missingTableMessage);
    CheckedSqlName(read.table);
    description->GetChar(kRepeatActionId, read.repeatAction, 'E');

    CExtendDataArray sections;
    description->CollectChildren(kFieldPropertyId, sections);
    for (std::size_t index = 0; index < sections.size(); ++index)
    {
        CExtendData &section = *sections[index];
        TableField field;
        if (section.GetString(kFieldNameId, field.name) < 0 || field.name.empty())
            throw CThrow(-1, FormatText("创建数据库表 %s 时，第 %d 个字段缺少字段名", read.table.c_str(),
                                        static_cast<int>(index)));
        CheckedSqlName(field.name);
        // The last arguments match the initial values of TableField: letter C, length 10, no
        // decimals, nullable.
        section.GetChar(kFieldTypeId, field.typeLetter, 'C');
        section.GetInt(kFieldLengthId, field.length, 10);
        section.GetCharAsInt(kFieldDecimalsId, field.decimals, 0);
        section.GetString(kDefaultValueId, field.defaultValue);
        section.GetCharAsInt(kNullableId, field.nullable, 1);
        read.fields.push_back(field);
    }

    const RefPtr<CExtendData> key = AdoptRef(description->FindChild(kPrimaryKeyId));
    if (key != nullptr)
    {
        // Set even when the section holds no name or columns. Those are judged during planning,
        // and the key column names are stored unchecked until KeyColumnList sees them.
        read.hasKey = true;
        key->GetString(kKeyNameId, read.keyName);
        CExtendDataArray columns;
        key->CollectChildren(kFieldNameId, columns);
        for (const RefPtr<CExtendData> &column : columns)
            read.keyColumns.push_back(column->AsText());
    }
    return read;
}

// Leaves out the null part because each plan adds it by its own rule. The spelling is the name to
// write: the database's own for an existing column, the description's for a new one.
std::string DefineColumn(const TableDescription &description, std::size_t fieldIndex, const std::string &spelling,
                         const TypeInfoSource &typeInfo)
{
    const TableField &field = description.fields[fieldIndex];
    const char *name = spelling.c_str();
    // The type source works from sqlType and typeLetter, so both are set before it is called.
    COdbcTypeInfo info;
    info.typeLetter = field.typeLetter;
    std::string text;
    switch (field.typeLetter)
    {
    case 'A':
    case 'M':
    case 'R':
        info.sqlType = SQL_LONGVARCHAR;
        typeInfo(info);
        text = FormatText("%s %s", name, info.typeName.c_str());
        break;
    case 'C':
        info.sqlType = SQL_CHAR;
        typeInfo(info);
        // columnSize is the largest length the data source takes for this type. With a limit of
        // 8000, a length of 9000 is refused here and not by a failing statement.
        if (field.length > info.columnSize)
            throw CThrow(-1, FormatText("字段 %s 的长度大于数据源允许的最大长度 %d", name, info.columnSize));
        text = FormatText("%s %s(%d)", name, info.typeName.c_str(), field.length);
        break;
    case 'D':
    case 'T':
        info.sqlType = SQL_TIMESTAMP;
        typeInfo(info);
        text = FormatText("%s %s", name, info.typeName.c_str());
        break;
    case 'G':
    case 'S':
    case 'U':
        // For these three letters the field's own length is ignored and 25 is written.
        info.sqlType = SQL_CHAR;
        typeInfo(info);
        text = FormatText("%s %s(%d)", name, info.typeName.c_str(), 25);
        break;
    case 'N':
        info.sqlType = SQL_DECIMAL;
        typeInfo(info);
        if (field.length > info.columnSize)
            throw CThrow(-1, FormatText("字段 %s 的长度大于数据源允许的最大长度 %d", name, info.columnSize));
        // The creation parameters tell whether the type takes a precision and a scale. Given
        // "precision,scale", length 12 with 2 decimals is written as (12,2); without a comma the
        // type name stands alone.
        if (info.createParams.find(',') != std::string::npos)
            text = FormatText("%s %s(%d,%d)", name, info.typeName.c_str(), field.length, field.decimals);
        else
            text = FormatText("%s %s", name, info.typeName.c_str());
        break;
    case 'Z':
        // The type name is fixed, so the data source is not asked.
        text = FormatText("%s INTEGER", name);
        break;
    default:
        throw CThrow(-1, FormatText("字段（%s）为不认识的字段类型（%c）", name, field.typeLetter));
    }
    // Only the letters C and N get a DEFAULT. A default given for another letter is passed over
    // without an error.
    if (!field.defaultValue.empty() && field.typeLetter == 'C')
        text += " DEFAULT " + DefaultLiteral(field.defaultValue);
    else if (!field.defaultValue.empty() && field.typeLetter == 'N')
    {
        // Written as it stands, so it has to be a number and nothing else.
        if (!IsNumberLiteral(field.defaultValue))
            throw CThrow(-1, FormatText("字段 %s 的缺省值 %s 不是数字", name, field.defaultValue.c_str()));
        text += " DEFAULT " + field.defaultValue;
    }
    return text;
}

// Plans the table with its columns first and the primary key as a constraint of its own after it.
// For a key PK_T on ID, the second statement adds CONSTRAINT PK_T PRIMARY KEY (ID). A key section
// without a name or without columns throws.
std::vector<PlannedStatement> PlanCreateTable(const TableDescription &description, const TypeInfoSource &typeInfo)
{
    std::vector<std::string> definitions;
    for (std::size_t index = 0; index < description.fields.size(); ++index)
    {
        std::string definition = DefineColumn(description, index, description.fields[index].name, typeInfo);
        if (description.fields[index].nullable != 1)
            definition += " NOT NULL";
        definitions.push_back(definition);
    }
    std::vector<PlannedStatement> plan;
    if (!definitions.empty())
        plan.push_back({FormatText("CREATE TABLE %s (%s)", description.table.c_str(), Join(definitions).c_str()),
                        "执行创建数据库表的sql语句（%s）时发生错误：%s"});
    if (description.hasKey)
    {
        const std::string name = RequiredKeyName(description);
        CheckedSqlName(name);
        const std::string columns = KeyColumnList(description);
        plan.push_back({FormatText("ALTER TABLE %s ADD CONSTRAINT %s PRIMARY KEY (%s)", description.table.c_str(),
                                   name.c_str(), columns.c_str()),
                        kKeyFailure});
    }
    return plan;
}

// Plans a change for Oracle, gathering new columns into one ADD and existing ones into one MODIFY.
// Columns that the description does not list stay in the table, unlike in the SQL Server plan.
std::vector<PlannedStatement> PlanAlterTableOracle(const TableDescription &description, const PresentTable &present,
                                                   const TypeInfoSource &typeInfo)
{
    std::vector<std::string> modified;
    std::vector<std::string> added;
    for (std::size_t index = 0; index < description.fields.size(); ++index)
    {
        const TableField &field = description.fields[index];
        const PresentColumn *existing = FindPresent(present, field.name);
        std::string definition = DefineColumn(description, index, existing ? existing->name : field.name, typeInfo);
        if (existing != nullptr)
        {
            // Oracle refuses to set a column to the null state it already has, so the null part is
            // written only when it changes. A NOT NULL column that stays NOT NULL gets neither
            // word.
            if (field.nullable == 0 && existing->nullable)
                definition += " NOT NULL";
            else if (field.nullable != 0 && !existing->nullable)
                definition += " NULL";
            modified.push_back(definition);
        }
        else
            added.push_back(field.nullable == 0 ? definition + " NOT NULL" : definition);
    }
    std::vector<PlannedStatement> drops;
    std::vector<PlannedStatement> keys;
    PlanKeyChange(
        description, present, [&] { return RequiredKeyName(description); }, drops, keys);

    // The old key goes first because it can stand in the way of changes to its columns. The new
    // key comes last, when its columns exist in their final form.
    std::vector<PlannedStatement> plan = drops;
    const char *table = description.table.c_str();
    if (!added.empty())
        plan.push_back({FormatText("ALTER TABLE %s ADD (%s)", table, Join(added).c_str()), kAddColumnsFailure});
    if (!modified.empty())
        plan.push_back({FormatText("ALTER TABLE %s MODIFY (%s)", table, Join(modified).c_str()),
                        "在执行更新数据库表sql语句（%s）时发生错误：%s"});
    plan.insert(plan.end(), keys.begin(), keys.end());
    return plan;
}

// Plans a change for SQL Server. For a table with columns A and B and a description with A and a
// new, not nullable C, the plan adds C, alters A, sets C to NOT NULL and drops B. A key change
// puts its drop before all this and the new key after it.
std::vector<PlannedStatement> PlanAlterTableSqlServer(const TableDescription &description, const PresentTable &present,
                                                      const TypeInfoSource &typeInfo,
                                                      const std::function<std::int32_t()> &nextKeyNumber)
{
    const char *table = description.table.c_str();
    const char *const alterFailure = "在执行更新数据库表时，执行更新字段的sql语句（%s）发生错误：%s";
    std::vector<std::string> added;
    std::vector<PlannedStatement> alters;
    for (std::size_t index = 0; index < description.fields.size(); ++index)
    {
        const TableField &field = description.fields[index];
        const PresentColumn *existing = FindPresent(present, field.name);
        const std::string definition =
            DefineColumn(description, index, existing ? existing->name : field.name, typeInfo);
        if (existing != nullptr)
        {
            const std::string nullPart = field.nullable == 0 ? " NOT NULL" : "";
            // ALTER COLUMN takes a single column, so each existing column gets its own statement,
            // even when nothing about it differs.
            alters.push_back(
                {FormatText("ALTER TABLE %s ALTER COLUMN %s%s", table, definition.c_str(), nullPart.c_str()),
                 alterFailure});
        }
        else
        {
            added.push_back(definition);
            // A new column is added nullable first, so the rows already there can take it.
            if (field.nullable == 0)
                alters.push_back(
                    {FormatText("ALTER TABLE %s ALTER COLUMN %s NOT NULL", table, definition.c_str()), alterFailure});
        }
    }
    std::vector<std::string> dropped;
    // A present column without a field of the same name is dropped along with its data, so the
    // description has to list every column that is to stay.
    for (const PresentColumn &column : present.columns)
    {
        bool kept = false;
        for (const TableField &field : description.fields)
            kept = kept || SameName(field.name, column.name);
        if (!kept)
        {
            // This name comes from the database and not from the description, whose names were
            // checked on reading, so it is checked here.
            CheckedSqlName(column.name);
            dropped.push_back(column.name);
        }
    }
    std::vector<PlannedStatement> drops;
    std::vector<PlannedStatement> keys;
    // A number is drawn only when the key changes and the table has no constraint name; the number
    // 7 gives PK_7.
    PlanKeyChange(
        description, present, [&] { return FormatText("PK_%d", nextKeyNumber()); }, drops, keys);

    std::vector<PlannedStatement> plan = drops;
    if (!added.empty())
        plan.push_back({FormatText("ALTER TABLE %s ADD %s", table, Join(added).c_str()), kAddColumnsFailure});
    // The alters follow the ADD because some of them set NOT NULL on columns it creates. The key
    // waits for them, since SQL Server takes only NOT NULL columns into a primary key.
    plan.insert(plan.end(), alters.begin(), alters.end());
    if (!dropped.empty())
        plan.push_back({FormatText("ALTER TABLE %s DROP COLUMN %s", table, Join(dropped).c_str()),
                        "在执行更新数据库表时，执行删除不需要字段的sql语句（%s）发生错误：%s"});
    plan.insert(plan.end(), keys.begin(), keys.end());
    return plan;
}
