#pragma once

// The built-in paths of the server pages below the web site's root, by page id. A web site's
// "ServerPages" registry list overrides them (CServerClient::GetServerPagePath).

#include <cstdint>
#include <string>

// The path of the first row with the id; false when no row has it.
bool FindServerPagePath(std::int32_t pageID, std::string &path);
