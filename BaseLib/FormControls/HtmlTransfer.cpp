/*
 * Carries one block of HTML text over the connection of a server request, in either direction.
 * Outgoing text is only pointed to, and leaves through the OnBeforeReply hook or through a
 * receiver the caller supplies. Incoming text is requested by id in Download; the OnReply hook
 * hands the reply block to ReadExtraContent, which takes the length from it and then reads that
 * many bytes. The text read stays in m_content until the next read clears it.
 */
#include "BaseLib/FormControls/HtmlTransfer.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/FormControls/PictureTransfer.h"
#include "BaseLib/HttpClient/ReplyBounds.h"

#include <algorithm>

std::int32_t CHtmlContentUploader::SetContent(const char *text, std::int32_t length)
{
    m_content = text;
    m_contentLength = length;
    return 0;
}

std::int32_t CHtmlContentUploader::SendExtraContent()
{
    // Null text or a length below 1 sends nothing and still counts as success.
    if (m_content != nullptr && m_contentLength > 0)
        SendData(m_content, m_contentLength);
    return 0;
}

std::int32_t CHtmlContentUploader::WriteExtraContent(CDataReceiver *receiver)
{
    if (receiver == nullptr)
        return -1;
    if (m_content != nullptr && m_contentLength > 0)
        return receiver->Write(m_content, m_contentLength);
    return 0;
}

std::int32_t CHtmlContentDownloader::Download(const std::string &htmlRUID)
{
    std::string url;
    if (PrepareTransferRequest(*this, kDownloadPage, "没有设置下载超文本内容的服务页面", url) != 0)
        return -1;
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    request->AddStringItem(DataItem::htmlRUID, htmlRUID.c_str());
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request.Get(), replyPointer);
    // Takes over the returned reference so that it is released on return. Only the status is
    // needed here, as OnReply has already stored the text.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    // Comes before the result is looked at, so the connection is closed after a failed request
    // too.
    Close();
    return result == 0 ? 0 : -1;
}

std::int32_t CHtmlContentDownloader::ReadExtraContent(CExtendDataSection *reply, CDataProvider *reader)
{
    // Cleared first, so a failed read leaves empty content and not the text of an earlier
    // download.
    m_content.clear();
    int size = -1;
    if (reply != nullptr)
        reply->GetInt(DataItem::fileSize, size, -1);
    // No reply block, no size item or a size of 0 all end here: success with empty content.
    if (size < 1)
        return 0;
    const std::int64_t limit = replybounds::GetByteLimit();
    if (size > limit)
    {
        SetErrorMessage(FormatText("超文本内容的长度（%d 字节）超过了允许的最大长度（%lld 字节）", size,
                                   static_cast<long long>(limit)));
        return -1;
    }
    // The claimed size never sizes the buffer at once: it grows with what arrives.
    constexpr std::int32_t kStep = 1 << 16;
    std::string text;
    std::int32_t got = 0;
    while (got < size)
    {
        const std::int32_t step = std::min(kStep, size - got);
        // For 150000 bytes the steps are 65536, 65536 and 18928. After a short read the next step
        // starts where the data ended, so no gap is left in the text.
        text.resize(static_cast<std::size_t>(got) + static_cast<std::size_t>(step));
        const std::int32_t read =
            reader != nullptr ? reader->Read(text.data() + got, step) : ReadData(text.data() + got, step);
        if (read <= 0)
            break;
        got += read;
    }
    if (got != size)
    {
        SetErrorMessage("下载的超文本内容不完整");
        return -1;
    }
    text.resize(static_cast<std::size_t>(got));
    m_content = std::move(text);
    return 0;
}
