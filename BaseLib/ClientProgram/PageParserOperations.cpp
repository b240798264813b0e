// The system operations by number: page messages, SQL statements and server pages through the server,
// the changed parameters, flow-control codes, and the numbers whose bodies belong to the local machine.
#include <cstdio>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/SelectReader.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

namespace
{
constexpr int kServerPageSection = 20199;

// Value text of the call parameter at a position counted from zero. A missing parameter and an
// empty one both give an empty string; code that must tell them apart calls GetCallParameter
// itself.
std::string ParameterText(int position, CExtendData *callRecord)
{
    // Borrowed from the call record, so it is not adopted or released here.
    CExtendData *parameter = GetCallParameter(position, callRecord);
    return parameter != nullptr ? parameter->GetString(DataItem::fieldValue) : std::string();
}

// Decides which numbers ExecSystemOperation hands to ExecLocalOperation. The test runs before the
// main switch, so a number listed here would never reach a case of its own there.
bool IsLocalOperation(std::int32_t operation)
{
    switch (operation)
    {
    case 65130:
    case 65172:
    case 65173:
    case 65174:
    case 65175:
    case 65176:
    case 65177:
    case 65190:
    case 65191:
    case 65192:
        return true;
    default:
        return false;
    }
}
} // namespace

// Runs one operation by number. Names from InvokeMethod arrive here through the forward table, and
// some numbers go back to InvokeMethod by name. An unknown number sets an error and gives -1.
std::int32_t CPageParser::ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *callRecord,
                                              CExtendData *, CExtendData *flowParameters, CExtendData *localVariables)
{
    if (IsLocalOperation(operation))
        return ExecLocalOperation(caller, operation, callRecord, flowParameters, localVariables);
    switch (operation)
    {
    // Parameter 1 is the registry key and parameter 0 the site. The key is set first so that
    // LoadWebSite runs with it in place; an empty key leaves the current one alone.
    case 65001: {
        const std::string key = ParameterText(1, callRecord);
        if (!key.empty())
            m_desktopInfo.SetDesktopsRegKey(key);
        m_desktopInfo.LoadWebSite(ParameterText(0, callRecord), 1);
        return 0;
    }
    // Accepted without doing anything. Dropping these cases would turn them into the
    // undefined-method error and a result of -1.
    case 65002:
    case 65144:
    case 65178:
    case 65179:
    case 65400:
        return 0;
    // The three record operations go back through InvokeMethod by name. Those names are missing
    // from the forward table, so they reach the family functions and cannot loop back here.
    case 65140:
        return InvokeMethod(caller, "InsertRecord", callRecord, flowParameters, localVariables, 0, nullptr);
    case 65141:
        return InvokeMethod(caller, "DeleteRecord", callRecord, flowParameters, localVariables, 0, nullptr);
    case 65142:
        return InvokeMethod(caller, "UpdateRecord", callRecord, flowParameters, localVariables, 0, nullptr);
    case 65143:
        return ExecuteNonQueryOperation(callRecord, flowParameters, localVariables);
    case 65150:
        return ServerPageOperation(callRecord, flowParameters, localVariables);
    case 65147:
        return GetRecordset(callRecord, localVariables);
    // Here the record set section is mandatory, while GetRecordset falls back to the parameter
    // itself when the section is absent.
    case 65145: {
        CExtendData *parameter = GetCallParameter(0, callRecord);
        const RefPtr<CExtendData> records =
            AdoptRef(parameter != nullptr ? parameter->FindChild(DataItem::RecordSetSection) : nullptr);
        if (!records)
        {
            SetErrorMessage("获取记录阅读器必须提供记录集类型的参数");
            return -1;
        }
        return OpenRecordReader(records.Get(), localVariables);
    }
    // The link is parameter 0, passed on without a check, so it may be null.
    case 65160:
        return OpenLinkWithParameters(caller, GetCallParameter(0, callRecord), nullptr, flowParameters, localVariables);
    case 65200: {
        CExtendData *parameter = GetCallParameter(0, callRecord);
        if (parameter == nullptr)
        {
            SetErrorMessage("弹出窗体必须提供名称调用表单类型的参数");
            return -1;
        }
        const RefPtr<CExtendData> form = AdoptRef(parameter->FindChild(parseritem::FormSection));
        if (!form)
        {
            SetErrorMessage("弹出窗体必须提供调用窗体的参数");
            return -1;
        }
        return PopupForm(form.Get());
    }
    case 65500:
        return CloseWindow(callRecord);
    case 65300:
        return ReportChangedParameters(callRecord);
    // Flow-control codes computed from the number: 65450 gives 10, the same as Return, and 65453
    // gives 13.
    case 65450:
    case 65451:
    case 65452:
    case 65453:
        return operation - 65440;
    case 65490:
        return ExecCustomOperation(callRecord);
    // The answer reaches the flow through the output parameters as "1" or "0". The return value is
    // 0 either way, so a refusal is not an error.
    case 65497: {
        int accepted = 0;
        // Without a page window there is no answer to hand on.
        if (ConfirmBox(ParameterText(0, callRecord), accepted) == 0)
            DeliverToOutputs(callRecord, FormatText("%d", accepted != 0 ? 1 : 0), flowParameters, localVariables);
        return 0;
    }
    // The message is shown by the caller's own parser when it has one, and by this page otherwise.
    case 65498: {
        CParser *page = caller != nullptr ? caller->GetParser() : nullptr;
        (page != nullptr ? page : this)->Alert(ParameterText(0, callRecord));
        return 0;
    }
    default:
        SetErrorMessage(FormatText("未定义的方法ID（%d）", operation));
        return -1;
    }
}

