#include "BaseLib/HttpClient/ReplyResult.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/RefPtr.h"

namespace
{
bool ReadResultCode(CExtendData *reply, std::int32_t &value)
{
    const RefPtr<CExtendData> item = AdoptRef(reply->FindChild(DataItem::resultCode));
    if (!item)
        return false;
    if (item->GetBaseType() == BaseType::Int4)
    {
        int number = 0;
        item->GetIntValue(number, 0);
        value = number;
        return true;
    }
    if (item->GetBaseType() == BaseType::Real8)
    {
        double number = 0;
        item->GetReal8Value(number, 0);
        value = static_cast<std::int32_t>(number);
        return true;
    }
    return false;
}
} // namespace

std::int32_t ApplyReplyResult(CExtendData *reply, CBase &target)
{
    if (reply == nullptr)
        return 1;
    std::int32_t code = 0;
    const bool hasCode = ReadResultCode(reply, code);
    const RefPtr<CExtendData> message = AdoptRef(reply->FindChild(DataItem::errorMessage));
    if (!message)
        return hasCode ? code : 0;
    std::string text;
    message->GetText(text);
    int errorCode = 0;
    reply->GetInt(DataItem::errorCode, errorCode, 0);
    target.SetErrorMessage(text);
    target.SetErrorCode(errorCode);
    return hasCode ? code : -1;
}
