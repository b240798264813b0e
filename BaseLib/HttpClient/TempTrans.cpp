/*
 * Sends add, update and delete requests for forms to their server pages. The three public calls
 * differ in page id and error text and share CallFormPage, which finds the page address, stamps
 * the desktop id into the request and passes the reply back.
 */
#include "BaseLib/HttpClient/TempTrans.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/ServerClient.h"

CTempTrans::CTempTrans() = default;

CTempTrans::CTempTrans(const std::string &desktopsRegKey, const std::string &desktopID)
    : m_desktopID(desktopID), m_desktopsRegKey(desktopsRegKey)
{
}

std::int32_t CTempTrans::CallFormPage(std::int32_t pageID, const char *notConfigured, CExtendDataSection *request,
                                      CExtendDataSection *&reply)
{
    // Cleared first, so the caller can test the pointer after any failure, as DeleteForm does.
    reply = nullptr;
    auto client = MakeRef<CServerClient>(m_desktopsRegKey, m_desktopID);
    std::string url;
    // Without a server to send to, the page is as good as missing.
    if (client->GetSystemURL().empty() || client->GetPageURL(pageID, url) != 0 || request == nullptr)
    {
        SetErrorMessage(notConfigured);
        return -1;
    }
    request->SetString(DataItem::desktopID, m_desktopID);
    const std::int32_t result = client->SendRequest(url, request, reply);
    // Results 0 and 1 both pass as answers of the page; for others the error is copied, because
    // the client is local to this call.
    if (result != 0 && result != 1)
    {
        SetErrorCode(client->GetErrorCode());
        SetErrorMessage(client->GetErrorMessage());
    }
    return result;
}

std::int32_t CTempTrans::AddForm(CExtendDataSection *request, CExtendDataSection *&reply)
{
    return CallFormPage(3001, "获取增加表单的服务页面错误", request, reply);
}

std::int32_t CTempTrans::UpdateForm(CExtendDataSection *request, CExtendDataSection *&reply)
{
    return CallFormPage(3002, "获取修改表单的服务页面错误", request, reply);
}

std::int32_t CTempTrans::DeleteForm(CExtendDataSection *request)
{
    CExtendDataSection *reply = nullptr;
    const std::int32_t result = CallFormPage(3003, "获取删除表单的服务页面错误", request, reply);
    // A deletion hands no reply to its caller, so the reference is given up here.
    if (reply != nullptr)
        reply->Release();
    return result;
}
