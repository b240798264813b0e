/*
 * Relays TCP connections on the loopback address to a backend port, with one thread that polls all
 * sockets. Start opens the listener and a wake pipe before the thread begins; Stop sets a flag,
 * writes to the pipe, joins the thread and only then closes them. Each round of Run builds the
 * poll list from the links' state, lets the Take functions move bytes and set flags, accepts new
 * clients, and has Advance decide which links go on. The links belong to Run alone, so they need
 * no lock.
 */
#include "service/ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Bytes held for one direction before reading from that side waits.
constexpr size_t kHeldBytes = 256 * 1024;
// A head that long goes to the server unfinished: the server refuses it as too large.
constexpr size_t kLongestHead = 64 * 1024;
// Connections beyond it wait in the listening queue.
constexpr size_t kMostConnections = 4096;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// These errors mean that the call may be tried again after a later poll; others end the link.
bool Waits(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

enum class Read
{
    Some,
    Nothing,
    Ended,
    Failed,
};

// Makes one recv of at most 64 KiB. As reading is allowed while less than 256 KiB is held, a
// buffer can reach 262143 + 65536 = 327679 bytes.
Read ReadInto(int socket, std::string &held)
{
    char chunk[65536];
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got > 0)
    {
        held.append(chunk, static_cast<size_t>(got));
        return Read::Some;
    }
    if (got == 0)
        return Read::Ended;
    return Waits(errno) ? Read::Nothing : Read::Failed;
}

// false when the peer is gone.
bool WriteFrom(int socket, std::string &held)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process. With nothing held, send returns 0 and the result is false, so POLLOUT is
    // asked for only while bytes are held.
    const ssize_t sent = ::send(socket, held.data(), held.size(), MSG_NOSIGNAL);
    if (sent > 0)
    {
        held.erase(0, static_cast<size_t>(sent));
        return true;
    }
    return sent < 0 && Waits(errno);
}

// One client and its connection to the server. There is no destructor that closes the sockets:
// Close has to be called once, before the link leaves the list.
struct Link
{
    enum class Stage
    {
        Head,       // waiting for the client's request head
        Connecting, // to the server
        Open,
    };
    int client = -1;
    int backend = -1;
    Stage stage = Stage::Head;
    // Also keeps the request head while it is incomplete; the same bytes are later sent on
    // unchanged.
    std::string toBackend;
    std::string toClient;
    bool clientEnded = false;
    bool backendEnded = false;
    bool backendShut = false;
    // Only noted by the event functions and acted on in Advance, so a link is not erased while the
    // round still points to it.
    bool broken = false;
    Clock::time_point headBy;
    // Once the server has ended, the client has until then to take the rest.
    std::optional<Clock::time_point> drainBy;

    void Close()
    {
        ::close(client);
        if (backend >= 0)
            ::close(backend);
    }
};

void ConnectBackend(Link &link, int backendPort)
{
    // Non-blocking, because a connect that waits would hold up all the other links on this thread.
    link.backend = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(backendPort);
    if (link.backend < 0)
        link.broken = true;
    else if (::connect(link.backend, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        link.stage = Link::Stage::Open;
    else if (errno == EINPROGRESS)
        link.stage = Link::Stage::Connecting;
    else
        link.broken = true;
}

void TakeClientEvents(Link &link, short events)
{
    // A hang-up or error is also answered with a read: recv then tells an orderly end from a
    // failure and still fetches bytes that came before.
    if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !link.clientEnded)
    {
        const Read read = ReadInto(link.client, link.toBackend);
        link.clientEnded = read == Read::Ended;
        link.broken = link.broken || read == Read::Failed;
    }
    if ((events & POLLOUT) != 0 && !WriteFrom(link.client, link.toClient))
        link.broken = true;
}

void TakeBackendEvents(Link &link, short events)
{
    if (link.stage == Link::Stage::Connecting)
    {
        // Any event here means that the attempt is over, and SO_ERROR says how it went. The held
        // head goes out in a later round, when the socket is polled as open.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(link.backend, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            link.broken = true;
        else
            link.stage = Link::Stage::Open;
        return;
    }
    if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !link.backendEnded)
    {
        const Read read = ReadInto(link.backend, link.toClient);
        link.backendEnded = read == Read::Ended;
        link.broken = link.broken || read == Read::Failed;
    }
    if ((events & POLLOUT) != 0 && !WriteFrom(link.backend, link.toBackend))
        link.broken = true;
}

