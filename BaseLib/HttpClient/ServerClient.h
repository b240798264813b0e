#pragma once

// The base of every object that calls the platform's server pages. It knows where the web application
// is (desktop id, desktops registry key, web-site registry key, system URL), turns a page id into an
// address, posts a request block and reads the reply block, with hooks around the reply for derived
// clients that send more after the request (uploads) or read more after the reply (recordsets, files).
// Page results are kept as the page gave them: 0 done, 1 nothing returned, -1 failed, or a code of the
// page's own.

#include <cstdint>
#include <memory>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HttpClient/HttpSocket/HttpSocket.h"

class CExtendDataRef;
class CExtendDataSection;
class HttpFilePost;
class CNameValueList;
class CProgressInfo;
struct SYSTEMTIME;

// Whether an error text says that a request went out but its reply never came whole, so that the
// server may have done what was asked; and the text such errors begin with.
bool IsReplyLostError(const std::string &errorText);
const char *ReplyLostText();

class CServerClient : public CBase
{
public:
    using Callback = void (*)(CServerClient *client, std::intptr_t userValue);

    CServerClient();
    CServerClient(const std::string &desktopsRegKey, const std::string &desktopID);
    CServerClient(const std::string &desktopsRegKey, const std::string &desktopID, const std::string &webSiteName);
    ~CServerClient() override;

    virtual std::int32_t OnBeforeReply() { return 0; }
    virtual std::int32_t OnAfterReply() { return 0; }
    virtual void Close();
    virtual void CopySettings(CServerClient *other);
    virtual std::int32_t OnExtra() { return 0; }
    virtual void InvokeCallback();
    virtual std::int32_t OnReply(CExtendDataSection *reply) { (void)reply; return 0; }

    const std::string &GetDesktopID() const { return m_desktopID; }
    const std::string &GetWebSiteRegKey() const { return m_webSiteRegKey; }
    const std::string &GetDesktopsRegKey() const { return m_desktopsRegKey; }
    // The own system URL when set, else the process-wide one.
    std::string GetSystemURL() const;
    void SetDesktopsRegKey(const std::string &key) { m_desktopsRegKey = key; }
    // Keeps host and path of the URL (scheme and trailing '/' removed); an https site keeps its scheme,
    // and its pages are then called over TLS. A URL without a scheme takes the process's.
    void SetWebSite(const std::string &webSiteRegKey, const std::string &systemURL);
    std::int32_t LoadWebSiteByDesktopID(const std::string &desktopID);
    std::int32_t LoadWebSiteByName(const std::string &desktopID, const std::string &webSiteName);
    void SetExtraContentLength(std::int64_t bytes) { m_extraContentLength = bytes; }
    void SetProgressInfo(CProgressInfo *progress);
    CProgressInfo *GetProgressInfo() const { return m_progress; }
    void SetCallback(Callback callback, std::intptr_t userValue);
    CHttpSocket &GetHttpSocket() { return m_socket; }
    void SetSocketTimeouts(std::int32_t connect, std::int32_t send, std::int32_t receive);

    // 0 with the path; -1 with an empty path when the page is not configured.
    std::int32_t GetServerPagePath(std::int32_t pageID, std::string &path);
    // "http://<system URL>/<path>" (https for an https site); -1 (URL untouched) when the page is not
    // configured.
    std::int32_t GetPageURL(std::int32_t pageID, std::string &url);

    // Posts the request (null: an empty body) and reads the reply. 0 when the reply was read, whatever the
    // page's own code (an empty reply, a page code of 1 or 7 and a server message with a code of its own
    // all give 0: read the code with GetReplyPageCode, ReplyResult.h); a hook's non-zero result; or -1
    // with the error text. The reply section, when one came, has a reference for the caller (also on
    // failure).
    std::int32_t SendRequest(const std::string &url, CExtendDataSection *request, CExtendDataSection *&reply);
    // The same with holders: the request is the holder's item when it is a section; the reply goes to the
    // reply holder. -1 raises the error as CThrow instead of returning it.
    std::int32_t SendRequestByRef(const std::string &url, CExtendDataRef &request, CExtendDataRef &reply);
    // An https address goes over the upload channel (TLS), an http one over the socket.
    std::int32_t PostRequest(const std::string &url, CExtendDataSection *request);
    // The reply half of SendRequest: 0, or -1 with the error text (the page's code stays in the reply).
    // When the request went out whole but the reply did not come whole, the text begins with
    // ReplyLostText().
    std::int32_t ReadReply(CExtendDataSection *&reply);
    // Whether the last request failed on a reply that came but could not be read (told apart from one
    // that never came whole, and from the server's own error), whatever its error text says.
    bool LastReplyUnreadable() const { return m_replyUnreadable; }
    std::int32_t SendData(const void *data, std::int32_t length);
    std::int32_t ReadData(void *buffer, std::int32_t length);

