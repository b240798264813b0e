// Records, messages and server calls of a page: records deleted (keys selected first for the record
// event) and inserted, instant messages sent and opened, workflows moved on, server pages called with
// typed return values, and the RUIDs of user functions cached on the root page.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/TempTrans.h"
#include "Platform/TemporaryFile.h"

namespace
{
// The number under which RunWorkflowNextStep asks the server client for the path of the page to
// call.
constexpr std::int32_t kWorkflowStepPage = 5101;
// Applies to the page calls made through CallServerPage, which include the instant message,
// workflow and user function requests below.
constexpr std::int32_t kServerPageReceiveTimeout = 60000;

// Makes an empty section with the given ID, held by a RefPtr. CreateRootSection, in contrast,
// gives out a raw pointer whose reference the caller must take over.
RefPtr<CExtendDataSection> NewSection(int id)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}
} // namespace

CExtendData *CPageParser::CreateRootSection()
{
    // A new section comes with its first reference, which goes to the caller.
    CExtendDataSection *section = new CExtendDataSection();
    section->SetID(DataItem::RootSection);
    return section;
}

// Turns the filter of a record section into an SQL condition and passes it to DeleteRecords. The
// dictionary is checked first because the condition is built against its fields.
std::int32_t CPageParser::DeleteRecordsByCondition(CBase *caller, CExtendData *recordSection,
                                                   CExtendData *flowParameters, CExtendData *localVariables,
                                                   CBase *runningFlow)
{
    const std::string dictionaryID =
        recordSection != nullptr ? recordSection->GetString(DataItem::dataDictionaryID) : std::string();
    if (dictionaryID.empty())
    {
        SetErrorMessage("修改表单记录操作必须提供数据字典!");
        return -1;
    }
    CDataDict *dictionary = GetDataDict(dictionaryID, 0);
    if (dictionary == nullptr)
    {
        SetErrorMessage("修改表单记录设置的数据字典不存在");
        return -1;
    }
    std::string condition;
    // A section without a filter leaves the condition empty, and DeleteRecords takes that as all
    // records of the table.
    if (const RefPtr<CExtendData> filter = AdoptRef(recordSection->FindChild(DataItem::FilterSection)))
    {
        // The caller evaluates the filter when there is one, with the flow's parameters and
        // variables. The error text must then come from that same object, since the failure is
        // recorded there and not on this page.
        CBase *evaluator = caller != nullptr ? caller : this;
        if (evaluator->BuildSqlCondition(filter.Get(), condition, flowParameters, localVariables, dictionary,
                                         runningFlow) == -1)
        {
            std::string reason = evaluator->GetErrorMessage();
            SetErrorMessage(FormatText("计算删除记录的过滤条件时发生错误：%s", reason.c_str()));
            return -1;
        }
    }
    return DeleteRecords(dictionaryID, condition);
}

