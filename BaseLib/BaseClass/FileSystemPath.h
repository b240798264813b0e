#pragma once

// Where framework paths meet the file system: framework paths are GBK texts in which '\' and '/'
// both separate folders; file-system paths are UTF-8 with '/'.

#include <string>

// False when the path is not valid GBK.
bool ToFileSystemPath(const std::string &path, std::string &systemPath);
// A name or text from the file system in GBK; false when it is not valid UTF-8.
bool FromFileSystemName(const std::string &name, std::string &text);
// The same, but a text that does not convert is handed back unchanged.
std::string FromFileSystemText(const std::string &text);
