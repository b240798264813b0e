// The server site of the page (system URL, its folder on the server), relative local paths, logins through
// the page's host object (also after asking for the account in the site's login dialog), and the report
// page in a window of its own.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyRecordsBodies.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FileCopier.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerFileClient.h"

namespace
{
// Carries out flow calls about the server site, local paths, logins and reports. The recordfamily
// functions read their inputs by position from the call record, answer with a return code and send
// a resulting text to the call's outputs; a refused input ends the call before any server, host or
// window is involved. The login calls end alike: RootHostDriver finds the driver to ask, and
// TakeLoginAnswer turns its answer into the result. Two site addresses are in use: SetWebSite
// stores the process-wide one that Print20Report reads, while the other functions ask the parser
// for its own.
constexpr std::uint32_t kFolderAttribute = 0x10;
constexpr std::uint32_t kFileAttribute = 0x80;
constexpr std::size_t kMaxPath = 260;
constexpr char kPageLoginKey[] = "Software\\Ambrel\\Desktops";
constexpr char kDialogLoginKey[] = "SOFTWARE\\Quor3\\Desktops";
constexpr char kLoginDialogFeatures[] = "dialogHeight:150;dialogWidth:350";

// The host driver of the topmost page, where logins are answered; null (with the parser's error text) when
// that page has no host object.
CParserHostDriver *RootHostDriver(FamilyCall &call)
{
    // When the root parser is not a control parser, the calling parser's own host is asked
    // instead.
    ICtrlParser *root = CtrlParserOf(call.parser.GetRootParser());
    CParserHostDriver *driver = (root != nullptr ? root : &call.parser)->GetHostDriver();
    if (driver == nullptr || driver->GetDispatch() == nullptr)
    {
        call.parser.SetErrorMessage("页面没有宿主对象，不能登录服务器");
        return nullptr;
    }
    return driver;
}

// Only -1 fetches the host's reason into the parser's error text; any other answer passes through
// unchanged, so the flow sees the host's own code.
std::int32_t TakeLoginAnswer(FamilyCall &call, CParserHostDriver &driver, std::int32_t answer)
{
    if (answer == -1)
    {
        std::string reason;
        driver.GetLastError(reason);
        call.parser.SetErrorMessage(reason);
    }
    return answer;
}

// Server (required), account (required) and password (optional) from the inputs starting at first.
bool ReadAccount(FamilyCall &call, int first, std::string &server, std::string &account, std::string &password)
{
    // The position is relative because Login has the server at input 0, while PageLogin has its
    // key there and starts the account at input 1.
    server = recordfamily::InputText(call, first);
    if (server.empty())
    {
        recordfamily::Fail(call, "登录服务器必须提供要登陆的服务器名称");
        return false;
    }
    account = recordfamily::InputText(call, first + 1);
    if (account.empty())
    {
        recordfamily::Fail(call, "登录服务器必须提供要账号");
        return false;
    }
    // An empty password is accepted and handed on, so an account without one can still log in.
    password = recordfamily::InputText(call, first + 2);
    return true;
}
} // namespace

// Blocks until the dialog closes. The caller's map is added to, not cleared: names already in it
// survive unless the dialog returns the same name.
int CPageParser::ShowWebPageDialog(const std::string &url, const std::string &features,
                                   std::map<std::string, std::string> &returnValues)
{
    const RefPtr<CWebPageDialog> dialog =
        MakeRef<CWebPageDialog>(url, features, this, CHtmlWnd::FromHandle(static_cast<std::int32_t>(m_hostWindow)));
    const int result = dialog->DoModal();
    // Only result 1 carries values; after any other the map is left as it was.
    if (result != 1)
        return result;
    for (const auto &[name, value] : dialog->GetReturnMembers())
        returnValues[name] = value;
    // Read after the members, so a name found in both places ends up with the value from the
    // return data.
    if (CExtendDataSection *data = dialog->GetReturnData())
        for (int index = 0; index < data->GetChildCount(); ++index)
        {
            // GetChildAt hands over a reference, which AdoptRef releases at the end of each round.
            // Children with another ID are skipped.
            const RefPtr<CExtendData> entry = AdoptRef(data->GetChildAt(index));
            if (entry && entry->GetID() == callparam::kParameterSection)
                returnValues[entry->GetString(callparam::kParamName)] = entry->GetString(callparam::kFieldValue);
        }
    return result;
}

