#pragma once

// The process's system: the address of the web application whose pages the framework calls, set once by
// the host or the form parser. Every address of a system page is built on it, so that a system served
// over TLS is called over TLS everywhere.

#include <string>

// Given with its scheme ("https://host/path"), the URL is host and path, and "https" calls the process's
// system over TLS; without one the scheme is "http".
void SetProcessSystemURL(const std::string &url);
std::string GetProcessSystemURL();
// "https" when the process's system URL was given so, else "http".
std::string GetProcessSystemScheme();
// "<process scheme>://<system URL>": the base of the addresses of the system's pages.
std::string SystemAddress(const std::string &systemURL);

// Whether the text is an http or https address (the scheme in any letter case).
bool IsWebAddress(const std::string &text);
// "http" or "https" for such an address, else empty.
std::string WebAddressScheme(const std::string &text);
