/*
 * Opens an IPv4 TCP connection to the address a subclass supplies and prepares the objects a first
 * request needs. Connect and ConnectForMessages both run ConnectSteps: GetServerAddress fills the
 * host name and port, CreateSocket makes the descriptor, and ConnectToServer resolves the name and
 * connects. Connect reports success as 0, ConnectForMessages as 1. m_connected is set only after a
 * successful connect and decides whether a later close may be graceful.
 */
#include "BaseLib/HttpClient/MessageClient3.h"

#include <arpa/inet.h>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/SocketHelpers.h"

CMessageClient3::~CMessageClient3()
{
    m_preparedMessage.Reset();
    m_requestSection.Reset();
    // Closed here, while m_connected still exists; the base destructor then finds no descriptor
    // and skips its own close.
    CMessageClient3::CloseSocket(!m_connected);
}

void CMessageClient3::CloseSocket(bool immediate)
{
    CMessageSocket3::CloseSocket(immediate || !m_connected);
    m_connected = false;
}

std::int32_t CMessageClient3::CreateSocket()
{
    // A descriptor that is already attached is kept, so no second one is opened.
    if (GetSocket() >= 0)
        return 1;
    const int socket = SockCreate(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
    {
        SetErrorCode(SockGetLastError());
        return 0;
    }
    AttachSocket(socket);
    return 1;
}

std::int32_t CMessageClient3::ConnectToServer(stLogData *)
{
    const std::uint32_t address = ResolveHostAddress(m_hostName);
    if (address == kAddressNone)
    {
        SetErrorCode(SockGetLastError());
        return 0;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(m_port);
    target.sin_addr.s_addr = address;
    // The connect waits at most the send time-out; the transfers after it block in their workers.
    SockSetBlocking(GetSocket(), false);
    const int result =
        SockConnect(GetSocket(), reinterpret_cast<const sockaddr *>(&target), sizeof target, GetSendTimeout());
    SockSetBlocking(GetSocket(), true);
    if (result != 0)
    {
        SetErrorCode(SockGetLastError());
        return 0;
    }
    m_connected = true;
    return 1;
}

std::int32_t CMessageClient3::ConnectSteps(stLogData *entry)
{
    if (GetServerAddress(entry) == 0 || CreateSocket() == 0)
        return -1;
    if (ConnectToServer(entry) == 0)
    {
        SetErrorMessage("与服务程序建立连接错误");
        return -1;
    }
    return 0;
}

std::int32_t CMessageClient3::Connect(stLogData *entry)
{
    if (ConnectSteps(entry) != 0)
        return -1;
    // A later Connect keeps the existing section together with whatever it holds.
    if (m_requestSection == nullptr)
    {
        m_requestSection = MakeRef<CExtendDataSection>();
        m_requestSection->SetID(DataItem::RootSection);
    }
    return 0;
}

std::int32_t CMessageClient3::ConnectForMessages(stLogData *entry)
{
    if (ConnectSteps(entry) != 0)
        return 0;
    m_preparedMessage = AdoptRef(CreateClientMessage());
    if (m_preparedMessage->IsNotVersionMessage())
    {
        try
        {
            m_preparedMessage->SetString(DataItem::desktopID, CSocketMessage3::GetDefaultDesktopID());
        }
        catch (const CThrow &failure)
        {
            CopyFailure(failure.GetErrorCode(), failure.GetErrorText());
            return 0;
        }
    }
    return 1;
}
