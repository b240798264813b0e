/*
 * Speaks just enough HTTP/1.1 over a blocking loopback socket to send one request and tell whether
 * a finished answer came back. The "<closed>" marker that ReadUntilClosed appends is what lets
 * Post tell a closed connection from a wait that ran out.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawhttp
{

int Connect(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

std::string ReadUntilClosed(int socket, int waitMs)
{
    std::string got;
    char buffer[4096];
    pollfd ready{socket, POLLIN, 0};
    // The wait starts anew for each chunk, so a slow but steady peer may take longer than waitMs
    // in total.
    while (::poll(&ready, 1, waitMs) == 1)
    {
        const ssize_t size = ::recv(socket, buffer, sizeof buffer, 0);
        // Zero is an orderly end, a negative value an error such as a reset; both get the marker.
        if (size <= 0)
            return got + "<closed>";
        got.append(buffer, static_cast<size_t>(size));
    }
    return got;
}

QByteArray Post(int port, const QByteArray &path, const QByteArray &body, int waitMs)
{
    const int socket = Connect(port);
    if (socket < 0)
        return {};
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    qsizetype sent = 0;
    while (sent < request.size())
    {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t size = ::send(socket, request.constData() + sent, static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (size <= 0)
            break;
        sent += size;
    }
    const std::string answer = sent == request.size() ? ReadUntilClosed(socket, waitMs) : std::string();
    ::close(socket);
    const size_t head = answer.find("\r\n\r\n");
    const std::string closed = "<closed>";
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || head == std::string::npos || answer.size() < closed.size() ||
        answer.compare(answer.size() - closed.size(), closed.size(), closed) != 0)
        return {};
    // For "HTTP/1.1 200 OK\r\n\r\nhi<closed>" head is 15 and the size 29, so 29 - 15 - 4 - 8
    // leaves the 2 bytes of "hi".
    return QByteArray::fromStdString(answer.substr(head + 4, answer.size() - head - 4 - closed.size()));
}

} // namespace rawhttp
