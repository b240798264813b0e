/*
 * Sends request blocks to server pages and reads their reply blocks, and finds the page addresses
 * through the registry. SendRequest drives a call: PostRequest, OnBeforeReply, ReadReply, OnReply,
 * OnAfterReply, stopping at the first step that does not return 0. Plain URLs go through m_socket
 * and secure ones through m_filePost; whether m_filePost is set decides where ReadReply, SendData
 * and ReadData go. The connection is left open after a call, so that data following the reply
 * block can still be read; Close ends both ways.
 */
#include "BaseLib/HttpClient/ServerClient.h"

#include <vector>

#include "BaseLib/BaseClass/BaseFunctionConvert.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/HttpFilePost.h"
#include "BaseLib/HttpClient/ServerPagePaths.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Platform/AsciiCase.h"

namespace
{
std::vector<std::string> SubKeys(const std::string &key)
{
    std::vector<std::string> names;
    EnumRegistrySubKeys(HKEY_LOCAL_MACHINE, key, names);
    return names;
}
} // namespace

const char *ReplyLostText()
{
    return "服务器没有回答完整，不知道要求的操作是否已经完成";
}

bool IsReplyLostError(const std::string &errorText)
{
    // ReadReply wraps this same text in a longer message with the reason in brackets, hence the
    // search for a part and not a comparison. The text is the only mark of a lost reply, so it
    // must survive any rewording on the way.
    return errorText.find(ReplyLostText()) != std::string::npos;
}

const char *CServerClient::DefaultDesktopsRegKey()
{
    return "SOFTWARE\\TivraSoft\\Desktops";
}

CServerClient::CServerClient() : m_desktopsRegKey(DefaultDesktopsRegKey())
{
}

CServerClient::CServerClient(const std::string &desktopsRegKey, const std::string &desktopID)
    : m_desktopID(desktopID), m_desktopsRegKey(desktopsRegKey)
{
    // The result is not passed on. When no site matches, the registry key keeps its initial value
    // and the object is still constructed.
    LoadWebSiteByDesktopID(desktopID);
}

CServerClient::CServerClient(const std::string &desktopsRegKey, const std::string &desktopID,
                             const std::string &webSiteName)
    : m_connectTimeout(30000), m_desktopID(desktopID), m_desktopsRegKey(desktopsRegKey)
{
    if (!webSiteName.empty())
        LoadWebSiteByName(desktopID, webSiteName);
    else
        LoadWebSiteByDesktopID(desktopID);
}

CServerClient::~CServerClient()
{
    SetProgressInfo(nullptr);
    m_socket.CloseSocket();
}

void CServerClient::Close()
{
    m_filePost.reset();
    m_socket.CloseSocket();
}

// Takes over the site settings and the progress object only; connection, callback and timeouts
// stay this client's own. SetProgressInfo is used in place of an assignment to keep the reference
// counts right.
void CServerClient::CopySettings(CServerClient *other)
{
    if (other == nullptr || other == this)
        return;
    m_desktopID = other->m_desktopID;
    m_desktopsRegKey = other->m_desktopsRegKey;
    m_systemURL = other->m_systemURL;
    m_systemScheme = other->m_systemScheme;
    m_webSiteRegKey = other->m_webSiteRegKey;
    SetProgressInfo(other->m_progress);
}

void CServerClient::InvokeCallback()
{
    if (m_callback != nullptr)
        m_callback(this, m_callbackUserValue);
}

std::string CServerClient::GetSystemURL() const
{
    return m_systemURL.empty() ? GetProcessSystemURL() : m_systemURL;
}

void CServerClient::SetWebSite(const std::string &webSiteRegKey, const std::string &systemURL)
{
    m_webSiteRegKey = webSiteRegKey;
    // GetPageURL puts its own slash between address and path, so trailing ones are removed here.
    std::string url = TrimRightA(systemURL, '/');
    const std::size_t scheme = url.find("://");
    m_systemScheme.clear();
    // A scheme other than https is stored as http. For https the separator is found at 5, so the
    // first 8 characters are cut and the address is kept without its scheme. Text that starts with
    // the separator has no scheme and stays whole.
    if (scheme != std::string::npos && scheme > 0)
    {
        m_systemScheme = platform::EqualsAsciiNoCase(url.substr(0, scheme), "https") ? "https" : "http";
        url.erase(0, scheme + 3);
    }
    m_systemURL = url;
}

