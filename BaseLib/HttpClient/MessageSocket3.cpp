/*
 * Carries blocks and messages over one TCP descriptor and bounds each transfer wait with a
 * time-out. SendBlock and SendMessage build their bytes first and pass them to SendRaw;
 * ReceiveBlock and ReceiveMessage read a fixed-size start, check the length it announces and let
 * ReceiveGrowing fetch the rest through ReceiveRaw. Both raw calls end in Transfer, which hands
 * each piece to a CSocketTransferJob on a detached thread and waits for it. After a time-out
 * m_timedOut refuses further transfers until AttachSocket supplies a descriptor. VerifyVersion and
 * CheckVersionMessage are the two sides of the version exchange and use process-wide numbers.
 */
#include "BaseLib/HttpClient/MessageSocket3.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/SocketHelpers.h"
#include "Platform/ByteOrder.h"

namespace
{
// 1.0 is what the service programs speak; a setter changes it for the whole process from then on.
std::atomic<std::int32_t> g_majorVersion{1};
std::atomic<std::int32_t> g_minorVersion{0};
std::atomic<std::int32_t> g_peerMajorVersion{1};
std::atomic<std::int32_t> g_peerMinorVersion{0};

// One mebibyte, the most that ReceiveGrowing adds to its buffer ahead of the bytes that fill it.
constexpr std::size_t kGrowStep = 1u << 20;

std::int32_t LoadInt(const unsigned char *bytes)
{
    return platform::LoadLittleEndian<std::int32_t>(bytes);
}

// Appends the value low byte first whatever the machine's own order, so 30 becomes 1E 00 00 00.
void AppendInt(std::vector<unsigned char> &buffer, std::int32_t value)
{
    unsigned char bytes[4];
    platform::StoreLittleEndian<std::int32_t>(bytes, value);
    buffer.insert(buffer.end(), bytes, bytes + 4);
}

// Checks a length the peer sent before anything is allocated for it. A length equal to the item
// limit still passes; a negative one does not.
bool FitsAnnounced(std::int64_t length)
{
    return length >= 0 && length <= static_cast<std::int64_t>(extenddata::GetItemLimit());
}
} // namespace

// One piece of a transfer. The worker owns a duplicate of the descriptor, so a caller that gave up on it
// and closed the socket can never have the worker write into whatever reuses the number.
class CSocketTransferJob : public CRefObject
{
public:
    // The bytes to send are copied, because after a time-out the worker may outlive the caller's
    // buffer. For the same reason a receive fills m_buffer and not the caller's memory.
    CSocketTransferJob(int socket, const unsigned char *bytes, std::int32_t length, bool sending)
        : m_socket(::dup(socket)), m_buffer(static_cast<std::size_t>(length)), m_length(length), m_sending(sending)
    {
        if (sending && length > 0)
            std::memcpy(m_buffer.data(), bytes, static_cast<std::size_t>(length));
    }

    void Run()
    {
        if (m_socket < 0)
            m_error = SockErrorFromErrno(errno);
        while (m_error == 0 && m_done < m_length)
        {
            const int step = std::min(CMessageSocket3::kPieceSize, m_length - m_done);
            // A negative result is a negated error number, so -EINTR means that a signal
            // interrupted the call and it is repeated.
            const int moved = m_sending ? SockSendRaw(m_socket, m_buffer.data() + m_done, step)
                                        : SockRecvRaw(m_socket, m_buffer.data() + m_done, step);
            if (moved > 0)
                m_done += moved;
            else if (moved == -EINTR)
                continue;
            else if (moved == 0 && m_sending)
                m_error = CMessageSocket3::kNothingSent;
            else
                m_error = moved < 0 ? -moved : 0;
            // The peer has stopped sending. No error is set, so Transfer still gets the bytes that
            // came before and meets the end on its next piece.
            if (moved == 0 && !m_sending)
                break;
        }
        // The results are complete before m_finished is set under the lock, so a caller whose
        // WaitFinished returned true may read error, count and bytes without locking.
        std::lock_guard lock(m_lock);
        m_finished = true;
        m_finishedSignal.notify_all();
    }

