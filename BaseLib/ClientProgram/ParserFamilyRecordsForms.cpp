// Records of a form's data dictionary written through the server's form pages: a new record from field
// expressions (its stored values handed back and announced), changed fields under a condition (the changed
// records read back and announced), and deletions by condition.
#include <vector>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyRecordsBodies.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormUpdateKinds.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/TempTrans.h"

namespace recordfamily
{
namespace
{
constexpr char kInsertTitle[] = "插入记录";
constexpr char kUpdateTitle[] = "修改记录";

RefPtr<CExtendDataSection> NewSection(int id)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

// Compares without case, so RUID and ruid count as the same field wherever written names or keys
// are checked.
bool Contains(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &entry : names)
        if (EqualsNoCase(entry, name))
            return true;
    return false;
}

char FieldTypeOf(CExtendData *definition)
{
    // C is the type when there is no definition, and it is also the default handed to GetChar.
    char type = 'C';
    if (definition != nullptr)
        definition->GetChar(DataItem::fieldType, type, 'C');
    return type;
}

// The server makes the value of a RUID field.
void ApplyRUIDRule(CExtendData *entry, const std::string &name)
{
    if (!EqualsNoCase(name, "RUID"))
        return;
    // Both callers run this after they have set parameterType, so the values given here are the
    // ones that stand for a RUID field.
    entry->SetChar(DataItem::valueMode, 2);
    entry->SetChar(DataItem::parameterType, 2);
    entry->SetChar(DataItem::fieldType, 'U');
}

// The dictionary fields of type 'O' whose control format names the field as its superior, in dictionary
// order; each one not yet written gets an entry of its own in the request.
void AddDependentFields(CDataDict &dictionary, const std::string &fieldName, CExtendData *request,
                        std::vector<std::string> &written)
{
    // Walks the whole dictionary for each field written. If CITYNAME has type O and its control
    // format names CITY as superior, writing CITY also adds an entry for CITYNAME.
    for (int index = 0; index < dictionary.GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary.GetFieldAt(index);
        if (field == nullptr || FieldTypeOf(field) != 'O')
            continue;
        const RefPtr<CExtendData> format = AdoptRef(field->FindChild(DataItem::CtrlFormatSection));
        if (!format || !EqualsNoCase(format->GetString(DataItem::superiorResourceID), fieldName))
            continue;
        const std::string name = field->GetString(DataItem::fieldName);
        if (name.empty() || Contains(written, name))
            continue;
        // Recording the name here keeps a later superior field from adding the entry again, and
        // makes Write skip the field if the record value also lists it.
        written.push_back(name);
        // The entry goes directly under the request root, beside the section that holds the
        // ordinary fields, not inside it.
        CExtendData *entry = request->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, name.c_str());
        entry->AddCharItem(DataItem::fieldType, 'O');
        entry->AddCharItem(DataItem::parameterType, 2);
        entry->AddCharItem(DataItem::valueMode, 2);
        entry->AddChild(format.Get());
    }
}

void Trace(FamilyCall &call, const char *title, const std::string &text)
{
    // The line number is taken here, so every trace made through this helper carries the same one;
    // the title and text tell the steps apart.
    call.parser.Trace(title, text, __LINE__);
}

// Fills the request's field section from the record value for both insert and update. It holds
// references only, so the call, dictionary, request and section must outlive it. It is created by
// listing the members in order, so reordering them changes what each initializer means.
struct FieldWriter
{
    FamilyCall &call;
    CDataDict &dictionary;
    CExtendDataSection &request;
    CExtendData &fields;
    const char *title;
    // False for an insert, true for an update. It decides where a field's type is read from and
    // which object evaluates the text expressions.
    bool update;
    // Names already entered, in order, including dependent fields and filled-in keys. UpdateRecord
    // reads it afterwards to choose the columns it reads back.
    std::vector<std::string> written;