// Works in a fixed order: prepare the request, select the keys, delete, then raise the record
// event. The keys have to be read before the deletion, because afterwards the rows can no longer
// be selected.
std::int32_t CPageParser::DeleteRecords(const std::string &dictionaryID, const std::string &condition)
{
    try
    {
        CDataDict *dictionary = GetDataDict(dictionaryID, 0);
        if (dictionary == nullptr)
        {
            SetErrorMessage("删除表单记录的数据字典不存在");
            return -1;
        }
        std::vector<std::string> keys;
        dictionary->GetPrimaryKeyFields(keys);
        std::string keyList;
        // Key names and the table name are written into the SELECT as plain text, so each goes
        // through CheckedSqlName first. Keys A and B give "A,B".
        for (const std::string &key : keys)
            keyList += (keyList.empty() ? "" : ",") + CheckedSqlName(key);
        const std::string table = CheckedSqlName(dictionary->GetTableName());

        // The order to the forms service. It is separate from the section built next, which
        // describes the deleted records to the receivers of the event.
        const RefPtr<CExtendDataSection> request = NewSection(DataItem::RootSection);
        request->AddStringItem(DataItem::dataDictionaryID, dictionaryID.c_str());
        // Without a condition the request names every record of the table; the forms service decides what
        // it takes.
        if (!condition.empty())
            request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());

        const RefPtr<CExtendDataSection> deleted = NewSection(DataItem::RootSection);
        // Tells the receivers of the event which dictionary and table the records belonged to,
        // even if no keys follow.
        CExtendData *tableSection =
            deleted->AddSection(DataItem::DataSourceProperty)->AddSection(DataItem::TablePropertySection);
        tableSection->AddStringItem(DataItem::dataDictionaryID, dictionary->GetName().c_str());
        tableSection->AddStringItem(DataItem::tableName, table.c_str());

        Trace("删除记录", std::string(), __LINE__);
        Trace("删除记录的过滤条件", condition, __LINE__);

        // The keys of the records about to go, for the record event; a failed selection deletes all the same.
        if (!keyList.empty())
        {
            const RefPtr<CServerDataSource> source = MakeDataSource(std::string());
            const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
            // With keys A and B, table T and the condition C=1 this gives "SELECT A,B FROM T WHERE
            // C=1"; with no condition the WHERE part is left out.
            const std::string sql = condition.empty() ? FormatText("SELECT %s FROM %s", keyList.c_str(), table.c_str())
                                                      : FormatText("SELECT %s FROM %s WHERE %s", keyList.c_str(),
                                                                   table.c_str(), condition.c_str());
            if (source->SelectRecordSet(records.Get(), sql, dictionary->GetDataSourceID()) == 0)
                for (int row = 0; row < records->GetRecordCount(); ++row)
                {
                    CRecord3 *record = records->GetRecord(row);
                    // One record entry for each row, with the key fields below it.
                    CExtendData *key = deleted->AddSection(DataItem::RecordValue)->AddSection(DataItem::PrimaryKey);
                    // The columns come back in the order of the SELECT list, which was built from
                    // the same vector, so the column index also picks the field name.
                    for (std::size_t column = 0; column < keys.size(); ++column)
                    {
                        std::string value;
                        record->GetFieldValue(static_cast<int>(column), value);
                        CExtendData *field = key->AddSection(DataItem::FieldValueSection);
                        field->AddStringItem(DataItem::fieldName, keys[column].c_str());
                        field->AddStringItem(DataItem::fieldValue, value.c_str());
                    }
                }
        }

        const RefPtr<CTempTrans> transfer = MakeRef<CTempTrans>(GetDesktopRegKey(), GetDesktopID());
        // Returning here on -1 keeps the event from being raised for a deletion that failed.
        if (transfer->DeleteForm(request.Get()) == -1)
        {
            std::string reason;
            transfer->TakeErrorMessage(reason);
            SetErrorMessage(reason);
            Trace("删除记录错误", reason, __LINE__);
            return -1;
        }
        // Raised only once the deletion has gone through, with the keys gathered earlier.
        OnRecordDeleted(kChangeHere, this, this, deleted.Get());
        return 0;
    }
    catch (const CThrow &failure)
    {
        // A CThrow from any step becomes the page's error state and -1, so callers need to check
        // only the result.
        SetError(failure);
        return -1;
    }
}