    // Returns false when the time runs out first. A negative time-out counts as 0, which only asks
    // whether the worker has already finished. The predicate absorbs spurious wake-ups.
    bool WaitFinished(std::int32_t milliseconds)
    {
        std::unique_lock lock(m_lock);
        return m_finishedSignal.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                         [this] { return m_finished; });
    }

    std::int32_t GetError() const { return m_error; }
    std::int32_t GetDone() const { return m_done; }
    const unsigned char *GetBytes() const { return m_buffer.data(); }

protected:
    // Runs when the last reference goes, be it the caller's or the worker's, and closes only the
    // duplicate descriptor.
    ~CSocketTransferJob() override
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

private:
    int m_socket;
    std::vector<unsigned char> m_buffer;
    std::int32_t m_length;
    std::int32_t m_done = 0;
    std::int32_t m_error = 0;
    bool m_sending;
    std::mutex m_lock;
    std::condition_variable m_finishedSignal;
    bool m_finished = false;
};

CMessageSocket3::CMessageSocket3()
{
    // Paired with SockCleanup in the destructor, which runs after the descriptor is closed.
    SockStartup();
}

CMessageSocket3::~CMessageSocket3()
{
    m_log.Reset();
    if (m_socket >= 0)
        CMessageSocket3::CloseSocket(false);
    SockCleanup();
}

void CMessageSocket3::SetMajorVersion(std::int32_t value)
{
    g_majorVersion = value;
}

void CMessageSocket3::SetMinorVersion(std::int32_t value)
{
    g_minorVersion = value;
}

void CMessageSocket3::SetPeerMajorVersion(std::int32_t value)
{
    g_peerMajorVersion = value;
}

void CMessageSocket3::SetPeerMinorVersion(std::int32_t value)
{
    g_peerMinorVersion = value;
}

std::int32_t CMessageSocket3::GetMajorVersion()
{
    return g_majorVersion;
}

std::int32_t CMessageSocket3::GetMinorVersion()
{
    return g_minorVersion;
}

std::int32_t CMessageSocket3::GetPeerMajorVersion()
{
    return g_peerMajorVersion;
}

std::int32_t CMessageSocket3::GetPeerMinorVersion()
{
    return g_peerMinorVersion;
}

void CMessageSocket3::CopyFailure(std::int32_t code, const std::string &text)
{
    SetErrorCode(code);
    SetErrorMessage(text);
}

void CMessageSocket3::SetLog(CLog *log)
{
    m_log = KeepRef(log);
}

// Without a log each level is off. Otherwise the log's level must reach the one asked for: a log
// at 10 takes entries of level 10, a log at 5 does not.
std::int32_t CMessageSocket3::IsLogLevel(std::int32_t level)
{
    return m_log != nullptr && m_log->GetLevel() >= level ? 1 : 0;
}

stLogData *CMessageSocket3::BeginLogEntry(std::int32_t level, stLogData *parentEntry, const std::string &flag,
                                          const std::string &action, const std::string &function)
{
    // Null is the normal answer when the level is off, so callers test the entry before they use
    // it.
    if (IsLogLevel(level) == 0)
        return nullptr;
    return CreateLogEntry(m_log.Get(), level, parentEntry, flag, action, function);
}

void CMessageSocket3::FinishEntry(stLogData *entry, bool succeeded)
{
    if (entry != nullptr)
        entry->SetResultFlag(succeeded ? 1 : 0);
}

// Resets the object for this descriptor. Attaching the one already held only clears the time-out
// mark and restores blocking mode. A negative value leaves the object without a connection.
void CMessageSocket3::AttachSocket(int socket)
{
    // The call is virtual, so a CMessageClient3 clears m_connected as well.
    if (m_socket >= 0 && m_socket != socket)
        CloseSocket(true);
    m_socket = socket;
    m_timedOut = false;
    // The transfer workers wait in their calls; the time-outs are the caller's.
    if (socket >= 0)
        SockSetBlocking(socket, true);
}