    // One entry per field of the record value, each name once, unknown names skipped.
    void WriteAll(CExtendData *record)
    {
        CExtendDataArray items;
        record->CollectByPath(items, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
        for (const RefPtr<CExtendData> &item : items)
            Write(item.Get());
    }

    void Write(CExtendData *item)
    {
        const std::string name = item->GetString(DataItem::fieldName);
        if (name.empty())
            return;
        CExtendData *definition = dictionary.FindFieldRecord(name, 0);
        // When the record value lists a name twice, the first entry counts and the later one is
        // not even evaluated.
        if (definition == nullptr || Contains(written, name))
            return;
        // The entry is appended before its value is known. If the evaluation throws, the caller
        // gives up the whole request before sending it, so a half-filled entry never reaches the
        // server.
        CExtendData *entry = fields.AddSection(DataItem::FieldValueSection);
        const RefPtr<CExtendData> expression = AdoptRef(item->FindChild(DataItem::ExpressionSection));
        // An update takes the type from the item in the call, an insert from the dictionary. In an
        // update, an item without a type is therefore treated as text even if the dictionary says
        // B.
        const char type = update ? FieldTypeOf(item) : FieldTypeOf(definition);
        int parameterType = 2;
        if (type == 'B')
        {
            // Binary fields differ from text in three ways: they are marked 0 instead of 2, they
            // bring in no dependent fields, and without an expression their entry gets no value at
            // all.
            parameterType = 0;
            if (expression)
            {
                std::vector<unsigned char> bytes;
                // A binary value that cannot be computed must not be stored as an empty one.
                if (call.parser.EvaluateBinaryExpression(expression.Get(), call.runningFlow, bytes, call.flowParameters,
                                                         call.localVariables) == -1)
                    ThrowFieldError(definition, call.parser.GetErrorMessage());
                entry->SetBinary(DataItem::fieldValue, bytes.data(), static_cast<int>(bytes.size()));
            }
        }
        else
        {
            // Remains empty without an expression, and the empty text is then sent as the field's
            // value.
            std::string text;
            if (expression)
            {
                CBase &evaluator = update ? static_cast<CBase &>(call.parser) : Evaluator(call);
                std::int32_t valueType = 0;
                if (evaluator.EvaluateExpression(expression.Get(), call.runningFlow, text, valueType,
                                                 call.flowParameters, call.localVariables) == -1)
                    ThrowFieldError(definition, evaluator.GetErrorMessage());
            }
            AddDependentFields(dictionary, name, &request, written);
            entry->SetString(DataItem::fieldValue, text);
            Trace(call, title, FormatText("字段值：%s=%s", name.c_str(), text.c_str()));
        }
        // The name is recorded only after the value has been computed, which lets UpdateRecord
        // rely on each name here having an entry in the request.
        written.push_back(name);
        entry->SetString(DataItem::fieldName, name);
        entry->SetChar(DataItem::parameterType, static_cast<char>(parameterType));
        ApplyRUIDRule(entry, name);
    }

    // Key fields the record value left out go to the form page empty, for the server to fill.
    void WriteMissingKeys(const std::vector<std::string> &keys)
    {
        // Must run after WriteAll. Run earlier, it would record the keys as written, and the
        // values the call supplies for them would be skipped. With the keys RUID and CODE and a
        // record that gives CODE and NAME, only RUID is added here.
        for (const std::string &key : keys)
        {
            if (Contains(written, key))
                continue;
            CExtendData *entry = fields.AddSection(DataItem::FieldValueSection);
            entry->AddStringItem(DataItem::fieldName, key.c_str());
            entry->AddCharItem(DataItem::parameterType, 2);
            entry->AddStringItem(DataItem::fieldValue, "");
            ApplyRUIDRule(entry, key);
            written.push_back(key);
            AddDependentFields(dictionary, key, &request, written);
        }
    }

    [[noreturn]] static void ThrowFieldError(CExtendData *definition, const std::string &reason)
    {
        // The message shows the field's external name instead of its column name. The reason is
        // passed in because the evaluator that failed is not the same object in every case.
        const std::string externalName = definition->GetString(DataItem::externalName);
        throw CThrow(-1, FormatText("计算字段（%s）值发生错误：%s", externalName.c_str(), reason.c_str()));
    }
};

// The event record's table section for the dictionary.
CExtendData *AddTableSection(CExtendDataSection &event, CDataDict &dictionary)
{
    // The returned section belongs to the event, so the pointer is usable only while the event is
    // held.
    CExtendData *table = event.AddSection(DataItem::DataSourceProperty)->AddSection(DataItem::TablePropertySection);
    table->AddStringItem(DataItem::dataDictionaryID, dictionary.GetName().c_str());
    table->AddStringItem(DataItem::tableName, dictionary.GetTableName().c_str());
    return table;
}

void AddNamedValue(CExtendData *section, const std::string &name, const std::string &value)
{
    CExtendData *entry = section->AddSection(DataItem::FieldValueSection);
    entry->AddStringItem(DataItem::fieldName, name.c_str());
    entry->AddStringItem(DataItem::fieldValue, value.c_str());
}

// The record value (borrowed from parameter 0 with one reference), or null.
RefPtr<CExtendData> TakeRecordValue(FamilyCall &call)
{
    // Gives null both when the call has no first parameter and when that parameter has no record
    // value; the three callers turn null into an error.
    CExtendData *parameter = GetCallParameter(0, call.callRecord);
    return AdoptRef(parameter != nullptr ? parameter->FindChild(DataItem::RecordValue) : nullptr);
}

// The stored record's values go to the NewSection parameters that name them, and from there to the flow.
void HandBackStoredValues(FamilyCall &call, CExtendData *record, CExtendData *reply)
{
    CExtendDataArray parameters;
    record->CollectByPath(parameters, DataItem::NewSection, parseritem::ParameterSection, -1);
    if (parameters.empty())
        return;
    CExtendDataArray replied;
    reply->CollectChildren(DataItem::FieldValueSection, replied);
    // The parameters lie under NewSection in the call, while SetOutputParameters is given an
    // output section, so they are gathered under a new one.
    const RefPtr<CExtendDataSection> outputs = NewSection(parseritem::OutputSection);
    for (const RefPtr<CExtendData> &parameter : parameters)
    {
        const std::string name = parameter->GetString(DataItem::paramName);
        // The first reply field with the same name supplies the value: a reply with RUID=15 sets a
        // parameter named ruid to 15. A parameter without a match keeps the value it had and is
        // still passed on.
        for (const RefPtr<CExtendData> &field : replied)
            if (EqualsNoCase(field->GetString(DataItem::fieldName), name))
            {
                parameter->SetString(DataItem::fieldValue, field->GetString(DataItem::fieldValue));
                break;
            }
        outputs->AddChild(parameter.Get());
    }
    call.parser.SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
}

// Returns a reference, so callers need no null check. Failure is a CThrow, so it has to be called
// inside their try blocks.
CDataDict &RequireDictionary(FamilyCall &call, const std::string &id, bool update)
{
    if (id.empty())
        throw CThrow(-1, update ? "修改表单记录操作必须提供数据字典!" : "插入表单记录操作必须提供数据字典!");
    CDataDict *dictionary = call.parser.GetDataDict(id, 0);
    if (dictionary == nullptr)
        throw CThrow(-1, update ? std::string("修改表单记录设置的数据字典不存在")
                                : FormatText("插入表单记录设置的数据字典（%s）不存在（%s）", id.c_str(),
                                             call.parser.GetErrorMessage().c_str()));
    return *dictionary;
}

// A form page's failure: its result other than done (0) or nothing returned (1).
bool PageFailed(std::int32_t result)
{
    return result != 0 && result != 1;
}

std::int32_t TakeTransferError(FamilyCall &call, CTempTrans &transfer, const char *title)
{
    // The reason is held by the transfer object and must be moved to the parser before that object
    // goes. The result is always -1, so callers can return it directly.
    std::string reason;
    transfer.TakeErrorMessage(reason);
    call.parser.SetErrorMessage(reason);
    Trace(call, title, reason);
    return -1;
}
} // namespace

