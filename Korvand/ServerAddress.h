#pragma once

// Addresses on the update server. The configuration names the server by host ("server" of Upgrade); the
// loader reaches it over https, and over plain http only when the host is the loopback host (a local
// test or relay). A host given with a scheme keeps it, under the same rule.

#include <string>

// The address of a path ("Korvand.xml", "report\\a.dll") on the server; backslashes become '/', and each
// path element is percent-encoded.
std::string ServerFileUrl(const std::string &server, const std::string &path);
// https, or http to 127.0.0.0/8, localhost or [::1].
bool IsAllowedAddress(const std::string &url);
