/*
 * Runs a small TLS server on the loopback address so that client code can be tested over real
 * HTTPS. The constructor makes the certificates, loads them into an OpenSSL context, opens a
 * listening socket and starts one thread, which serves clients one after another until the
 * destructor stops it. The thread shares the context, the listener, the stop flag and the request
 * counter with the owning object, so it must have ended before these are released.
 */
#include "tests/BaseLib/Core/HttpsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cstdlib>
#include <fstream>

namespace coretest
{
namespace
{
// The command goes through the shell with its output discarded; only exit status 0 counts as
// success.
bool Run(const std::string &command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

bool MakeCertificates(const std::filesystem::path &folder)
{
    const std::string dir = folder.string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl reads it. Clients match the host they connect to against subjectAltName,
    // hence both the address and localhost.
    std::ofstream(folder / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                            "basicConstraints=CA:FALSE\n"
                                            "extendedKeyUsage=serverAuth\n";
    // With -nodes the keys are stored unencrypted, so neither openssl nor the later key loading
    // asks for a passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order matters, as signing needs the authority's key and certificate and the server's
    // request; && stops at the first failure. Paths stand in single quotes, so the folder name
    // must not contain one.
    return Run("openssl req -x509" + ec + " -keyout '" + dir + "/ca.key' -out '" + dir +
               "/ca.pem' -days 2 -subj '/CN=Test Authority' -addext basicConstraints=critical,CA:TRUE"
               " -addext keyUsage=critical,keyCertSign,cRLSign") &&
           Run("openssl req" + ec + " -keyout '" + dir + "/server.key' -out '" + dir +
               "/server.csr' -subj '/CN=127.0.0.1'") &&
           Run("openssl x509 -req -in '" + dir + "/server.csr' -CA '" + dir + "/ca.pem' -CAkey '" + dir +
               "/ca.key' -CAcreateserial -out '" + dir + "/server.pem' -days 2 -extfile '" + dir + "/server.ext'");
}
} // namespace

// Each early return leaves m_port at 0, which is how Started() reports a failure.
HttpsTestServer::HttpsTestServer(const std::filesystem::path &folder, std::string body)
    : m_folder(folder), m_body(std::move(body))
{
    std::filesystem::create_directories(folder);
    if (!MakeCertificates(folder))
        return;
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr ||
        SSL_CTX_use_certificate_file(context, (folder / "server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, (folder / "server.key").c_str(), SSL_FILETYPE_PEM) != 1)
    {
        // m_context is not set yet, so the destructor would not free this one. SSL_CTX_free
        // accepts null.
        SSL_CTX_free(context);
        return;
    }
    m_context = context;
    // The port stays 0 in the address, so the system picks a free one and getsockname reads it
    // back.
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(m_context, m_listener); });
}

HttpsTestServer::~HttpsTestServer()
{
    // The thread notices the flag when its poll times out, within about 50 ms if it is idle.
    // Joining comes first because it still uses the listener and the context.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    SSL_CTX_free(static_cast<SSL_CTX *>(m_context));
}

void HttpsTestServer::Serve(void *context, int listener)
{
    while (!m_stop)
    {
        pollfd waiting{listener, POLLIN, 0};
        // A timeout and an error both lead back to the check of m_stop.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        SSL *ssl = SSL_new(static_cast<SSL_CTX *>(context));
        SSL_set_fd(ssl, client);
        // A client that breaks off the handshake, for instance because it does not trust the
        // authority, is not counted as a request.
        if (SSL_accept(ssl) == 1)
        {
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const int read = SSL_read(ssl, buffer, sizeof buffer);
                if (read <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(read));
            }
            // Read a request body too, so that the peer never meets a closed connection while it sends.
            const std::size_t headEnd = request.find("\r\n\r\n");
            const std::size_t lengthAt = request.find("Content-Length: ");
            if (headEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headEnd)
            {
                // 4 is the length of the blank line mark and 16 that of "Content-Length: ". With
                // headEnd 100 and a length of 20, reading goes on until 124 bytes are there.
                const std::size_t total = headEnd + 4 + std::strtoul(request.c_str() + lengthAt + 16, nullptr, 10);
                while (request.size() < total)
                {
                    const int read = SSL_read(ssl, buffer, sizeof buffer);
                    if (read <= 0)
                        break;
                    request.append(buffer, static_cast<std::size_t>(read));
                }
            }
            // Counted before the answer is sent, so a client holding its answer already finds
            // itself in RequestCount().
            ++m_requests;
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(m_body.size()) +
                "\r\nConnection: close\r\n\r\n" + m_body;
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl);
        }
        // SSL_set_fd does not hand over the socket, so it needs its own close after the SSL object
        // is gone.
        SSL_free(ssl);
        ::close(client);
    }
}
} // namespace coretest