namespace recordfamily
{
std::int32_t SetWebSite(FamilyCall &call)
{
    CExtendData *parameter = GetCallParameter(0, call.callRecord);
    if (parameter == nullptr)
        return Fail(call, "设置系统站点必须提供站点的路径参数");
    const std::string site = parameter->GetString(DataItem::fieldValue);
    if (site.empty())
        return Fail(call, "设置系统站点必须提供的站点路径参数不能为空");
    SetProcessSystemURL(site);
    return 0;
}

// Delivers what follows the first slash: "server/app/sub" gives "app/sub". An address with no
// slash, or with one at the start, answers -1 without an error text.
std::int32_t GetSysSiteVirtualDir(FamilyCall &call)
{
    const std::string site = call.parser.GetSystemURL();
    const std::size_t slash = site.find('/');
    if (slash == std::string::npos || slash == 0)
        return -1;
    call.parser.DeliverToOutputs(call.callRecord, site.substr(slash + 1), call.flowParameters, call.localVariables);
    return 0;
}

// Unlike GetSysSiteVirtualDir, this cuts at the last slash and keeps it: "server/app/sub" asks the
// server for "/sub".
std::int32_t GetSysSitePhysicalPath(FamilyCall &call)
{
    CPageParser &parser = call.parser;
    const RefPtr<CServerFileClient> client =
        MakeRef<CServerFileClient>(parser.GetDesktopRegKey(), parser.GetDesktopID());
    const std::string site = parser.GetSystemURL();
    // The address must be in place before the path is asked for; a client that already has one
    // keeps it.
    if (client->GetSystemURL().empty())
        client->SetWebSite(client->GetWebSiteRegKey(), site);
    const std::size_t slash = site.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : site.substr(slash);
    std::string path;
    const std::int32_t result = client->GetVDirPhysicalPath(folder, path);
    // Only 0 delivers a path and only -1 sets an error text; other codes go back to the flow with
    // neither.
    if (result == 0)
        parser.DeliverToOutputs(call.callRecord, path, call.flowParameters, call.localVariables);
    else if (result == -1)
    {
        std::string reason;
        client->TakeErrorMessage(reason);
        parser.SetErrorMessage(reason);
    }
    return result;
}

std::int32_t PathRelativePathTo(FamilyCall &call)
{
    const std::string reference = InputText(call, 0);
    if (reference.empty())
        return Fail(call, "计算相对路径必须提供参照路径名称");
    const std::string target = InputText(call, 2);
    if (target.empty())
        return Fail(call, "计算相对路径必须提供目的路径名称");
    // The defaults differ: the reference counts as a folder unless input 1 is "0", the target as a
    // file unless input 3 is "1".
    const std::uint32_t referenceKind = InputText(call, 1) == "0" ? kFileAttribute : kFolderAttribute;
    const std::uint32_t targetKind = InputText(call, 3) == "1" ? kFolderAttribute : kFileAttribute;
    // MakeRelativePath changes this text in place. Starting from the target lets the check below
    // recognise a path that was not changed.
    std::string path = target;
    MakeRelativePath(reference, referenceKind, path, targetKind);
    // Turns ".\b.txt" into "b.txt"; "..\b.txt" keeps its dots because its second character is not
    // a slash.
    if (path.compare(0, 2, ".\\") == 0 || path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    // Paths without a common root stay as they were: there is no relative path between them.
    if (path == target || path.empty() || path.size() >= kMaxPath)
        return Fail(call, FormatText("计算%s相对%s的路径错误", target.c_str(), reference.c_str()));
    call.parser.DeliverToOutputs(call.callRecord, path, call.flowParameters, call.localVariables);
    return 0;
}

std::int32_t Login(FamilyCall &call)
{
    std::string server;
    std::string account;
    std::string password;
    if (!ReadAccount(call, 0, server, account, password))
        return -1;
    CParserHostDriver *driver = RootHostDriver(call);
    if (driver == nullptr)
        return -1;
    return TakeLoginAnswer(call, *driver, driver->Login(server, account, password));
}

std::int32_t PageLogin(FamilyCall &call)
{
    std::string key = InputText(call, 0);
    // The key is optional, unlike the server and account that follow it.
    if (key.empty())
        key = kPageLoginKey;
    std::string server;
    std::string account;
    std::string password;
    if (!ReadAccount(call, 1, server, account, password))
        return -1;
    CParserHostDriver *driver = RootHostDriver(call);
    if (driver == nullptr)
        return -1;
    return TakeLoginAnswer(call, *driver, driver->PageLogin(key, server, account, password));
}

std::int32_t LoginByDialog(FamilyCall &call)
{
    CPageParser &parser = call.parser;
    const std::string url = FormatText(
        "%s/format/release/format1/SYSTEM_LOGIN_DLG.htm?wndType=D&desktopID=%s&desktopRegKey=%s",
        SystemAddress(parser.GetSystemURL()).c_str(), parser.GetDesktopID().c_str(), parser.GetDesktopRegKey().c_str());
    std::map<std::string, std::string> returned;
    // The dialog runs before the host is looked for. Closing it unconfirmed answers 2, without an
    // error text, so the flow can tell that from a failure.
    if (parser.ShowWebPageDialog(url, kLoginDialogFeatures, returned) != 1)
        return 2;
    CParserHostDriver *driver = RootHostDriver(call);
    if (driver == nullptr)
        return -1;
    // The three names must match those the dialog returns; operator[] yields an empty text for one
    // that is absent.
    return TakeLoginAnswer(
        call, *driver,
        driver->PageLogin(kDialogLoginKey, returned["serverName"], returned["UserID"], returned["Password"]));
}

std::int32_t Print20Report(FamilyCall &call)
{
    std::string formatID;
    std::string filter;
    std::string order;
    // Encoding keeps a character such as & or = inside a filter from ending its query parameter
    // early.
    UrlEncodeText(InputText(call, 0).c_str(), formatID);
    UrlEncodeText(InputText(call, 1).c_str(), filter);
    UrlEncodeText(InputText(call, 2).c_str(), order);
    const std::string url = FormatText("%s/report2.htm?formatID=%s&filter=%s&order=%s&dsID=%s",
                                       SystemAddress(GetProcessSystemURL()).c_str(), formatID.c_str(), filter.c_str(),
                                       order.c_str(), InputText(call, 3).c_str());
    // Only -1 counts as failure; any other answer of OpenURL becomes 0.
    if (call.parser.OpenURL(url, "_blank_", call.flowParameters, call.localVariables, nullptr) == -1)
        return Fail(call, "不能打开报表窗口");
    return 0;
}
} // namespace recordfamily
