#pragma once

// Keeps a server's last error page for inspection: the file "httperror.htm" in the program's per-user
// state folder, overwritten by each new error page (never a fixed shared path, and never one file per
// page, which a misbehaving server would pile up). The path, or "" when it could not be written.

#include <string>

std::string KeepErrorPageFile(const std::string &page);