// Packs plain name and value pairs into the call record a flow statement would supply, then runs
// the system function of the same name. Inserting from code and from a flow thus takes one path.
std::int32_t CPageParser::InsertRecord(const std::string &dictionaryID, CNameValueList *values)
{
    // The nesting has to match what the system function reads: an input section with one parameter
    // that holds the record.
    const RefPtr<CExtendDataSection> arguments = NewSection(parseritem::ParameterSection);
    CExtendData *record = arguments->AddSection(parseritem::InputSection)
                              ->AddSection(parseritem::ParameterSection)
                              ->AddSection(DataItem::RecordValue);
    record->AddStringItem(DataItem::dataDictionaryID, dictionaryID.c_str());
    CExtendData *fields = record->AddSection(DataItem::FieldValueSection);
    // A null list gives a record with a dictionary but no fields.
    for (std::int32_t index = 0; values != nullptr && index < values->GetCount(); ++index)
    {
        std::string name;
        std::string text;
        values->GetAt(index, name, text);
        CExtendData *field = fields->AddSection(DataItem::FieldValueSection);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        // Each value is wrapped as an expression with a single typed item, not stored directly on
        // the field.
        CExtendData *value = field->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        value->AddCharItem(DataItem::parameterType, '0');
        value->AddStringItem(DataItem::fieldValue, text.c_str());
    }
    // The page is its own caller here, and no flow parameters or variables are passed, so the
    // values must be final texts.
    return InvokeMethod(this, "InsertRecord", arguments.Get(), nullptr, nullptr, 0, nullptr);
}

// Checks the receivers, the message type and the dictionary, builds a condition naming the message
// record by its primary key, and sends it all to the server. Every check comes before the server
// client is made, so a faulty call sends nothing.
std::int32_t CPageParser::SendInstantMessage(CExtendData *callParameters)
{
    CExtendData *argument = GetCallParameter(0, callParameters);
    // The borrowed argument may be null; the missing item is then reported by the same check as a
    // missing section.
    const RefPtr<CExtendData> item =
        AdoptRef(argument != nullptr ? argument->FindChild(DataItem::WorkitemSection) : nullptr);
    if (!item)
    {
        SetErrorMessage("没有提供发送即时消息的参数");
        return -1;
    }
    const RefPtr<CExtendData> target = AdoptRef(item->FindChild(DataItem::TargetSection));
    if (!target)
    {
        SetErrorMessage("没有设置即时消息接收人的参数");
        return -1;
    }
    const std::string receivers = target->GetString(DataItem::fieldValue);
    if (receivers.empty())
    {
        SetErrorMessage("接收人不能为空");
        return -1;
    }
    const std::string messageType = item->GetString(DataItem::formatID);
    if (messageType.empty())
    {
        SetErrorMessage("没有设置即时消息类型");
        return -1;
    }
    const std::string dictionaryID = item->GetString(DataItem::dataDictionaryID);
    if (dictionaryID.empty())
    {
        SetErrorMessage("没有设置存储即时消息数据的数据字典");
        return -1;
    }
    CDataDict *dictionary = GetDataDict(dictionaryID, 0);
    if (dictionary == nullptr)
    {
        SetErrorMessage("不存在存储即时消息数据的数据字典");
        return -1;
    }
    // The content is optional: without an expression the message goes out with empty text, while
    // the settings checked above are mandatory.
    const RefPtr<CExtendData> content = AdoptRef(item->FindChild(DataItem::ExpressionSection));
    const std::string contentText = content ? content->GetString(DataItem::fieldValue) : std::string();
    CExtendDataArray parameters;
    // Collects the parameters nested under the item's input section. They supply the key values in
    // the loop below.
    item->CollectByPath(parameters, parseritem::ParameterSection, parseritem::InputSection,
                        parseritem::ParameterSection, -1);

    std::vector<std::string> keys;
    dictionary->GetPrimaryKeyFields(keys);
    std::string keyCondition;
    // Each primary key field needs a parameter of the same name; one missing key stops the whole
    // call.
    for (const std::string &key : keys)
    {
        CExtendData *field = dictionary->FindFieldRecord(key, 0);
        // The key name is placed unquoted in the condition, so it must be a known field of the
        // dictionary and pass IsSqlName.
        if (field == nullptr || !IsSqlName(key))
        {
            SetErrorMessage("即时消息数据表的数据字典有错误：主键字段设置不正确");
            return -1;
        }
        // A field without a stored type is treated as 'C'.
        char fieldType = 'C';
        field->GetChar(DataItem::fieldType, fieldType, 'C');
        const std::string externalName = field->GetString(DataItem::externalName);
        RefPtr<CExtendData> expression;
        // The first parameter with the key's name decides, ignoring case. If it has no expression
        // the call fails, even when a later parameter of that name has one.
        for (const RefPtr<CExtendData> &parameter : parameters)
            if (EqualsNoCase(parameter->GetString(DataItem::paramName), key))
            {
                expression = AdoptRef(parameter->FindChild(DataItem::ExpressionSection));
                break;
            }
        if (!expression)
        {
            SetErrorMessage(FormatText("计算即时消息数据表的关键字段（%s）值时出现错误：没有设置该字段的计算表达式",
                                       externalName.c_str()));
            return -1;
        }
        std::string literal = expression->GetString(DataItem::fieldValue);
        // Rewrites the text in place into the form the condition needs for this field type. A
        // nonzero result means the value does not fit the type.
        if (CExtendData::FormatSqlValue(fieldType, literal) != 0)
        {
            SetErrorMessage(
                FormatText("计算即时消息数据表的关键字段（%s）值时出现错误：值与字段类型不符", externalName.c_str()));
            return -1;
        }
        // Joins the parts with AND: keys A and B with the literals 1 and 2 give "A=1" after the
        // first pass and "A=1 AND B=2" after the second.
        keyCondition = keyCondition.empty()
                           ? FormatText("%s=%s", key.c_str(), literal.c_str())
                           : FormatText("%s AND %s=%s", keyCondition.c_str(), key.c_str(), literal.c_str());
    }
    const RefPtr<CServerClient> client = MakeServerClient(std::string());
    const std::int32_t result = client->SendInstantMessage(receivers, messageType, contentText, keyCondition);
    // Only -1 sets the error text; the client's result goes back unchanged in every case.
    if (result == -1)
    {
        std::string reason;
        client->TakeErrorMessage(reason);
        SetErrorMessage(reason);
    }
    return result;
}

