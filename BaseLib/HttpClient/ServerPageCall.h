#pragma once

// The server-page caller the network library registers for CBase's server-page statements: a server
// client over the statement's desktop and server.

#include <string>

class CServerPageCaller;

CServerPageCaller *NewServerPageCaller(const std::string &desktopsRegKey, const std::string &desktopID,
                                       const std::string &serverName);
