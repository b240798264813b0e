// The ready-made service-page calls of the server-page client.
#include <cstdio>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HttpClient/ServerClient.h"

namespace
{
// Every request of these calls starts as an empty section marked as the root, to which the caller
// then adds its items.
RefPtr<CExtendDataSection> NewRequest()
{
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    return request;
}
} // namespace

// Common path of the calls that send a few text items: find the address, send the desktop id
// followed by the items, then read at most one text from the reply. With readItem 0 no text is
// wanted, value may be null and the result of SendRequest is returned unchanged. With any other
// readItem, value must point to a string.
std::int32_t CServerClient::CallSimplePage(std::int32_t pageID, const char *notConfigured,
                                           std::initializer_list<std::pair<int, std::string>> items, int readItem,
                                           std::string *value)
{
    std::string url;
    if (GetPageURL(pageID, url) != 0)
    {
        // The message comes from the caller, so the user learns which service has no page
        // configured.
        SetErrorMessage(notConfigured);
        return -1;
    }
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    for (const auto &[id, text] : items)
        request->AddStringItem(id, text.c_str());
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request.Get(), replyPointer);
    // SendRequest hands the reply over as a raw pointer. Adopting it at once releases it on each
    // of the return paths below.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (readItem == 0)
        return result;
    // Only -1 or a missing reply ends the call here; with other results the item is still looked
    // up, and GetString decides the outcome.
    if (result == -1 || !reply)
        return -1;
    return reply->GetString(readItem, *value);
}

std::int32_t CServerClient::GetServerTimeText(std::string &text)
{
    text.clear();
    return CallSimplePage(2150, "未找到获取系统时间的服务页面", {}, DataItem::stringData, &text);
}

// Splits the time text of the server into its parts. On failure -1 is returned and time is left
// unchanged.
std::int32_t CServerClient::GetServerTime(SYSTEMTIME &time)
{
    std::string text;
    if (GetServerTimeText(text) != 0)
        return -1;
    int fields[7] = {};
    char separators[6];
    const int converted = std::sscanf(text.c_str(), "%d%c%d%c%d%c%d%c%d%c%d%c%d", &fields[0], &separators[0],
                                      &fields[1], &separators[1], &fields[2], &separators[2], &fields[3],
                                      &separators[3], &fields[4], &separators[4], &fields[5], &separators[5],
                                      &fields[6]);
    // Seven numbers and six separators make 13 conversions. "2024-05-06 07:08:09.123" gives all
    // 13, while the same text without ".123" stops at 11 and is refused. Each separator may be any
    // single character.
    if (converted != 13)
        return -1;
    // The text carries no day of the week, so wDayOfWeek keeps the value it had.
    time.wYear = static_cast<uint16_t>(fields[0]);
    time.wMonth = static_cast<uint16_t>(fields[1]);
    time.wDay = static_cast<uint16_t>(fields[2]);
    time.wHour = static_cast<uint16_t>(fields[3]);
    time.wMinute = static_cast<uint16_t>(fields[4]);
    time.wSecond = static_cast<uint16_t>(fields[5]);
    time.wMilliseconds = static_cast<uint16_t>(fields[6]);
    return 0;
}

std::int32_t CServerClient::CallRUIDPage(const std::string &folder, int desktopItem, std::string &ruid)
{
    std::string path;
    if (GetServerPagePath(999, path) != 0)
        return -1;
    const std::string url = FormatText("%s://%s/%s/%s", GetSystemScheme().c_str(), GetSystemURL().c_str(),
                                       folder.c_str(), path.c_str());
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(desktopItem, GetDesktopID().c_str());
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request.Get(), replyPointer);
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (result == -1 || !reply)
        return -1;
    return reply->GetString(DataItem::RUID, ruid);
}

std::int32_t CServerClient::GenerateRUID(std::string &ruid)
{
    return CallRUIDPage("System/DataSource", DataItem::desktopID, ruid);
}

std::int32_t CServerClient::GenerateRUIDInFolder(const std::string &folder, std::string &ruid)
{
    return CallRUIDPage(folder, DataItem::departmentID, ruid);
}

