/*
 * Wraps non-blocking POSIX sockets in calls that wait with poll up to a time limit, and puts a
 * ring-buffered reader on top. Stream receives wait first and then read; sends, datagram calls and
 * accepts try the system call first and wait only when it would block. Most waits go through
 * WaitFor, which lets the thread's hook run between short polls. Failures generally end in Fail or
 * FailErrno, which store a translated number and return -1, while the raw calls return the negated
 * number. Error, hook and hook timing are thread-local, so an error must be fetched on the thread
 * that made the call.
 */
#include "BaseLib/HttpClient/SocketHelpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Success does not clear this, so the value means something only after a call that has stored a
// failure.
thread_local int t_lastError = 0;
thread_local std::function<void()> t_waitHook;
thread_local int t_waitHookDepth = 0;
thread_local std::int64_t t_lastHookRunMs = 0;
// What the hook runs may wait on a socket in turn (a timer's call); deeper than this it waits plainly.
constexpr int kMaxWaitHookDepth = 4;

int Fail(int error)
{
    t_lastError = error;
    return -1;
}

// Must run before any other system call, which could overwrite errno.
int FailErrno()
{
    return Fail(SockErrorFromErrno(errno));
}

std::int64_t NowMs()
{
    // The steady clock keeps deadlines right when the wall clock is set forward or back.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int PollOnce(pollfd &entry, int timeoutMs)
{
    for (;;)
    {
        const int result = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return -1;
        // An error or hang-up on the socket also gives 1, since poll reports those unasked; the
        // caller's next socket call then brings out the actual error.
        return result == 0 ? 0 : 1;
    }
}

// Waits for the events; 1 when they came, 0 when the time ran out, -1 on an error. With a wait hook on
// this thread the wait goes in slices and the hook runs between them.
int WaitFor(int socket, short events, int timeoutMs)
{
    pollfd entry{socket, events, 0};
    if (!t_waitHook || t_waitHookDepth >= kMaxWaitHookDepth)
        return PollOnce(entry, timeoutMs);
    // While bytes keep coming, each wait succeeds at its first poll and never reaches the hook
    // call in the loop. This check runs the hook anyway once kSockHookEveryMs have passed since
    // its last run.
    if (NowMs() - t_lastHookRunMs >= kSockHookEveryMs)
        SockRunThreadWaitHook();
    // Taken after the hook above, so that run does not use up the caller's time; hook runs inside
    // the loop do count.
    const std::int64_t end = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    for (;;)
    {
        // With a quick hook, a limit of 60 ms gives polls of 25, 25 and 10 ms, then a last one of
        // 0 ms. That last poll still sees an event that came while the hook ran.
        const std::int64_t left = end < 0 ? kSockWaitSliceMs : end - NowMs();
        const int result = PollOnce(entry, static_cast<int>(std::clamp<std::int64_t>(left, 0, kSockWaitSliceMs)));
        if (result != 0 || left <= 0)
            return result;
        SockRunThreadWaitHook();
    }
}

std::uint32_t LookUp(const std::string &host)
{
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
    // address found is taken, already in network order.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return kAddressNone;
    const std::uint32_t address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
}
} // namespace

void SockSetThreadWaitHook(std::function<void()> hook)
{
    t_waitHook = std::move(hook);
}

void SockRunThreadWaitHook()
{
    if (!t_waitHook || t_waitHookDepth >= kMaxWaitHookDepth)
        return;
    // Counts nested runs: a wait begun inside the hook comes back here, and the limit stops
    // endless recursion.
    ++t_waitHookDepth;
    // The hook may set another one; the running one stays alive until it returns.
    const std::function<void()> hook = t_waitHook;
    hook();
    --t_waitHookDepth;
    // Measured from the end of the run, so a slow hook does not become due again at once.
    t_lastHookRunMs = NowMs();
}

bool SockThreadWaitHookRunning()
{
    return t_waitHookDepth > 0;
}

std::int64_t SockSteadyNowMs()
{
    return NowMs();
}

int SockGetLastError()
{
    return t_lastError;
}

void SockSetLastError(int value)
{
    t_lastError = value;
}

