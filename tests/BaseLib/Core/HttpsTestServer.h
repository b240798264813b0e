#pragma once

// A loopback HTTPS server for tests: a test certificate authority and a server certificate for 127.0.0.1
// made with the openssl program in a folder of the test, and a thread that answers every request with one
// fixed body.

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace coretest
{
class HttpsTestServer
{
public:
    // Makes the authority and the certificate in the folder; Started() tells whether all went well.
    HttpsTestServer(const std::filesystem::path &folder, std::string body);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    bool Started() const { return m_port != 0; }
    int Port() const { return m_port; }
    // The PEM file of the test authority, for the trust setting.
    std::string AuthorityFile() const { return (m_folder / "ca.pem").string(); }
    int RequestCount() const { return m_requests.load(); }

private:
    void Serve(void *context, int listener);

    std::filesystem::path m_folder;
    std::string m_body;
    int m_port = 0;
    int m_listener = -1;
    void *m_context = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
} // namespace coretest