// Makes a data source for the named site, or for the page's desktop when no site is given. The
// three server operations of this file get their source here, as does DeleteRecords.
RefPtr<CServerDataSource> CPageParser::MakeDataSource(const std::string &webSite)
{
    RefPtr<CServerDataSource> source = webSite.empty()
                                           ? MakeRef<CServerDataSource>(GetDesktopRegKey(), GetDesktopID())
                                           : MakeRef<CServerDataSource>(GetDesktopRegKey(), GetDesktopID(), webSite);
    // A source that knows no system URL takes over the page's own, keeping its registry key.
    if (source->GetSystemURL().empty())
        source->SetWebSite(source->GetWebSiteRegKey(), GetSystemURL());
    return source;
}

// Takes the data source from parameter 0, the SQL from parameter 1 and the site from parameter 2,
// and delivers the number of affected records to the outputs. Only the SQL is mandatory.
std::int32_t CPageParser::ExecuteNonQueryOperation(CExtendData *callRecord, CExtendData *flowParameters,
                                                   CExtendData *localVariables)
{
    std::string dataSource = ParameterText(0, callRecord);
    if (dataSource.empty())
        dataSource = "system";
    const std::string sql = ParameterText(1, callRecord);
    if (sql.empty())
    {
        SetErrorMessage("没有提供要执行的sql语句");
        return -1;
    }
    const std::string webSite = ParameterText(2, callRecord);
    Trace("执行SQL语句", sql, __LINE__);
    const RefPtr<CServerDataSource> source = MakeDataSource(webSite);
    std::int32_t affected = 0;
    // Only -1 counts as failure. Any other result is returned to the caller unchanged after the
    // count has been delivered.
    const std::int32_t result = source->ExecuteNonQuery(sql, affected, dataSource);
    if (result == -1)
    {
        std::string text;
        source->TakeErrorMessage(text);
        SetErrorMessage(text);
        Trace("执行SQL语句错误", text, __LINE__);
        return -1;
    }
    Trace("执行SQL语句", FormatText("影响记录个数：%d", affected), __LINE__);
    // The result of the delivery is not used: the statement has already run, so its own result is
    // what goes back.
    DeliverToOutputs(callRecord, FormatText("%d", affected), flowParameters, localVariables);
    return result;
}

// Calls the page described in parameter 0, with an optional time limit in seconds as parameter 1.
std::int32_t CPageParser::ServerPageOperation(CExtendData *callRecord, CExtendData *flowParameters,
                                              CExtendData *localVariables)
{
    CExtendData *parameter = GetCallParameter(0, callRecord);
    if (parameter == nullptr)
    {
        SetErrorMessage("调用服务页面必须提供调用服务页面类型的参数");
        return -1;
    }
    const RefPtr<CExtendData> page = AdoptRef(parameter->FindChild(kServerPageSection));
    if (!page)
    {
        SetErrorMessage("调用服务页面必须提供要调用的服务页面的参数");
        return -1;
    }
    std::int32_t timeout = kServerPageTimeout;
    if (GetCallParameter(1, callRecord) != nullptr)
    {
        // Seconds become milliseconds: "30" gives 30000. Text that is no number, zero, negative
        // values and anything above 86400 keep the default. The upper limit also keeps the
        // product, at most 86400000, within 32 bits.
        int seconds = 0;
        if (std::sscanf(ParameterText(1, callRecord).c_str(), "%d", &seconds) == 1 && seconds > 0 &&
            seconds <= 24 * 3600)
            timeout = seconds * 1000;
    }
    return CallServerPageOperation(page.Get(), flowParameters, localVariables, timeout);
}

