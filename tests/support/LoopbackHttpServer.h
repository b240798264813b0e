#pragma once

// A loopback HTTP server for tests on plain POSIX sockets: it listens on 127.0.0.1, reads each request
// (head and Content-Length body), hands it to the test's handler and sends back exactly the bytes the
// handler gives, so a test can answer well or misbehave byte by byte. One connection at a time unless made
// concurrent (as a real server, which answers a second request while the first waits), closed after each
// answer.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{
struct HttpRequest
{
    std::string method;
    std::string target; // path and query as sent
    std::string head;   // the whole request head as received
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct HttpAnswer
{
    std::string bytes;
    // Close the connection after this many bytes (a broken transfer); npos sends everything.
    std::size_t cutAfter = std::string::npos;
    // Send this many bytes at a time with the pause between (a trickling server); 0 sends at once.
    std::size_t trickleBytes = 0;
    int tricklePauseMs = 0;
    // After the bytes, what this gives is sent piece by piece, morePauseMs apart, until it gives nothing,
    // the peer stops taking it or the server ends (a reply that never ends).
    std::function<std::string()> more{};
    int morePauseMs = 0;
};

class LoopbackHttpServer
{
public:
    using Handler = std::function<HttpAnswer(const HttpRequest &request)>;

    explicit LoopbackHttpServer(Handler handler, bool concurrent = false);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string &path) const;
    // The requests received so far.
    std::vector<HttpRequest> Requests() const;

    // A complete answer: status line, the headers, Content-Length of the body (unless headers name one),
    // Connection: close, then the body.
    static HttpAnswer Answer(int status, const std::string &headers, const std::string &body);

private:
    void Serve();
    void HandleConnection(int connection);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
    bool m_concurrent = false;
    std::vector<std::thread> m_connections; // of a concurrent server, joined at its end
};
} // namespace testsupport
