#pragma once

#include <QString>

#include <atomic>
#include <thread>

// Stands before the HTTP server on 127.0.0.1. It takes each connection and waits, on one thread for all
// of them, until the client has sent its whole request head; only then is the connection handed to the
// server behind (and the bytes passed both ways). A connection whose head has not come within the time
// limit is closed, so clients that send nothing never hold one of the server's workers.
class ConnectionGate
{
public:
    ConnectionGate() = default;
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate &) = delete;
    ConnectionGate &operator=(const ConnectionGate &) = delete;

    // Listens on 127.0.0.1:port (0: a free port); false with the reason when it cannot.
    bool Start(int port, int backendPort, int headTimeoutMs, QString *error);
    void Stop();
    int Port() const { return m_port; }

private:
    void Run();

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    int m_backendPort = 0;
    int m_headTimeoutMs = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