// Moves the link on after its events; false when it is finished.
bool Advance(Link &link, int backendPort, int headTimeoutMs, Clock::time_point now)
{
    if (link.stage == Link::Stage::Head)
    {
        // A complete head is looked for before the client's end is considered, so a client that
        // sends its request and shuts its sending side still gets its answer.
        if (link.toBackend.find("\r\n\r\n") != std::string::npos || link.toBackend.size() >= kLongestHead)
            ConnectBackend(link, backendPort);
        else if (link.clientEnded || now >= link.headBy)
            return false;
    }
    // Comes after ConnectBackend, so that a connect that failed at once ends the link in the same
    // pass.
    if (link.broken)
        return false;
    // The client's end is passed on only when its last bytes have been sent, since nothing can be
    // written after SHUT_WR. The answer can still flow back.
    if (link.stage == Link::Stage::Open && link.clientEnded && link.toBackend.empty() && !link.backendShut)
    {
        ::shutdown(link.backend, SHUT_WR);
        link.backendShut = true;
    }
    if (link.backendEnded)
    {
        if (link.toClient.empty())
            return false;
        // Set once and not extended by progress: with a limit of 10000 ms, a server that ends at
        // second 5 gives the client until second 15.
        if (!link.drainBy)
            link.drainBy = now + std::chrono::milliseconds(headTimeoutMs);
        return now < *link.drainBy;
    }
    return true;
}

// poll skips a negative descriptor, while for a real one it reports hang-ups and errors even when
// no events are asked for.
pollfd Watch(int socket, short events)
{
    // A side with nothing to wait for is left out, so that its hang-up does not wake the loop again and again.
    return pollfd{events != 0 ? socket : -1, events, 0};
}

} // namespace

ConnectionGate::~ConnectionGate()
{
    Stop();
}

bool ConnectionGate::Start(int port, int backendPort, int headTimeoutMs, QString *error)
{
    Stop();
    m_backendPort = backendPort;
    m_headTimeoutMs = headTimeoutMs;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    const sockaddr_in address = Loopback(port);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    // The calls run in order and stop at the first failure, whose errno goes into the message; it
    // is read before Stop, as closing may change it.
    if (m_listener < 0 || ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1024) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&bound), &size) != 0 ||
        ::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        *error = QString("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(QString::fromLocal8Bit(std::strerror(errno)));
        Stop();
        return false;
    }
    // With port 0 the system chose the port, and only getsockname tells which.
    m_port = ntohs(bound.sin_port);
    m_stop = false;
    m_thread = std::thread(&ConnectionGate::Run, this);
    return true;
}

void ConnectionGate::Stop()
{
    if (m_thread.joinable())
    {
        m_stop = true;
        const char wake = 1;
        // poll may be waiting without a time limit, so the flag alone would not be noticed; the
        // byte in the pipe ends the wait.
        while (::write(m_wake[1], &wake, 1) < 0 && errno == EINTR)
        {
        }
        // Run uses the listener and the pipe until it returns, so they are closed only after the
        // join.
        m_thread.join();
    }
    for (int *socket : {&m_listener, &m_wake[0], &m_wake[1]})
    {
        if (*socket >= 0)
            ::close(*socket);
        *socket = -1;
    }
}

