#pragma once

// A loopback server of named files for the loader's tests: HEAD with the size, GET whole or from a
// "Range: bytes=N-" offset (206), 404 for anything else. A file can be made to stall (the answer waits)
// or to trickle (a few bytes at a time), a path can redirect elsewhere, and HEAD can claim another size.

#include "tests/support/LoopbackHttpServer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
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
    // Drops every file and every way of answering (the requests received stay counted).
    void Forget()
    {
        std::lock_guard lock(m_mutex);
        m_files.clear();
        m_stalls.clear();
        m_trickles.clear();
        m_redirects.clear();
        m_claimedSizes.clear();
    }
    void Trickle(const std::string &path)
    {
        std::lock_guard lock(m_mutex);
        m_trickles.insert(path);
    }
    // GET and HEAD of the path answer 302 with the location.
    void Redirect(const std::string &path, const std::string &location)
    {
        std::lock_guard lock(m_mutex);
        m_redirects[path] = location;
    }
    void ClaimSize(const std::string &path, const std::string &size)
    {
        std::lock_guard lock(m_mutex);
        m_claimedSizes[path] = size;
    }
    // How many GET requests asked for the path.
    int Gets(const std::string &path) const
    {
        int count = 0;
        for (const auto &request : m_server.Requests())
            count += request.method == "GET" && request.target == path ? 1 : 0;
        return count;
    }
    // How many requests of any method asked for the path.
    int Asked(const std::string &path) const
    {
        int count = 0;
        for (const auto &request : m_server.Requests())
            count += request.target == path ? 1 : 0;
        return count;
    }
    int Port() const { return m_server.Port(); }
    std::string Url(const std::string &path) const { return m_server.Url(path); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    std::vector<testsupport::HttpRequest> Requests() const { return m_server.Requests(); }

private:
    testsupport::HttpAnswer Answer(const testsupport::HttpRequest &request)
    {
        std::string bytes;
        std::chrono::milliseconds stall{0};
        bool trickle = false;
        std::string claimedSize;
        {
            std::lock_guard lock(m_mutex);
            if (const auto redirect = m_redirects.find(request.target); redirect != m_redirects.end())
                return testsupport::LoopbackHttpServer::Answer(302, "Location: " + redirect->second + "\r\n", "");
            const auto found = m_files.find(request.target);
            if (found == m_files.end())
                return testsupport::LoopbackHttpServer::Answer(404, "", "missing");
            bytes = found->second;
            if (const auto s = m_stalls.find(request.target); s != m_stalls.end())
                stall = s->second;
            trickle = m_trickles.count(request.target) != 0;
            if (const auto c = m_claimedSizes.find(request.target); c != m_claimedSizes.end())
                claimedSize = c->second;
        }
        if (request.method == "HEAD")
            return testsupport::LoopbackHttpServer::Answer(
                200, "Content-Length: " + (claimedSize.empty() ? std::to_string(bytes.size()) : claimedSize) + "\r\n",
                "");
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
        testsupport::HttpAnswer answer = testsupport::LoopbackHttpServer::Answer(200, "", bytes);
        if (trickle)
        {
            answer.trickleBytes = 2;
            answer.tricklePauseMs = 100;
        }
        return answer;
    }

    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::chrono::milliseconds> m_stalls;
    std::set<std::string> m_trickles;
    std::map<std::string, std::string> m_redirects;
    std::map<std::string, std::string> m_claimedSizes;
    testsupport::LoopbackHttpServer m_server;
};

} // namespace korvandtest