// Posts the parameters to a server page and fills the results. The other page requests of this
// file run through here and rely on the error text being set whenever the result is not 0.
std::int32_t CPageParser::CallServerPage(const std::string &page, CNameValueList *parameters, CNameValueList *results)
{
    // Emptied first, so a failed call cannot leave the values of an earlier one in the list. A
    // null list is allowed.
    if (results != nullptr)
        results->RemoveAll();
    const RefPtr<CServerClient> client = MakeServerClient(std::string());
    client->SetSocketTimeouts(-1, -1, kServerPageReceiveTimeout);
    const std::int32_t result = client->CallServerPage(page, parameters, results);
    // The client's results 0 and 1 both count as success and become 0, so callers need to test for
    // one value only.
    if (result != 0 && result != 1)
    {
        std::string reason;
        client->TakeErrorMessage(reason);
        SetErrorMessage(reason);
        return result;
    }
    return 0;
}

// Runs the flow a server page returned under "programScript". The page must be the one the results
// came from, as the check below rests on it. The results must not be null, and the missing text is
// the error reported when there is no script.
std::int32_t CPageParser::RunServerScript(const std::string &page, CNameValueList *results, const char *missing,
                                          const char *fileName)
{
    // A flow runs with the page's powers: only the page's own web application may hand one over.
    if (!IsSystemPage(page, GetSystemURL()))
    {
        SetErrorMessage(FormatText("服务页面%s不在系统地址下，不能执行它返回的操作脚本", page.c_str()));
        return -1;
    }
    // Borrowed from the results list, which still owns it at this point.
    CExtendData *script = results->GetExtendData("programScript");
    if (script == nullptr)
    {
        SetErrorMessage(missing);
        return -1;
    }
    // Kept for inspection in the user's own cache folder; a failed write does not stop the flow.
    const std::string folder = platform::TemporaryFolder();
    if (!folder.empty())
        script->SaveToFile(folder + "/" + fileName);
    // Takes a reference of its own, so the flow stays alive while it runs even if the results list
    // lets go of it.
    const RefPtr<CExtendData> flow = KeepRef(script);
    return RunProgramFlow(this, flow.Get(), nullptr, nullptr);
}

