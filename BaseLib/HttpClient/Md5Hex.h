#pragma once

// MD5 digests as 32 upper-case hexadecimal digits.

#include <string>

// Of the text's bytes.
void MD5HexString(const std::string &text, std::string &hex);
// Of a file's contents; the text is left alone when the file cannot be read.
void MD5FileHexString(const std::string &path, std::string &hex);