// No text is read back, so the caller gets the result of SendRequest as it is.
std::int32_t CServerClient::SendSMS(const std::string &receivers, const std::string &message)
{
    return CallSimplePage(105, "未找到发送手机短消息的服务页面",
                          {{DataItem::stringData, receivers}, {DataItem::mailBody, message}}, 0, nullptr);
}

// The value is cleared first, so a setting that cannot be fetched does not leave an old text
// behind.
std::int32_t CServerClient::GetAppSetting(const std::string &name, std::string &value)
{
    value.clear();
    return CallSimplePage(997, "未找到获取系统站点配置的服务页面", {{DataItem::attributeName, name}},
                          DataItem::attributeValue, &value);
}

std::int32_t CServerClient::SendInstantMessage(const std::string &postIDs, const std::string &formID,
                                               const std::string &message, const std::string &value)
{
    return CallSimplePage(99, "未配置发送即时消息的服务页面",
                          {{DataItem::postID, postIDs},
                           {DataItem::stringData, message},
                           {DataItem::formatID, formID},
                           {DataItem::fieldValue, value}},
                          0, nullptr);
}

// Sends each input as a parameter section of its own and turns the returned sections back into
// outputs. Outputs is emptied before the inputs are read, so the two lists must be different
// objects. Both 0 and 1 from SendRequest are reported as 0; other results are returned unchanged.
std::int32_t CServerClient::CallServerPage(const std::string &page, CNameValueList *inputs, CNameValueList *outputs)
{
    if (outputs != nullptr)
        outputs->RemoveAll();
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    for (std::int32_t i = 0; inputs != nullptr && i < inputs->GetCount(); ++i)
    {
        CNameValuePair *pair = inputs->GetPair(i);
        CExtendDataSection *parameter = request->AddSection(DataItem::CallParameterSection);
        parameter->AddStringItem(DataItem::paramName, pair->GetName().c_str());
        // A pair of the extended type that holds no data falls through to the text branch and is
        // sent as text.
        if (pair->GetValueType() == CNameValuePair::kExtendData && pair->GetExtendData() != nullptr)
        {
            // The mark 60 says that the value is a nested section and not text. The loop over the
            // reply tests for the same number, so the two places must agree.
            parameter->AddCharItem(DataItem::int1Data, 60);
            CExtendDataSection *copy = parameter->AddSection(DataItem::CtrlFormatSection);
            copy->Assign(pair->GetExtendData());
        }
        else
        {
            std::string text;
            pair->GetText(text);
            parameter->AddStringItem(DataItem::fieldValue, text.c_str());
        }
    }
    // Gives the answer up to 60 seconds. The setting is made on this client and is not put back at
    // the end of the call.
    SetSocketTimeouts(-1, -1, 60000);
    const std::string url =
        IsWebAddress(page) ? page
                           : FormatText("%s://%s/%s", GetSystemScheme().c_str(), GetSystemURL().c_str(), page.c_str());
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request.Get(), replyPointer);
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (result != 0 && result != 1)
        return result;
    // A successful call without a reply still returns 0, with outputs empty.
    if (reply && outputs != nullptr)
    {
        CExtendDataArray values;
        reply->CollectChildren(DataItem::ReturnValueSection, values);
        for (const RefPtr<CExtendData> &value : values)
        {
            std::string name;
            value->GetString(DataItem::paramName, name);
            // A value without a type item counts as 7 and is therefore read as text.
            int type = 7;
            value->GetCharAsInt(DataItem::int1Data, type, 7);
            if (type == 60)
            {
                // The found section is adopted, so its reference is released when the loop body
                // ends. A value marked 60 that has no such section adds nothing to outputs.
                const RefPtr<CExtendData> section = AdoptRef(value->FindChild(DataItem::CtrlFormatSection));
                if (section)
                    outputs->AddExtendData(name, section.Get());
            }
            else
            {
                std::string text;
                value->GetString(DataItem::fieldValue, text);
                outputs->Add(name, text);
            }
        }
    }
    return 0;
}
