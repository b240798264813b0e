// The listening part both stand-in services share, against clients that connect and send nothing.
#include "service/LoopbackListener.h"

#include "RawHttp.h"

#include <civetweb.h>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using rawhttp::Connect;
using rawhttp::ReadUntilClosed;

int Answer(mg_connection *connection, void *)
{
    mg_send_http_ok(connection, "text/plain", 2);
    mg_write(connection, "ok", 2);
    return 200;
}

// 500 connections that stop in the middle of their request head: a plain request is still answered
// while they wait, and they are closed after a few seconds. (Waits are generous, not measurements.)
TEST(LoopbackListenerTest, IdleConnectionsLeaveOtherRequestsAnsweredAndAreClosed)
{
    LoopbackListener listener;
    QString error;
    ASSERT_TRUE(listener.Start({}, &error)) << error.toStdString();
    listener.Serve(&Answer, nullptr);
    std::vector<int> idle;
    for (int i = 0; i < 500; ++i)
    {
        const int socket = Connect(listener.Port());
        ASSERT_GE(socket, 0) << i;
        const std::string partial = "GET /idle HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ASSERT_EQ(::send(socket, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
        idle.push_back(socket);
    }
    const int plain = Connect(listener.Port());
    ASSERT_GE(plain, 0);
    const std::string request = "GET /plain HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(plain, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const std::string answer = ReadUntilClosed(plain, 20000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("ok<closed>"), std::string::npos) << answer;
    ::close(plain);
    // The first of them hears nothing but its end.
    const std::string toIdle = ReadUntilClosed(idle.front(), 20000);
    EXPECT_EQ(toIdle.substr(toIdle.size() - std::min<size_t>(toIdle.size(), 8)), "<closed>") << toIdle;
    for (const int socket : idle)
        ::close(socket);
    listener.Stop();
}

} // namespace
