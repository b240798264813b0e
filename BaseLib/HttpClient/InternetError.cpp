/*
 * Translates transfer results into the framework's internet error numbers, and those numbers into
 * texts for display. The two steps are independent: the text table also covers numbers the
 * translation doesn't produce, such as 12001 and 12008.
 */
#include "BaseLib/HttpClient/InternetError.h"

#include "BaseLib/HttpClient/HttpTransfer.h"

#include <curl/curl.h>

namespace interneterror
{
// Several libcurl codes share one number, so the translation can't be reversed. Success (0) also
// lands in the default and gives kInternalError, so test for it before calling.
std::int32_t FromCurlCode(int code)
{
    // The refusal value lies outside libcurl's codes and is caught before the cast.
    if (code == kHttpTransferRefusedAddress)
        return kInvalidUrl;
    switch (static_cast<CURLcode>(code))
    {
    case CURLE_OPERATION_TIMEDOUT:
        return kTimeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kCannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return kConnectionAborted;
    case CURLE_RECV_ERROR:
        return kConnectionReset;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return kInvalidServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return kSecureFailure;
    // Includes transfers stopped by a callback and too many redirects.
    default:
        return kInternalError;
    }
}
} // namespace interneterror

void GetInternetErrorText(std::int32_t number, std::string &text)
{
    switch (number)
    {
    case 12001:
        text = "不能创建更多的internet句柄";
        break;
    case 12002:
        text = "请求超时";
        break;
    case 12003:
        text = "服务期返回的扩展错误";
        break;
    case 12004:
        text = "内部错误";
        break;
    case 12005:
    case 12006:
        text = "URL不正确";
        break;
    case 12007:
        text = "不能确定服务器";
        break;
    case 12008:
        text = "不能确定协议";
        break;
    case 12029:
        text = "不能连接到服务器";
        break;
    case 12030:
        text = "与服务器的连接被中断";
        break;
    case 12031:
        text = "与服务器的连接被重置";
        break;
    case 12152:
        text = "不能解析服务器的响应";
        break;
    case 12157:
        text = "安全连接错误：不能验证服务器的证书";
        break;
    default:
        // Clearing keeps a text from an earlier call from passing for this number's.
        text.clear();
        break;
    }
}
