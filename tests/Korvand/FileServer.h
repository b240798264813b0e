#pragma once

// A loopback server of named files for the loader's tests: HEAD with the size, GET whole or from a
// "Range: bytes=N-" offset (206), 404 for anything else. A file can be made to stall (the answer waits).

#include "tests/support/LoopbackHttpServer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace korvandtest
{

class FileServer
{
public:
    FileServer() : m_server([this](const testsupport::HttpRequest &request) { return Answer(request); }) {}

    void Put(const std::string &path, const std::string &bytes)
    {
        std::lock_guard lock(m_mutex);
        m_files[path] = bytes;
    }
    void Stall(const std::string &path, std::chrono::milliseconds wait)
    {
        std::lock_guard lock(m_mutex);
        m_stalls[path] = wait;
    }
    std::string Url(const std::string &path) const { return m_server.Url(path); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    std::vector<testsupport::HttpRequest> Requests() const { return m_server.Requests(); }

private:
    testsupport::HttpAnswer Answer(const testsupport::HttpRequest &request)
    {
        std::string bytes;
        std::chrono::milliseconds stall{0};
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_files.find(request.target);
            if (found == m_files.end())
                return testsupport::LoopbackHttpServer::Answer(404, "", "missing");
            bytes = found->second;
            if (const auto s = m_stalls.find(request.target); s != m_stalls.end())
                stall = s->second;
        }
        if (request.method == "HEAD")
            return testsupport::LoopbackHttpServer::Answer(
                200, "Content-Length: " + std::to_string(bytes.size()) + "\r\n", "");
        if (stall.count() > 0)
            std::this_thread::sleep_for(stall);
        const auto range = request.headers.find("range");
        if (range != request.headers.end() && range->second.rfind("bytes=", 0) == 0)
        {
            const std::size_t from = std::stoul(range->second.substr(6));
            return testsupport::LoopbackHttpServer::Answer(206,
                                                           "Content-Range: bytes " + std::to_string(from) + "-" +
                                                               std::to_string(bytes.size() - 1) + "/" +
                                                               std::to_string(bytes.size()) + "\r\n",
                                                           bytes.substr(from));
        }
        return testsupport::LoopbackHttpServer::Answer(200, "", bytes);
    }

    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::chrono::milliseconds> m_stalls;
    testsupport::LoopbackHttpServer m_server;
};

} // namespace korvandtest
