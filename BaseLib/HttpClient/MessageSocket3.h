#pragma once

// The framework's TCP connection to a service program. It carries block frames (999, 3, N and N bytes of
// extend-data records, the bytes of a server-page reply block) and message frames:
//
//   L (4)  bytes that follow up to the end of the section data: 8 + D
//   type (4), X (4) the message type and the length of its XML text
//   D bytes          the message's section as a block with its 12-byte header (none when it has no section)
//   X bytes          the XML text, no terminator (written only when X is 2 or more)
//
// Every integer is 32-bit little-endian. Bytes move in pieces of 2048 on short-lived workers so a
// stalled peer costs the caller at most a time-out. A piece that times out ends the connection for both
// directions: its worker may still be blocked in the call, and whatever it would move later must not
// land in the middle of a later frame.

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Log.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/SocketMessage3.h"

class CMessageSocket3 : public CBase
{
public:
    static constexpr std::int32_t kPieceSize = 2048;
    // Error codes left in the socket besides the system's error numbers.
    static constexpr std::int32_t kTimedOut = -1;
    static constexpr std::int32_t kNothingSent = -3;
    static constexpr std::int32_t kNothingMoved = -20;
    static constexpr std::int32_t kNoWorker = -21;
    static constexpr std::int32_t kFrameTooLarge = -22;
    static constexpr std::int32_t kNotConnected = -23;

    CMessageSocket3();
    ~CMessageSocket3() override;

    virtual std::int32_t SendBlock(CExtendDataSection *section);
    virtual std::int32_t SendMessage(CSocketMessage3 *message);
    // A new message with a reference for the caller, or null.
    virtual CSocketMessage3 *ReceiveMessage(stLogData *parentEntry);
    virtual stLogData *BeginLogEntry(std::int32_t level, stLogData *parentEntry, const std::string &flag,
                                     const std::string &action, const std::string &function);
    virtual std::int32_t IsLogLevel(std::int32_t level);
    virtual std::int32_t ReceiveRaw(void *buffer, std::int32_t length, stLogData *entry);
    virtual std::int32_t SendRaw(const void *bytes, std::int32_t length);
    virtual void CloseSocket(bool immediate);

    // A new section (id RootSection) with a reference for the caller, or null.
    CExtendDataSection *ReceiveBlock(stLogData *parentEntry);
    void Shutdown();
    std::int32_t VerifyVersion();
    static std::int32_t CheckVersionMessage(CSocketMessage3 *received, CSocketMessage3 *reply);

    void SetLog(CLog *log);
    CLog *GetLog() const { return m_log.Get(); }
    void SetSendTimeout(std::int32_t milliseconds) { m_sendTimeout = milliseconds; }
    void SetReceiveTimeout(std::int32_t milliseconds) { m_receiveTimeout = milliseconds; }
    std::int32_t GetSendTimeout() const { return m_sendTimeout; }
    std::int32_t GetReceiveTimeout() const { return m_receiveTimeout; }
    int GetSocket() const { return m_socket; }
    // Takes over a connected descriptor (the service side of an accepted connection); closes any other.
    void AttachSocket(int socket);
    std::int32_t GetPeerAddress(std::uint16_t &port, std::string &address);
    std::int32_t WaitReadable(std::int32_t milliseconds);

    static std::uint32_t ResolveHostAddress(const std::string &name);
    // A message from a frame without its L field; null when shorter than 8 bytes.
    static CSocketMessage3 *ParseMessage(const unsigned char *bytes, std::int32_t length);
    static CSocketMessage3 *CreateMessage(std::int32_t type);
    static CClientMessage3 *CreateClientMessage();
    static void InitItemDictionary();
    static void FreeItemDictionary();

    // The versions this process states and accepts, shared by every socket.
    static void SetMajorVersion(std::int32_t value);
    static void SetMinorVersion(std::int32_t value);
    static void SetPeerMajorVersion(std::int32_t value);
    static void SetPeerMinorVersion(std::int32_t value);
    static std::int32_t GetMajorVersion();
    static std::int32_t GetMinorVersion();
    static std::int32_t GetPeerMajorVersion();
    static std::int32_t GetPeerMinorVersion();

protected:
    void CopyFailure(std::int32_t code, const std::string &text);

private:
    std::int32_t Transfer(unsigned char *bytes, std::int32_t length, bool sending);
    void EndAfterTimeout();
    void FinishEntry(stLogData *entry, bool succeeded);
    bool ReceiveGrowing(std::vector<unsigned char> &buffer, std::size_t offset, std::int32_t length);

    RefPtr<CLog> m_log;
    std::int32_t m_sendTimeout = 60000;
    std::int32_t m_receiveTimeout = 60000;
    int m_socket = -1;
    bool m_timedOut = false;
};
