#pragma once

// Reads the bytes a server page sends after its reply block straight from the reply's connection.

#include <cstdint>

#include "BaseLib/Core/DataProvider.h"

class CHttpSocket;

class CSocketDataProvider : public CDataProvider
{
public:
    // The socket is not owned; it lives in the server client that made the call.
    explicit CSocketDataProvider(CHttpSocket *socket = nullptr);
    ~CSocketDataProvider() override = default;

    // Up to count bytes (fewer only at the end of the body); 0 without a socket.
    std::int32_t Read(void *buffer, std::int32_t count) override;
    std::int32_t Reset() override;

private:
    CHttpSocket *m_socket;
};
