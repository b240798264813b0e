#include "BaseLib/HttpClient/FileServiceClient3.h"

#include <atomic>

#include "BaseLib/HttpClient/ServerClient.h"

namespace
{
std::atomic<std::uint16_t> servicePort{CFileServiceClient3::kDefaultPort};
} // namespace

std::string CFileServiceClient3::HostOfSystemURL(const std::string &systemURL)
{
    std::string host = systemURL;
    // A process-wide URL may still carry its scheme; its colon is not the port's.
    const std::size_t scheme = host.find("://");
    if (scheme != std::string::npos && scheme > 0)
        host.erase(0, scheme + 3);
    // A host name never holds a '/': everything from the first one on is the site's path.
    const std::size_t slash = host.find('/');
    if (slash != std::string::npos && slash >= 1)
        host.erase(slash);
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos && colon >= 1)
        host.erase(colon);
    return host;
}

std::int32_t CFileServiceClient3::GetServerAddress(stLogData *)
{
    m_hostName = HostOfSystemURL(m_owner != nullptr ? m_owner->GetSystemURL() : GetProcessSystemURL());
    m_port = GetServicePort();
    return 1;
}

void CFileServiceClient3::SetServicePort(std::uint16_t port)
{
    servicePort = port;
}

std::uint16_t CFileServiceClient3::GetServicePort()
{
    return servicePort;
}
