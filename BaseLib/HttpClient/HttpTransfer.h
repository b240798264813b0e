#pragma once

// One HTTP or HTTPS exchange on libcurl, the way every libcurl user of the framework makes it: only
// http and https, peers verified (PeerVerification.h), redirects followed for GET and HEAD, no
// compressed bodies asked for, the reply's head parsed, the body handed out piece by piece.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HttpReply
{
    std::int32_t status = 0;
    std::string contentType;
    std::string lastModified;
    std::int64_t contentLength = -1; // -1 when the reply has none (or an unusable one)
};

struct HttpTransferRequest
{
    std::string url;
    std::string method = "GET"; // GET, HEAD or POST
    std::vector<std::string> headers;
    // Gets the final reply's body; false stops the transfer.
    std::function<bool(const HttpReply &reply, const unsigned char *data, std::size_t length)> body;
    // For POST: fills the buffer with the next bytes of the request body, 0 at its end.
    std::function<std::size_t(char *buffer, std::size_t size)> upload;
    std::int64_t uploadLength = 0;
    // Asked between pieces; false stops the transfer.
    std::function<bool()> keepGoing;
    long connectTimeoutMs = 30000;
    // A transfer that moves nothing for this long ends with a time-out.
    long stallSeconds = 60;
    // The whole exchange, redirects included, ends with a time-out after this long (0: no limit).
    long totalSeconds = 0;
    // When set, every address of the exchange must pass it, the first and each redirect's: a redirect to
    // an address it refuses ends the exchange with kHttpTransferRefusedAddress.
    std::function<bool(const std::string &url)> allowAddress;
};

// The result of an exchange that would have gone to an address its rule refuses.
inline constexpr int kHttpTransferRefusedAddress = -2;

// The libcurl result code (0 = the exchange went through, whatever its status) or
// kHttpTransferRefusedAddress; the reply describes the final response.
int PerformHttpTransfer(const HttpTransferRequest &request, HttpReply &reply);
// The text of a result code.
std::string HttpTransferErrorText(int code);
