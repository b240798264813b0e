#pragma once

// Plain HTTP over one socket for the service tests, usable from any thread (no event loop) and against
// servers that go away mid-request.

#include <QByteArray>

#include <string>

namespace rawhttp
{

// A connected loopback socket, or -1.
int Connect(int port);
// Everything the peer sends until it closes ("<closed>" is appended then) or waitMs pass without a byte.
std::string ReadUntilClosed(int socket, int waitMs);
// POSTs the body with "Connection: close" and returns the answer's body; empty when no whole answer came.
QByteArray Post(int port, const QByteArray &path, const QByteArray &body, int waitMs = 20000);

} // namespace rawhttp
