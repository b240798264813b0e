#pragma once

// The connection to the file service that runs on the web site's server machine, beside the server
// pages. The host is the one of the owning page client's system URL; the port is a process-wide
// setting (6438 unless changed).

#include <cstdint>
#include <string>

#include "BaseLib/HttpClient/MessageClient3.h"

class CServerClient;

class CFileServiceClient3 : public CMessageClient3
{
public:
    static constexpr std::uint16_t kDefaultPort = 6438;

    CFileServiceClient3() = default;
    ~CFileServiceClient3() override = default;

    // The client whose system URL names the host; not owned.
    void SetOwner(CServerClient *owner) { m_owner = owner; }
    CServerClient *GetOwner() const { return m_owner; }
    // Always 1: the host cut from the owner's system URL and the service port.
    std::int32_t GetServerAddress(stLogData *entry) override;

    // The host part of a system URL ("host:port/folder" gives "host").
    static std::string HostOfSystemURL(const std::string &systemURL);
    static void SetServicePort(std::uint16_t port);
    static std::uint16_t GetServicePort();

private:
    CServerClient *m_owner = nullptr;
};