std::int32_t CServerClient::LoadWebSiteByDesktopID(const std::string &desktopID)
{
    return LoadWebSite(desktopID, nullptr);
}

std::int32_t CServerClient::LoadWebSiteByName(const std::string &desktopID, const std::string &webSiteName)
{
    return LoadWebSite(desktopID, &webSiteName);
}

// Searches two key levels below m_desktopsRegKey for a WebSites entry whose desktopID matches,
// ignoring case; the first match ends the search. webSiteName plays no part in the matching and
// only names the vendor key tried afterwards. On -1 the current site key is unchanged.
std::int32_t CServerClient::LoadWebSite(const std::string &desktopID, const std::string *webSiteName)
{
    for (const std::string &a : SubKeys(m_desktopsRegKey))
    {
        const std::string first = m_desktopsRegKey + "\\" + a;
        for (const std::string &b : SubKeys(first))
        {
            const std::string sites = first + "\\" + b + "\\WebSites";
            for (const std::string &site : SubKeys(sites))
            {
                const std::string siteKey = sites + "\\" + site;
                std::string id;
                if (ReadRegistryString(HKEY_LOCAL_MACHINE, siteKey, "desktopID", id) != 0 ||
                    !platform::EqualsAsciiNoCase(id, desktopID))
                    continue;
                m_webSiteRegKey = siteKey;
                const std::size_t vendor = m_desktopsRegKey.find("\\Desktops");
                if (vendor != std::string::npos && vendor > 0)
                {
                    // The part before "\Desktops" gets "\WebSites\" and a name appended:
                    // "SOFTWARE\X\Desktops" with the site "Main" leads to
                    // "SOFTWARE\X\WebSites\Main". That key replaces the matched one only if it
                    // holds a systemURL that is not empty.
                    const std::string vendorKey = m_desktopsRegKey.substr(0, vendor) + "\\WebSites\\" +
                                                  (webSiteName != nullptr ? *webSiteName : site);
                    std::string systemURL;
                    if (ReadRegistryString(HKEY_LOCAL_MACHINE, vendorKey, "systemURL", systemURL) == 0 &&
                        !systemURL.empty())
                        m_webSiteRegKey = vendorKey;
                }
                return 0;
            }
        }
    }
    return -1;
}

void CServerClient::SetProgressInfo(CProgressInfo *progress)
{
    // The new object is referenced before the old one is released, so that setting the same object
    // again cannot destroy it.
    if (progress != nullptr)
        progress->AddRef();
    if (m_progress != nullptr)
        m_progress->Release();
    m_progress = progress;
}

void CServerClient::SetCallback(Callback callback, std::intptr_t userValue)
{
    m_callback = callback;
    m_callbackUserValue = userValue;
}

void CServerClient::SetSocketTimeouts(std::int32_t connect, std::int32_t send, std::int32_t receive)
{
    m_socket.SetTimeouts(connect, send, receive);
}

std::int32_t CServerClient::GetServerPagePath(std::int32_t pageID, std::string &path)
{
    path.clear();
    // A value under the site's ServerPages key, named by the page number, overrides the path from
    // FindServerPagePath.
    if (!m_webSiteRegKey.empty() &&
        ReadRegistryString(HKEY_LOCAL_MACHINE, m_webSiteRegKey + "\\ServerPages", std::to_string(pageID), path) == 0)
        return 0;
    if (FindServerPagePath(pageID, path))
        return 0;
    path.clear();
    return -1;
}

std::int32_t CServerClient::GetPageURL(std::int32_t pageID, std::string &url)
{
    std::string path;
    if (GetServerPagePath(pageID, path) != 0)
        return -1;
    url = FormatText("%s://%s/%s", GetSystemScheme().c_str(), GetSystemURL().c_str(), path.c_str());
    return 0;
}

