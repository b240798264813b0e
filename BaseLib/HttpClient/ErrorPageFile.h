#pragma once

// Keeps a server's error page for inspection: a fresh file "httperror-XXXXXX.htm" in the program's state
// folder, never a fixed shared path. The path, or "" when it could not be written.

#include <string>

std::string KeepErrorPageFile(const std::string &page);
