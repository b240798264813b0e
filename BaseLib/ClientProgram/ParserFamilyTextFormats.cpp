// Control formats between the page and their stores: a file of the site's format folder, a local file,
// a database field through the server, and an XML format at a URL. Formats travel as the object values
// of parameters.
#include <vector>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "BaseLib/HttpClient/FieldDataTransfer.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/CodePage.h"
#include "Platform/StandardFolders.h"

namespace textfamily
{
namespace
{
// Makes a client for the parser's desktop. The parser's system URL is only a fallback, used when
// the new client has none of its own.
template <typename Client> RefPtr<Client> MakeClient(const FamilyCall &call)
{
    auto client = MakeRef<Client>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
    if (client->GetSystemURL().empty())
        client->SetWebSite(client->GetWebSiteRegKey(), call.parser.GetSystemURL());
    return client;
}

// Reads parameter 0, so it fits only functions whose first parameter is the data source; a blank
// name selects "system".
std::string DataSourceName(const FamilyCall &call)
{
    const std::string name = ParamText(call, 0);
    return name.empty() ? std::string("system") : name;
}

// While the page is debugged, the last loaded format of a kind is kept in the user's cache folder; a failed
// write changes nothing.
void SaveDebugCopy(const FamilyCall &call, CExtendData *format, const char *fileName)
{
    std::string folder;
    // The debug test stands before the folder lookup, so normal runs do no folder work. The cache
    // path is converted from UTF-8 to the system code page for SaveToFile, and a path that can't
    // be converted means no copy.
    if (format == nullptr || !call.parser.HasDebugLog() || !platform::Utf8ToAnsi(platform::CacheFolder("forms"), folder) || folder.empty())
        return;
    try
    {
        // The file name is fixed by the caller, so a later load of the same kind replaces the
        // earlier copy.
        format->SaveToFile(folder + "/" + fileName);
    }
    catch (const CThrow &)
    {
    }
}
} // namespace

// Sends a format to the site as serialized data. The parameters and the target path are tested
// before anything is serialized, and the server is contacted last.
std::int32_t UploadCtrlFmtToURL(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "上传控制格式到服务器必须提供控制格式参数");
    CExtendData *format = ParamNode(call, 0);
    if (format == nullptr)
        return Fail(call, "上传控制格式到服务器必须提供存在控制格式");
    if (!HasParam(call, 1))
        return Fail(call, "上传控制格式到服务器必须保存控制格式的URL参数");
    std::string target = ParamText(call, 1);
    if (target.empty())
        return Fail(call, "上传控制格式到服务器必须保存控制格式的URL");
    if (!CheckSitePath(call, target))
        return -1;
    std::vector<unsigned char> buffer;
    try
    {
        buffer = SerializeChildren(format);
    }
    catch (const CThrow &)
    {
        // A throw is turned into an empty buffer, so it shares the exit below with a format that
        // serializes to nothing: -1, with no request sent.
        buffer.clear();
    }
    if (buffer.empty())
        return -1;
    // One leading slash is dropped so that the joined path has no double slash: "/a/b.xml" becomes
    // "../../format/a/b.xml". The index is valid because an empty target was refused above.
    if (target[0] == '/')
        target.erase(0, 1);
    const RefPtr<CServerFileClient> client = MakeClient<CServerFileClient>(call);
    const std::int32_t result = client->UploadVDirData(buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                                       FormatText("../../format/%s", target.c_str()));
    if (result == -1)
        call.parser.SetErrorMessage(client->GetErrorMessage());
    return result;
}

std::int32_t SaveCtrlFmtToFile(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "保存控制格式到本地文件必须提供控制格式参数");
    CExtendData *format = ParamNode(call, 0);
    if (format == nullptr)
        return Fail(call, "保存控制格式到本地文件必须提供存在的控制格式");
    if (!HasParam(call, 1))
        return Fail(call, "保存控制格式到本地文件必须提供本地文件路径参数");
    const std::string path = ParamText(call, 1);
    if (path.empty())
        return Fail(call, "保存控制格式到本地文件必须提供正确的本地路径参数");
    if (!CheckLocalPath(call, path))
        return -1;
    try
    {
        // SaveToFile's own result is passed on, so a failure can arrive either as a returned value
        // or as the exception caught below.
        return format->SaveToFile(path);
    }
    catch (const CThrow &failure)
    {
        format->SetErrorMessage(failure.GetErrorText());
        return -1;
    }
}