    // The upload channel: a POST of the request block and the bytes written after it, then the reply
    // block (its result by the reply result rule; 1 for an empty block) and the bytes that follow it.
    std::int32_t BeginHttpFilePost(const std::string &url, CExtendDataSection *request);
    std::int32_t WriteHttpFile(const void *data, std::int32_t length);
    std::int32_t ReadHttpFileReply(CExtendDataSection *&reply);
    std::int32_t ReadHttpFile(void *buffer, std::int32_t length);
    bool HasHttpFile() const { return static_cast<bool>(m_filePost); }

    // Service pages.
    std::int32_t GetServerTimeText(std::string &text);
    std::int32_t GetServerTime(SYSTEMTIME &time);
    std::int32_t GenerateRUID(std::string &ruid);
    std::int32_t GenerateRUIDInFolder(const std::string &folder, std::string &ruid);
    std::int32_t SendSMS(const std::string &receivers, const std::string &message);
    std::int32_t GetAppSetting(const std::string &name, std::string &value);
    std::int32_t SendInstantMessage(const std::string &postIDs, const std::string &formID, const std::string &message,
                                    const std::string &value);
    std::int32_t CallServerPage(const std::string &page, CNameValueList *inputs, CNameValueList *outputs);
    std::int32_t CallServerMethod(const std::string &library, const std::string &method, CNameValueList *inputs,
                                  CNameValueList *outputs);
    std::int32_t CallServerMethod(const std::string &library, const std::string &className, const std::string &method,
                                  CNameValueList *inputs, CNameValueList *outputs);
    std::int32_t CallServerMethod(const std::string &handlerURL, const std::string &library,
                                  const std::string &className, const std::string &method, CNameValueList *inputs,
                                  CNameValueList *outputs);
    // Whether the server sees this computer's temporary folder under the same path: an empty probe file
    // is made there and the file-information page asked about it. 0 when the server found it, 1 when
    // not; raises CThrow when the probe cannot be made or the page fails.
    std::int32_t ProbeTempFileOnServer();

    // "http" or, for a site given as https, "https"; the process's without a scheme of its own.
    std::string GetSystemScheme() const { return m_systemScheme.empty() ? GetProcessSystemScheme() : m_systemScheme; }
    // The built-in desktops registry key.
    static const char *DefaultDesktopsRegKey();

protected:
    // A page call of the common shape: request section with the desktop id and the given String items,
    // the reply item read into value (when readItem is not 0). The result of the call.
    std::int32_t CallSimplePage(std::int32_t pageID, const char *notConfigured,
                                std::initializer_list<std::pair<int, std::string>> items, int readItem,
                                std::string *value);
    std::int32_t CallRUIDPage(const std::string &folder, int desktopItem, std::string &ruid);

private:
    std::int32_t LoadWebSite(const std::string &desktopID, const std::string *webSiteName);

    std::int32_t m_connectTimeout = 10000;
    std::int32_t m_connectBackoff = 1000;
    std::int32_t m_connectRetries = 5;
    CHttpSocket m_socket;
    std::int64_t m_extraContentLength = 0;
    // The last request's head could not be sent; its text stays for the reply reading.
    bool m_postFailed = false;
    bool m_replyUnreadable = false;
    CProgressInfo *m_progress = nullptr;
    std::string m_desktopID;
    std::string m_systemURL;
    std::string m_systemScheme;
    std::string m_desktopsRegKey;
    Callback m_callback = nullptr;
    std::intptr_t m_callbackUserValue = 0;
    std::string m_webSiteRegKey;
    std::unique_ptr<HttpFilePost> m_filePost;
};

// Reads what follows a reply block on the client's upload channel.
class CHttpFileDataProvider : public CDataProvider
{
public:
    CHttpFileDataProvider() = default;
    ~CHttpFileDataProvider() override = default;

    // The client whose channel is read; the provider does not own it.
    void Attach(CServerClient *client) { m_client = client; m_hasMore = client != nullptr ? 1 : 0; }
    std::int32_t Read(void *buffer, std::int32_t count) override;
    std::int32_t Reset() override { return 0; }

private:
    CServerClient *m_client = nullptr;
};
