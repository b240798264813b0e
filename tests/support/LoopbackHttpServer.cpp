/*
 * Serves HTTP on a loopback port that the system picks. The constructor binds the listener and
 * starts a thread in Serve, which accepts connections and passes them to HandleConnection, either
 * inline or on a thread for each connection. HandleConnection parses one request, records it under
 * m_mutex, calls the handler and sends its bytes with the cuts and pauses asked for. m_stop is the
 * signal shared by the loops; the destructor sets it, joins the threads and closes the listener
 * last.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testsupport
{
namespace
{
// Waits up to timeoutMs, then appends at most 4096 bytes to buffer. A timeout, an error and a peer
// that has closed (recv gives 0) all come back as false.
bool ReceiveSome(int connection, std::string &buffer, int timeoutMs = 5000)
{
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return false;
    char chunk[4096];
    const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// Sends everything unless the peer goes away or the server stops; never blocks for long.
bool SendWhole(int connection, const std::string &bytes, const std::atomic<bool> &stop)
{
    std::size_t sent = 0;
    while (sent < bytes.size() && !stop)
    {
        pollfd entry{connection, POLLOUT, 0};
        // The short wait lets the loop look at stop again even while the peer reads nothing.
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0 || (ready > 0 && (entry.revents & (POLLERR | POLLHUP)) != 0))
            return false;
        if (ready == 0)
            continue;
        // MSG_DONTWAIT takes only what fits the socket buffer now; MSG_NOSIGNAL turns a vanished
        // peer into an error instead of a SIGPIPE that would end the test program.
        const ssize_t went = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (went < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (went > 0)
            sent += static_cast<std::size_t>(went);
    }
    return sent == bytes.size();
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks only has no first character to keep, and substr from npos would throw.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, bool concurrent)
    : m_handler(std::move(handler)), m_concurrent(concurrent)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays 0, which asks the system for a free one; getsockname then reads back which it
    // chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // Started in the body, when every member is initialised, because Serve also uses members
    // declared after m_thread.
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stop = true;
    // The serving thread is joined first because it appends to m_connections; only then can the
    // vector be walked.
    if (m_thread.joinable())
        m_thread.join();
    for (std::thread &connection : m_connections)
        connection.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

std::string LoopbackHttpServer::Url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

HttpAnswer LoopbackHttpServer::Answer(int status, const std::string &headers, const std::string &body)
{
    // Each line in headers must bring its own "\r\n", as the next field is appended directly
    // behind it.
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " Answer\r\n" + headers;
    if (Lower(headers).find("content-length:") == std::string::npos)
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n" + body;
    return {bytes};
}

void LoopbackHttpServer::Serve()
{
    while (!m_stop)
    {
        pollfd entry{m_listener, POLLIN, 0};
        // The 50 ms limit bounds how long the destructor waits for an idle server.
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        if (m_concurrent)
        {
            m_connections.emplace_back([this, connection] {
                HandleConnection(connection);
                ::close(connection);
            });
            continue;
        }
        HandleConnection(connection);
        ::close(connection);
    }
}

void LoopbackHttpServer::HandleConnection(int connection)
{
    std::string buffer;
    std::size_t headEnd;
    // The whole buffer is searched after each read, so an end marker split between two reads is
    // still found. A peer that gives up before it leaves no recorded request.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!ReceiveSome(connection, buffer))
            return;
    HttpRequest request;
    request.head = buffer.substr(0, headEnd + 4);
    const std::size_t lineEnd = request.head.find("\r\n");
    const std::string requestLine = request.head.substr(0, lineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
    // "/a".
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::size_t position = lineEnd + 2;
    while (position < headEnd)
    {
        const std::size_t end = request.head.find("\r\n", position);
        const std::string line = request.head.substr(position, end - position);
        const std::size_t colon = line.find(':');
        // A line without a colon is skipped, and a repeated name keeps its last value.
        if (colon != std::string::npos)
            request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        position = end + 2;
    }
    std::size_t bodyLength = 0;
    if (request.headers.count("content-length") != 0)
        bodyLength = std::strtoul(request.headers["content-length"].c_str(), nullptr, 10);
    // A client that sent this header may hold its body back until the interim reply arrives, so it
    // goes out before the body is read.
    if (request.headers.count("expect") != 0 && Lower(request.headers["expect"]) == "100-continue")
        ::send(connection, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
    // The reads for the head may already have brought part of the body.
    request.body = buffer.substr(headEnd + 4);
    while (request.body.size() < bodyLength)
        if (!ReceiveSome(connection, request.body))
            break;
    {
        // Recorded before the handler runs, so a test sees the request even while its answer
        // waits. The lock ends here, so the handler may call Requests() itself.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const HttpAnswer answer = m_handler(request);
    const std::size_t count = std::min(answer.cutAfter, answer.bytes.size());
    std::size_t sent = 0;
    while (sent < count && !m_stop)
    {
        // Ten bytes with trickleBytes 4 go out as 4, 4 and 2, with a pause before the second and
        // third.
        const std::size_t piece = answer.trickleBytes == 0 ? count - sent : std::min(answer.trickleBytes, count - sent);
        if (sent > 0 && answer.trickleBytes > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.tricklePauseMs));
        const ssize_t went = ::send(connection, answer.bytes.data() + sent, piece, MSG_NOSIGNAL);
        if (went <= 0)
            break;
        sent += static_cast<std::size_t>(went);
    }
    while (answer.more && sent == count && !m_stop)
    {
        if (answer.morePauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.morePauseMs));
        const std::string piece = answer.more();
        if (piece.empty() || !SendWhole(connection, piece, m_stop))
            break;
    }
    ::shutdown(connection, SHUT_WR);
    // Let the peer read everything before the socket closes.
    std::string rest;
    // Ends after 100 ms of silence, at the peer's close or at 1 MiB. Closing with unread input can
    // reset the connection and lose answer bytes still under way.
    while (ReceiveSome(connection, rest, 100) && rest.size() < (1u << 20))
    {
    }
}
} // namespace testsupport
