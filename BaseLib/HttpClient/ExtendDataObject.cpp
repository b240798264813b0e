/*
 * Fetches serialised items over HTTP into memory and makes them the children of one section, which
 * can be serialised back into a buffer. LoadFromURL collects the body up to a limit, settles on
 * one failure text, and parses only after a complete reply with status 200. Both directions turn a
 * thrown CThrow into -1 and keep its code and text in the object.
 */
#include "BaseLib/HttpClient/ExtendDataObject.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/InternetError.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "BaseLib/HttpClient/SocketHelpers.h"

CExtendDataObject::CExtendDataObject() : m_data(MakeRef<CExtendDataSection>())
{
    m_data->SetID(DataItem::CtrlFormatSection);
}

CExtendDataObject::~CExtendDataObject() = default;

std::int32_t CExtendDataObject::LoadFromURL(const std::string &url, std::int32_t receiveTimeoutMs)
{
    std::vector<unsigned char> body;
    bool tooLarge = false;
    HttpTransferRequest request;
    request.url = url;
    request.connectTimeoutMs = kConnectTimeoutMs;
    // Whole seconds, rounded down but at least 1: 2500 ms gives 2, while 999, 0 or a negative
    // value gives 1.
    request.stallSeconds = receiveTimeoutMs > 999 ? receiveTimeoutMs / 1000 : 1;
    // Rounded up, so a deadline of 1500 ms gives 2 seconds.
    request.totalSeconds = (replybounds::GetDeadlineMs() + 999) / 1000;
    // A window thread that waits here goes on painting between the transfer's steps.
    request.keepGoing = [] {
        SockRunThreadWaitHook();
        return true;
    };
    const std::size_t limit = extenddata::GetItemLimit();
    request.body = [&](const HttpReply &, const unsigned char *data, std::size_t length) {
        if (body.size() + length > limit)
        {
            // Returning false also makes the transfer fail, so this flag is tested first below to
            // report the real cause.
            tooLarge = true;
            return false;
        }
        body.insert(body.end(), data, data + length);
        return true;
    };
    HttpReply reply;
    const int code = PerformHttpTransfer(request, reply);
    std::string failure;
    if (tooLarge)
        failure = "数据超过允许的大小";
    else if (code != 0)
    {
        // The framework's own words for what the user can act on (no connection, time-out), else libcurl's.
        GetInternetErrorText(interneterror::FromCurlCode(code), failure);
        if (failure.empty())
            failure = HttpTransferErrorText(code);
    }
    else if (reply.status != 200)
        failure = FormatText("服务器返回的状态是 %d", reply.status);
    if (!failure.empty())
    {
        m_errorCode = -1;
        m_errorText = FormatText("下载模型的控制格式-%s错误：%s", url.c_str(), failure.c_str());
        return -1;
    }
    try
    {
        // Parsing goes into a local array first, so a damaged body throws before the section's
        // present children are dropped.
        CExtendDataArray items;
        ParseVersioned(body.data(), body.size(), items);
        // A load replaces what an earlier load brought, so loading twice does not double the record.
        m_data->Assign(nullptr);
        m_data->AdoptChildren(items);
    }
    catch (const CThrow &error)
    {
        m_errorCode = error.GetErrorCode();
        m_errorText = error.GetErrorText();
        return -1;
    }
    return 0;
}

void CExtendDataObject::TakeErrorMessage(std::string &text)
{
    text = std::move(m_errorText);
    // A moved-from string has no guaranteed value; clearing it makes a second call return an empty
    // text.
    m_errorText.clear();
}

std::int32_t CExtendDataObject::SaveToBuffer(std::vector<unsigned char> &buffer)
{
    buffer.clear();
    try
    {
        buffer = SerializeChildren(m_data.Get());
    }
    catch (const CThrow &error)
    {
        buffer.clear();
        m_errorCode = error.GetErrorCode();
        m_errorText = error.GetErrorText();
        return -1;
    }
    return 0;
}

