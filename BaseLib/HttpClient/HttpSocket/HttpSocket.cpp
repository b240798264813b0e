/*
 * Talks HTTP/1.1 over a plain socket and reads either a reply block with a 12-byte header or a
 * whole resource. SendRequest connects and sends the head, SendData sends the body, ReadHeaders
 * takes the status and fields, and ReadReply or ReadBody takes what follows; each step relies on
 * the state the one before it left. GetURL runs the sequence for a GET. Every body read is held to
 * the byte limit m_replyLimit, and the reader is given the deadline m_replyDeadline. m_abortLock
 * guards the socket handle and m_aborted, so AbortTransfer can interrupt a transfer from another
 * thread.
 */
#include "BaseLib/HttpClient/HttpSocket/HttpSocket.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HttpClient/ErrorPageFile.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "BaseLib/HttpClient/ReplyResult.h"
#include "Platform/AsciiCase.h"
#include "Platform/ByteOrder.h"

namespace
{
// Applies to each piece of kPiece bytes that SendData sends, not to the body as a whole.
constexpr std::int32_t kDataTimeout = 120000;
constexpr std::int32_t kPiece = 512;

std::string Trim(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Searches the lowered copy but cuts from the original, so the value keeps its case. Both texts
// must have the same offsets, and name must be lower case and include its colon. A missing field
// gives an empty text.
std::string HeaderValue(const std::string &lowerHead, const std::string &head, const char *name)
{
    const std::size_t found = lowerHead.find(name);
    if (found == std::string::npos)
        return {};
    const std::size_t start = found + std::strlen(name);
    const std::size_t end = lowerHead.find("\r\n", start);
    return Trim(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// Expects upper-case text, which is how ParseHeaders stores m_contentType.
bool IsUtf8(const std::string &contentType)
{
    return contentType.find("UTF-8") != std::string::npos;
}
} // namespace

CHttpSocket::~CHttpSocket()
{
    CloseSocket();
}

// A value of -1 leaves that time-out as it is.
void CHttpSocket::SetTimeouts(std::int32_t connect, std::int32_t send, std::int32_t receive)
{
    if (connect != -1)
        m_connectTimeout = connect;
    if (send != -1)
        m_sendTimeout = send;
    if (receive != -1)
        m_receiveTimeout = receive;
}

void CHttpSocket::CloseSocket()
{
    // The reader works on the socket, so it is freed before the socket is closed.
    SockReaderFree(m_reader, false);
    m_reader = nullptr;
    // Closing and resetting happen under one lock; otherwise AbortTransfer could act on a handle
    // that is already closed and perhaps in use again elsewhere.
    std::lock_guard lock(m_abortLock);
    if (m_socket != kInvalidSocket)
        SockClose(m_socket, true);
    m_socket = kInvalidSocket;
}

void CHttpSocket::AbortTransfer()
{
    std::lock_guard lock(m_abortLock);
    // The flag outlasts the socket: a later SendRequest finds it set and opens no connection. The
    // socket itself is left for CloseSocket to close.
    m_aborted = true;
    if (m_socket != kInvalidSocket)
        SockAbort(m_socket);
}

void CHttpSocket::SetNetworkError()
{
    // The deadline is tested first, because a read cut off by it would otherwise be reported as an
    // ordinary time-out or a broken connection. The seconds are rounded up: 1500 ms is shown as 2.
    if (PastDeadline())
    {
        m_replyBoundText = FormatText("服务器没有在 %d 秒内返回全部数据", (m_replyDeadlineMs + 999) / 1000);
        SetErrorMessage(m_replyBoundText);
        return;
    }
    SetErrorMessage(SockGetLastError() == kSockErrorTimeout ? "网络超时" : "可能是网络中断");
}

// Sets a fresh deadline and passes it to the reader. It runs again after the head and after each
// SendData, so time spent sending does not shorten the time left for the reply.
void CHttpSocket::StartReplyClock()
{
    m_replyDeadlineMs = replybounds::GetDeadlineMs();
    m_replyDeadline = SockSteadyNowMs() + m_replyDeadlineMs;
    SockReaderSetDeadline(m_reader, m_replyDeadline);
}

bool CHttpSocket::PastDeadline() const
{
    // A deadline of 0 means that no clock has been started.
    return m_replyDeadline != 0 && SockSteadyNowMs() >= m_replyDeadline;
}

// Widens both bounds for a file of the given size: the byte limit by its length, the deadline by
// the time it needs at the slowest rate, plus a second. Call it after SendRequest and SendData,
// since SendRequest resets the limit and both restart the clock.
void CHttpSocket::AllowReplyFile(std::int64_t bytes)
{
    if (bytes <= 0)
        return;
    m_replyLimit += bytes;
    const std::int64_t seconds = bytes / replybounds::kSlowestFileBytesPerSecond + 1;
    // Capped so that the 32-bit m_replyDeadlineMs cannot overflow: at 60000 ms, at most 2147423647
    // can be added.
    const std::int64_t extraMs = std::min<std::int64_t>(seconds * 1000, INT32_MAX - m_replyDeadlineMs);
    m_replyDeadlineMs += static_cast<std::int32_t>(extraMs);
    m_replyDeadline += extraMs;
    SockReaderSetDeadline(m_reader, m_replyDeadline);
}

std::string CHttpSocket::FormatRequestHead(const std::string &method, std::int64_t contentLength) const
{
    // No Accept-Encoding: bodies are read as sent, so none may come compressed.
    return FormatText("%s %s HTTP/1.1\r\nHost: %s\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0\r\n"
                      "Accept-Language: zh-cn\r\nContent-Type:application/octet-stream\r\nContent-Length: %lld\r\n\r\n",
                      method.c_str(), m_url.GetObject().c_str(), m_url.GetHost().c_str(),
                      static_cast<long long>(contentLength));
}

// Gives 0 when the head was sent, 1 when the connection failed and -1 for the other failures. The
// socket stays open after success for SendData and the reading methods.
std::int32_t CHttpSocket::SendRequest(const std::string &method, const std::string &url, std::int64_t contentLength)
{
    if (!m_url.SetURL(url))
    {
        SetErrorMessage(FormatText("服务器地址（%s）不正确", url.c_str()));
        return -1;
    }
    if (m_url.IsSecure())
    {
        SetErrorMessage(FormatText("服务页面通道不支持https地址（%s）", url.c_str()));
        return -1;
    }
    CloseSocket();
    {
        std::lock_guard lock(m_abortLock);
        // Checked under the same lock that covers creating the socket, so an abort is either seen
        // here or finds the new socket to interrupt.
        if (m_aborted)
        {
            SetErrorMessage("数据传输已中止");
            return -1;
        }
        m_socket = SockCreate(AF_INET, SOCK_STREAM, 0);
    }
    if (m_socket == kInvalidSocket)
    {
        SetErrorMessage(FormatText("创建套接字错误：%d", SockGetLastError()));
        return -1;
    }
    m_reader = SockReaderCreate(m_socket, 10240);
    m_replyLimit = replybounds::GetByteLimit();
    m_replyBytes = 0;
    m_replyBoundText.clear();
    m_replyShort = false;
    m_replyUnreadable = false;
    // Started before connecting too, so that a failure to send the head is judged by this
    // request's deadline and not by one left from an earlier request.
    StartReplyClock();
    if (SockConnectHost(m_socket, m_url.GetServer(), m_url.GetPort(), m_connectTimeout, true) != 0)
        return 1;
    const std::string head = FormatRequestHead(method, contentLength);
    const int went = SockSendAll(m_socket, head.data(), static_cast<int>(head.size()), m_sendTimeout);
    if (went != static_cast<int>(head.size()))
    {
        SetNetworkError();
        return -1;
    }
    StartReplyClock();
    return 0;
}

std::int32_t CHttpSocket::SendData(const void *data, std::int32_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::int32_t sent = 0;
    while (sent < length)
    {
        // A body of 1300 bytes goes out as 512, 512 and 276. A piece that falls short leaves sent
        // below length, which the test after the loop reports.
        const std::int32_t piece = std::min(kPiece, length - sent);
        const int went = SockSendAll(m_socket, bytes + sent, piece, kDataTimeout);
        sent += went;
        if (went != piece)
            break;
    }
    if (sent < length)
    {
        SetNetworkError();
        return -1;
    }
    StartReplyClock();
    return 0;
}

// Reads head lines until the blank one, then has ParseHeaders take them apart. start holds bytes
// of the head that were already consumed as body data; ReadReply passes 12 of them, for example
// "HTTP/1.1 200".
std::int32_t CHttpSocket::ReadHeaders(const std::string &start)
{
    std::string pending = start;
    for (;;)
    {
        m_headText = pending;
        // The bytes from start belong to the first head only; the head after an interim answer
        // begins empty.
        pending.clear();
        char line[1024];
        for (;;)
        {
            int state = 1;
            if (SockReaderReadLine(m_reader, line, sizeof line, &state, m_receiveTimeout) != 0)
            {
                SetNetworkError();
                return 1;
            }
            const std::size_t length = std::strlen(line);
            // An empty line ends the head only when the text before it is complete. After a start
            // of "HTTP/1.1 200", an empty rest merely finishes the status line and must not count
            // as the blank line.
            if (state == 0 && length == 0 && (m_headText.empty() || m_headText.ends_with("\r\n")))
                break;
            m_headText.append(line, length);
            if (state == 0)
                m_headText += "\r\n";
            // Tested after each piece of a line, so a head without an end is given up soon after
            // it passes the limit.
            if (m_headText.size() > kHeadLimit)
            {
                SetErrorMessage(FormatText("服务器返回的头信息超过了允许的最大长度（%zu）", kHeadLimit));
                return 1;
            }
        }
        m_headLength = static_cast<std::int32_t>(m_headText.size());
        const std::int32_t parsed = ParseHeaders();
        if (parsed != 0 || m_statusCode < 100 || m_statusCode >= 200)
            return parsed;
        // An interim answer (100 Continue): the real one follows.
    }
}

// Gives 0 for a usable head and 3 for a malformed status line. The fields are reset first, so a
// malformed head does not leave the values of an earlier reply behind.
std::int32_t CHttpSocket::ParseHeaders()
{
    m_statusCode = 0;
    m_contentLength = 0;
    m_contentType.clear();
    const std::string lower = platform::LowerAscii(m_headText);
    const std::size_t lineEnd = m_headText.find("\r\n");
    if (lineEnd == std::string::npos)
        return 3;
    const std::string statusLine = Trim(m_headText.substr(0, lineEnd));
    const std::size_t firstSpace = statusLine.find(' ');
    if (statusLine.rfind("HTTP/", 0) != 0 || firstSpace == std::string::npos)
        return 3;
    // The reason phrase is optional: "HTTP/1.1 200" is a whole status line.
    const std::string code = statusLine.substr(firstSpace + 1, 3);
    // In "HTTP/1.1 200 OK" the first space is at 8, the code at 9 to 11, and position 12 must be a
    // space. "HTTP/1.1 2000" has a digit there and is refused.
    if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string::npos ||
        (statusLine.size() > firstSpace + 4 && statusLine[firstSpace + 4] != ' '))
        return 3;
    m_statusCode = std::stoi(code);
    const std::string length = HeaderValue(lower, m_headText, "content-length:");
    // Eighteen digits always fit in 64 bits, so stoll cannot overflow. A longer or non-numeric
    // length leaves 0, the same as a missing field.
    if (!length.empty() && length.size() <= 18 && length.find_first_not_of("0123456789") == std::string::npos)
        m_contentLength = std::stoll(length);
    m_contentType = platform::UpperAscii(HeaderValue(lower, m_headText, "content-type:"));
    return 0;
}

// Reads until length bytes have arrived, the byte limit is reached or the reader gives nothing
// more. The count may therefore be short; the error text is then set and m_replyShort records it.
std::int32_t CHttpSocket::ReadBody(void *buffer, std::int32_t length)
{
    auto *out = static_cast<unsigned char *>(buffer);
    std::int32_t total = 0;
    while (total < length)
    {
        if (m_replyBytes >= m_replyLimit)
        {
            m_replyBoundText = FormatText("服务器返回的数据超过了允许的最大长度（%lld 字节）",
                                          static_cast<long long>(m_replyLimit));
            SetErrorMessage(m_replyBoundText);
            break;
        }
        // A step also stops at what the limit still allows, so m_replyBytes cannot pass
        // m_replyLimit. Without that bound, 5000 bytes are asked for as 2048, 2048 and 904.
        const int step = static_cast<int>(std::min<std::int64_t>({2048, length - total, m_replyLimit - m_replyBytes}));
        const int got = SockReaderRead(m_reader, out + total, step, m_receiveTimeout);
        if (got <= 0)
        {
            SetNetworkError();
            break;
        }
        total += got;
        m_replyBytes += got;
    }
    if (total < length)
        m_replyShort = true;
    return total;
}

// Takes an error page, keeps it through KeepErrorPageFile and returns its text. total includes the
// bytes already read: with 12 of them and a total of 500, another 488 are read. An unknown total
// asks for 1024 bytes.
std::string CHttpSocket::ReadErrorPage(const unsigned char *already, std::size_t alreadyLength, std::int64_t total)
{
    const std::int64_t wanted = std::min<std::int64_t>(total > 0 ? total : 1024, kErrorPageLimit);
    std::string page(reinterpret_cast<const char *>(already), alreadyLength);
    if (wanted > static_cast<std::int64_t>(alreadyLength))
    {
        std::vector<unsigned char> rest(static_cast<std::size_t>(wanted) - alreadyLength);
        const std::int32_t got = ReadBody(rest.data(), static_cast<std::int32_t>(rest.size()));
        page.append(reinterpret_cast<const char *>(rest.data()), static_cast<std::size_t>(got));
    }
    if (IsUtf8(m_contentType))
    {
        std::string ansi;
        Utf8ToAnsi(page.c_str(), static_cast<std::int32_t>(page.size()), ansi);
        // When the conversion yields nothing for a page that has text, the page stays as received.
        if (!ansi.empty() || page.empty())
            page = ansi;
    }
    m_errorPagePath = KeepErrorPageFile(page);
    return page;
}

// Turns the body into a tree of items. Gives -1 with an error text on failure, 1 for a block
// without data, and otherwise the result of ApplyReplyResult. reply stays null unless a block was
// read in full; its reference then passes to the caller.
std::int32_t CHttpSocket::ReadReply(CExtendDataSection *&reply)
{
    reply = nullptr;
    m_errorPagePath.clear();
    if (m_statusCode >= 500)
    {
        const std::string page = ReadErrorPage(nullptr, 0, m_contentLength);
        SetErrorMessage(FormatText("服务器错误（%d）：%s", m_statusCode, page.c_str()));
        return -1;
    }
    if (m_statusCode >= 400)
    {
        // The page is read for the file it leaves at m_errorPagePath; the message names the
        // address only.
        ReadErrorPage(nullptr, 0, m_contentLength);
        SetErrorMessage(FormatText("服务页面%s不存在，或者存在错误", m_url.FormatFull().c_str()));
        return -1;
    }
    if (m_statusCode >= 300)
    {
        SetErrorMessage(FormatText("服务页面%s要求转到另外的地址（%d），没有返回数据", m_url.FormatFull().c_str(),
                                   m_statusCode));
        return -1;
    }
    try
    {
        for (;;)
        {
            unsigned char header[12];
            const std::int32_t got = ReadBody(header, 12);
            if (got < 12)
                throw CThrow(-1, FormatText("从服务器接收返回值的版本信息错误：实际接收到的数据（%d）比需要的数据（12）少",
                                            got));
            const std::int32_t marker = platform::LoadLittleEndian<std::int32_t>(header);
            const std::int32_t version = platform::LoadLittleEndian<std::int32_t>(header + 4);
            const std::int32_t length = platform::LoadLittleEndian<std::int32_t>(header + 8);
            if (marker != extenddata::kBlockMarker)
            {
                // A second head can stand where the block should begin. Its first 12 bytes are
                // already consumed, so they go to ReadHeaders, and the loop then looks for the
                // block after that head.
                if (std::memcmp(header, "HTTP/1.1", 8) == 0)
                {
                    const std::int32_t again = ReadHeaders(std::string(reinterpret_cast<char *>(header), 12));
                    if (again != 0)
                        return -1;
                    continue;
                }
                const std::string page = ReadErrorPage(header, 12, m_contentLength);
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
            // A block without data is a valid answer, told apart by the 1 and a null reply.
            if (length <= 0)
                return 1;
            // length is positive here, so the cast to unsigned keeps its value.
            if (static_cast<std::uint32_t>(length) > extenddata::GetItemLimit())
            {
                m_replyUnreadable = true;
                throw CThrow(-1, FormatText("服务器返回的数据长度（%d）超过了允许的最大长度（%u）", length,
                                            extenddata::GetItemLimit()));
            }
            // The header stays in front, because AppendBlockItems is given the whole block; the
            // data starts at offset 12.
            std::vector<unsigned char> block(header, header + 12);
            // Grows as the bytes arrive, so an announced length alone never sizes the buffer.
            std::int32_t received = 0;
            while (received < length)
            {
                // Steps are at most 1 MiB: 2621440 bytes arrive as 1048576, 1048576 and 524288.
                const std::int32_t step = std::min<std::int32_t>(length - received, 1 << 20);
                block.resize(12 + static_cast<std::size_t>(received) + static_cast<std::size_t>(step));
                const std::int32_t piece = ReadBody(block.data() + 12 + received, step);
                received += piece;
                if (piece < step)
                    throw CThrow(-1, FormatText("从服务器接收返回值错误：实际接收到的数据（%d）比需要的数据（%d）少",
                                                received, length));
            }
            RefPtr<CExtendDataSection> root = NewReplyRoot();
            // Stays set when a reader of the items gives up.
            m_replyUnreadable = true;
            AppendBlockItems(*root, block.data(), block.size());
            m_replyUnreadable = false;
            const std::int32_t result = ApplyReplyResult(root.Get(), *this);
            // Detached after ApplyReplyResult has run, so until then the RefPtr releases the tree
            // if something throws.
            reply = root.Detach();
            return result;
        }
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
}

// Fetches a whole resource into memory. Any status but 200, an oversized resource or a body
// shorter than announced gives null with length 0.
std::unique_ptr<unsigned char[]> CHttpSocket::GetURL(const std::string &url, std::int64_t &length)
{
    length = 0;
    if (SendRequest("GET", url, 0) != 0 || ReadHeaders("") != 0 || m_statusCode != 200)
        return nullptr;
    const std::int64_t limit = extenddata::GetItemLimit();
    // Refused before the buffer is sized, so an announced length cannot ask for more memory than
    // the limit.
    if (m_contentLength > limit)
    {
        SetErrorMessage(FormatText("服务器返回的数据长度（%lld）超过了允许的最大长度（%lld）",
                                   static_cast<long long>(m_contentLength), static_cast<long long>(limit)));
        return nullptr;
    }
    std::vector<unsigned char> content;
    // A length of 0 also stands for a missing one; the body is then read until nothing more comes.
    if (m_contentLength >= 1)
    {
        content.resize(static_cast<std::size_t>(m_contentLength));
        if (ReadBody(content.data(), static_cast<std::int32_t>(content.size())) !=
            static_cast<std::int32_t>(content.size()))
            return nullptr;
    }
    else
    {
        unsigned char piece[1024];
        std::int32_t got;
        while ((got = ReadBody(piece, sizeof piece)) > 0)
        {
            // With no length announced, the limit has to be checked as the pieces arrive.
            if (static_cast<std::int64_t>(content.size()) + got > limit)
                return nullptr;
            content.insert(content.end(), piece, piece + got);
        }
        if (content.empty())
            return nullptr;
    }
    // The extra byte holds a closing zero, so text can be used as a C string; length does not
    // count it.
    auto buffer = std::make_unique<unsigned char[]>(content.size() + 1);
    std::memcpy(buffer.get(), content.data(), content.size());
    buffer[content.size()] = 0;
    length = static_cast<std::int64_t>(content.size());
    return buffer;
}