// Collects the page parameters whose current value differs from the old one and announces them in
// a single OnDataChanged call.
std::int32_t CPageParser::ReportChangedParameters(CExtendData *callRecord)
{
    // Without parameter 0 the selection stays 1 and only changed parameters are listed. A value of
    // zero lists all parameters that have both an old and a current value.
    int selection = 1;
    if (CExtendData *parameter = GetCallParameter(0, callRecord))
        parameter->GetCharAsInt(DataItem::fieldValue, selection, 0);
    RefPtr<CExtendData> changes;
    for (const NamedValue &entry : m_parameters)
    {
        std::string oldText;
        std::string currentText;
        // A parameter lacking either value cannot be compared and is left out, whatever the
        // selection.
        if (entry.second->GetString(DataItem::oldValue, oldText) != 0 ||
            entry.second->GetString(DataItem::fieldValue, currentText) != 0)
            continue;
        // The comparison ignores case, so going from "abc" to "ABC" does not count as a change.
        if (selection != 0 && EqualsNoCase(oldText, currentText))
            continue;
        // Created with the first entry, so a null section afterwards means there is nothing to
        // report and no event is raised.
        if (!changes)
        {
            changes = MakeRef<CExtendDataSection>();
            changes->SetID(parseritem::ParameterSection);
        }
        CExtendData *item = changes->AddSection(parseritem::ParameterSection);
        item->SetString(DataItem::oldValue, oldText);
        item->SetString(DataItem::newValue, currentText);
        item->SetString(DataItem::paramName, entry.first);
        item->AddChild(entry.second.Get());
    }
    if (changes)
        OnDataChanged(kChangeHere, this, this, changes.Get());
    return 0;
}

// Opens a reader for the SQL of the definition and stores it among the variables under the
// definition's table name.
std::int32_t CPageParser::OpenRecordReader(CExtendData *definition, CExtendData *variables)
{
    const std::string name = definition->GetString(DataItem::tableName);
    if (name.empty())
    {
        SetErrorMessage("查询记录的阅读器必须提供阅读器的名称");
        return -1;
    }
    const std::string sql = definition->GetString(DataItem::SQL);
    if (sql.empty())
    {
        SetErrorMessage("查询记录的阅读器必须提供SQL语句");
        return -1;
    }
    const RefPtr<CSelectReader> reader = MakeRef<CSelectReader>();
    const RefPtr<CServerDataSource> source = MakeDataSource(definition->GetString(DataItem::serverName));
    const std::int32_t result =
        source->OpenSelectReader(sql, reader.Get(), definition->GetString(DataItem::dataSourceID));
    if (result == -1)
    {
        std::string text;
        source->TakeErrorMessage(text);
        SetErrorMessage(text);
        return -1;
    }
    // The reader goes into the last child of the variables under its name, marked 'S';
    // GetRecordset marks its record set 'Q'. Without a child there is nowhere to store it, and the
    // local reference is released on return.
    if (variables != nullptr && variables->GetChildCount() > 0)
    {
        const RefPtr<CExtendData> last = AdoptRef(variables->GetChildAt(variables->GetChildCount() - 1));
        AddCallParameterObject(last.Get(), name, 'S', reader.Get());
    }
    return result;
}

// Reads a whole record set, where OpenRecordReader opens a reader. Parameter 0 holds the
// definition and parameter 1 may give the name of the result.
std::int32_t CPageParser::GetRecordset(CExtendData *callRecord, CExtendData *variables)
{
    CExtendData *parameter = GetCallParameter(0, callRecord);
    if (parameter == nullptr)
    {
        SetErrorMessage("获取记录集方法必须提供记录集参数");
        return -1;
    }
    const RefPtr<CExtendData> held = AdoptRef(parameter->FindChild(DataItem::RecordSetSection));
    // The definition may sit in a record set section or directly in the parameter. The adopted
    // reference stays in scope, so the borrowed pointer remains valid to the end.
    CExtendData *definition = held ? held.Get() : parameter;
    // A parameter 1 that is present decides the name even when it is empty; the table name is then
    // not tried and the call fails below.
    const std::string name = GetCallParameter(1, callRecord) != nullptr ? ParameterText(1, callRecord)
                                                                        : definition->GetString(DataItem::tableName);
    if (name.empty())
    {
        SetErrorMessage("查询记录的阅读器必须提供阅读器的名称");
        return -1;
    }
    const std::string sql = definition->GetString(DataItem::SQL);
    if (sql.empty())
    {
        SetErrorMessage("查询记录的阅读器必须提供SQL语句");
        return -1;
    }
    int first = 0;
    int count = 0;
    definition->GetInt(DataItem::firstRecord, first, 0);
    definition->GetInt(DataItem::recordCount, count, 0);
    const std::string webSite = definition->GetString(DataItem::serverName);
    const RefPtr<CServerDataSource> source = MakeDataSource(webSite);
    const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
    // Any result other than 0 is a failure here, whereas OpenRecordReader fails only on -1.
    if (source->SelectRecordSet(records.Get(), sql, first, count, definition->GetString(DataItem::dataSourceID)) != 0)
    {
        std::string text;
        source->TakeErrorMessage(text);
        SetErrorMessage(text);
        return -1;
    }
    if (variables != nullptr && variables->GetChildCount() > 0)
    {
        const RefPtr<CExtendData> last = AdoptRef(variables->GetChildAt(variables->GetChildCount() - 1));
        AddCallParameterObject(last.Get(), name, 'Q', records.Get());
    }
    return 0;
}
