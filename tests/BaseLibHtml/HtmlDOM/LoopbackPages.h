/*
 * Gives a window test its own small web server and a way to wait for what the window does with it.
 * A test fills a map from path to content type and body, asks for the full address of a path and
 * navigates there; the handler then looks the request up in the same map, under the mutex that
 * also guards additions. Waiting polls a condition while Qt events are processed, because a page
 * cannot load while the test's thread is blocked.
 */
#pragma once

// Pages and control formats served over loopback HTTP for the window tests: paths map to a content type
// and bytes; a path not held answers 404.

#include "tests/support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace htmlwndtest
{
class LoopbackPages
{
public:
    // The charset is fixed, so the html must already be bytes in GBK; a page in another encoding
    // goes through AddFile with its own content type.
    void AddPage(const std::string &path, const std::string &html) { AddFile(path, "text/html; charset=gbk", html); }
    void AddFile(const std::string &path, const std::string &contentType, const std::string &body)
    {
        std::lock_guard lock(m_mutex);
        m_files[path] = {contentType, body};
    }
    std::string Url(const std::string &path) const { return m_server.Url(path); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }

private:
    testsupport::HttpAnswer Serve(const testsupport::HttpRequest &request)
    {
        // The query does not take part in the lookup: "/taken.htm?a=1" is found as "/taken.htm".
        // Without a '?' find gives npos and substr keeps the whole target.
        std::string path = request.target.substr(0, request.target.find('?'));
        std::lock_guard lock(m_mutex);
        const auto found = m_files.find(path);
        if (found == m_files.end())
            return testsupport::LoopbackHttpServer::Answer(404, "Content-Type: text/plain\r\n", "not found");
        return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: " + found->second.first + "\r\n",
                                                       found->second.second);
    }

    std::mutex m_mutex;
    std::map<std::string, std::pair<std::string, std::string>> m_files;
    // Declared last, so the mutex and the map exist before the handler can be called and outlive
    // the server on destruction.
    testsupport::LoopbackHttpServer m_server{[this](const testsupport::HttpRequest &request) { return Serve(request); }};
};

inline bool WaitFor(const std::function<bool()> &done, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the time is up, so a condition met during the last round of events
    // still counts.
    return done();
}

inline QString ScreenshotPath(const char *name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") + QString::fromLatin1(name);
}
} // namespace htmlwndtest
