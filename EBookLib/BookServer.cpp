/*
 * Runs one process-wide HTTP server on the loopback address and answers image requests from open
 * books. StartBookServer launches civetweb, whose worker threads enter BookRequestHandler; an
 * image request then passes through AnswerImageRequest to ReadBookImage, which asks the installed
 * lookup for the book and takes the bytes from it. Two locks split the shared state: controlMutex
 * covers starting, stopping and the error text, bookMutex covers the lookup and the books. State
 * and port are atomics, so they can be read without waiting for a start or stop in progress.
 */
#include "EBookLib/BookServer.h"

#include "EBookLib/HttpRequest.h"
#include "EBookLib/Qvbf.h"

#include <civetweb.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{

struct BookServer
{
    // The body runs before the members are destroyed, so the workers have ended by the time the
    // registry and the mutexes go.
    ~BookServer()
    {
        if (context != nullptr)
            mg_stop(context);
    }

    std::mutex controlMutex; // start and stop
    mg_context *context = nullptr;
    std::atomic<int> state{kBookServerNeverStarted};
    std::atomic<int> port{kDefaultBookServerPort};
    std::string documentRoot;
    std::string error;

    // Books are not thread-safe and the server answers on several worker threads: every use of the
    // lookup, the registry or a book happens under this lock.
    std::mutex bookMutex;
    BookLookup lookup;
    std::map<std::string, std::unique_ptr<QVBF>> registry;
};

// Built on the first call, which C++ runs once even with concurrent callers, and destroyed at
// normal program exit.
BookServer &Server()
{
    static BookServer server;
    return server;
}

void SendEmptyReply(mg_connection *connection)
{
    mg_send_http_ok(connection, "text/plain", 0);
}

// The library never decodes images; the type is only named for the browser's sake.
const char *ImageMimeType(const uint8_t *bytes, size_t size)
{
    // Each test checks the size before it compares, so a short buffer is not read past its end.
    if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "image/png";
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "image/jpeg";
    if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return "image/gif";
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return "image/bmp";
    return "application/octet-stream";
}

// Skips leading blanks and one plus sign, which from_chars does not accept, then reads as far as
// the digits go: " +12abc" gives 12. Text without digits or a number too large for int gives
// false.
bool ParseDecimal(const std::string &text, int &value)
{
    const char *first = text.data();
    const char *last = first + text.size();
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    if (first != last && *first == '+')
        ++first;
    const auto [end, code] = std::from_chars(first, last, value);
    return code == std::errc() && end != first;
}

// Reads the image's bytes from its book; empty when the book or image is unknown.
std::vector<uint8_t> ReadBookImage(const std::string &bookId, int imageIndex)
{
    BookServer &server = Server();
    // Held through both lookup and read, because the book pointer is only borrowed. The caller
    // sends the returned vector after the lock is released, so a slow client does not hold up
    // other image requests.
    std::lock_guard<std::mutex> lock(server.bookMutex);
    if (!server.lookup)
        return {};
    QVBF *book = server.lookup(bookId);
    if (book == nullptr)
        return {};
    const QvbfImageEntry *entry = book->GetImageInfo(imageIndex);
    if (entry == nullptr || entry->size <= 0)
        return {};
    std::vector<uint8_t> data = book->GetImageData(imageIndex);
    // Data shorter or longer than the entry's size is dropped whole, so a partial image is not
    // sent.
    if (data.size() != static_cast<size_t>(entry->size))
        return {};
    return data;
}

void AnswerImageRequest(CHttpRequest &request)
{
    const std::string bookId = request.GetParam("bookid");
    int imageIndex = 0;
    std::vector<uint8_t> bytes;
    if (!bookId.empty() && ParseDecimal(request.GetParam("imgix"), imageIndex))
        bytes = ReadBookImage(bookId, imageIndex);
    // A missing id, an unreadable index and an unknown image all end here, as a successful reply
    // without a body rather than an HTTP error.
    if (bytes.empty())
    {
        SendEmptyReply(request.Connection());
        return;
    }
    mg_send_http_ok(request.Connection(), ImageMimeType(bytes.data(), bytes.size()),
                    static_cast<long long>(bytes.size()));
    mg_write(request.Connection(), bytes.data(), bytes.size());
}