// Asks the server for the script that opens the message and runs it. The same path serves the call
// and the address check in RunServerScript, so the two cannot differ.
std::int32_t CPageParser::OpenInstantMessage(const std::string &ruid)
{
    const std::string page = "system/baseframe/openrti.aspx";
    const RefPtr<CNameValueList> parameters = MakeRef<CNameValueList>();
    parameters->Add("rtiRUID", ruid);
    parameters->Add("desktopID", GetDesktopID());
    parameters->Add("desktopRegKey", GetDesktopRegKey());
    const RefPtr<CNameValueList> results = MakeRef<CNameValueList>();
    const std::int32_t code = CallServerPage(page, parameters.Get(), results.Get());
    // CallServerPage has already set the error text, so only the code is passed on.
    if (code != 0)
        return code;
    return RunServerScript(page, results.Get(), "服务器没有返回打开即时消息得操作脚本", "rti.xml");
}

// Works like OpenInstantMessage, but the path of the page comes from the server client instead of
// being fixed here.
std::int32_t CPageParser::RunWorkflowNextStep(const std::string &workflowRUID, const std::string &dataRUID)
{
    std::string page;
    MakeServerClient(std::string())->GetServerPagePath(kWorkflowStepPage, page);
    const RefPtr<CNameValueList> parameters = MakeRef<CNameValueList>();
    parameters->Add("wffRUID", workflowRUID);
    // The data RUID is optional and is left out of the request entirely when empty.
    if (!dataRUID.empty())
        parameters->Add("wfiDataRUID", dataRUID);
    const RefPtr<CNameValueList> results = MakeRef<CNameValueList>();
    const std::int32_t code = CallServerPage(page, parameters.Get(), results.Get());
    if (code != 0)
        return code;
    return RunServerScript(page, results.Get(), "服务器没有返回流程下一步操作脚本", "wfi.xml");
}

// Finds the RUID of a user function, from the cache if possible and otherwise from the server. An
// empty ruid on return means it was not found or the call failed; there is no result code.
void CPageParser::GetUserFunctionRUID(const std::string &moduleID, const std::string &formatID,
                                      const std::string &functionName, std::string &ruid)
{
    ruid.clear();
    // A page with a family root leaves the work to it, so the pages of one family share a single
    // cache and ask the server once for each function found.
    if (CParser *root = GetFamilyRoot())
    {
        root->GetUserFunctionRUID(moduleID, formatID, functionName, ruid);
        return;
    }
    // Form F1 and function Sum give the key "F1.Sum".
    const std::string key = FormatText("%s.%s", formatID.c_str(), functionName.c_str());
    const auto cached = m_userFunctionCache.find(key);
    if (cached != m_userFunctionCache.end() && !cached->second.empty())
    {
        ruid = cached->second;
        return;
    }
    const RefPtr<CNameValueList> parameters = MakeRef<CNameValueList>();
    parameters->Add("moduleID", moduleID);
    parameters->Add("formatID", formatID);
    parameters->Add("functionName", functionName);
    const RefPtr<CNameValueList> results = MakeRef<CNameValueList>();
    // On failure ruid keeps the empty value set at the start, and nothing is cached.
    if (CallServerPage("system/format/getuserfunctionruid.aspx", parameters.Get(), results.Get()) != 0)
        return;
    ruid = results->GetValue("functionRUID");
    // Only a RUID that was found is remembered. An empty answer is not stored, so the next request
    // asks the server again.
    if (!ruid.empty())
        m_userFunctionCache[key] = ruid;
}
