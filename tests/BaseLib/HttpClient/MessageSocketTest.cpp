/*
 * Tests the framing of messages and blocks on a stream socket, and the version handshake a client
 * makes with a service. Framing tests join the socket object to a raw descriptor, so the test can
 * read the exact bytes sent, feed them back or send damaged ones. Handshake tests use TCP on
 * loopback, with a worker thread playing the service. The item dictionary and the version numbers
 * are shared by the whole process: the fixture rebuilds the first before each test, and a test
 * that changes the second puts them back.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HttpClient/MessageClient3.h"
#include "BaseLib/HttpClient/SocketHelpers.h"
#include "Platform/ByteOrder.h"

namespace
{
// A stream pair: the socket object gets one end, the test plays the peer on the other.
struct PeerPair
{
    // The socket object is reference counted: it is made with new and given up with Release, never
    // with delete.
    CMessageSocket3 *socket = new CMessageSocket3;
    int peer = -1;

    PeerPair()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0)
        {
            socket->AttachSocket(ends[0]);
            peer = ends[1];
        }
        // Bounds the socket's own waits, so a missing byte ends in a failed check and not in a
        // hang. Tests about timeouts set shorter values afterwards.
        socket->SetReceiveTimeout(2000);
        socket->SetSendTimeout(2000);
    }
    ~PeerPair()
    {
        // Closed before the reference is given up, so the connection ends here even if something
        // else still holds the object. The peer end belongs to this struct and is closed
        // separately.
        socket->CloseSocket(true);
        socket->Release();
        if (peer >= 0)
            ::close(peer);
    }
    // The bytes must go out in one call. The ASSERT needs a void function and leaves just this
    // one, so the calling test goes on after a failure.
    void Send(const std::vector<unsigned char> &bytes) const
    {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    // A stream may hand over a frame in pieces, so this loops until the length is reached. On end
    // of stream or an error the result is cut to what arrived, and the caller's comparison shows
    // the shortfall.
    std::vector<unsigned char> Read(std::size_t length) const
    {
        std::vector<unsigned char> bytes(length);
        std::size_t done = 0;
        while (done < length)
        {
            const ssize_t got = ::recv(peer, bytes.data() + done, length - done, 0);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }
    // Looks without waiting and without taking the bytes. It reports at most 64, and 0 stands both
    // for nothing waiting and for a closed connection.
    std::size_t Pending() const
    {
        unsigned char scratch[64];
        const ssize_t got = ::recv(peer, scratch, sizeof scratch, MSG_PEEK | MSG_DONTWAIT);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
};

// Builds fixed header fields as they travel: four bytes each, low byte first, so 8 becomes 08 00
// 00 00.
std::vector<unsigned char> Ints(std::initializer_list<std::int32_t> values)
{
    std::vector<unsigned char> bytes;
    for (const std::int32_t value : values)
    {
        unsigned char four[4];
        platform::StoreLittleEndian<std::int32_t>(four, value);
        bytes.insert(bytes.end(), four, four + 4);
    }
    return bytes;
}

void Append(std::vector<unsigned char> &bytes, const std::string &text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

class MessageSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary is static, so it is dropped and built again here to keep one test's state
        // out of the next.
        CMessageSocket3::FreeItemDictionary();
        CMessageSocket3::InitItemDictionary();
    }
};

// Adds nothing to the fixture; it gives the client tests a suite name of their own with the same
// set-up.
class MessageClientTest : public MessageSocketTest
{
};

// The first pair is the sender's own version, the second the lowest version it accepts from the
// receiver.
RefPtr<CSocketMessage3> VersionMessage(std::int32_t major, std::int32_t minor, std::int32_t leastMajor,
                                       std::int32_t leastMinor)
{
    auto message = AdoptRef(CMessageSocket3::CreateMessage(messagetype::VersionCheck));
    message->AddInt4Item(DataItem::majorVersion, major);
    message->AddInt4Item(DataItem::minorVersion, minor);
    message->AddInt4Item(DataItem::peerMajorVersion, leastMajor);
    message->AddInt4Item(DataItem::peerMinorVersion, leastMinor);
    return message;
}
} // namespace

TEST_F(MessageSocketTest, MessageWithSectionAndXmlTravelsWhole)
{
    PeerPair pair;
    auto sent = AdoptRef(CMessageSocket3::CreateMessage(2005));
    sent->AddStringItem(DataItem::pathName, "目录\\文件.txt");
    sent->AddInt4Item(DataItem::resultCode, 7);
    ASSERT_EQ(sent->GetXmlDocument().LoadXml("<Root><a>1</a></Root>"), 0);
    ASSERT_EQ(pair.socket->SendMessage(sent.Get()), 1);

    // Echo the frame back so the same object reads it.
    const std::vector<unsigned char> head = pair.Read(12);
    // The head is three 32-bit numbers: the frame length, the type and the XML length. The
    // section, if there is one, comes next and the XML last.
    const auto frameLength = platform::LoadLittleEndian<std::int32_t>(head.data());
    const auto xmlLength = platform::LoadLittleEndian<std::int32_t>(head.data() + 8);
    EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(head.data() + 4), 2005);
    std::vector<unsigned char> frame = head;
    // The frame length counts the bytes after itself but not the XML. Eight of them, the type and
    // the XML length, were already read with the head, so frameLength - 8 bytes of section remain,
    // followed by the XML.
    const std::vector<unsigned char> rest = pair.Read(static_cast<std::size_t>(frameLength - 8 + xmlLength));
    frame.insert(frame.end(), rest.begin(), rest.end());
    pair.Send(frame);

    const auto received = AdoptRef(pair.socket->ReceiveMessage(nullptr));
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetType(), 2005);
    // Kinds go by thousands, starting at 1: (2005 - 1) / 1000 + 1 is 3.
    EXPECT_EQ(received->GetKind(), 3);
    EXPECT_EQ(received->GetXmlLength(), xmlLength);
    ASSERT_NE(received->GetSection(), nullptr);
    EXPECT_EQ(received->GetSection()->GetString(DataItem::pathName), "目录\\文件.txt");
    std::string text;
    // The text asked of the root includes that of its child, so "<a>1</a>" gives "1".
    EXPECT_EQ(received->GetRootNode().GetText(text), 0);
    EXPECT_EQ(text, "1");
}

TEST_F(MessageSocketTest, MessageWithoutSectionIsTwelveBytesAndItsXml)
{
    PeerPair pair;
    auto sent = AdoptRef(CMessageSocket3::CreateMessage(messagetype::Success));
    // The message is still sent with XML after the reset. What that XML is gets read back from the
    // object below, so the test does not fix its wording.
    sent->ResetXml();
    ASSERT_EQ(pair.socket->SendMessage(sent.Get()), 1);
    std::string xml;
    sent->GetXmlDocument().GetXml(xml);
    // Without a section the frame length is 8, which covers just the type and the XML length.
    std::vector<unsigned char> expected = Ints({8, messagetype::Success, static_cast<std::int32_t>(xml.size())});
    Append(expected, xml);
    const std::vector<unsigned char> wire = pair.Read(expected.size());
    EXPECT_EQ(wire, expected);

    pair.Send(wire);
    const auto received = AdoptRef(pair.socket->ReceiveMessage(nullptr));
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetSection(), nullptr);
}

// Besides the null result, each case fixes how far the reader got before it gave up, which tells a
// frame refused by its length from one read whole and then rejected.
TEST_F(MessageSocketTest, DamagedFramesGiveNoMessage)
{
    struct Case
    {
        const char *name;
        std::vector<unsigned char> bytes;
        std::size_t leftUnread;
    };
    // "<Other></Other>" is 15 bytes, so this frame is consistent in its lengths and fails on its
    // content alone, after everything was read.
    std::vector<unsigned char> withoutRoot = Ints({8, 2001, 15});
    Append(withoutRoot, "<Other></Other>");
    // Seven is below the 8 bytes that the type and XML length need. Four of the 16 bytes are read
    // and 12 stay.
    std::vector<unsigned char> shortFrame = Ints({7, 1, 2, 3});
    // The length alone is enough to refuse this: the other two numbers, 8 bytes, stay unread.
    std::vector<unsigned char> huge = Ints({0x7FFFFFF0, 1, 0});
    const Case cases[] = {
        {"a frame shorter than its fixed fields", shortFrame, 12},
        {"XML without a Root element", withoutRoot, 0},
        {"a length beyond the limit", huge, 8},
    };
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.name);
        PeerPair pair;
        pair.Send(each.bytes);
        EXPECT_EQ(pair.socket->ReceiveMessage(nullptr), nullptr);
        unsigned char scratch[64];
        // Reads from the socket object's own descriptor, since bytes it did not take wait at that
        // end and not at the peer's. Nothing waiting makes recv return -1, which counts as 0
        // below.
        const ssize_t left = ::recv(pair.socket->GetSocket(), scratch, sizeof scratch, MSG_DONTWAIT);
        EXPECT_EQ(left < 0 ? 0u : static_cast<std::size_t>(left), each.leftUnread);
    }
}

// A block has its own head of three numbers: 999, 3 and the length of the body that follows, not
// counting the 12 bytes of the head. SendBlock reports success with 0, while SendMessage reports
// it with 1.
TEST_F(MessageSocketTest, BlocksTravelAsReplyBlocksAndForeignHeadersAreRefused)
{
    PeerPair pair;
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddInt4Item(DataItem::messageID, 1033);
    request->AddStringItem(DataItem::pathName, "d:\\site\\a.txt");
    ASSERT_EQ(pair.socket->SendBlock(request.Get()), 0);
    const std::vector<unsigned char> head = pair.Read(12);
    EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(head.data()), 999);
    EXPECT_EQ(platform::LoadLittleEndian<std::int32_t>(head.data() + 4), 3);
    std::vector<unsigned char> block = head;
    const auto body = pair.Read(static_cast<std::size_t>(platform::LoadLittleEndian<std::int32_t>(head.data() + 8)));
    block.insert(block.end(), body.begin(), body.end());

    pair.Send(block);
    const auto reply = AdoptRef(pair.socket->ReceiveBlock(nullptr));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetID(), DataItem::RootSection);
    int operation = 0;
    EXPECT_EQ(reply->GetInt(DataItem::messageID, operation, 0), 0);
    EXPECT_EQ(operation, 1033);
    EXPECT_EQ(reply->GetString(DataItem::pathName), "d:\\site\\a.txt");

    // Differs from a good head in its first number, 998 for 999. The last number is a 4-byte body,
    // which has to stay unread after the refusal.
    std::vector<unsigned char> foreign = Ints({998, 3, 4, 1});
    pair.Send(foreign);
    EXPECT_EQ(pair.socket->ReceiveBlock(nullptr), nullptr);
    // Refusing a block must not send an answer to the peer.
    EXPECT_EQ(pair.Pending(), 0u);
    unsigned char scratch[8];
    EXPECT_EQ(::recv(pair.socket->GetSocket(), scratch, sizeof scratch, MSG_DONTWAIT), 4);
}

// Covers transfers larger than one send or receive need carry, in both directions. The index / 251
// term varies the pattern along its length, so pieces that are swapped or repeated show up.
TEST_F(MessageSocketTest, LargeRawTransfersArriveInOrder)
{
    PeerPair pair;
    std::vector<unsigned char> bytes(250000);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<unsigned char>(index * 7 + index / 251);
    std::vector<unsigned char> echoed;
    // The peer has to read while the socket sends: once the buffers between them were full, a
    // single thread would wait for itself. The result is looked at after the join, when the reader
    // no longer writes to it.
    std::thread reader([&] { echoed = pair.Read(bytes.size()); });
    EXPECT_EQ(pair.socket->SendRaw(bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
    reader.join();
    EXPECT_EQ(echoed, bytes);

    // The same arrangement the other way round, with the peer's blocking send on its own thread.
    std::thread writer([&] { pair.Send(bytes); });
    std::vector<unsigned char> received(bytes.size());
    EXPECT_EQ(pair.socket->ReceiveRaw(received.data(), static_cast<std::int32_t>(received.size()), nullptr), 1);
    writer.join();
    EXPECT_EQ(received, bytes);
}

// A piece may be partly sent when the timeout strikes, so the stream can no longer be trusted to
// start a frame where the next send would. The rule tested is that the connection ends and later
// sends fail.
TEST_F(MessageSocketTest, PieceThatTimesOutEndsTheConnectionSoNothingLateReachesTheStream)
{
    PeerPair pair;
    pair.socket->SetSendTimeout(100);
    // Far more than the pair buffers, so a piece blocks while the peer reads nothing.
    std::vector<unsigned char> filler(8u << 20, 'x');
    EXPECT_EQ(pair.socket->SendRaw(filler.data(), static_cast<std::int32_t>(filler.size())), 0);
    EXPECT_EQ(pair.socket->GetErrorCode(), CMessageSocket3::kTimedOut);
    EXPECT_EQ(pair.socket->GetErrorMessage(), "等待发送线程超时");

    const std::string mark = "MARK";
    // Without the closed connection this small piece could slip in behind the broken one once the
    // peer reads again.
    EXPECT_EQ(pair.socket->SendRaw(mark.data(), 4), 0);
    std::string everything;
    char chunk[65536];
    // Drains what was buffered. The loop can end because the socket's side is closed; on an open
    // connection the last recv would block.
    for (;;)
    {
        const ssize_t got = ::recv(pair.peer, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        everything.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_LT(everything.size(), filler.size());
    // The filler is all 'x', so a single 'M' would prove that part of the later send got through.
    EXPECT_EQ(everything.find('M'), std::string::npos);
}

// A receive timeout ends the connection as a send timeout does. The peer's later send must fail,
// and MSG_NOSIGNAL turns that failure into a return value in place of a signal that would stop the
// process.
TEST_F(MessageSocketTest, ReceiveThatTimesOutConsumesNothingLater)
{
    PeerPair pair;
    pair.socket->SetReceiveTimeout(50);
    unsigned char buffer[4];
    EXPECT_EQ(pair.socket->ReceiveRaw(buffer, 4, nullptr), 0);
    EXPECT_EQ(pair.socket->GetErrorCode(), CMessageSocket3::kTimedOut);
    // The connection is over: what the peer sends later is never read into a later frame.
    EXPECT_EQ(::send(pair.peer, "late", 4, MSG_NOSIGNAL), -1);
    EXPECT_EQ(pair.socket->ReceiveRaw(buffer, 4, nullptr), 0);
}

// Each case checks the return value, the type given to the reply and its text. A missing message,
// one of another type and one without version items are treated alike.
TEST_F(MessageSocketTest, VersionCheckTable)
{
    struct Case
    {
        const char *name;
        RefPtr<CSocketMessage3> received;
        std::int32_t result;
        std::int32_t replyType;
        const char *text;
    };
    // The texts address the side that receives the reply. Peer 0.9 is therefore told that "this
    // program" is too old, while the peer of version 3.0 that demands 2.0 is told that the other
    // side is.
    const Case cases[] = {
        {"peer 1.5 accepting 1.0", VersionMessage(1, 5, 1, 0), 1, messagetype::Success, ""},
        {"peer 0.9", VersionMessage(0, 9, 0, 1), 0, messagetype::Error,
         "本程序的版本比对方要求的低，请与系统管理员联系本程序"},
        {"peer demanding 2.0", VersionMessage(3, 0, 2, 0), 0, messagetype::Error,
         "对方程序的版本比要求的低，请与系统管理员联系升级对方程序"},
        {"not a version check", AdoptRef(CMessageSocket3::CreateMessage(2001)), 0, messagetype::Error,
         "接收到的验证版本号消息不正确"},
        {"no message", nullptr, 0, messagetype::Error, "接收到的验证版本号消息不正确"},
        {"a version left out", AdoptRef(CMessageSocket3::CreateMessage(messagetype::VersionCheck)), 0,
         messagetype::Error, "接收到的验证版本号消息不正确"},
    };
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.name);
        // Starts with type 0, so the type compared below must have been set by the check itself.
        auto reply = AdoptRef(CMessageSocket3::CreateMessage(0));
        EXPECT_EQ(CMessageSocket3::CheckVersionMessage(each.received.Get(), reply.Get()), each.result);
        EXPECT_EQ(reply->GetType(), each.replyType);
        std::string text;
        reply->GetErrorText(text);
        EXPECT_EQ(text, each.text);
    }
}

// The setters are static and the values are expected to survive the creation of a socket, so the
// constructor must not reset them.
TEST_F(MessageSocketTest, VersionsSetForTheProcessSurviveNewSockets)
{
    CMessageSocket3::SetMajorVersion(4);
    CMessageSocket3::SetPeerMinorVersion(2);
    auto *socket = new CMessageSocket3;
    EXPECT_EQ(CMessageSocket3::GetMajorVersion(), 4);
    EXPECT_EQ(CMessageSocket3::GetPeerMinorVersion(), 2);
    socket->Release();
    // Puts back 1 and 0, as later version checks in this process read the same values.
    CMessageSocket3::SetMajorVersion(1);
    CMessageSocket3::SetPeerMinorVersion(0);
}

// The pairs sit on both sides of the limits. Kinds change after each full thousand, so 1000 is
// still 1 and 1001 is 2, and beyond 8000 there is none.
TEST_F(MessageSocketTest, TypeKindsAndCategories)
{
    const std::pair<std::int32_t, std::int32_t> kinds[] = {{1, 1}, {1000, 1}, {1001, 2}, {7001, 8}, {8000, 8}};
    for (const auto &[type, kind] : kinds)
        EXPECT_EQ(AdoptRef(CMessageSocket3::CreateMessage(type))->GetKind(), kind) << type;
    EXPECT_EQ(AdoptRef(CMessageSocket3::CreateMessage(8001))->GetKind(), -1);

    // Values from 50000 on go by the offset divided by 1500: 1499 gives 0 and no category, while
    // quotients 1, 601 and 1201 give 1, 2 and 4, and 1501 is out of range again. Below that, 22501
    // and 35001 fall just outside their ranges.
    const std::pair<std::int32_t, std::int32_t> categories[] = {{1, 1},
                                                                {20000, 1},
                                                                {20001, 2},
                                                                {21500, 2},
                                                                {21501, 3},
                                                                {22500, 3},
                                                                {22501, -1},
                                                                {23000, 4},
                                                                {35000, 4},
                                                                {35001, -1},
                                                                {50000 + 1499, -1},
                                                                {50000 + 1500, 1},
                                                                {50000 + 1500 * 601, 2},
                                                                {50000 + 1500 * 1201, 4},
                                                                {50000 + 1500 * 1501, -1},
                                                                {0, -1}};
    for (const auto &[type, category] : categories)
        EXPECT_EQ(CSocketMessage3::GetTypeCategory(type), category) << type;
}

namespace
{
// Stands in for the address lookup: host and port are filled in at construction and
// GetServerAddress just reports 1, so the client connects to the port the test chose.
class LoopbackClient : public CMessageClient3
{
public:
    explicit LoopbackClient(std::uint16_t port)
    {
        m_hostName = "127.0.0.1";
        m_port = port;
    }
    std::int32_t GetServerAddress(stLogData *) override { return 1; }
};

// A listening socket on a free loopback port and one service turn on its first connection.
struct LoopbackService
{
    int listener = -1;
    std::uint16_t port = 0;
    std::thread worker;

    // The port is left at 0 in the zeroed address, so the system picks a free one, and getsockname
    // then reads which. Listening starts here, so a client can connect before the worker reaches
    // accept.
    LoopbackService()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 4);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // Takes one connection, runs the turn on it and gives up the socket. The turn is copied into
    // the thread, but the thread uses this object, which the destructor's join keeps alive long
    // enough.
    template <typename Turn> void Serve(Turn turn)
    {
        worker = std::thread([this, turn] {
            const int connection = ::accept(listener, nullptr, nullptr);
            auto *socket = new CMessageSocket3;
            socket->AttachSocket(connection);
            turn(*socket);
            socket->Release();
        });
    }
    ~LoopbackService()
    {
        // Joined before the listener is closed because the worker may still be using it. accept
        // waits until someone connects, so a test that calls Serve must also connect, or this
        // would not return.
        if (worker.joinable())
            worker.join();
        ::close(listener);
    }
};

// The service's half of the handshake: one message in, one reply out. A failed receive passes null
// on, which the check answers with an error reply.
void AnswerVersionCheck(CMessageSocket3 &socket)
{
    const auto received = AdoptRef(socket.ReceiveMessage(nullptr));
    auto reply = AdoptRef(CMessageSocket3::CreateMessage(0));
    CMessageSocket3::CheckVersionMessage(received.Get(), reply.Get());
    socket.SendMessage(reply.Get());
}
} // namespace

// Connecting and verifying are separate steps: Connect returns 0 on success and prepares a request
// section, and VerifyVersion then makes the exchange and returns 1 when the service agrees.
TEST_F(MessageClientTest, HandshakeWithAServiceOnLoopback)
{
    LoopbackService service;
    service.Serve(AnswerVersionCheck);
    auto *client = new LoopbackClient(service.port);
    ASSERT_EQ(client->Connect(nullptr), 0);
    EXPECT_NE(client->GetRequestSection(), nullptr);
    EXPECT_EQ(client->VerifyVersion(), 1);
    std::uint16_t port = 0;
    std::string address;
    EXPECT_EQ(client->GetPeerAddress(port, address), 0);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, service.port);
    client->Release();
}

// The service refuses whatever it receives, so this covers the client's side alone: the type of
// the reply becomes the error code and its text the error message.
TEST_F(MessageClientTest, RefusedHandshakeCarriesTheServiceReason)
{
    LoopbackService service;
    service.Serve([](CMessageSocket3 &socket) {
        const auto received = AdoptRef(socket.ReceiveMessage(nullptr));
        auto reply = AdoptRef(CMessageSocket3::CreateMessage(messagetype::Error));
        reply->SetErrorText("本程序的版本比对方要求的低，请与系统管理员联系本程序");
        socket.SendMessage(reply.Get());
    });
    auto *client = new LoopbackClient(service.port);
    // Unlike Connect, this call reports success with a value other than 0.
    ASSERT_NE(client->ConnectForMessages(nullptr), 0);
    EXPECT_EQ(client->GetPreparedMessage()->GetSection()->GetString(DataItem::desktopID), "1");
    EXPECT_EQ(client->VerifyVersion(), 0);
    EXPECT_EQ(client->GetErrorCode(), messagetype::Error);
    EXPECT_EQ(client->GetErrorMessage(), "本程序的版本比对方要求的低，请与系统管理员联系本程序");
    client->Release();
}

TEST_F(MessageClientTest, ConnectionThatCannotBeMadeSaysSo)
{
    // The service below binds a free port and closes it again at the end of the block. No worker
    // was started, so nothing is joined, and the number is kept for a port on which nobody
    // listens.
    std::uint16_t closedPort = 0;
    {
        LoopbackService unused;
        closedPort = unused.port;
    }
    auto *client = new LoopbackClient(closedPort);
    EXPECT_EQ(client->Connect(nullptr), -1);
    EXPECT_EQ(client->GetErrorMessage(), "与服务程序建立连接错误");
    EXPECT_FALSE(client->IsConnected());
    client->Release();
}
