// The server data source's page operations.
#include "BaseLib/HttpClient/ServerDataSource.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"

namespace
{
// Carries out database work (queries, statements, schema lookups, stored procedures, control
// formats, display conversions) by calling server pages. An operation first resolves its page
// address, then fills a request section, sends it and takes its answer from the reply section.
// Only a record set is read from the bytes that follow the reply, over whichever channel carried
// it. Once the address is known, a CloseOnExit local closes the connection on every way out, so
// the reply stream has to be consumed before the operation returns.
constexpr int kParameterSection = 85010;

const char kNoRecordSetPage[] = "没有设置获取记录集的服务页面";
const char kNoRecordSet[] = "没有返回记录集";

// Every operation but the reader's open leaves the connection closed.
class CloseOnExit
{
public:
    // Keeps a plain reference, so the guard must be a local that ends before the client does.
    explicit CloseOnExit(CServerClient &client) : m_client(client) {}
    // Runs on early returns and on exceptions alike. Close is virtual, so a derived client's own
    // version is the one called.
    ~CloseOnExit() { m_client.Close(); }
    // A copy would close the connection a second time, possibly while the first holder is still
    // reading.
    CloseOnExit(const CloseOnExit &) = delete;
    CloseOnExit &operator=(const CloseOnExit &) = delete;

private:
    CServerClient &m_client;
};
} // namespace

CServerDataSource::CServerDataSource(const std::string &desktopsRegKey, const std::string &desktopID)
    : CServerClient(desktopsRegKey, desktopID)
{
}

CServerDataSource::CServerDataSource(const std::string &desktopsRegKey, const std::string &desktopID,
                                     const std::string &webSiteName)
    : CServerClient(desktopsRegKey, desktopID, webSiteName)
{
}

// Builds the part common to the data source pages: a root section with the desktop id and the data
// source id. Callers append their own items before sending.
RefPtr<CExtendDataSection> CServerDataSource::NewRequest(const std::string &dataSourceID)
{
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    request->AddStringItem(DataItem::dataSourceID, dataSourceID.c_str());
    return request;
}

bool CServerDataSource::FindPage(std::int32_t pageID, const char *notConfigured, std::string &url)
{
    // GetPageURL leaves the address untouched on failure, so the caller must not go on with it
    // after false. The text passed in becomes the error, which lets each operation name what is
    // not configured.
    if (GetPageURL(pageID, url) == 0)
        return true;
    SetErrorMessage(notConfigured);
    return false;
}

std::int32_t CServerDataSource::Send(const std::string &url, CExtendDataSection *request,
                                     RefPtr<CExtendDataSection> &reply)
{
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request, replyPointer);
    // SendRequest hands over a reference of its own, on failure too. Adopting it without a further
    // count keeps it from leaking, and means that reply can be set although the result is -1.
    reply = AdoptRef(replyPointer);
    return result;
}

bool CServerDataSource::ReadReplyByte(unsigned char &byte)
{
    // A closed or exhausted connection gives a count other than 1 and so false; the byte must not
    // be used then.
    return ReadData(&byte, 1) == 1;
}

void CServerDataSource::ReadFieldList(CFieldInfoList &fields)
{
    // What follows the reply lies in the channel that delivered it: the upload channel when one is
    // open, otherwise the socket. Reading from the other would miss the data. ReadRecordValues and
    // ReadRecordSet choose the same way.
    if (HasHttpFile())
        fields.ReadFromFile(*this);
    else
        fields.ReadFromSocket(GetHttpSocket());
}

std::int32_t CServerDataSource::ReadRecordValues(CRecord3 &record)
{
    return HasHttpFile() ? record.ReadFieldValuesFromFile(*this) : record.ReadFieldValuesFromSocket(GetHttpSocket());
}

std::int32_t CServerDataSource::ReadRecordSet(CRecordSet3 &recordSet)
{
    return HasHttpFile() ? recordSet.ReadFromFile(*this) : recordSet.ReadFromSocket(GetHttpSocket());
}