std::int32_t CServerClient::PostRequest(const std::string &url, CExtendDataSection *request)
{
    m_replyUnreadable = false;
    if (CURLInfo(url).IsSecure())
        return BeginHttpFilePost(url, request);
    // Drops what a previous secure call left, or the reply would be read from there and not from
    // the socket.
    m_filePost.reset();
    std::vector<unsigned char> block;
    try
    {
        if (request != nullptr)
            block = MakeReplyBlock(request);
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        Close();
        return -1;
    }
    // The length is announced before any body byte goes out. m_extraContentLength must therefore
    // equal what is sent by SendData after the block: a block of 500 bytes with 1000 to follow
    // announces 1500.
    const std::int64_t length = static_cast<std::int64_t>(block.size()) + m_extraContentLength;
    m_postFailed = false;
    const std::int32_t sent = m_socket.SendRequest("POST", url, length);
    if (sent != 0)
    {
        // Nothing reached the server: say so, and not that its reply was lost.
        m_postFailed = true;
        SetErrorCode(m_socket.GetErrorCode());
        // A result of 1 is reported as a failed connection, with the reason taken from the last
        // socket error; other failures carry the socket's own text.
        if (sent == 1)
            SetErrorMessage(FormatText("不能连接到服务器 %s：%s", m_socket.GetURLInfo().GetServer().c_str(),
                                       SockGetLastError() == kSockErrorConnectionRefused ? "服务没有运行（连接被拒绝）"
                                       : SockGetLastError() == kSockErrorTimeout          ? "连接超时"
                                                                                          : "网络不通"));
        else
            SetErrorMessage(m_socket.GetErrorMessage());
        return -1;
    }
    // A failure here is told by the reply reading that follows, with the socket's text.
    if (!block.empty())
        m_socket.SendData(block.data(), static_cast<std::int32_t>(block.size()));
    return 0;
}

std::int32_t CServerClient::ReadReply(CExtendDataSection *&reply)
{
    reply = nullptr;
    if (m_filePost)
        return ReadHttpFileReply(reply) == -1 ? -1 : 0;
    // Keeps the connection error for callers that run PostRequest and ReadReply themselves;
    // reading on would replace it with the reply-lost text.
    if (m_postFailed)
        return -1;
    const auto lost = [this] {
        SetErrorCode(m_socket.GetErrorCode());
        const std::string reason = m_socket.GetErrorMessage().empty() ? "可能是网络中断" : m_socket.GetErrorMessage();
        SetErrorMessage(FormatText("%s（%s）", ReplyLostText(), reason.c_str()));
        return -1;
    };
    if (m_socket.ReadHeaders("") != 0)
        return lost();
    if (m_socket.ReadReply(reply) == -1)
    {
        // Only a reply that broke off leaves the outcome unknown and is reported as lost. Other
        // failures keep the socket's error, and m_replyUnreadable tells callers whether the reply
        // could not be read as a block.
        if (m_socket.ReplyCameShort())
            return lost();
        SetErrorCode(m_socket.GetErrorCode());
        SetErrorMessage(m_socket.GetErrorMessage());
        m_replyUnreadable = m_socket.ReplyUnreadable();
        return -1;
    }
    // The page's own code stays in the reply (GetReplyPageCode); the call itself went through.
    return 0;
}

// The caller owns reply and must release it whatever the result, since a hook can return a code
// after the block has been read. A CThrow from the hooks or the reading becomes -1 with its error
// stored here.
std::int32_t CServerClient::SendRequest(const std::string &url, CExtendDataSection *request,
                                        CExtendDataSection *&reply)
{
    reply = nullptr;
    const std::int32_t posted = PostRequest(url, request);
    if (posted != 0)
        return posted;
    try
    {
        const std::int32_t before = OnBeforeReply();
        if (before != 0)
            return before;
        if (ReadReply(reply) == -1)
            return -1;
        const std::int32_t onReply = OnReply(reply);
        if (onReply != 0)
            return onReply;
        return OnAfterReply();
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
}

std::int32_t CServerClient::SendData(const void *data, std::int32_t length)
{
    if (m_filePost)
        return WriteHttpFile(data, length);
    return m_socket.SendData(data, length);
}

std::int32_t CServerClient::ReadData(void *buffer, std::int32_t length)
{
    if (m_filePost)
        return ReadHttpFile(buffer, length);
    return m_socket.ReadBody(buffer, length);
}

std::int32_t CServerClient::SendRequestByRef(const std::string &url, CExtendDataRef &request, CExtendDataRef &reply)
{
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request.GetSection(), replyPointer);
    const RefPtr<CExtendDataSection> held = AdoptRef(replyPointer);
    // Attached before the check, so that the caller's reply is already replaced when ThrowError
    // turns -1 into an exception. Other codes are returned.
    reply.Attach(held.Get());
    if (result == -1)
        ThrowError();
    return result;
}