// Evaluates the fields, sends one request to the form page, then uses the reply for two things:
// the output parameters and the inserted event. The reply is the source because it holds values
// the call did not supply, such as a key made by the server.
std::int32_t InsertRecord(FamilyCall &call)
{
    Trace(call, kInsertTitle, std::string());
    const RefPtr<CExtendData> record = TakeRecordValue(call);
    if (!record)
        return Fail(call, "没有设置插入表单记录的参数");
    try
    {
        const RefPtr<CExtendDataSection> request = NewSection(DataItem::RootSection);
        const std::string id = record->GetString(DataItem::dataDictionaryID);
        CDataDict &dictionary = RequireDictionary(call, id, false);
        CExtendData *fields = request->AddSection(DataItem::FieldValueSection);
        request->AddStringItem(DataItem::dataDictionaryID, id.c_str());
        Trace(call, kInsertTitle, FormatText("数据字典：%s", id.c_str()));

        std::vector<std::string> keys;
        // The keys are needed twice: to add those the record value left out, and later to pick the
        // key fields out of the reply.
        dictionary.GetPrimaryKeyFields(keys);
        FieldWriter writer{call, dictionary, *request, *fields, kInsertTitle, false, {}};
        writer.WriteAll(record.Get());
        writer.WriteMissingKeys(keys);

        const RefPtr<CTempTrans> transfer =
            MakeRef<CTempTrans>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
        // AddForm fills a raw pointer that carries a reference. It is adopted before the result is
        // tested, so a reply that comes with a failure is released too.
        CExtendDataSection *replied = nullptr;
        const std::int32_t result = transfer->AddForm(request.Get(), replied);
        const RefPtr<CExtendDataSection> reply = AdoptRef(replied);
        if (PageFailed(result))
            return TakeTransferError(call, *transfer, kInsertTitle);
        if (!reply)
            return 0;

        const RefPtr<CExtendDataSection> event = NewSection(DataItem::RootSection);
        // In this event a key field appears twice, under the primary key and again among the
        // record's values.
        CExtendData *stored = AddTableSection(*event, dictionary)->AddSection(DataItem::RecordValue);
        CExtendData *primaryKey = stored->AddSection(DataItem::PrimaryKey);
        CExtendDataArray replyFields;
        reply->CollectChildren(DataItem::FieldValueSection, replyFields);
        for (const RefPtr<CExtendData> &field : replyFields)
        {
            const std::string name = field->GetString(DataItem::fieldName);
            const std::string value = field->GetString(DataItem::fieldValue);
            if (Contains(keys, name))
                AddNamedValue(primaryKey, name, value);
            AddNamedValue(stored, name, value);
        }
        // Outputs are set before the event is raised, so the flow's variables already hold the
        // stored values when receivers run.
        HandBackStoredValues(call, record.Get(), reply.Get());
        // The record is already stored at this point, so the receivers' result does not change the
        // 0 returned.
        call.parser.OnRecordInserted(CPageParser::kChangeHere, &call.parser, &call.parser, event.Get());
        return 0;
    }
    catch (const CThrow &failure)
    {
        call.parser.SetError(failure);
        return -1;
    }
}

