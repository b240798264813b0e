#pragma once

// A unique text for marks written into pages: "R", the local time as yyyyMMddHHmmss and hundredths of
// a second, then five random digits (22 characters).

#include <string>

std::string CreateUniqueID();