// Returns 1 for a request answered here, 0 to let the server serve the path from the document root.
int BookRequestHandler(mg_connection *connection)
{
    // The caller is C code, so no exception may leave this function; it becomes a 500 reply
    // instead.
    try
    {
        CHttpRequest request(connection);
        const std::string path = request.GetUri();
        if (path == "onlineimg")
        {
            AnswerImageRequest(request);
            return 1;
        }
        if (path == "book")
        {
            SendEmptyReply(connection);
            return 1;
        }
        return 0;
    }
    catch (...)
    {
        mg_send_http_error(connection, 500, "%s", "");
        return 1;
    }
}

} // namespace

bool StartBookServer(int port, const std::string &documentRoot)
{
    BookServer &server = Server();
    std::lock_guard<std::mutex> lock(server.controlMutex);
    if (server.context != nullptr)
    {
        server.error = "本地服务已经在运行";
        return false;
    }
    if (port < 0 || port > 65535)
    {
        server.error = "端口号不正确";
        return false;
    }
    server.documentRoot = documentRoot;

    const std::string listening = "127.0.0.1:" + std::to_string(port);
    // Names and values alternate, and a null pointer must end the list. The strings have to stay
    // alive until mg_start2 returns.
    std::vector<const char *> options = {"listening_ports", listening.c_str(), "num_threads", "4",
                                         "enable_directory_listing", "no"};
    if (!documentRoot.empty())
    {
        options.push_back("document_root");
        options.push_back(server.documentRoot.c_str());
    }
    options.push_back(nullptr);

    mg_callbacks callbacks{};
    callbacks.begin_request = BookRequestHandler;
    unsigned errorCode = 0;
    char errorText[256] = {};
    mg_error_data errorData{&errorCode, errorText, sizeof errorText};
    mg_init_data init{&callbacks, nullptr, options.data()};
    mg_context *context = mg_start2(&init, &errorData);
    if (context == nullptr)
    {
        server.error = errorText[0] != '\0' ? errorText : "本地服务启动失败";
        if (server.state != kBookServerNeverStarted)
            server.state = kBookServerStopped;
        return false;
    }

    // For port 0 the system picks the number, so the bound port is asked back from civetweb. It is
    // stored before the running state, so a thread that sees this start's running state also reads
    // its port.
    mg_server_port ports[4] = {};
    if (mg_get_server_ports(context, 4, ports) > 0)
        server.port = ports[0].port;
    else
        server.port = port;
    server.context = context;
    server.error.clear();
    server.state = kBookServerRunning;
    return true;
}

int GetBookServerState()
{
    return Server().state;
}

int GetBookServerPort()
{
    return Server().port;
}

std::string GetBookServerError()
{
    BookServer &server = Server();
    std::lock_guard<std::mutex> lock(server.controlMutex);
    return server.error;
}

// Ends the workers before it empties the registry, so no request is using a book when it is
// destroyed. Holding the control lock across mg_stop does not block the workers, since the handler
// code here takes only the book lock.
void StopBookServer()
{
    BookServer &server = Server();
    {
        std::lock_guard<std::mutex> lock(server.controlMutex);
        if (server.context != nullptr)
        {
            server.state = kBookServerStopRequested;
            // Returns once every worker has finished its request.
            mg_stop(server.context);
            server.context = nullptr;
            server.state = kBookServerStopped;
        }
    }
    // Declared outside the locked block, so the books are destroyed after the lock is released.
    std::map<std::string, std::unique_ptr<QVBF>> books;
    {
        std::lock_guard<std::mutex> lock(server.bookMutex);
        books.swap(server.registry);
    }
}

// Waits for an image read in progress, so once this returns no request is still inside the
// previous lookup.
void SetBookLookup(BookLookup lookup)
{
    BookServer &server = Server();
    std::lock_guard<std::mutex> lock(server.bookMutex);
    server.lookup = std::move(lookup);
}

// A book already registered under the id is destroyed by the assignment, which invalidates
// pointers FindServerBook returned for it.
void RegisterServerBook(const std::string &bookId, std::unique_ptr<QVBF> book)
{
    BookServer &server = Server();
    std::lock_guard<std::mutex> lock(server.bookMutex);
    server.registry[bookId] = std::move(book);
}

QVBF *FindServerBook(const std::string &bookId)
{
    // Called by the request handler with the book lock held, or by the host outside any request.
    BookServer &server = Server();
    // No lock is taken here: as the installed lookup this runs while ReadBookImage holds the book
    // lock, and locking a std::mutex twice on one thread is undefined.
    const auto found = server.registry.find(bookId);
    return found != server.registry.end() ? found->second.get() : nullptr;
}
