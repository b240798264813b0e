#pragma once

// The server-page client is the network library's: CBase's server-page statement sends its request
// through the caller that library registers here, as flows run through the executor the form side
// registers.

#include "BaseLib/Core/Base.h"

#include <cstdint>
#include <string>

class CExtendDataSection;

class CServerPageCaller : public CBase
{
public:
    // The address of a page of the system's server.
    virtual std::string GetPageURL(const std::string &page) = 0;
    // Sends the request section and reads the reply section (one reference for the caller, or null).
    // 0 or 1 on success; otherwise the answer is the failure and the error text is set.
    virtual std::int32_t SendRequest(const std::string &url, CExtendDataSection *request,
                                     CExtendDataSection *&reply) = 0;
};

// A new caller (one reference for the caller) for the desktops' registry key, the desktop and the server
// name a statement gives.
using ServerPageCallerFactory = CServerPageCaller *(*)(const std::string &desktopsRegKey,
                                                       const std::string &desktopID, const std::string &serverName);

// Registered once at start-up, before flows run; null removes it.
void SetServerPageCallerFactory(ServerPageCallerFactory factory);
ServerPageCallerFactory GetServerPageCallerFactory();
