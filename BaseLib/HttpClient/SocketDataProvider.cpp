/*
 * Passes reads on to the socket's body, adding up the position and clearing the more-data flag
 * once a read falls short.
 */
#include "BaseLib/HttpClient/SocketDataProvider.h"

#include "BaseLib/HttpClient/HttpSocket/HttpSocket.h"

CSocketDataProvider::CSocketDataProvider(CHttpSocket *socket) : m_socket(socket)
{
    m_hasMore = socket != nullptr ? 1 : 0;
}

std::int32_t CSocketDataProvider::Read(void *buffer, std::int32_t count)
{
    if (m_socket == nullptr || buffer == nullptr || count <= 0)
        return 0;
    const std::int32_t got = m_socket->ReadBody(buffer, count);
    if (got > 0)
        m_position += static_cast<std::uint32_t>(got);
    // A negative result counts as short too, so a failed read also ends the data.
    if (got < count)
        m_hasMore = 0;
    return got < 0 ? 0 : got;
}

std::int32_t CSocketDataProvider::Reset()
{
    m_position = 0;
    return 0;
}
