#pragma once

// TCP and UDP sockets with time-outs on POSIX sockets and poll, and a buffered reader for line-oriented
// reading. Sockets of this library are non-blocking; every waiting call waits with poll. A failing call
// stores an error number in the calling thread's last socket error: the platform's numbers the callers
// branch on are given as the constants below (a time-out is kSockErrorTimeout whether the system or
// the wait ran out), other failures keep the system's errno value.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kSockErrorWouldBlock = 10035;
inline constexpr int kSockErrorTimeout = 10060;
inline constexpr int kSockErrorConnectionRefused = 10061;
inline constexpr int kSockErrorVersion = 10092;
inline constexpr int kInvalidSocket = -1;
inline constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;
// How long a host-name lookup may take.
inline constexpr int kResolveTimeoutMs = 10000;

// A thread that must not stand still while its sockets wait (a window thread) gives a hook: its waits
// then go in slices of kSockWaitSliceMs with the hook run between them. A wait begun inside the hook runs
// it again, up to a few levels deep; deeper waits wait plainly. An empty hook ends this for the thread.
// Bytes that keep coming never hold the hook back longer than kSockHookEveryMs: the window answers while
// a long reply streams in as well as while it stalls.
inline constexpr int kSockWaitSliceMs = 25;
inline constexpr int kSockHookEveryMs = 100;
void SockSetThreadWaitHook(std::function<void()> hook);
// Runs the calling thread's hook, unless there is none or it runs too deep already.
void SockRunThreadWaitHook();
// Whether the calling thread is inside its hook: some wait of this thread has not ended yet.
bool SockThreadWaitHookRunning();

int SockGetLastError();
void SockSetLastError(int value);
// The project number for an errno value (ETIMEDOUT, EAGAIN, ECONNREFUSED mapped; others unchanged).
int SockErrorFromErrno(int error);

int SockStartup();
void SockCleanup();
int SockCreate(int family, int type, int protocol);
int SockSetReuseAddress(int socket);
int SockSetBlocking(int socket, bool blocking);
// hard: close at once; otherwise end sending, drop what still arrives (up to 4 s), then close.
void SockClose(int socket, bool hard);
// Cuts a connection from another thread: blocked reads and writes on it return at once.
void SockAbort(int socket);
// The IPv4 address in network order, or kAddressNone. A dotted text needs no lookup.
std::uint32_t SockResolveHost(const std::string &host, bool useThread);
int SockConnect(int socket, const sockaddr *address, socklen_t length, int timeoutMs);
int SockConnectHost(int socket, const std::string &host, std::uint16_t port, int timeoutMs, bool useThread);
int SockBind(int socket, const sockaddr *address, socklen_t length);
int SockBindPort(int socket, std::uint16_t port);
int SockListen(int socket, int backlog);
int SockAccept(int socket, sockaddr *address, socklen_t *length, int timeoutMs);
// As SockAccept; a readable stopDescriptor (an eventfd or pipe) ends the wait with -1. -1: no stop.
int SockAcceptOrStop(int socket, sockaddr *address, socklen_t *length, int stopDescriptor, int timeoutMs);

// One receive or send; the count, or the negated error number.
int SockRecvRaw(int socket, void *buffer, int length);
int SockSendRaw(int socket, const void *buffer, int length);
// 0 when a byte can be read; -1 when the time ran out, the peer has closed, or on an error.
int SockWaitReadable(int socket, int timeoutMs);
int SockRecv(int socket, void *buffer, int length, int timeoutMs);
// Bytes moved before the first failing step.
int SockRecvAll(int socket, void *buffer, int length, int timeoutMs);
int SockSend(int socket, const void *buffer, int length, int timeoutMs);
int SockSendAll(int socket, const void *buffer, int length, int timeoutMs);
int SockRecvFrom(int socket, sockaddr *address, socklen_t *length, void *buffer, int size, int timeoutMs);
int SockSendTo(int socket, const sockaddr *address, socklen_t length, const void *buffer, int size, int timeoutMs);

struct SockReader
{
    int socket;
    int size;
    unsigned char *buffer;
    int available;
    int readIndex;
    int writeIndex;
    // Past this moment (steady clock, ms; 0: none) the reader waits no more: it takes what has arrived
    // and then fails with kSockErrorTimeout.
    std::int64_t deadlineMs = 0;
};

inline constexpr int kSockReaderEnd = 256;

SockReader *SockReaderCreate(int socket, int size);
void SockReaderFree(SockReader *reader, bool closeSocket);
// The steady clock in ms, the reader deadline's scale.
std::int64_t SockSteadyNowMs();
void SockReaderSetDeadline(SockReader *reader, std::int64_t deadlineMs);
int SockReaderFill(SockReader *reader, int timeoutMs);
// The next byte as a signed 8-bit value (0xFF gives -1), or kSockReaderEnd when nothing more came.
int SockReaderGetChar(SockReader *reader, int timeoutMs);
int SockReaderRead(SockReader *reader, void *destination, int length, int timeoutMs);
// State 0: a whole line came (its LF, and a CR before it, removed); 1: the buffer filled first, the
// rest follows with the next call. 0, or -1 when nothing could be read.
int SockReaderReadLine(SockReader *reader, char *buffer, int size, int *state, int timeoutMs);
// As SockReaderReadLine, but only CR LF ends a line.
int SockReaderReadLineCRLF(SockReader *reader, char *buffer, int size, int *state, int timeoutMs);
int SockReaderSendLine(SockReader *reader, const std::string &text, int timeoutMs);
int SockReaderGetSocket(const SockReader *reader);
