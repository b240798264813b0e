// The upload channel of the server-page client.
#include <cstring>

#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HttpClient/ErrorPageFile.h"
#include "BaseLib/HttpClient/HttpFilePost.h"
#include "BaseLib/HttpClient/ReplyResult.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Platform/ByteOrder.h"

// Sends a request block and any file bytes after it as one POST, then reads the reply block and
// whatever follows it. BeginHttpFilePost opens the channel, WriteHttpFile adds bytes, and
// ReadHttpFileReply finishes the POST; it must run before ReadHttpFile, which continues where the
// reply block ended. CHttpFileDataProvider wraps that last step for consumers that pull data in
// pieces. The steps share m_filePost, without which the later ones fail or read nothing, and
// m_replyUnreadable, which tells a malformed reply from one cut short.
std::int32_t CServerClient::BeginHttpFilePost(const std::string &url, CExtendDataSection *request)
{
    std::string scheme, server, object;
    std::uint16_t port = 0;
    m_replyUnreadable = false;
    if (!SplitURL(url, scheme, server, port, object))
        return -1;
    Close();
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
    auto post = std::make_unique<HttpFilePost>();
    std::string error;
    if (!post->Begin(url, block, error))
    {
        SetErrorMessage(error);
        return -1;
    }
    m_filePost = std::move(post);
    return 0;
}

std::int32_t CServerClient::WriteHttpFile(const void *data, std::int32_t length)
{
    if (!m_filePost)
        return -1;
    std::string error;
    // A length of 0 or less writes nothing and still counts as success.
    if (length > 0 && !m_filePost->Write(data, static_cast<std::size_t>(length), error))
    {
        SetErrorMessage(error);
        return -1;
    }
    return 0;
}

std::int32_t CServerClient::ReadHttpFile(void *buffer, std::int32_t length)
{
    // No channel gives 0, the same answer as the end of the data.
    if (!m_filePost || length <= 0)
        return 0;
    return static_cast<std::int32_t>(m_filePost->Read(buffer, static_cast<std::size_t>(length)));
}

std::int32_t CServerClient::ReadHttpFileReply(CExtendDataSection *&reply)
{
    reply = nullptr;
    if (!m_filePost)
        return -1;
    try
    {
        std::string error;
        if (!m_filePost->Finish(error))
            throw CThrow(-1, error);
        // Checked before the header, because the body of a 404 answer is an error page and no
        // reply block.
        if (m_filePost->Status() == 404)
            throw CThrow(-1, FormatText("不存在要访问的资源：%s", m_filePost->Url().c_str()));
        unsigned char header[12];
        const std::size_t got = m_filePost->Read(header, 12);
        if (got < 12)
            throw CThrow(-1, FormatText("从服务器接收返回值的版本信息错误：实际接收到的数据（%d）比需要的数据（12）少",
                                        static_cast<int>(got)));
        const std::int32_t marker = platform::LoadLittleEndian<std::int32_t>(header);
        const std::int32_t version = platform::LoadLittleEndian<std::int32_t>(header + 4);
        const std::int32_t length = platform::LoadLittleEndian<std::int32_t>(header + 8);
        if (marker != extenddata::kBlockMarker)
        {
            // The 12 bytes already taken from the stream are the start of the page text, so they
            // go in front of the rest, of which at most 1048576 bytes are read.
            std::string page(reinterpret_cast<const char *>(header), 12);
            std::vector<char> rest(1048576);
            page.append(rest.data(), m_filePost->Read(rest.data(), rest.size()));
            if (m_filePost->ContentType().find("UTF-8") != std::string::npos ||
                m_filePost->ContentType().find("utf-8") != std::string::npos)
            {
                std::string ansi;
                Utf8ToAnsi(page.c_str(), static_cast<std::int32_t>(page.size()), ansi);
                if (!ansi.empty())
                    page = ansi;
            }
            KeepErrorPageFile(page);
            SetErrorMessage(FormatText("服务页面返回的数据（%s）不正确（未包含版本信息）", page.c_str()));
            m_replyUnreadable = true;
            return -1;
        }
        if (version != extenddata::kBlockVersion)
        {
            m_replyUnreadable = true;
            SetErrorMessage(FormatText("服务页面返回数据的版本号（%d）不正确", version));
            return -1;
        }
        // An empty block gives the caller 1 and a null reply.
        if (length <= 0)
            return 1;
        // The declared length is tested before memory is reserved for it: a header claiming 5000
        // bytes when 200 remain ends here, without the resize.
        if (static_cast<std::uint32_t>(length) > extenddata::GetItemLimit() ||
            static_cast<std::size_t>(length) > m_filePost->Remaining())
            throw CThrow(-1, FormatText("从服务器接收返回值错误：实际接收到的数据（%d）比需要的数据（%d）少",
                                        static_cast<int>(m_filePost->Remaining()), length));
        // AppendBlockItems takes the block with its header, so a length of 100 makes a 112-byte
        // buffer whose body starts at offset 12.
        std::vector<unsigned char> block(header, header + 12);
        block.resize(12 + static_cast<std::size_t>(length));
        const std::size_t body = m_filePost->Read(block.data() + 12, static_cast<std::size_t>(length));
        if (body < static_cast<std::size_t>(length))
            throw CThrow(-1, FormatText("从服务器接收返回值错误：实际接收到的数据（%d）比需要的数据（%d）少",
                                        static_cast<int>(body), length));
        RefPtr<CExtendDataSection> root = NewReplyRoot();
        // Stays set when a reader of the items gives up.
        m_replyUnreadable = true;
        AppendBlockItems(*root, block.data(), block.size());
        m_replyUnreadable = false;
        // The flag is already cleared here, so an error reported by the page itself does not count
        // as an unreadable reply. The section is handed over whatever the result.
        const std::int32_t result = ApplyReplyResult(root.Get(), *this);
        reply = root.Detach();
        return result;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
}

std::int32_t CHttpFileDataProvider::Read(void *buffer, std::int32_t count)
{
    if (m_client == nullptr || count <= 0)
    {
        m_hasMore = 0;
        return 0;
    }
    const std::int32_t got = m_client->ReadHttpFile(buffer, count);
    // A short read marks the end. With 8192 bytes left and a count of 4096, two full reads keep
    // the flag at 1 and a third, returning 0, clears it.
    m_hasMore = got == count ? 1 : 0;
    return got;
}
