#pragma once

// Base64 of the text ciphers: the standard alphabet with '=' padding, and a CR LF after every 76
// characters of complete groups, so the cipher texts can travel in mail and form fields unchanged.

#include <cstddef>
#include <string>

// Encodes length bytes. Every full group of 3 bytes gives 4 characters; after every 19th such group
// "\r\n" follows; a remaining 1 or 2 bytes give "xx==" or "xxx=".
std::string Base64Encode(const unsigned char *bytes, size_t length);

// Decodes a text of groups of 4 characters. A CR or LF where a group would start is skipped,
// characters outside the alphabet count as 0, and '=' in the third or fourth place ends the group
// early. A trailing group of 2 or 3 characters is read as if padded; a single stray character is
// ignored.
std::string Base64Decode(const char *text, size_t length);