// Has two routes: an existing format is written into the field through the SQL statement, while a
// null format runs the same statement with NULL in place of its marks.
std::int32_t UploadCtrlFmtToField(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "上传控制格式到数据库字段必须提供数据源参数");
    if (!HasParam(call, 1))
        return Fail(call, "上传控制格式到数据库字段必须提供SQL语句参数");
    std::string sql = ParamText(call, 1);
    if (sql.empty())
        return Fail(call, "上传控制格式到数据库字段不能提供空的SQL语句");
    if (!HasParam(call, 2))
        return Fail(call, "上传控制格式到数据库字段必须提供控制格式参数");
    const std::string dataSource = DataSourceName(call);
    CExtendData *format = ParamNode(call, 2);
    if (format == nullptr)
    {
        // Turns each question mark into the word NULL: "UPDATE t SET f=? WHERE id=1" becomes
        // "UPDATE t SET f=NULL WHERE id=1". The search resumes 4 characters on, just past the
        // inserted word.
        for (std::size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at + 4))
            sql.replace(at, 1, "NULL");
        const RefPtr<CServerDataSource> source = MakeClient<CServerDataSource>(call);
        std::int32_t count = 0;
        // The affected row count is required by the call but not used, so a statement that matches
        // no row is not told apart here from one that does.
        const std::int32_t result = source->ExecuteNonQuery(sql, count, dataSource);
        if (result == -1)
            call.parser.SetErrorMessage(source->GetErrorMessage());
        return result;
    }
    // The channel is installed before the format's field call, here and in LoadCtrlFmtFromField;
    // keep that order.
    InstallServerFieldDataChannel();
    // Starting from -1 lets a throw fall through to the same error handling as a returned failure.
    std::int32_t result = -1;
    try
    {
        result = format->SaveExtendDataToField(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID(), sql,
                                               dataSource);
    }
    catch (const CThrow &failure)
    {
        format->SetErrorMessage(failure.GetErrorText());
    }
    if (result == -1)
    {
        // Both kinds of failure leave their text on the format, the exception by way of the catch
        // above. It is taken from there and given to the parser, where the flow's errors are
        // reported.
        std::string reason;
        format->TakeErrorMessage(reason);
        call.parser.SetErrorMessage(reason);
    }
    return result;
}

std::int32_t LoadCtrlFmtFromURL(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "装载控制格式必须提供控制格式的URL");
    const std::string url = ParamText(call, 0);
    // Only the length is tested here: 4 characters are refused, 5 go on to the loader.
    if (url.size() < 5)
        return Fail(call, "装载控制格式必须提供合法的控制格式URL");
    auto *loader = new CExtendDataObject();
    // The loader is counted by hand: this reference is paired with the Release at the end, so a
    // new early return in between would leak it.
    loader->AddRef();
    std::int32_t result = loader->LoadFromURL(url, CPageParser::kFormatTimeout);
    if (result == -1)
    {
        std::string reason;
        loader->TakeErrorMessage(reason);
        call.parser.SetErrorMessage(reason);
    }
    else
    {
        // This is a plain pointer obtained from the loader, so delivery and the debug copy are
        // both done before the loader is released.
        CExtendDataSection *format = loader->GetData();
        DeliverObject(call, format);
        SaveDebugCopy(call, format, "ctrlfmt.xml");
    }
    loader->Release();
    return result;
}

std::int32_t LoadCtrlFmtFromField(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "装载数据库字段的控制格式必须提供数据源");
    if (!HasParam(call, 1))
        return Fail(call, "装载数据库字段的控制格式必须提供SQL语句参数");
    const std::string sql = ParamText(call, 1);
    if (sql.empty())
        return Fail(call, "装载数据库字段的控制格式不能提供空的SQL语句");
    InstallServerFieldDataChannel();
    // AdoptRef takes over the reference that the load returns without adding another, so the
    // format is released when this function ends unless someone else holds it.
    const RefPtr<CExtendDataSection> format = AdoptRef(
        LoadExtendDataFromField(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID(), sql, DataSourceName(call)));
    SaveDebugCopy(call, format.Get(), "field.xml");
    DeliverObject(call, format.Get());
    return 0;
}
} // namespace textfamily