void ConnectionGate::Run()
{
    std::list<Link> links;
    std::vector<pollfd> watched;
    std::vector<std::pair<Link *, bool>> owners; // the link of each watched socket after the first two; true: its backend
    bool outOfDescriptors = false;
    while (!m_stop)
    {
        watched.clear();
        owners.clear();
        watched.push_back({m_wake[0], POLLIN, 0});
        // When no client can be accepted, a watched listener with a waiting queue would end each
        // poll at once. The entry stays in the list, as sockets are matched to links from position
        // 2 on.
        watched.push_back(Watch(m_listener, links.size() < kMostConnections && !outOfDescriptors ? POLLIN : 0));
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = Clock::time_point::max();
        for (Link &link : links)
        {
            short clientEvents = 0;
            short backendEvents = 0;
            // Reading pauses while the other side is slow to take what is held, which bounds the
            // memory of a link.
            if (!link.clientEnded && link.toBackend.size() < kHeldBytes)
                clientEvents |= POLLIN;
            if (!link.toClient.empty())
                clientEvents |= POLLOUT;
            if (link.stage == Link::Stage::Connecting)
                backendEvents |= POLLOUT;
            if (link.stage == Link::Stage::Open)
            {
                if (!link.backendEnded && link.toClient.size() < kHeldBytes)
                    backendEvents |= POLLIN;
                if (!link.toBackend.empty())
                    backendEvents |= POLLOUT;
            }
            watched.push_back(Watch(link.client, clientEvents));
            owners.emplace_back(&link, false);
            // A link without a backend adds one entry instead of two, so owners is needed to find
            // the link of an entry.
            if (link.backend >= 0)
            {
                watched.push_back(Watch(link.backend, backendEvents));
                owners.emplace_back(&link, true);
            }
            if (link.stage == Link::Stage::Head)
                wakeAt = std::min(wakeAt, link.headBy);
            if (link.drainBy)
                wakeAt = std::min(wakeAt, *link.drainBy);
        }
        // Without descriptors to spare the queue is tried again soon, not watched.
        int timeoutMs = outOfDescriptors ? 100 : -1;
        // The nearest deadline sets the wait. The cast drops fractions, so 1 is added: 0.4 ms left
        // gives 1 and not 0, which would spin. A deadline already passed gives 0.
        if (wakeAt != Clock::time_point::max())
            timeoutMs = std::min<int>(timeoutMs < 0 ? INT_MAX : timeoutMs,
                                      static_cast<int>(std::max<long long>(
                                          0, std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1)));
        if (::poll(watched.data(), watched.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        if (m_stop)
            break;
        if ((watched[0].revents & POLLIN) != 0)
        {
            char drained[64];
            while (::read(m_wake[0], drained, sizeof drained) > 0)
            {
            }
        }
        for (size_t index = 2; index < watched.size(); ++index)
        {
            const auto [link, backend] = owners[index - 2];
            // The client's entry comes first and may have broken the link in this round; its
            // backend is then left alone.
            if (watched[index].revents == 0 || link->broken)
                continue;
            if (backend)
                TakeBackendEvents(*link, watched[index].revents);
            else
                TakeClientEvents(*link, watched[index].revents);
        }
        const Clock::time_point later = Clock::now();
        // After a shortage the listener was not watched, so accept is tried without an event. Each
        // try sets the flag anew, and any other result clears it.
        if ((watched[1].revents & POLLIN) != 0 || outOfDescriptors)
            while (links.size() < kMostConnections)
            {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                outOfDescriptors = client < 0 && (errno == EMFILE || errno == ENFILE);
                if (client < 0)
                    break;
                Link link;
                link.client = client;
                link.headBy = later + std::chrono::milliseconds(m_headTimeoutMs);
                links.push_back(std::move(link));
            }
        // All links are visited, not just those with events, because a deadline passes without
        // one.
        for (auto link = links.begin(); link != links.end();)
        {
            if (Advance(*link, m_backendPort, m_headTimeoutMs, later))
                ++link;
            else
            {
                link->Close();
                link = links.erase(link);
            }
        }
    }
    for (Link &link : links)
        link.Close();
}