std::int32_t CServerDataSource::SelectRecordSet(CRecordSet3 *recordSet, const std::string &sql,
                                                std::int32_t firstRecord, std::int32_t recordCount,
                                                const std::string &dataSourceID)
{
    if (recordSet == nullptr)
        return -1;
    // Emptied before anything can fail, so a failed query does not leave the rows of an earlier
    // one.
    recordSet->RemoveAllRecords();
    std::string url;
    if (!FindPage(2020, kNoRecordSetPage, url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::SQL, sql.c_str());
    request->AddInt4Item(DataItem::firstRecord, firstRecord);
    request->AddInt4Item(DataItem::recordCount, recordCount);
    RefPtr<CExtendDataSection> reply;
    // Only -1 counts as failure here; another non-zero result still goes on to the stream,
    // provided a reply section came.
    if (Send(url, request.Get(), reply) == -1 || !reply)
        return -1;
    unsigned char mark = 0;
    // One mark byte stands between the reply block and the record set. It has to be taken off
    // first, or the record set would be read one byte out of place; a different byte means that no
    // record set follows.
    if (!ReadReplyByte(mark) || mark != recordstream::kStartMark)
    {
        SetErrorMessage(kNoRecordSet);
        return -1;
    }
    const std::int32_t result = ReadRecordSet(*recordSet);
    if (result != 0)
    {
        // The record set keeps its own error. It is copied because callers ask this object for the
        // reason of a -1.
        SetErrorCode(recordSet->GetErrorCode());
        SetErrorMessage(recordSet->GetErrorMessage());
        return -1;
    }
    return 0;
}

std::int32_t CServerDataSource::SelectRecordSet(CRecordSet3 *recordSet, const std::string &sql,
                                                const std::string &dataSourceID)
{
    return SelectRecordSet(recordSet, sql, 0, 0, dataSourceID);
}

std::int32_t CServerDataSource::ExecuteScalar(const std::string &sql, std::string &value,
                                              const std::string &dataSourceID)
{
    value.clear();
    std::string url;
    if (!FindPage(2022, kNoRecordSetPage, url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::SQL, sql.c_str());
    RefPtr<CExtendDataSection> reply;
    // Three outcomes follow: -1 for a failed call, 0 with an empty value when no reply section
    // came, and otherwise the result of looking up the return value item.
    const std::int32_t result = Send(url, request.Get(), reply);
    if (result == -1)
        return result;
    if (!reply)
        return 0;
    return reply->GetString(DataItem::returnValue, value);
}

// Shared by ExecuteNonQuery and ExecuteTransaction. Their requests are built alike, so the page
// number alone tells the server which kind of execution is wanted.
std::int32_t CServerDataSource::ExecuteStatements(std::int32_t pageID, const std::vector<std::string> &statements,
                                                  std::int32_t &count, const std::string &dataSourceID)
{
    count = 0;
    std::string url;
    if (!FindPage(pageID, kNoRecordSetPage, url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    // Each statement becomes an item with the same id, added in list order: two statements give
    // two SQL items, the first one first.
    for (const std::string &sql : statements)
        request->AddStringItem(DataItem::SQL, sql.c_str());
    RefPtr<CExtendDataSection> reply;
    // The count is read from the reply, so a call that brings no section is a failure even when
    // its result was not -1.
    if (Send(url, request.Get(), reply) == -1 || !reply)
        return -1;
    return reply->GetInt(DataItem::recordCount, count, 0);
}

std::int32_t CServerDataSource::ExecuteNonQuery(const std::string &sql, std::int32_t &count,
                                                const std::string &dataSourceID)
{
    return ExecuteStatements(2010, {sql}, count, dataSourceID);
}

std::int32_t CServerDataSource::ExecuteTransaction(const std::vector<std::string> &statements, std::int32_t &count,
                                                   const std::string &dataSourceID)
{
    return ExecuteStatements(2023, statements, count, dataSourceID);
}

std::int32_t CServerDataSource::IsRecordExist(const std::string &sql, std::int32_t &exists,
                                              const std::string &dataSourceID)
{
    // Stays 0 on each early failure, so callers must check the result before taking 0 to mean that
    // no record exists.
    exists = 0;
    std::string url;
    if (!FindPage(2047, kNoRecordSetPage, url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::SQL, sql.c_str());
    RefPtr<CExtendDataSection> reply;
    if (Send(url, request.Get(), reply) == -1 || !reply)
        return -1;
    int flag = 0;
    const int result = reply->GetCharAsInt(DataItem::boolData, flag, 0);
    exists = flag;
    return result;
}

std::int32_t CServerDataSource::SetDataSource(const std::string &dataSourceID, const std::string &name,
                                              const std::string &definition)
{
    std::string url;
    if (!FindPage(2033, "没有设置数据源的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::dataSourceName, name.c_str());
    request->AddStringItem(DataItem::dataSourceDefine, definition.c_str());
    RefPtr<CExtendDataSection> reply;
    // The reply's contents are not used. Results other than -1 are folded into 0, so a hook's own
    // code does not reach the caller.
    return Send(url, request.Get(), reply) == -1 ? -1 : 0;
}

std::int32_t CServerDataSource::GetTableStruct(CFieldInfoList *fields, const std::string &tableName,
                                               const std::string &dataSourceID)
{
    if (fields == nullptr)
        return -1;
    // Cleared before the page is looked up, so after a failure the list holds no fields of a
    // previous table.
    fields->RemoveAll();
    std::string url;
    if (!FindPage(2050, "没有设置获取表结构的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::tableName, tableName.c_str());
    RefPtr<CExtendDataSection> reply;
    if (Send(url, request.Get(), reply) == -1 || !reply)
        return -1;
    // Unpacking the definitions may raise CThrow. It is turned into -1 with the table name in the
    // text, keeping to the return-code style of the other operations.
    try
    {
        fields->SetTableName(tableName);
        // The definitions and the primary key are each optional: if one is absent, its part of the
        // list is left unfilled and the result is still 0. GetProcedureParameters, in contrast,
        // fails without definitions.
        if (const RefPtr<CExtendData> definitions =
                AdoptRef(reply->FindItemByPath(DataItem::DataDictionarySection, DataItem::FieldProperty, -1)))
            fields->SetFromExtendData(definitions.Get());
        if (const RefPtr<CExtendData> key =
                AdoptRef(reply->FindItemByPath(DataItem::DataDictionarySection, DataItem::PrimaryKey, -1)))
        {
            fields->SetKeyText(key->GetString(DataItem::RUID));
            CExtendDataArray names;
            key->CollectChildren(DataItem::fieldName, names);
            // A key over several columns has one name item per column; they are appended in the
            // order in which they were collected.
            for (const RefPtr<CExtendData> &name : names)
                fields->KeyFieldNames().push_back(name->AsText());
        }
    }
    catch (const CThrow &failure)
    {
        SetErrorCode(failure.GetErrorCode());
        SetErrorMessage(FormatText("获取表（%s）的结构时发生错误：%s", tableName.c_str(), failure.GetErrorText().c_str()));
        return -1;
    }
    return 0;
}

// Common body of GetTables, GetViews and GetProcedures. Names are appended to the caller's vector,
// which is not cleared, so using one vector for two calls joins both lists.
std::int32_t CServerDataSource::ListNames(std::int32_t pageID, const char *notConfigured,
                                          std::vector<std::string> &names, const std::string &dataSourceID,
                                          bool sendResultOnly)
{
    std::string url;
    if (!FindPage(pageID, notConfigured, url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = Send(url, request.Get(), reply);
    // Does not depend on the result: a section that came with a failed call still contributes its
    // names.
    if (reply)
    {
        CExtendDataArray items;
        reply->CollectByPath(items, DataItem::DataDictionarySection, DataItem::tableName, -1);
        for (const RefPtr<CExtendData> &item : items)
            names.push_back(item->AsText());
    }
    // The two rules differ when a call succeeds without a reply section: GetViews then returns 0
    // with nothing added, while GetTables and GetProcedures return -1.
    if (sendResultOnly)
        return result == -1 ? -1 : 0;
    return result != -1 && reply ? 0 : -1;
}

std::int32_t CServerDataSource::GetTables(std::vector<std::string> &names, const std::string &dataSourceID)
{
    return ListNames(2051, "没有设置获取表的服务页面", names, dataSourceID, false);
}

std::int32_t CServerDataSource::GetViews(std::vector<std::string> &names, const std::string &dataSourceID)
{
    return ListNames(2052, "没有设置获取视图的服务页面", names, dataSourceID, true);
}

std::int32_t CServerDataSource::GetProcedures(std::vector<std::string> &names, const std::string &dataSourceID)
{
    return ListNames(2053, "没有设置获取存储过程的服务页面", names, dataSourceID, false);
}

std::int32_t CServerDataSource::GetProcedureParameters(CFieldInfoList *fields, const std::string &procedureName,
                                                       const std::string &dataSourceID)
{
    if (fields == nullptr)
        return -1;
    fields->RemoveAll();
    std::string url;
    if (!FindPage(2054, "没有设置获取存储过程参数的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    // The procedure name travels in the table name item, as it also does in ExecuteProcedure.
    request->AddStringItem(DataItem::tableName, procedureName.c_str());
    RefPtr<CExtendDataSection> reply;
    if (Send(url, request.Get(), reply) == -1 || !reply)
        return -1;
    fields->SetTableName(procedureName);
    const RefPtr<CExtendData> definitions =
        AdoptRef(reply->FindItemByPath(DataItem::DataDictionarySection, DataItem::FieldProperty, -1));
    // Without definitions the call fails, although the list already carries the procedure name by
    // then.
    if (!definitions)
        return -1;
    fields->SetFromExtendData(definitions.Get());
    return 0;
}

namespace
{
void AddParameterPairs(CExtendDataSection &request, int sectionID, CNameValueList *inputs)
{
    // The null test sits in the loop condition, so a missing list simply adds no sections.
    for (std::int32_t i = 0; inputs != nullptr && i < inputs->GetCount(); ++i)
    {
        std::string name;
        std::string value;
        inputs->GetAt(i, name, value);
        // Each pair gets a section of its own, which keeps a name with its value.
        // CollectParameterPairs reads the same layout back from a reply.
        CExtendDataSection *parameter = request.AddSection(sectionID);
        parameter->AddStringItem(DataItem::paramName, name.c_str());
        parameter->AddStringItem(DataItem::fieldValue, value.c_str(), static_cast<int>(value.size()));
    }
}

void CollectParameterPairs(CExtendDataSection *reply, int sectionID, CNameValueList *outputs)
{
    // Accepting null on both sides lets callers pass on a missing reply, or ignore the outputs,
    // without testing first.
    if (reply == nullptr || outputs == nullptr)
        return;
    CExtendDataArray sections;
    reply->CollectChildren(sectionID, sections);
    // Pairs are added to what the list already holds; nothing is removed from it.
    for (const RefPtr<CExtendData> &section : sections)
        outputs->Add(section->GetString(DataItem::paramName), section->GetString(DataItem::fieldValue));
}
} // namespace

std::int32_t CServerDataSource::ExecuteProcedure(const std::string &procedureName, CNameValueList *inputs,
                                                 CNameValueList *outputs, const std::string &dataSourceID)
{
    std::string url;
    if (!FindPage(2009, "没有设置调用存储过程参数的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::tableName, procedureName.c_str());
    AddParameterPairs(*request, kParameterSection, inputs);
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = Send(url, request.Get(), reply);
    // Runs before the result is looked at, so output values that came with a failed call still
    // reach the caller. The result is then returned unchanged, including a hook's non-zero code.
    CollectParameterPairs(reply.Get(), kParameterSection, outputs);
    return result;
}

std::int32_t CServerDataSource::LoadControlFormat(const std::string &dataSourceID, const std::string &tableName,
                                                  const std::string &formatID, CExtendDataArray &items)
{
    std::string url;
    if (!FindPage(2120, "没有设置获取表结构的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::tableName, tableName.c_str());
    request->AddStringItem(DataItem::formatID, formatID.c_str());
    RefPtr<CExtendDataSection> reply;
    Send(url, request.Get(), reply);
    // The presence of the format section decides the outcome here, not the result of Send: no
    // reply and a reply without that section both give -1.
    const RefPtr<CExtendData> format = reply ? AdoptRef(reply->FindChild(DataItem::CtrlFormatSection)) : nullptr;
    if (!format)
        return -1;
    format->CollectAllChildren(items);
    return 0;
}

std::int32_t CServerDataSource::SaveControlFormat(const std::string &dataSourceID, const std::string &tableName,
                                                  const std::string &formatID, CExtendData *format)
{
    std::string url;
    if (!FindPage(2121, "没有设置获取表结构的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::tableName, tableName.c_str());
    request->AddStringItem(DataItem::formatID, formatID.c_str());
    CExtendDataSection *copy = request->AddSection(DataItem::CtrlFormatSection);
    // The format is copied into the request's own section, and a failed copy stops the call before
    // anything is sent. A null format sends the section empty.
    if (format != nullptr && copy->Assign(format) != 0)
    {
        SetErrorMessage(copy->GetErrorMessage());
        return -1;
    }
    RefPtr<CExtendDataSection> reply;
    return Send(url, request.Get(), reply);
}

// Converts a value by one of two kinds: 'F' looks it up in the entries of the definition itself
// without calling the server, 'R' leaves the conversion to a page. In both, text starts empty and
// stays so on failure.
std::int32_t CServerDataSource::ShowSwitch(const std::string &value, CExtendData *definition, std::string &text,
                                           const std::string &separator, std::int32_t direction)
{
    text.clear();
    char kind = 0;
    if (definition == nullptr || definition->GetChar(DataItem::ssType, kind, 0) == -1)
    {
        SetErrorMessage("显示转换必须说明显示转换类型");
        return -1;
    }
    if (kind == 'F')
    {
        // Direction 0 matches newValue and gives oldValue; any other direction does the reverse.
        const int from = direction == 0 ? DataItem::newValue : DataItem::oldValue;
        const int to = direction == 0 ? DataItem::oldValue : DataItem::newValue;
        CExtendDataArray entries;
        definition->CollectByPath(entries, DataItem::ShowSwitchSection, DataItem::ShowSwitchSection, -1);
        std::size_t start = 0;
        // Walks the value part by part. With "a,b" and "," the first pass takes 0 to 1, the next
        // starts at 2 and runs to the end at 3, then the loop stops. For "a," the second part is
        // empty and is still looked up. An empty value skips the loop.
        while (!value.empty() && start <= value.size())
        {
            // An empty separator makes the whole value one part; searching for it would match at
            // the start position each time and never advance.
            std::size_t end = separator.empty() ? std::string::npos : value.find(separator, start);
            if (end == std::string::npos)
                end = value.size();
            const std::string part = value.substr(start, end - start);
            for (const RefPtr<CExtendData> &entry : entries)
            {
                // Comparison ignores case, and the first matching entry wins because of the break
                // below. A part that matches no entry adds nothing, so the result can have fewer
                // parts than the value.
                if (!EqualsNoCase(entry->GetString(from), part))
                    continue;
                const std::string shown = entry->GetString(to);
                // The separator is written only once text has content, so no leading one appears
                // when earlier parts found no match.
                text = text.empty() ? shown : FormatText("%s%s%s", text.c_str(), separator.c_str(), shown.c_str());
                break;
            }
            start = end + separator.size();
            if (end == value.size())
                break;
        }
        return 0;
    }
    if (kind != 'R')
    {
        SetErrorMessage(FormatText("不认识的显示转换类型：%c", kind));
        return -1;
    }
    std::string url;
    if (!FindPage(2048, "没有设置显示转换的服务页面", url))
        return -1;
    CloseOnExit closer(*this);
    // Built by hand instead of through NewRequest, because this page gets no data source id.
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    // A clone goes into the request tree, so the caller's definition is not itself made a child of
    // the request.
    const RefPtr<CExtendData> copy = AdoptRef(definition->Clone());
    if (copy)
        request->AddChild(copy.Get());
    request->AddBoolItem(DataItem::boolData, static_cast<unsigned char>(direction));
    request->AddStringItem(DataItem::stringData, value.c_str());
    RefPtr<CExtendDataSection> reply;
    if (Send(url, request.Get(), reply) == -1)
        return -1;
    // A call that succeeds without a reply section returns 0 with text empty.
    if (reply)
        reply->GetString(DataItem::stringData, text);
    return 0;
}

std::int32_t CServerDataSource::CallPage(const std::string &page, CNameValueList *inputs, CNameValueList *outputs)
{
    const std::string url =
        IsWebAddress(page) ? page
                           : FormatText("%s://%s/%s", GetSystemScheme().c_str(), GetSystemURL().c_str(), page.c_str());
    CloseOnExit closer(*this);
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    AddParameterPairs(*request, DataItem::CallParameterSection, inputs);
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = Send(url, request.Get(), reply);
    // Inputs and return values use different section ids here, whereas ExecuteProcedure uses one
    // id for both. As there, values are collected whatever the result.
    CollectParameterPairs(reply.Get(), DataItem::ReturnValueSection, outputs);
    return result;
}