int SockErrorFromErrno(int error)
{
    if (error == ETIMEDOUT)
        return kSockErrorTimeout;
    // All three mean "not yet" and share one number, so callers compare a single value. EINTR
    // falls through unchanged, which is why the retry loops test for it separately.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
        return kSockErrorWouldBlock;
    if (error == ECONNREFUSED)
        return kSockErrorConnectionRefused;
    return error;
}

int SockStartup()
{
    return 0;
}

void SockCleanup() {}

int SockCreate(int family, int type, int protocol)
{
    // Setting both flags at creation leaves no moment in which a child process started by another
    // thread could inherit the descriptor.
    const int socket = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (socket < 0)
        return FailErrno();
    // The error is already stored when the socket is closed, so close cannot replace it.
    if (SockSetReuseAddress(socket) != 0)
    {
        ::close(socket);
        return -1;
    }
    return socket;
}

int SockSetReuseAddress(int socket)
{
    const int on = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return FailErrno();
    return 0;
}

int SockSetBlocking(int socket, bool blocking)
{
    const int flags = ::fcntl(socket, F_GETFL);
    // Only the O_NONBLOCK bit changes; the other status flags are written back as read.
    if (flags < 0 || ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0)
        return FailErrno();
    return 0;
}

// Shuts down without closing: the descriptor number stays taken, so a thread still using it cannot
// hit a newly opened one. SockClose is still needed afterwards.
void SockAbort(int socket)
{
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

void SockClose(int socket, bool hard)
{
    if (socket < 0)
        return;
    // Closing with unread bytes can make TCP send a reset, which may cost the peer the last data
    // sent to it. So sending ends first and input is drained until the peer closes, an error comes
    // or a wait runs out.
    if (!hard)
    {
        ::shutdown(socket, SHUT_WR);
        char drop[256];
        while (WaitFor(socket, POLLIN, 4000) == 1)
        {
            const ssize_t got = ::recv(socket, drop, sizeof drop, MSG_DONTWAIT);
            if (got <= 0 && !(got < 0 && errno == EINTR))
                break;
        }
        ::shutdown(socket, SHUT_RDWR);
    }
    ::close(socket);
}

std::uint32_t SockResolveHost(const std::string &host, bool useThread)
{
    in_addr direct{};
    if (::inet_pton(AF_INET, host.c_str(), &direct) == 1)
        return direct.s_addr;
    // Without the extra thread the caller waits as long as the resolver takes; kResolveTimeoutMs
    // does not apply.
    if (!useThread)
        return LookUp(host);
    // The lookup runs on a thread of its own so that a slow resolver holds the caller no longer than the
    // time limit; the thread finishes on its own and its late answer is dropped.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::uint32_t address = kAddressNone;
    };
    // Owned jointly by the caller and the thread, because after a time-out the thread still writes
    // its answer here when the caller has long returned. The host is captured by copy for the same
    // reason.
    auto shared = std::make_shared<Shared>();
    try
    {
        std::thread([shared, host] {
            // Looked up before the lock is taken; holding it meanwhile would keep the caller from
            // waking at its time limit.
            const std::uint32_t address = LookUp(host);
            std::lock_guard lock(shared->mutex);
            shared->address = address;
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
    }
    catch (const std::system_error &)
    {
        // No thread could be started, so the lookup runs here, without the time limit.
        return LookUp(host);
    }
    std::unique_lock lock(shared->mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(kResolveTimeoutMs), [&] { return shared->finished; }))
    {
        t_lastError = kSockErrorTimeout;
        return kAddressNone;
    }
    return shared->address;
}

int SockConnect(int socket, const sockaddr *address, socklen_t length, int timeoutMs)
{
    // A new call runs as it did before for its first moments: a quick reply brings no events in between.
    t_lastHookRunMs = NowMs();
    if (::connect(socket, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EAGAIN && errno != EINTR)
        return FailErrno();
    const int waited = WaitFor(socket, POLLOUT, timeoutMs);
    if (waited == 0)
        return Fail(kSockErrorTimeout);
    if (waited < 0)
        return FailErrno();
    // Becoming writable only says that the attempt has ended; SO_ERROR tells how. A refused
    // connection wakes the poll too, and its ECONNREFUSED is then reported as
    // kSockErrorConnectionRefused.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return FailErrno();
    if (error != 0)
        return Fail(SockErrorFromErrno(error));
    return 0;
}

int SockConnectHost(int socket, const std::string &host, std::uint16_t port, int timeoutMs, bool useThread)
{
    const std::uint32_t resolved = SockResolveHost(host, useThread);
    if (resolved == kAddressNone)
        return Fail(t_lastError != 0 ? t_lastError : EHOSTUNREACH);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port arrives in host order and is converted; the resolved address is in network order
    // already and goes in as it is.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = resolved;
    return SockConnect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address, timeoutMs);
}

int SockBind(int socket, const sockaddr *address, socklen_t length)
{
    return ::bind(socket, address, length) == 0 ? 0 : FailErrno();
}

int SockBindPort(int socket, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Binds on every local IPv4 interface; port 0 lets the system pick a free one.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return SockBind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
}

int SockListen(int socket, int backlog)
{
    return ::listen(socket, backlog) == 0 ? 0 : FailErrno();
}

int SockAccept(int socket, sockaddr *address, socklen_t *length, int timeoutMs)
{
    return SockAcceptOrStop(socket, address, length, -1, timeoutMs);
}

int SockAcceptOrStop(int socket, sockaddr *address, socklen_t *length, int stopDescriptor, int timeoutMs)
{
    for (;;)
    {
        // Tried before polling, so a connection already queued is returned without a wait. The
        // flags are given again because an accepted socket does not inherit them from the
        // listener.
        const int accepted = ::accept4(socket, address, length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted >= 0)
        {
            if (SockSetReuseAddress(accepted) != 0)
            {
                ::close(accepted);
                return -1;
            }
            return accepted;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno();
        pollfd entries[2] = {{socket, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
        // Without a stop descriptor the count of 1 hides the second entry from poll.
        const int result = ::poll(entries, stopDescriptor >= 0 ? 2 : 1, timeoutMs);
        if (result == 0)
            return Fail(kSockErrorTimeout);
        if (result < 0 && errno != EINTR)
            return FailErrno();
        // A stop is reported as EINTR, which tells it from a time-out. It wins over a connection
        // that became ready in the same poll; that one stays in the queue.
        if (stopDescriptor >= 0 && (entries[1].revents & POLLIN) != 0)
            return Fail(EINTR);
    }
}

int SockRecvRaw(int socket, void *buffer, int length)
{
    const ssize_t got = ::recv(socket, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    return got >= 0 ? static_cast<int>(got) : -SockErrorFromErrno(errno);
}

int SockSendRaw(int socket, const void *buffer, int length)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE,
    // which would end the process by default.
    const ssize_t went = ::send(socket, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    return went >= 0 ? static_cast<int>(went) : -SockErrorFromErrno(errno);
}

int SockWaitReadable(int socket, int timeoutMs)
{
    const int waited = WaitFor(socket, POLLIN, timeoutMs);
    if (waited == 0)
        return Fail(kSockErrorTimeout);
    if (waited < 0)
        return FailErrno();
    char byte;
    for (;;)
    {
        // poll also reports a closed connection as readable, so one byte is peeked at to tell data
        // from the end. It stays queued for the real receive, and MSG_DONTWAIT keeps this from
        // blocking on a socket set to blocking.
        const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 1)
            return 0;
        if (got == 0)
            return Fail(ECONNRESET); // the peer has closed
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Fail(kSockErrorTimeout);
        return FailErrno();
    }
}

int SockRecv(int socket, void *buffer, int length, int timeoutMs)
{
    for (;;)
    {
        // A close by the peer already fails here with ECONNRESET, so callers see -1 for it rather
        // than a count of 0.
        if (SockWaitReadable(socket, timeoutMs) != 0)
            return -1;
        const int got = SockRecvRaw(socket, buffer, length);
        if (got >= 0)
            return got;
        // The data may be gone by the time of the receive, for instance taken by another reader;
        // the loop then waits again with the full limit.
        if (-got != kSockErrorWouldBlock && -got != EINTR)
            return Fail(-got);
    }
}

int SockRecvAll(int socket, void *buffer, int length, int timeoutMs)
{
    int total = 0;
    while (total < length)
    {
        // The limit applies to each step anew: 10 bytes that come as 4 and 6 may take up to two
        // full waits. After a short total the last error tells why it stopped.
        const int got = SockRecv(socket, static_cast<char *>(buffer) + total, length - total, timeoutMs);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

int SockSend(int socket, const void *buffer, int length, int timeoutMs)
{
    for (;;)
    {
        // Sending is tried first because the send buffer usually has room. Fewer bytes than asked
        // for may go; SockSendAll repeats the call for the rest.
        const int went = SockSendRaw(socket, buffer, length);
        if (went >= 0)
            return went;
        if (-went != kSockErrorWouldBlock && -went != EINTR)
            return Fail(-went);
        const int waited = WaitFor(socket, POLLOUT, timeoutMs);
        if (waited == 0)
            return Fail(kSockErrorTimeout);
        if (waited < 0)
            return FailErrno();
    }
}

int SockSendAll(int socket, const void *buffer, int length, int timeoutMs)
{
    int total = 0;
    while (total < length)
    {
        const int went = SockSend(socket, static_cast<const char *>(buffer) + total, length - total, timeoutMs);
        if (went <= 0)
            break;
        total += went;
    }
    return total;
}

int SockRecvFrom(int socket, sockaddr *address, socklen_t *length, void *buffer, int size, int timeoutMs)
{
    for (;;)
    {
        const ssize_t got = ::recvfrom(socket, buffer, static_cast<std::size_t>(size), 0, address, length);
        // A count of 0 is an empty datagram, not the end of a stream, so it is returned as a
        // success.
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno();
        const int waited = WaitFor(socket, POLLIN, timeoutMs);
        if (waited == 0)
            return Fail(kSockErrorTimeout);
        if (waited < 0)
            return FailErrno();
    }
}

int SockSendTo(int socket, const sockaddr *address, socklen_t length, const void *buffer, int size, int timeoutMs)
{
    for (;;)
    {
        const ssize_t went = ::sendto(socket, buffer, static_cast<std::size_t>(size), MSG_NOSIGNAL, address, length);
        if (went >= 0)
            return static_cast<int>(went);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno();
        const int waited = WaitFor(socket, POLLOUT, timeoutMs);
        if (waited == 0)
            return Fail(kSockErrorTimeout);
        if (waited < 0)
            return FailErrno();
    }
}

// Gives null for a bad socket, a size of 0 or less, or when memory runs out. The caller frees the
// result with SockReaderFree and decides there whether the socket is closed too.
SockReader *SockReaderCreate(int socket, int size)
{
    if (socket < 0 || size <= 0)
        return nullptr;
    auto *reader = new (std::nothrow) SockReader{socket, size, nullptr, 0, 0, 0, 0};
    if (reader == nullptr)
        return nullptr;
    reader->buffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]();
    if (reader->buffer == nullptr)
    {
        delete reader;
        return nullptr;
    }
    return reader;
}

void SockReaderFree(SockReader *reader, bool closeSocket)
{
    if (reader == nullptr)
        return;
    // This is the gentle close, which may wait for the peer to finish.
    if (closeSocket)
        SockClose(reader->socket, false);
    delete[] reader->buffer;
    delete reader;
}

void SockReaderSetDeadline(SockReader *reader, std::int64_t deadlineMs)
{
    if (reader != nullptr)
        reader->deadlineMs = deadlineMs;
}

int SockReaderFill(SockReader *reader, int timeoutMs)
{
    if (reader == nullptr)
        return -1;
    // Free space in the ring. When there is none, 0 is returned without touching the socket, so
    // unread bytes are never overwritten.
    const int room = reader->size - reader->available;
    if (room <= 0)
        return 0;
    if (reader->deadlineMs != 0)
    {
        // What has arrived is still taken after the deadline; only the waiting ends.
        const std::int64_t left = std::max<std::int64_t>(reader->deadlineMs - NowMs(), 0);
        // The shorter limit wins: with 300 ms left, a timeoutMs of 1000 or of -1 both become 300.
        // Past the deadline it is 0, which still polls once.
        timeoutMs = timeoutMs < 0 ? static_cast<int>(std::min<std::int64_t>(left, INT32_MAX))
                                  : static_cast<int>(std::min<std::int64_t>(left, timeoutMs));
    }
    // Received into a straight block first, since the free space may wrap around the end of the
    // ring.
    std::vector<unsigned char> incoming(static_cast<std::size_t>(room));
    const int got = SockRecv(reader->socket, incoming.data(), room, timeoutMs);
    if (got <= 0)
        return got;
    for (int i = 0; i < got; ++i)
    {
        // With a size of 8 and writeIndex 6, four bytes land at 6, 7, 0 and 1, and writeIndex ends
        // at 2.
        reader->buffer[reader->writeIndex] = incoming[static_cast<std::size_t>(i)];
        reader->writeIndex = (reader->writeIndex + 1) % reader->size;
    }
    reader->available += got;
    return got;
}

int SockReaderGetChar(SockReader *reader, int timeoutMs)
{
    if (reader == nullptr)
        return kSockReaderEnd;
    if (reader->available == 0 && SockReaderFill(reader, timeoutMs) <= 0)
        return kSockReaderEnd;
    // The signed range is -128 to 127, so kSockReaderEnd (256) cannot be mistaken for a byte.
    const auto byte = static_cast<signed char>(reader->buffer[reader->readIndex]);
    reader->readIndex = (reader->readIndex + 1) % reader->size;
    --reader->available;
    return byte;
}

int SockReaderRead(SockReader *reader, void *destination, int length, int timeoutMs)
{
    if (reader == nullptr || length <= 0)
        return 0;
    // Fills at most once and only when empty, so the result may be shorter than length although
    // more is on its way.
    if (reader->available == 0 && SockReaderFill(reader, timeoutMs) <= 0)
        return 0;
    const int count = std::min(reader->available, length);
    auto *out = static_cast<unsigned char *>(destination);
    // The bytes may wrap: with a size of 8, readIndex 6 and a count of 4, two are copied from
    // index 6 and two from the start, leaving readIndex at 2.
    const int first = std::min(count, reader->size - reader->readIndex);
    std::memcpy(out, reader->buffer + reader->readIndex, static_cast<std::size_t>(first));
    std::memcpy(out + first, reader->buffer, static_cast<std::size_t>(count - first));
    reader->readIndex = (reader->readIndex + count) % reader->size;
    reader->available -= count;
    return count;
}

namespace
{
int ReadLine(SockReader *reader, char *buffer, int size, int *state, int timeoutMs, bool crlfOnly)
{
    if (state != nullptr)
        *state = 1;
    if (reader == nullptr || buffer == nullptr || size <= 0)
        return -1;
    int stored = 0;
    // One place is kept for the terminating zero. With a size of 4, "abc" and LF give "abc" with
    // state 1, and the next call, reading LF as the line end, gives an empty line with state 0.
    while (stored < size - 1)
    {
        const int c = SockReaderGetChar(reader, timeoutMs);
        if (c == kSockReaderEnd)
        {
            if (state != nullptr)
                *state = -1;
            // The part read so far is handed over terminated even though the call fails.
            buffer[stored] = '\0';
            return -1;
        }
        // With crlfOnly, an LF without a CR before it is stored as ordinary text. The CR was
        // stored one step earlier, so it is taken off again: "OK", CR, LF leaves 2 characters.
        if (c == '\n' && (!crlfOnly || (stored > 0 && buffer[stored - 1] == '\r')))
        {
            if (stored > 0 && buffer[stored - 1] == '\r')
                --stored;
            if (state != nullptr)
                *state = 0;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return 0;
}
} // namespace

int SockReaderReadLine(SockReader *reader, char *buffer, int size, int *state, int timeoutMs)
{
    return ReadLine(reader, buffer, size, state, timeoutMs, false);
}

int SockReaderReadLineCRLF(SockReader *reader, char *buffer, int size, int *state, int timeoutMs)
{
    return ReadLine(reader, buffer, size, state, timeoutMs, true);
}

int SockReaderSendLine(SockReader *reader, const std::string &text, int timeoutMs)
{
    if (reader == nullptr)
        return -1;
    const std::string line = text + "\r\n";
    const int went = SockSendAll(reader->socket, line.data(), static_cast<int>(line.size()), timeoutMs);
    // The count includes the CR LF, so "OK" gives 4. A line sent only in part is a failure.
    return went == static_cast<int>(line.size()) ? went : -1;
}

int SockReaderGetSocket(const SockReader *reader)
{
    return reader == nullptr ? 0 : reader->socket;
}
