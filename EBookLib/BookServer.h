#pragma once

// The local page server: a small HTTP server on 127.0.0.1 that answers image requests for open QVBF
// books ("/onlineimg?bookid=...&imgix=..."), gives an empty reply to "/book", and serves every other
// path from its document root. No export starts it; page HTML only uses its port in image addresses.

#include <functional>
#include <memory>
#include <string>

class QVBF;

enum BookServerState
{
    kBookServerNeverStarted = 0,
    kBookServerRunning = 1,
    kBookServerStopRequested = 2,
    kBookServerStopped = 3,
};

// The port page HTML uses in image addresses until a server is started.
inline constexpr int kDefaultBookServerPort = 8080;

// Starts listening on 127.0.0.1 at the port (0: any free port, which GetBookServerPort then reports),
// serving files from the document root (none when it is empty). Returns once the server listens; false
// when the port cannot be bound or a server already runs, with the reason in GetBookServerError. A
// failed start leaves the state at "stopped" (or "never started" before any successful start).
bool StartBookServer(int port, const std::string &documentRoot);
// One of the BookServerState values.
int GetBookServerState();
int GetBookServerPort();
std::string GetBookServerError();
// Stops the server when it runs, then destroys every registered book.
void StopBookServer();

// How an image request finds its book. Without a lookup, image requests get an empty reply.
using BookLookup = std::function<QVBF *(const std::string &bookId)>;
void SetBookLookup(BookLookup lookup);

// The server's own registry of books (owned; destroyed by StopBookServer). FindServerBook can be passed
// to SetBookLookup so that the registered books answer image requests.
void RegisterServerBook(const std::string &bookId, std::unique_ptr<QVBF> book);
QVBF *FindServerBook(const std::string &bookId);
