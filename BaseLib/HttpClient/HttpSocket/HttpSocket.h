#pragma once

// HTTP/1.1 over a plain TCP socket to the platform's web server: a request head, the request content in
// pieces, the response head, the server page's reply block and whatever the page sends after it. One
// exchange at a time; the connection stays open for the reads of that exchange. Addresses must be http:
// this channel has no TLS, so an https address is refused rather than sent in clear. What an exchange
// reads is bounded (ReplyBounds.h): it waits no longer than the deadline counted from the last byte it
// sent, and takes no more body bytes than the limit.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/HttpClient/SocketHelpers.h"
#include "BaseLib/HttpClient/URLInfo.h"

class CExtendDataSection;

class CHttpSocket : public CBase
{
public:
    // Bounds on what a peer may make this client hold.
    static constexpr std::size_t kHeadLimit = 65536;
    static constexpr std::int64_t kErrorPageLimit = 1048576;

    CHttpSocket() = default;
    ~CHttpSocket() override;

    // Each value that is not -1 replaces that time-out (ms).
    void SetTimeouts(std::int32_t connect, std::int32_t send, std::int32_t receive);
    // 0; -1 for an address that does not split (or is not http) or a socket or head that fails; 1 when
    // the connection cannot be made.
    std::int32_t SendRequest(const std::string &method, const std::string &url, std::int64_t contentLength);
    std::int32_t SendData(const void *data, std::int32_t length);
    // 0; 1 when a line cannot be read (or the head grows too long); 3 for a malformed status line.
    // Interim 1xx heads are skipped.
    std::int32_t ReadHeaders(const std::string &start);
    // Reads the reply block: its result (the reply result rule), 1 for an empty block, -1 with the error
    // text. The section (id 20015, a reference for the caller) goes to reply when one was read.
    std::int32_t ReadReply(CExtendDataSection *&reply);
    // Up to length body bytes; fewer when the peer closed, the time ran out or the limit was reached.
    std::int32_t ReadBody(void *buffer, std::int32_t length);
    // A reply that announces a file of this many bytes after it may bring that much more, and take the
    // time such a file needs at the slowest rate allowed.
    void AllowReplyFile(std::int64_t bytes);
    // Why the exchange's reply was stopped by its bounds ("" when it was not).
    const std::string &GetReplyBoundText() const { return m_replyBoundText; }
    // Some read of the exchange's reply got less than it asked for (the reply was cut off or never came).
    bool ReplyCameShort() const { return m_replyShort; }
    // The exchange's reply came but is no reply block this client can read: not a block, another version,
    // a length past every bound, or items that do not hold together.
    bool ReplyUnreadable() const { return m_replyUnreadable; }
    // GET of a whole resource into a new buffer, or null.
    std::unique_ptr<unsigned char[]> GetURL(const std::string &url, std::int64_t &length);
    void CloseSocket();
    // From another thread: the exchange under way fails at once and every later request of this socket is
    // refused (a data job cut short when its page closes).
    void AbortTransfer();

    std::int32_t GetStatusCode() const { return m_statusCode; }
    std::int32_t GetReceiveTimeout() const { return m_receiveTimeout; }
    std::int64_t GetContentLength() const { return m_contentLength; }
    const std::string &GetHeadText() const { return m_headText; }
    const std::string &GetContentType() const { return m_contentType; }
    CURLInfo &GetURLInfo() { return m_url; }
    // Where the last error page was kept ("" when none was).
    const std::string &GetErrorPagePath() const { return m_errorPagePath; }
    // The request head for the method and content length to the current address.
    std::string FormatRequestHead(const std::string &method, std::int64_t contentLength) const;

    static std::int32_t Startup() { return SockStartup(); }
    static void Cleanup() { SockCleanup(); }

private:
    std::int32_t ParseHeaders();
    std::string ReadErrorPage(const unsigned char *already, std::size_t alreadyLength, std::int64_t total);
    void SetNetworkError();
    void StartReplyClock();
    bool PastDeadline() const;

    CURLInfo m_url;
    std::int32_t m_statusCode = 0;
    std::int64_t m_contentLength = 0;
    std::int32_t m_headLength = 0;
    std::string m_headText;
    std::string m_contentType;
    std::int32_t m_connectTimeout = 3000;
    std::int32_t m_receiveTimeout = 30000;
    std::int32_t m_sendTimeout = 30000;
    int m_socket = kInvalidSocket;
    std::mutex m_abortLock; // guards m_socket's opening and closing against AbortTransfer
    bool m_aborted = false;
    SockReader *m_reader = nullptr;
    std::string m_errorPagePath;
    std::int64_t m_replyDeadline = 0; // steady clock ms
    std::int32_t m_replyDeadlineMs = 0;
    std::int64_t m_replyLimit = 0;
    std::int64_t m_replyBytes = 0;
    std::string m_replyBoundText;
    bool m_replyShort = false;
    bool m_replyUnreadable = false;
};
