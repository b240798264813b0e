#pragma once

// Percent-encoding and decoding of texts in the system ANSI code page, conversions between that code
// page and UTF-8, and the local host's IPv4 text.

#include <cstdint>
#include <memory>
#include <string>

void UrlEncode(const void *data, std::int32_t length, std::string &out);
void UrlEncodeText(const char *text, std::string &out);
// The text converted to UTF-8, then percent-encoded; empty for an empty or absent text.
void UrlEncodeUtf8(const char *text, std::string &out);
void UrlDecode(const char *text, std::string &out);
// The decoded bytes in a new zero-terminated buffer (null for an empty or absent text).
void UrlDecodeToBuffer(const char *text, std::unique_ptr<unsigned char[]> &buffer, std::int32_t &length);
// Decodes "%uXXXX" (UTF-16 units) and "%XX" (UTF-8 bytes) escapes into ANSI text.
void UnescapeText(const char *text, std::string &out);

// Converts length bytes (-1: up to the zero) into the destination, zero-filled first and always
// terminated. Answers the UTF-8 byte count, 0 when the text is empty, does not convert or does not fit.
std::int32_t AnsiToUtf8(const char *source, std::int32_t length, char *destination, std::int32_t size);
// UTF-8 (length -1: up to the zero) to ANSI; the text is emptied when the input does not convert.
void Utf8ToAnsi(const char *source, std::int32_t length, std::string &out);

// The first IPv4 address of the local host name; padded writes three digits per number. The text is
// left alone when there is none.
void GetLocalHostAddress(std::string &out, bool padded);