// Works in a fixed order: compute the fields, build the condition, check the names for the
// read-back, send the update, then select the records and announce them. Everything that can
// refuse the call on the basis of its own input comes before the request is sent.
std::int32_t UpdateRecord(FamilyCall &call)
{
    Trace(call, kUpdateTitle, std::string());
    const RefPtr<CExtendData> record = TakeRecordValue(call);
    if (!record)
        return Fail(call, "没有设置修改表单记录的参数");
    try
    {
        const RefPtr<CExtendDataSection> request = NewSection(DataItem::RootSection);
        const std::string id = record->GetString(DataItem::dataDictionaryID);
        CDataDict &dictionary = RequireDictionary(call, id, true);
        CExtendData *fields = request->AddSection(DataItem::FieldValueSection);
        request->AddStringItem(DataItem::dataDictionaryID, id.c_str());
        // The values are computed, not edited after a read: the server writes them without comparing.
        request->SetChar(DataItem::operationType, static_cast<char>(formupdate::kComputedUpdate));
        Trace(call, kUpdateTitle, FormatText("数据字典：%s", id.c_str()));

        FieldWriter writer{call, dictionary, *request, *fields, kUpdateTitle, true, {}};
        // Unlike an insert, no missing keys are added, so the request carries just the fields
        // named in the record value and their dependents.
        writer.WriteAll(record.Get());

        std::string condition;
        // Without a filter section the condition stays empty, and the check further down then
        // refuses the update.
        if (const RefPtr<CExtendData> filter = AdoptRef(record->FindChild(DataItem::FilterSection)))
        {
            CBase &evaluator = Evaluator(call);
            if (evaluator.BuildSqlCondition(filter.Get(), condition, call.flowParameters, call.localVariables,
                                            &dictionary, call.runningFlow) == -1)
                throw CThrow(-1,
                             FormatText("计算删除记录的过滤条件时发生错误：%s", evaluator.GetErrorMessage().c_str()));
            request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        }
        Trace(call, kUpdateTitle, FormatText("过滤条件：%s", condition.c_str()));
        // A form never rewrites a whole table: an update needs its condition.
        if (condition.find_first_not_of(" \t\r\n") == std::string::npos)
            throw CThrow(-1, "修改表单记录必须提供过滤条件");

        // The column list is prepared before the update is sent, so a name that raises a CThrow
        // here leaves the table untouched.
        std::vector<std::string> keys;
        dictionary.GetPrimaryKeyFields(keys);
        std::string selectList;
        std::vector<std::string> selected;
        // Keys come first and the other written fields after them, because the read-back tells
        // keys by column position. With the key RUID and the written names NAME, RUID and CODE,
        // the list is RUID,NAME,CODE.
        for (const std::string &key : keys)
            selected.push_back(key);
        for (const std::string &name : writer.written)
            if (!Contains(keys, name))
                selected.push_back(name);
        for (const std::string &name : selected)
            selectList += (selectList.empty() ? "" : ",") + CheckedSqlName(name);
        const std::string table = CheckedSqlName(dictionary.GetTableName());

        const RefPtr<CTempTrans> transfer =
            MakeRef<CTempTrans>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
        // Adopted right after the call, as in InsertRecord, so that the error path releases it as
        // well.
        CExtendDataSection *replied = nullptr;
        const std::int32_t result = transfer->UpdateForm(request.Get(), replied);
        const RefPtr<CExtendDataSection> reply = AdoptRef(replied);
        if (PageFailed(result))
            return TakeTransferError(call, *transfer, kUpdateTitle);
        if (!reply)
            return 0;

        const RefPtr<CExtendDataSection> event = NewSection(DataItem::RootSection);
        CExtendData *tableSection = AddTableSection(*event, dictionary);
        const RefPtr<CServerDataSource> source = call.parser.MakeDataSource(std::string());
        const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
        // The select uses the same condition text that went to the server with the update.
        const std::string sql =
            FormatText("SELECT %s FROM %s WHERE %s", selectList.c_str(), table.c_str(), condition.c_str());
        // The read-back only feeds the event: a failed query announces no records.
        if (!selectList.empty() && source->SelectRecordSet(records.Get(), sql, dictionary.GetDataSourceID()) == 0)
            for (int row = 0; row < records->GetRecordCount(); ++row)
            {
                CRecord3 *stored = records->GetRecord(row);
                CExtendData *value = tableSection->AddSection(DataItem::RecordValue);
                CExtendData *primaryKey = value->AddSection(DataItem::PrimaryKey);
                for (int column = 0; column < records->GetFieldCount(); ++column)
                {
                    std::string text;
                    stored->GetFieldValue(column, text);
                    // The first keys.size() columns are the keys. With one key, column 0 goes
                    // under the primary key and columns 1 and up among the values, named by the
                    // field info of the result.
                    if (column < static_cast<int>(keys.size()))
                        AddNamedValue(primaryKey, keys[static_cast<std::size_t>(column)], text);
                    else if (CFieldInfo *info = records->GetFieldInfo(column))
                        AddNamedValue(value, info->GetFieldName(), text);
                }
            }
        // Raised even when the select gave no rows; the event then names the table but holds no
        // record value.
        call.parser.OnRecordUpdated(CPageParser::kChangeHere, &call.parser, &call.parser, event.Get());
        return 0;
    }
    catch (const CThrow &failure)
    {
        call.parser.SetError(failure);
        return -1;
    }
}

std::int32_t DeleteRecord(FamilyCall &call)
{
    const RefPtr<CExtendData> record = TakeRecordValue(call);
    if (!record)
        return Fail(call, "没有设置删除表单记录的参数");
    // Builds no request here: the parser evaluates the condition and deletes, and its result is
    // returned unchanged. The caller is passed as it is, possibly null, without the fallback to
    // the parser that Evaluator gives.
    return call.parser.DeleteRecordsByCondition(call.caller, record.Get(), call.flowParameters, call.localVariables,
                                                call.runningFlow);
}
} // namespace recordfamily