// Bars the connection from further transfers and wakes a worker blocked on it. The descriptor
// itself stays open until CloseSocket, which sees the mark and closes hard.
void CMessageSocket3::EndAfterTimeout()
{
    m_timedOut = true;
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

// Moves length bytes in one direction, one piece and one worker at a time, and returns 1 only when
// all of them have moved. A length of 5000 takes pieces of 2048, 2048 and 904. The time-out
// applies to each piece separately, so a slow but steady peer may take longer in total. On an open
// connection a length of 0 succeeds without a worker.
std::int32_t CMessageSocket3::Transfer(unsigned char *bytes, std::int32_t length, bool sending)
{
    if (m_socket < 0 || m_timedOut)
    {
        CopyFailure(kNotConnected, "连接已经关闭");
        return 0;
    }
    std::int32_t position = 0;
    while (position < length)
    {
        const std::int32_t piece = std::min(kPieceSize, length - position);
        RefPtr<CSocketTransferJob> job;
        // Creating the job can run out of memory and starting the thread can fail; both are
        // reported as kNoWorker before a byte of this piece moves.
        try
        {
            job = MakeRef<CSocketTransferJob>(m_socket, bytes + position, piece, sending);
            // The lambda holds its own reference, so the job lives on in the worker even when this
            // function returns early.
            std::thread([worker = job] { worker->Run(); }).detach();
        }
        catch (const std::system_error &)
        {
            CopyFailure(kNoWorker, "不能启动传输线程");
            return 0;
        }
        catch (const std::bad_alloc &)
        {
            CopyFailure(kNoWorker, "不能启动传输线程");
            return 0;
        }
        if (!job->WaitFinished(sending ? m_sendTimeout : m_receiveTimeout))
        {
            CopyFailure(kTimedOut, sending ? "等待发送线程超时" : "等待接收线程超时");
            EndAfterTimeout();
            return 0;
        }
        if (job->GetError() != 0)
        {
            SetErrorCode(job->GetError());
            return 0;
        }
        // A receive ends here when the peer has closed. With 3000 bytes wanted and 2100 sent
        // before the close, the second piece brings 52 bytes, and the third brings none and fails.
        if (job->GetDone() == 0)
        {
            SetErrorCode(kNothingMoved);
            return 0;
        }
        if (!sending)
            std::memcpy(bytes + position, job->GetBytes(), static_cast<std::size_t>(job->GetDone()));
        position += job->GetDone();
    }
    return 1;
}

std::int32_t CMessageSocket3::SendRaw(const void *bytes, std::int32_t length)
{
    // Transfer only reads the caller's bytes when it sends.
    return Transfer(static_cast<unsigned char *>(const_cast<void *>(bytes)), length, true);
}

std::int32_t CMessageSocket3::ReceiveRaw(void *buffer, std::int32_t length, stLogData *)
{
    return Transfer(static_cast<unsigned char *>(buffer), length, false);
}

// Writes exactly length bytes into buffer from offset on and leaves what lies before offset alone.
// For 2.5 MiB the buffer grows by 1, 1 and 0.5 MiB. A length of 0 or less reads nothing and
// returns true. After false the end of the buffer may be unfilled, so its contents must not be
// used.
bool CMessageSocket3::ReceiveGrowing(std::vector<unsigned char> &buffer, std::size_t offset, std::int32_t length)
{
    // The buffer grows as bytes arrive, so an announced length alone never sizes it.
    std::int32_t received = 0;
    while (received < length)
    {
        const auto step = static_cast<std::int32_t>(std::min<std::size_t>(kGrowStep, length - received));
        buffer.resize(offset + static_cast<std::size_t>(received) + static_cast<std::size_t>(step));
        if (ReceiveRaw(buffer.data() + offset + received, step, nullptr) == 0)
            return false;
        received += step;
    }
    return true;
}

// Returns 0 on success and -1 on failure, whereas SendRaw and SendMessage return nonzero on
// success. MakeReplyBlock may throw, but it runs before the first byte is sent, so such a failure
// puts no partial block on the wire.
std::int32_t CMessageSocket3::SendBlock(CExtendDataSection *section)
{
    try
    {
        const std::vector<unsigned char> block = MakeReplyBlock(section);
        return SendRaw(block.data(), static_cast<std::int32_t>(block.size())) != 0 ? 0 : -1;
    }
    catch (const CThrow &failure)
    {
        CopyFailure(failure.GetErrorCode(), failure.GetErrorText());
        return -1;
    }
}

// Sends the header and the section in one buffer and the XML text after it. A section block of 22
// bytes gives L = 30 and a frame of 34 bytes; without a section L is 8 and the frame 12 bytes. A
// null message returns 0 and sets no error.
std::int32_t CMessageSocket3::SendMessage(CSocketMessage3 *message)
{
    if (message == nullptr)
        return 0;
    // The length goes out in the frame ahead of the text, so it has to be brought up to date
    // first.
    message->UpdateXmlLength();
    std::vector<unsigned char> sectionBytes;
    try
    {
        if (message->GetSection() != nullptr)
            sectionBytes = MakeReplyBlock(message->GetSection());
    }
    catch (const CThrow &failure)
    {
        CopyFailure(failure.GetErrorCode(), failure.GetErrorText());
        return 0;
    }
    std::vector<unsigned char> frame;
    frame.reserve(12 + sectionBytes.size());
    AppendInt(frame, static_cast<std::int32_t>(8 + sectionBytes.size()));
    AppendInt(frame, message->GetType());
    AppendInt(frame, message->GetXmlLength());
    frame.insert(frame.end(), sectionBytes.begin(), sectionBytes.end());
    if (SendRaw(frame.data(), static_cast<std::int32_t>(frame.size())) == 0)
        return 0;
    if (message->GetXmlLength() >= 2)
    {
        std::string text;
        message->GetXmlDocument().GetXml(text);
        return SendRaw(text.data(), static_cast<std::int32_t>(text.size()));
    }
    return 1;
}

// Takes the type from offset 0, the XML length from offset 4 and the section block from offset 8.
// The XML text is not part of these bytes; ReceiveMessage reads it separately. The returned
// message carries a reference for the caller.
CSocketMessage3 *CMessageSocket3::ParseMessage(const unsigned char *bytes, std::int32_t length)
{
    if (bytes == nullptr || length < 8)
        return nullptr;
    auto message = AdoptRef(CreateMessage(LoadInt(bytes)));
    message->m_xmlLength = LoadInt(bytes + 4);
    if (length > 8)
    {
        auto section = MakeRef<CExtendDataSection>();
        try
        {
            AppendBlockItems(*section, bytes + 8, static_cast<std::size_t>(length - 8));
        }
        catch (const CThrow &)
        {
            // What was read before the damage stays in the message.
        }
        message->SetSection(section.Get());
    }
    return message.Detach();
}

// Reads the four bytes of L, then L bytes, then the XML text, which L does not count. The result
// is null when L is below 8, a length exceeds the limit, a transfer fails, or the text does not
// load or its root cannot be selected. A damaged section alone does not fail the message, because
// ParseMessage keeps what it could read.
CSocketMessage3 *CMessageSocket3::ReceiveMessage(stLogData *parentEntry)
{
    stLogData *entry =
        BeginLogEntry(10, parentEntry, "1", "接收消息", "CMessageSocket3::ReceiveMessage(stLogData *pParentLog)");
    if (entry != nullptr && m_log != nullptr)
        m_log->AddLog(entry);
    RefPtr<CSocketMessage3> message;
    unsigned char head[4];
    if (ReceiveRaw(head, 4, entry) != 0)
    {
        const std::int32_t frameLength = LoadInt(head);
        if (frameLength >= 8 && !FitsAnnounced(frameLength))
            CopyFailure(kFrameTooLarge, "消息的长度超过了允许的最大长度");
        std::vector<unsigned char> frame;
        if (frameLength >= 8 && FitsAnnounced(frameLength) && ReceiveGrowing(frame, 0, frameLength))
        {
            // The frame has at least 8 bytes here, so ParseMessage does not return null and
            // message can be used below.
            message = AdoptRef(ParseMessage(frame.data(), frameLength));
            const std::int32_t xmlLength = LoadInt(frame.data() + 4);
            if (xmlLength > 0)
            {
                std::vector<unsigned char> text;
                if (!FitsAnnounced(xmlLength))
                {
                    CopyFailure(kFrameTooLarge, "消息的长度超过了允许的最大长度");
                    message.Reset();
                }
                else if (!ReceiveGrowing(text, 0, xmlLength))
                    message.Reset();
                else if (message->GetXmlDocument().LoadXml(
                             std::string(reinterpret_cast<const char *>(text.data()), text.size())) != 0 ||
                         message->SelectRoot() != 0)
                    message.Reset();
            }
        }
    }
    // The entry went into the log before the first read; its outcome is known only now.
    FinishEntry(entry, message != nullptr);
    return message.Detach();
}

// Reads a bare block: the header first, then the number of bytes it announces. A different marker
// or version, or a length of 0 or less, gives null. Damage inside the records sets the error but
// still returns the section, so a non-null result may be partial.
CExtendDataSection *CMessageSocket3::ReceiveBlock(stLogData *parentEntry)
{
    stLogData *entry =
        BeginLogEntry(10, parentEntry, "1", "接收消息", "CMessageSocket3::ReceiveMessage(stLogData *pParentLog)");
    if (entry != nullptr && m_log != nullptr)
        m_log->AddLog(entry);
    RefPtr<CExtendDataSection> section;
    std::vector<unsigned char> block(extenddata::kHeaderSize);
    if (ReceiveRaw(block.data(), static_cast<std::int32_t>(block.size()), entry) != 0)
    {
        const std::int32_t marker = LoadInt(block.data());
        const std::int32_t version = LoadInt(block.data() + 4);
        const std::int32_t length = LoadInt(block.data() + 8);
        if (marker == extenddata::kBlockMarker && version == extenddata::kBlockVersion && length > 0)
        {
            // The body is placed behind the header already held, because AppendBlockItems is given
            // the block with its header.
            if (!FitsAnnounced(length))
                CopyFailure(kFrameTooLarge, "消息的长度超过了允许的最大长度");
            else if (ReceiveGrowing(block, extenddata::kHeaderSize, length))
            {
                // A damaged block still answers what was read before the damage.
                section = NewReplyRoot();
                try
                {
                    AppendBlockItems(*section, block.data(), block.size());
                }
                catch (const CThrow &failure)
                {
                    CopyFailure(failure.GetErrorCode(), failure.GetErrorText());
                }
            }
        }
    }
    FinishEntry(entry, section != nullptr);
    return section.Detach();
}

// Without a descriptor this does nothing, so a repeated call has no effect. An earlier time-out
// turns a graceful close into a hard one.
void CMessageSocket3::CloseSocket(bool immediate)
{
    if (m_socket < 0)
        return;
    const bool hard = immediate || m_timedOut;
    // Transfer workers hold duplicates of the descriptor: a hard close ends the connection itself, not only
    // this descriptor, so a worker still waiting in a call returns at once.
    if (hard)
        ::shutdown(m_socket, SHUT_RDWR);
    SockClose(m_socket, hard);
    m_socket = -1;
}

void CMessageSocket3::Shutdown()
{
    stLogData *entry = BeginLogEntry(10, nullptr, "1", "用户终止socket", "CMessageSocket3::Shutdown()");
    if (entry != nullptr && m_log != nullptr)
        m_log->AddLog(entry);
    CloseSocket(false);
    if (entry != nullptr)
        entry->SetResult("正确");
}

// Returns 0 once poll reports an event, which may be a closed or failed connection as well as
// data; the next receive tells them apart. An expired wait and a failed poll both set kTimedOut. A
// negative time waits without limit.
std::int32_t CMessageSocket3::WaitReadable(std::int32_t milliseconds)
{
    if (m_socket < 0)
        return -1;
    pollfd entry{m_socket, POLLIN, 0};
    for (;;)
    {
        const int result = ::poll(&entry, 1, milliseconds);
        // A signal starts the wait again with the full time.
        if (result < 0 && errno == EINTR)
            continue;
        if (result > 0)
            return 0;
        SetErrorCode(kTimedOut);
        return -1;
    }
}

// Answers for IPv4 peers only. On -1 port and address keep their former values; on success the
// port is in host byte order.
std::int32_t CMessageSocket3::GetPeerAddress(std::uint16_t &port, std::string &address)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (m_socket < 0 || ::getpeername(m_socket, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return -1;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    port = ntohs(peer.sin_port);
    address = text;
    return 0;
}

std::uint32_t CMessageSocket3::ResolveHostAddress(const std::string &name)
{
    return SockResolveHost(name, false);
}

// The new object carries a reference that the caller has to take over, as VerifyVersion does with
// AdoptRef.
CSocketMessage3 *CMessageSocket3::CreateMessage(std::int32_t type)
{
    auto *message = new CSocketMessage3;
    message->SetType(type);
    return message;
}

CClientMessage3 *CMessageSocket3::CreateClientMessage()
{
    return new CClientMessage3;
}

void CMessageSocket3::InitItemDictionary()
{
    InitExtendDataDictionary();
}

void CMessageSocket3::FreeItemDictionary()
{
    FreeExtendDataDictionary();
}

// Sends this process's version and the lowest it accepts from the peer, then waits for the answer.
// Only Success and SuccessWithInfo return 1. With any other reply the message type becomes the
// error code and its text the error message.
std::int32_t CMessageSocket3::VerifyVersion()
{
    auto request = AdoptRef(CreateMessage(messagetype::VersionCheck));
    try
    {
        request->AddInt4Item(DataItem::majorVersion, g_majorVersion);
        request->AddInt4Item(DataItem::minorVersion, g_minorVersion);
        request->AddInt4Item(DataItem::peerMajorVersion, g_peerMajorVersion);
        request->AddInt4Item(DataItem::peerMinorVersion, g_peerMinorVersion);
    }
    catch (const CThrow &failure)
    {
        CopyFailure(failure.GetErrorCode(), failure.GetErrorText());
        return 0;
    }
    if (SendMessage(request.Get()) == 0)
        return 0;
    const auto reply = AdoptRef(ReceiveMessage(nullptr));
    if (reply == nullptr)
        return 0;
    if (reply->GetType() == messagetype::Success || reply->GetType() == messagetype::SuccessWithInfo)
        return 1;
    std::string text;
    reply->GetErrorText(text);
    CopyFailure(reply->GetType(), text);
    return 0;
}

// Answers the request of a peer's VerifyVersion by filling reply, which must not be null; sending
// it is left to the caller. Returns 1 when the versions fit and 0 when it refuses.
std::int32_t CMessageSocket3::CheckVersionMessage(CSocketMessage3 *received, CSocketMessage3 *reply)
{
    const auto refuse = [reply](const char *text) {
        reply->SetType(messagetype::Error);
        reply->SetErrorText(text);
        return 0;
    };
    if (received == nullptr || received->GetType() != messagetype::VersionCheck)
        return refuse("接收到的验证版本号消息不正确");
    // The order matters below: 0 and 1 hold the peer's own version, 2 and 3 the lowest version it
    // accepts from this side.
    std::int32_t versions[4] = {};
    const int ids[4] = {DataItem::majorVersion, DataItem::minorVersion, DataItem::peerMajorVersion,
                        DataItem::peerMinorVersion};
    for (int index = 0; index < 4; ++index)
    {
        const RefPtr<CExtendData> item = AdoptRef(received->FindItem(ids[index]));
        // A check that leaves out a version says nothing this side could trust.
        if (item == nullptr || item->GetIntValue(versions[index], 0) < 0)
            return refuse("接收到的验证版本号消息不正确");
    }
    // The minor number counts only when the major numbers are equal: 2.0 meets a demand for 1.5,
    // but 1.4 does not.
    const auto atLeast = [](std::int32_t major, std::int32_t minor, std::int32_t leastMajor, std::int32_t leastMinor) {
        return major > leastMajor || (major == leastMajor && minor >= leastMinor);
    };
    // The refusal texts are worded for the peer that reads them, so the other program in them is
    // this process.
    if (!atLeast(g_majorVersion, g_minorVersion, versions[2], versions[3]))
        return refuse("对方程序的版本比要求的低，请与系统管理员联系升级对方程序");
    if (!atLeast(versions[0], versions[1], g_peerMajorVersion, g_peerMinorVersion))
        return refuse("本程序的版本比对方要求的低，请与系统管理员联系本程序");
    reply->SetType(messagetype::Success);
    return 1;
}
