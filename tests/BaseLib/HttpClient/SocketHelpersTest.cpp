/*
 * Checks the socket helpers against real sockets: receive, send, the per-thread error number, the
 * buffered reader, and connect, accept and resolve. Apart from the last test, those that need a
 * socket put bytes in through one end of a local connected pair and point the helper at the other,
 * so no network is used. The last test goes over loopback TCP on a port the system picks. Failures
 * come back as -1 or a short count, with the cause in the last error number of the calling thread.
 * Time limits are in milliseconds, kept short where a timeout is expected.
 */
#include <gtest/gtest.h>

#include <netdb.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "BaseLib/HttpClient/SocketHelpers.h"

namespace
{
// A connected pair: the test writes on one end, the helpers read the other.
struct SocketPair
{
    // -1 means no socket: both ends keep it when socketpair fails, and the destructor skips them.
    int near = -1;
    int far = -1;
    SocketPair()
    {
        int ends[2];
        // Both ends are non-blocking, so a plain recv on an empty socket returns at once with
        // EAGAIN; any waiting has to come from the helper and its time limit.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) == 0)
        {
            near = ends[0];
            far = ends[1];
        }
    }
    ~SocketPair()
    {
        if (near >= 0)
            ::close(near);
        if (far >= 0)
            ::close(far);
    }
    // A failed assertion leaves only this method, not the test that called it. The bytes must fit
    // the socket's buffer, since nobody reads while this runs.
    void Send(const std::string &bytes) const { ASSERT_EQ(::send(far, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    void CloseFar()
    {
        ::close(far);
        // Without the reset the destructor would close the same number twice, and by then it could
        // belong to another socket.
        far = -1;
    }
};

TEST(SocketHelpersTest, ReceiveFromAClosedPeerIsAFailure)
{
    SocketPair pair;
    pair.Send("xy");
    char buffer[8];
    EXPECT_EQ(SockRecv(pair.near, buffer, sizeof buffer, 1000), 2);
    pair.CloseFar();
    // The two bytes are already drained, so the system reports end of stream, a recv of 0; the
    // helper turns that into -1.
    EXPECT_EQ(SockRecv(pair.near, buffer, sizeof buffer, 1000), -1);
}

TEST(SocketHelpersTest, SilentPeerTimesOutWithTheTimeOutNumber)
{
    SocketPair pair;
    char buffer[8];
    // Cleared so that the number checked below must come from this receive.
    SockSetLastError(0);
    EXPECT_EQ(SockRecv(pair.near, buffer, sizeof buffer, 50), -1);
    EXPECT_EQ(SockGetLastError(), kSockErrorTimeout);
    EXPECT_EQ(SockErrorFromErrno(EAGAIN), kSockErrorWouldBlock);
    EXPECT_EQ(SockErrorFromErrno(ETIMEDOUT), kSockErrorTimeout);
}

TEST(SocketHelpersTest, LastErrorBelongsToItsThread)
{
    SockSetLastError(1234);
    int other = -1;
    // The join comes before both checks, so other is set by then and the 1234 has had its chance
    // to be overwritten.
    std::thread([&] {
        SockSetLastError(kSockErrorTimeout);
        other = SockGetLastError();
    }).join();
    EXPECT_EQ(other, kSockErrorTimeout);
    EXPECT_EQ(SockGetLastError(), 1234);
}

TEST(SocketHelpersTest, SendAllToAClosedPeerCountsWhatWent)
{
    SocketPair pair;
    pair.CloseFar();
    const std::string bytes(1000, 'x');
    // Writing to a closed peer raises SIGPIPE, which by default ends the process, so getting a
    // count back at all needs that signal suppressed.
    EXPECT_LT(SockSendAll(pair.near, bytes.data(), 1000, 500), 1000);
}

TEST(SocketHelpersTest, ReaderLinesTable)
{
    struct Case
    {
        std::string bytes;
        int size;
        bool crlfOnly;
        std::vector<std::pair<std::string, int>> lines; // text and state
    };
    // A line that doesn't fit comes in pieces: 1500 characters into a buffer of 1025 give 1024
    // plus the closing zero with state 1, then the remaining 476 with state 0. In CRLF mode a lone
    // \r or \n stays part of the text.
    const Case cases[] = {
        {"ab\r\ncd\n", 64, false, {{"ab", 0}, {"cd", 0}}},
        {std::string(1500, 'q') + "\n", 1025, false, {{std::string(1024, 'q'), 1}, {std::string(476, 'q'), 0}}},
        {"a\rb\nc\r\n", 64, true, {{"a\rb\nc", 0}}},
        {"x\r\n\r\n", 64, false, {{"x", 0}, {"", 0}}},
    };
    for (const Case &c : cases)
    {
        SocketPair pair;
        pair.Send(c.bytes);
        SockReader *reader = SockReaderCreate(pair.near, 10240);
        ASSERT_NE(reader, nullptr);
        std::vector<char> buffer(static_cast<std::size_t>(c.size));
        for (const auto &[text, expectedState] : c.lines)
        {
            // No case expects -2, so a call that leaves the state unset is noticed.
            int state = -2;
            const int result = c.crlfOnly ? SockReaderReadLineCRLF(reader, buffer.data(), c.size, &state, 1000)
                                          : SockReaderReadLine(reader, buffer.data(), c.size, &state, 1000);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(state, expectedState);
            EXPECT_EQ(std::string(buffer.data()), text);
        }
        pair.CloseFar();
        int state = 0;
        EXPECT_EQ(SockReaderReadLine(reader, buffer.data(), c.size, &state, 1000), -1);
        EXPECT_EQ(state, -1);
        SockReaderFree(reader, false);
    }
}

TEST(SocketHelpersTest, ByteFFIsNotTheEndMarker)
{
    SocketPair pair;
    pair.Send(std::string("\xFF\x41", 2));
    SockReader *reader = SockReaderCreate(pair.near, 4);
    // The byte 0xFF arrives as -1, its value as a signed char. The end of the stream therefore has
    // its own number, and a caller that stops at -1 would lose the 0x41 behind it.
    EXPECT_EQ(SockReaderGetChar(reader, 1000), -1);
    EXPECT_EQ(SockReaderGetChar(reader, 1000), 0x41);
    pair.CloseFar();
    EXPECT_EQ(SockReaderGetChar(reader, 1000), kSockReaderEnd);
    SockReaderFree(reader, false);
    EXPECT_EQ(SockReaderCreate(-1, 10), nullptr);
}

TEST(SocketHelpersTest, ReaderReadWrapsAroundTheRing)
{
    SocketPair pair;
    SockReader *reader = SockReaderCreate(pair.near, 8);
    pair.Send("abcdef");
    char out[16] = {};
    EXPECT_EQ(SockReaderRead(reader, out, 4, 1000), 4);
    pair.Send("ghijkl");
    // The first read took in all 6 bytes and handed out 4, so "ef" remains. The 6 new bytes fill
    // the ring of 8 exactly: 2 go behind the old ones and 4 wrap to the front.
    EXPECT_EQ(SockReaderFill(reader, 1000), 6);
    EXPECT_EQ(SockReaderRead(reader, out, 16, 1000), 8);
    EXPECT_EQ(std::string(out, 8), "efghijkl");
    SockReaderFree(reader, false);
}

TEST(SocketHelpersTest, ConnectAcceptAndResolve)
{
    EXPECT_EQ(SockResolveHost("10.0.0.1", true), htonl(0x0A000001));
    // A minimal system (a fresh chroot) may have no hosts file, so "localhost" means what its resolver says.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    const bool systemKnowsLocalhost = getaddrinfo("localhost", nullptr, &hints, &found) == 0;
    if (found)
        freeaddrinfo(found);
    EXPECT_EQ(SockResolveHost("localhost", true), systemKnowsLocalhost ? htonl(INADDR_LOOPBACK) : INADDR_NONE);
    const int listener = SockCreate(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then writes it back
    // into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(SockBind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(SockListen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int client = SockCreate(AF_INET, SOCK_STREAM, 0);
    // This works on one thread because the system completes the connection in the listen queue,
    // before accept is called.
    ASSERT_EQ(SockConnectHost(client, "127.0.0.1", ntohs(address.sin_port), 2000, true), 0);
    const int accepted = SockAccept(listener, nullptr, nullptr, 2000);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(SockSendAll(client, "hello", 5, 1000), 5);
    char buffer[5];
    EXPECT_EQ(SockRecvAll(accepted, buffer, 5, 1000), 5);
    SockClose(accepted, true);
    SockClose(client, false);
    EXPECT_EQ(SockAccept(listener, nullptr, nullptr, 50), -1);
    EXPECT_EQ(SockGetLastError(), kSockErrorTimeout);
    SockClose(listener, true);

    const int refused = SockCreate(AF_INET, SOCK_STREAM, 0);
    // The listener is closed by now, but address still holds its port, so the connection is
    // refused rather than timed out.
    EXPECT_EQ(SockConnectHost(refused, "127.0.0.1", ntohs(address.sin_port), 2000, false), -1);
    EXPECT_EQ(SockGetLastError(), kSockErrorConnectionRefused);
    SockClose(refused, true);
}
} // namespace
