#pragma once

// The origin of a web address, and whether a redirect's target stays at it. A transfer that may follow
// redirects keeps every hop to the scheme, host and port it was sent to, so a server cannot hand its
// caller's request (and what the caller does with the answer) to another one.

#include <string>
#include <string_view>

namespace platform
{

// "scheme://host:port" of an absolute http or https address, in lower case with the default port written
// out; empty when the address is not one (another scheme, no host, a port that is no number).
std::string OriginOf(std::string_view url);

// Whether the Location a server answered to a request for `from` stays at that request's origin: a
// relative location always does; an absolute or scheme-relative one when its origin is the same.
// Anything that could be read as another origin (a scheme without "//", a path that begins with a
// backslash) does not.
bool StaysAtOrigin(std::string_view from, std::string_view location);

} // namespace platform
