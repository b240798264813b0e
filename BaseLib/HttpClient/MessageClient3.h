#pragma once

// A message socket that connects to a service program at the host and port its subclass supplies.

#include <cstdint>
#include <string>

#include "BaseLib/HttpClient/MessageSocket3.h"

class CMessageClient3 : public CMessageSocket3
{
public:
    CMessageClient3() = default;
    ~CMessageClient3() override;

    // Immediate when asked or when it never connected, otherwise graceful.
    void CloseSocket(bool immediate) override;
    // 0 or -1; on success the request section exists.
    virtual std::int32_t Connect(stLogData *entry);
    // Nonzero when connected with a new prepared message (desktopID "1" unless it is a version check).
    virtual std::int32_t ConnectForMessages(stLogData *entry);
    // Nonzero when the subclass has set the host name and port.
    virtual std::int32_t GetServerAddress(stLogData *entry) = 0;
    virtual std::int32_t ConnectToServer(stLogData *entry);

    std::int32_t CreateSocket();
    bool IsConnected() const { return m_connected; }
    CClientMessage3 *GetPreparedMessage() const { return m_preparedMessage.Get(); }
    CExtendDataSection *GetRequestSection() const { return m_requestSection.Get(); }

protected:
    std::string m_hostName;
    std::uint16_t m_port = 0;

private:
    std::int32_t ConnectSteps(stLogData *entry);

    RefPtr<CClientMessage3> m_preparedMessage;
    RefPtr<CExtendDataSection> m_requestSection;
    bool m_connected = false;
};
