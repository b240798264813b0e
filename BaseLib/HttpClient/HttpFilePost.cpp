/*
 * Collects a POST body in a temporary file, so that its length is known before sending starts.
 * Begin creates the file and puts the block in it, Write appends at m_spoolSize, Finish sends the
 * file through libcurl and gathers the answer in m_answer, and Read hands that answer out in
 * pieces. Begin has to come first because it sets the address and opens the file. Finish belongs
 * after the last Write, since it takes the announced length from m_spoolSize.
 */
#include "BaseLib/HttpClient/HttpFilePost.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/InternetError.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "BaseLib/HttpClient/SocketHelpers.h"
#include "Platform/TemporaryFile.h"

HttpFilePost::~HttpFilePost()
{
    // The handle is closed before the name is removed. An empty path means there is no file to
    // unlink.
    m_spool.Close();
    if (!m_spoolPath.empty())
        ::unlink(m_spoolPath.c_str());
}

bool HttpFilePost::Begin(const std::string &url, const std::vector<unsigned char> &block, std::string &error)
{
    m_url = url;
    int errorNumber = 0;
    const std::string folder = platform::TemporaryFolder();
    if (folder.empty() || !platform::CreateTemporaryFile(folder, "post-", ".tmp", m_spoolPath, errorNumber))
    {
        error = FormatText("创建临时文件错误：%s", std::strerror(errorNumber));
        return false;
    }
    // When opening fails, m_spoolPath stays set, so the destructor still removes the file.
    m_spool = platform::File::Open(platform::FilePath::Utf8(m_spoolPath), platform::File::Access::ReadWrite, errorNumber);
    if (!m_spool.IsOpen())
    {
        error = FormatText("创建临时文件错误：%s", std::strerror(errorNumber));
        return false;
    }
    return Write(block.data(), block.size(), error);
}

bool HttpFilePost::Write(const void *data, std::size_t length, std::string &error)
{
    if (length == 0)
        return true;
    if (!m_spool.WriteAt(m_spoolSize, data, length))
    {
        error = "向服务器发送消息错误：不能写入临时文件";
        return false;
    }
    // Advances after a successful write only, so a failed piece is not counted as part of the
    // body.
    m_spoolSize += length;
    return true;
}

bool HttpFilePost::Finish(std::string &error)
{
    HttpTransferRequest request;
    request.url = m_url;
    request.method = "POST";
    request.headers.push_back("Content-Type: application/octet-stream");
    // An Expect header without a value makes libcurl drop its own "Expect: 100-continue", so the
    // body does not wait for an interim answer.
    request.headers.push_back("Expect:");
    request.uploadLength = static_cast<std::int64_t>(m_spoolSize);
    // The whole exchange ends at the reply deadline, counted after the time the upload needs at the
    // slowest rate allowed; a window thread goes on painting between its steps.
    request.totalSeconds = static_cast<long>((replybounds::GetDeadlineMs() + 999) / 1000 +
                                             static_cast<std::int64_t>(m_spoolSize) / replybounds::kSlowestFileBytesPerSecond);
    request.keepGoing = [] {
        SockRunThreadWaitHook();
        return true;
    };
    std::uint64_t sent = 0;
    request.upload = [&](char *buffer, std::size_t size) -> std::size_t {
        // With 10 bytes left and room for 16384, count is 10; once sent reaches m_spoolSize it is
        // 0, which ends the upload.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_spoolSize - sent));
        if (count == 0 || !m_spool.ReadAt(sent, buffer, count))
            return 0;
        sent += count;
        return count;
    };
    bool tooLarge = false;
    request.body = [&](const HttpReply &, const unsigned char *data, std::size_t length) {
        // Tested before appending, so m_answer stays within the item limit plus 12 bytes, the size
        // of a block's header.
        if (m_answer.size() + length > extenddata::GetItemLimit() + 12)
        {
            tooLarge = true;
            return false;
        }
        m_answer.append(reinterpret_cast<const char *>(data), length);
        return true;
    };
    HttpReply reply;
    const int code = PerformHttpTransfer(request, reply);
    // Copied before the failures are judged, so the status can be read even after a false result.
    m_status = reply.status;
    m_contentType = reply.contentType;
    m_contentLength = reply.contentLength;
    // Comes before the test of code, because a refused piece can also end the transfer with an
    // error number, which would hide the real reason.
    if (tooLarge)
    {
        error = FormatText("服务器返回的数据长度超过了允许的最大长度（%u）", extenddata::GetItemLimit());
        return false;
    }
    if (code != 0)
    {
        const std::int32_t number = interneterror::FromCurlCode(code);
        std::string text;
        GetInternetErrorText(number, text);
        error = FormatText("结束向服务器发送消息错误，错误号=%d（%s）", number, text.c_str());
        return false;
    }
    return true;
}

std::size_t HttpFilePost::Read(void *buffer, std::size_t length)
{
    // m_readPosition never passes the answer's size, so the subtraction cannot wrap; at the end
    // count is 0.
    const std::size_t count = std::min(length, m_answer.size() - m_readPosition);
    std::memcpy(buffer, m_answer.data() + m_readPosition, count);
    m_readPosition += count;
    return count;
}
