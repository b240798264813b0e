#pragma once

// The internet error numbers the framework reports and branches on (time-out 12002, ...), their texts,
// and the number that stands for a libcurl failure.

#include <cstdint>
#include <string>

namespace interneterror
{
inline constexpr std::int32_t kTimeout = 12002;
inline constexpr std::int32_t kInternalError = 12004;
inline constexpr std::int32_t kInvalidUrl = 12005;
inline constexpr std::int32_t kNameNotResolved = 12007;
inline constexpr std::int32_t kCannotConnect = 12029;
inline constexpr std::int32_t kConnectionAborted = 12030;
inline constexpr std::int32_t kConnectionReset = 12031;
inline constexpr std::int32_t kInvalidServerResponse = 12152;
inline constexpr std::int32_t kSecureFailure = 12157;

// The number for a libcurl result code (CURLcode).
std::int32_t FromCurlCode(int code);
} // namespace interneterror

// The text for the number; empty for numbers without one.
void GetInternetErrorText(std::int32_t number, std::string &text);
