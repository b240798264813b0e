/*
 * Derives a call's return code from a parsed reply block. Both public functions take the code from
 * ReadResultCode, so they agree on when one is present, and both answer 1 for a null reply. They
 * part when an error message exists without a code: ApplyReplyResult copies the error to its
 * target and returns -1, while GetReplyPageCode ignores the message and returns 0.
 */
#include "BaseLib/HttpClient/ReplyResult.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/RefPtr.h"

namespace
{
// Item 249 counts only when it holds an Int4 or Real8 value; an item of either type without one is absent.
bool ReadResultCode(CExtendData *reply, std::int32_t &value)
{
    const RefPtr<CExtendData> item = AdoptRef(reply->FindChild(DataItem::resultCode));
    if (!item)
        return false;
    if (item->GetBaseType() == BaseType::Int4)
    {
        int number = 0;
        if (item->GetIntValue(number, 0) == -1)
            return false;
        value = number;
        return true;
    }
    if (item->GetBaseType() == BaseType::Real8)
    {
        double number = 0;
        if (item->GetReal8Value(number, 0) == -1)
            return false;
        // The cast drops the fraction: 2.9 becomes 2.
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
    // A code sent along with the message wins, even 0, so the target can hold an error text while
    // the call returns 0.
    return hasCode ? code : -1;
}

std::int32_t GetReplyPageCode(CExtendData *reply)
{
    std::int32_t code = 0;
    if (reply == nullptr)
        return 1;
    return ReadResultCode(reply, code) ? code : 0;
}
