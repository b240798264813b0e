// Record events announced without writing, new record ids, stored procedures through the server's procedure
// page, and the condition that limits a form's records to those the user's posts may use.
#include <cstdio>
#include <vector>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyRecordsBodies.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

namespace recordfamily
{
namespace
{
// The kind selects both the texts and the parser notification, so a new kind needs a case in
// TextsOf and in the final switch of SendRecordEvent.
enum class RecordEvent
{
    Updated,
    Deleted,
    Inserted
};

struct RecordEventTexts
{
    // Error text for a call whose first parameter holds no record value; title is the heading of
    // the trace lines.
    const char *missing;
    const char *title;
};

RecordEventTexts TextsOf(RecordEvent kind)
{
    switch (kind)
    {
    case RecordEvent::Updated:
        return {"没有设置修改记录的参数", "修改记录"};
    case RecordEvent::Deleted:
        return {"没有设置删除记录的参数", "删除记录"};
    case RecordEvent::Inserted:
    default:
        return {"没有设置插入记录的参数", "插入记录"};
    }
}

// Appends without looking for an existing entry, so adding one name twice leaves two entries in
// the section.
void AddNamedValue(CExtendData *section, const std::string &name, const std::string &value)
{
    CExtendData *entry = section->AddSection(DataItem::FieldValueSection);
    entry->AddStringItem(DataItem::fieldName, name.c_str());
    entry->AddStringItem(DataItem::fieldValue, value.c_str());
}

// Builds an event record of the shape root, data source, table, record value, and passes it to the
// parser's handler for the kind. No record is written here: the values come from the call's own
// expressions, and the dictionary supplies the table name and the key fields.
std::int32_t SendRecordEvent(FamilyCall &call, RecordEvent kind)
{
    const RecordEventTexts texts = TextsOf(kind);
    CExtendData *parameter = GetCallParameter(0, call.callRecord);
    // FindChild hands over a reference, which AdoptRef takes so that it is released on every
    // return below. A missing parameter and a parameter without a record value both end as null
    // and give the same error.
    const RefPtr<CExtendData> record =
        AdoptRef(parameter != nullptr ? parameter->FindChild(DataItem::RecordValue) : nullptr);
    if (!record)
        return Fail(call, texts.missing);
    CPageParser &parser = call.parser;
    try
    {
        const std::string id = record->GetString(DataItem::dataDictionaryID);
        if (id.empty())
            throw CThrow(-1, "插入表单记录操作必须提供数据字典!");
        CDataDict *dictionary = parser.GetDataDict(id, 0);
        if (dictionary == nullptr)
            throw CThrow(-1, "插入表单记录设置的数据字典不存在");
        const RefPtr<CExtendDataSection> event = MakeRef<CExtendDataSection>();
        event->SetID(DataItem::RootSection);
        CExtendData *table =
            event->AddSection(DataItem::DataSourceProperty)->AddSection(DataItem::TablePropertySection);
        table->AddStringItem(DataItem::dataDictionaryID, dictionary->GetName().c_str());
        table->AddStringItem(DataItem::tableName, dictionary->GetTableName().c_str());
        CExtendData *values = table->AddSection(DataItem::RecordValue);
        // The key section sits inside the record value, beside the plain field entries, and exists
        // even when no key field is supplied.
        CExtendData *primaryKey = values->AddSection(DataItem::PrimaryKey);
        std::vector<std::string> keys;
        dictionary->GetPrimaryKeyFields(keys);

        CExtendDataArray fields;
        record->CollectByPath(fields, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
        for (const RefPtr<CExtendData> &field : fields)
        {
            const std::string name = field->GetString(DataItem::fieldName);
            if (name.empty())
                continue;
            // A field the dictionary does not know is left out without an error, and the remaining
            // fields are still announced.
            CExtendData *definition = dictionary->FindFieldRecord(name, 0);
            if (definition == nullptr)
                continue;
            // Stays empty when the field has no expression, and the field is then announced with
            // an empty value.
            std::string value;
            if (const RefPtr<CExtendData> expression = AdoptRef(field->FindChild(DataItem::ExpressionSection)))
            {
                CBase &evaluator = Evaluator(call);
                std::int32_t valueType = 0;
                // One failed expression abandons the whole event. The throw comes before the
                // switch below, so no receiver sees a record with only part of its fields.
                if (evaluator.EvaluateExpression(expression.Get(), call.runningFlow, value, valueType,
                                                 call.flowParameters, call.localVariables) == -1)
                    throw CThrow(-1, FormatText("计算字段（%s）值发生错误：%s",
                                                definition->GetString(DataItem::fieldName).c_str(),
                                                evaluator.GetErrorMessage().c_str()));
            }
            AddNamedValue(values, name, value);
            // A key field is entered twice, once among the values and once under the primary key.
            // With the key RUID and the fields ruid=7 and NAME=x, the values hold both and the key
            // section holds ruid=7.
            for (const std::string &key : keys)
                if (EqualsNoCase(key, name))
                    AddNamedValue(primaryKey, name, value);
            parser.Trace(texts.title, FormatText("字段值：%s=%s", name.c_str(), value.c_str()), __LINE__);
        }
        // The event is complete at this point. The parser is passed both as sender arguments and
        // as the object called, and only a result of -1 is reported as a failure; other results
        // become 0.
        std::int32_t result = 0;
        switch (kind)
        {
        case RecordEvent::Updated:
            result = parser.OnRecordUpdated(CPageParser::kChangeHere, &parser, &parser, event.Get());
            break;
        case RecordEvent::Deleted:
            result = parser.OnRecordDeleted(CPageParser::kChangeHere, &parser, &parser, event.Get());
            break;
        case RecordEvent::Inserted:
            result = parser.OnRecordInserted(CPageParser::kChangeHere, &parser, &parser, event.Get());
            break;
        }
        // A receiver that failed keeps its reason in the parser's error text.
        return result == -1 ? -1 : 0;
    }
    catch (const CThrow &failure)
    {
        parser.SetError(failure);
        return -1;
    }
    catch (...)
    {
        // Exceptions of other types also end as -1, so none of them leaves the handler.
        return -1;
    }
}
} // namespace

std::int32_t SendUpdateRecordEvent(FamilyCall &call)
{
    return SendRecordEvent(call, RecordEvent::Updated);
}

std::int32_t SendDeleteRecordEvent(FamilyCall &call)
{
    return SendRecordEvent(call, RecordEvent::Deleted);
}

std::int32_t SendInsertRecordEvent(FamilyCall &call)
{
    return SendRecordEvent(call, RecordEvent::Inserted);
}

// Asks the server for a new id and delivers it to every output parameter. The failure text is held
// by the client object, so it has to be moved to the parser before the client is released on
// return. The server call's result is passed on unchanged.
std::int32_t GenerateRUID(FamilyCall &call)
{
    const RefPtr<CServerClient> client = call.parser.MakeServerClient(std::string());
    std::string ruid;
    const std::int32_t result = client->GenerateRUID(ruid);
    if (result == 0)
        call.parser.DeliverToOutputs(call.callRecord, ruid, call.flowParameters, call.localVariables);
    else
    {
        std::string reason;
        client->TakeErrorMessage(reason);
        call.parser.SetErrorMessage(reason);
    }
    return result;
}

// Runs in three stages: evaluate all inputs, call the procedure once, then copy the returned
// values into the output definitions. The early returns for a missing function, a refused name or
// a failed input all come before the server call, so in those cases the procedure has not run.
std::int32_t CallDBProcedure(FamilyCall &call)
{
    constexpr char kTitle[] = "调用存储过程";
    CPageParser &parser = call.parser;
    parser.Trace(kTitle, std::string(), __LINE__);
    CExtendData *parameter = GetCallParameter(0, call.callRecord);
    const RefPtr<CExtendData> function =
        AdoptRef(parameter != nullptr ? parameter->FindChild(kFunctionSection) : nullptr);
    if (!function)
        return Fail(call, "没有设置调用的数据库存储过程");
    const std::string dataSource = function->GetString(DataItem::URL);
    const std::string procedure = function->GetString(parseritem::methodName);
    // The name is checked before any input expression is evaluated, so a refused name has no side
    // effects from the expressions.
    if (!IsSqlName(procedure, parser))
        return -1;

    const RefPtr<CNameValueList> inputs = MakeRef<CNameValueList>();
    CExtendDataArray definitions;
    function->CollectByPath(definitions, parseritem::ParameterSection, parseritem::InputSection,
                            parseritem::ParameterSection, -1);
    for (const RefPtr<CExtendData> &definition : definitions)
    {
        const std::string name = definition->GetString(DataItem::paramName);
        std::string text;
        if (const RefPtr<CExtendData> expression = AdoptRef(definition->FindChild(DataItem::ExpressionSection)))
        {
            CBase &evaluator = Evaluator(call);
            std::int32_t valueType = 0;
            // A procedure is never run with an input that could not be computed.
            if (evaluator.EvaluateExpression(expression.Get(), call.runningFlow, text, valueType, call.flowParameters,
                                             call.localVariables) == -1)
                return Fail(call, FormatText("计算存储过程参数（%s）值发生错误：%s", name.c_str(),
                                             evaluator.GetErrorMessage().c_str()));
        }
        // Inputs are added in the order of their definitions. One without an expression is still
        // sent, under its name and with empty text.
        inputs->Add(name, text);
        parser.Trace(kTitle, FormatText("参数值：%s=%s", name.c_str(), text.c_str()), __LINE__);
    }
    parser.Trace(kTitle, procedure, __LINE__);

    const RefPtr<CServerDataSource> source = parser.MakeDataSource(std::string());
    const RefPtr<CNameValueList> outputs = MakeRef<CNameValueList>();
    const std::int32_t result = source->ExecuteProcedure(procedure, inputs.Get(), outputs.Get(), dataSource);
    // Only -1 counts as failure. Any other result goes on to the outputs and is returned to the
    // flow as it is.
    if (result == -1)
    {
        std::string reason;
        source->TakeErrorMessage(reason);
        parser.SetErrorMessage(reason);
        return -1;
    }
    const RefPtr<CExtendData> outputSection =
        AdoptRef(function->FindItemByPath(parseritem::ParameterSection, parseritem::OutputSection, -1));
    if (outputSection)
    {
        CExtendDataArray outputDefinitions;
        outputSection->CollectChildren(parseritem::ParameterSection, outputDefinitions);
        // Outputs are matched by name, not by position. If the server returns B=2 and a=1 for the
        // definitions A and B, A receives 1 and B receives 2. When a name is returned twice, the
        // first one counts.
        for (const RefPtr<CExtendData> &definition : outputDefinitions)
        {
            const std::string name = definition->GetString(DataItem::paramName);
            std::string value;
            for (std::int32_t index = 0; index < outputs->GetCount(); ++index)
            {
                std::string returnedName;
                std::string returnedValue;
                outputs->GetAt(index, returnedName, returnedValue);
                if (EqualsNoCase(returnedName, name))
                {
                    value = returnedValue;
                    break;
                }
            }
            // An output the server did not return is set to empty text, so a value from an earlier
            // call does not remain in the definition.
            definition->SetString(DataItem::fieldValue, value);
            parser.Trace(kTitle, FormatText("输出参数值：%s=%s", name.c_str(), value.c_str()), __LINE__);
        }
        parser.SetOutputParameters(outputSection.Get(), call.flowParameters, call.localVariables);
    }
    return result;
}

// Produces a condition text for use in a WHERE clause; it runs no query itself. Input 0 is the
// dictionary id and input 1 the permission kind, from 0 to 3. The condition names the dictionary's
// table directly, so the query that uses it must select from that table without an alias.
std::int32_t GetRecordRightFilter(FamilyCall &call)
{
    CPageParser &parser = call.parser;
    const std::string id = InputText(call, 0);
    if (id.empty())
        return Fail(call, "没有设置获取记录过滤条件所需要数据字典参数");
    CDataDict *dictionary = parser.GetDataDict(id, 0);
    if (dictionary == nullptr)
        return Fail(call, "设置获取记录过滤条件所要的数据字典不存在");
    int kind = 2;
    // Empty text or "x" makes sscanf convert nothing, and "4" is out of range; both are refused.
    // The initial 2 therefore never serves as a default.
    if (std::sscanf(InputText(call, 1).c_str(), "%d", &kind) != 1 || kind < 0 || kind > 3)
        return Fail(call, "没有设置获取记录过滤条件所需要的权限类型参数，或者参数设置不正确");

    std::string condition;
    try
    {
        // Table names stand in the SQL as identifiers and are checked as such, while user and post
        // ids are values and go through SqlLiteral. The permission table's name is derived from
        // the record table: ORDERS gives ORDERS_P_.
        const std::string table = CheckedSqlName(dictionary->GetTableName());
        const std::string permissions = CheckedSqlName(table + "_P_");
        const char *t = table.c_str();
        const char *p = permissions.c_str();
        CDesktopInfo *desktop = parser.GetDesktopInfo();
        const std::string user = SqlLiteral('C', desktop != nullptr ? desktop->GetUserID() : std::string());
        std::vector<std::string> posts;
        if (desktop != nullptr)
            for (const std::string &post : desktop->GetPostIDs())
                posts.push_back(SqlLiteral('C', post));

        std::string postList;
        std::string exclusion;
        // Builds two texts from the posts: a comma list for IN(...), and one NOT IN test per post
        // joined by AND. With two posts, the second text holds only when neither post is listed
        // for the record.
        for (const std::string &post : posts)
        {
            postList += (postList.empty() ? "" : ",") + post;
            const std::string notIn =
                FormatText("%s NOT IN(SELECT %s.POSTID FROM %s WHERE %s.PERMISSIONTYPE=%d AND %s.RECORDID=%s.RUID)",
                           post.c_str(), p, p, p, kind, p, t);
            exclusion += (exclusion.empty() ? "" : " AND ") + notIn;
        }
        if (posts.empty())
        {
            postList = "'_NOPOST_'";
            exclusion = "1=1";
        }
        // SQL substring counts from 1, so kind 0 reads the first character of PERMISSIONTYPE and
        // kind 2 the third.
        const int position = kind + 1;
        // The character at that position decides. Null or a blank admits everyone; C admits the
        // creator and the listed posts; A admits everyone except users with a listed post; R
        // admits only the listed posts. The PERMISSIONTYPE of the permission table is compared
        // with the kind itself, not with the position. The arguments must follow the placeholders
        // exactly.
        condition =
            FormatText("(({fn substring(PERMISSIONTYPE,%d,1)} IS NULL) OR {fn substring(PERMISSIONTYPE,%d,1)}=' ' "
                       "OR ({fn substring(PERMISSIONTYPE,%d,1)}='C' AND (CREATORID=%s OR RUID IN (SELECT "
                       "RECORDID AS RUID FROM %s WHERE %s.PERMISSIONTYPE=%d AND POSTID IN(%s)))) OR ({fn "
                       "substring(PERMISSIONTYPE,%d,1)}='A' AND (%s)) OR ({fn substring(PERMISSIONTYPE,%d,1)}='R' "
                       "AND RUID IN (SELECT RECORDID AS RUID FROM %s WHERE %s.PERMISSIONTYPE=%d AND "
                       "POSTID IN(%s))))",
                       position, position, position, user.c_str(), p, p, kind, postList.c_str(), position,
                       exclusion.c_str(), position, p, p, kind, postList.c_str());
    }
    catch (const CThrow &failure)
    {
        parser.SetError(failure);
        return -1;
    }
    parser.DeliverToOutputs(call.callRecord, condition, call.flowParameters, call.localVariables);
    return 0;
}
} // namespace recordfamily
