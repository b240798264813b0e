#pragma once

// CivetWeb on 127.0.0.1 behind a gate that hands it only connections whose request head has come,
// speaking HTTPS through a TLS front before the gate when a certificate is given: the listening part both
// stand-in services share. With HTTPS, Start and Stop run on the thread of the Qt event loop.

#include "service/ConnectionGate.h"
#include "service/TlsFront.h"

#include <QString>

#include <memory>

struct mg_connection;
struct mg_context;

class LoopbackListener
{
public:
    struct Settings
    {
        int port = 0;          // 0: a free port
        QString certificate;   // PEM with the certificate and its private key; empty for HTTP
        int workers = 16;      // requests served at once
        // A connection that has not sent its whole request head by then is closed.
        int headTimeoutMs = 5000;
    };
    using Handler = int (*)(mg_connection *connection, void *data);

    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    // Listens (requests are refused until Serve); false with the reason when nothing listens.
    bool Start(const Settings &settings, QString *error);
    // Every request from now on goes to the handler.
    void Serve(Handler handler, void *data);
    void Stop();
    // "http://127.0.0.1:<port>" or "https://...".
    QString BaseUrl() const { return m_baseUrl; }
    int Port() const { return m_port; }

private:
    std::unique_ptr<TlsFront> m_tlsFront;
    ConnectionGate m_gate;
    mg_context *m_context = nullptr;
    QString m_baseUrl;
    int m_port = 0;
};
