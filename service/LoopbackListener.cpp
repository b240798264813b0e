/*
 * Builds a chain of listeners on loopback from the inside out: the CivetWeb server first, then the
 * gate that forwards to it, then, given a certificate, the TLS front that forwards to the gate.
 * Each stage needs the port the one behind it was really given. Start undoes everything when a
 * stage fails, and Serve attaches the handler only after a successful Start.
 */
#include "service/LoopbackListener.h"

#include <civetweb.h>

#include <vector>

LoopbackListener::~LoopbackListener()
{
    Stop();
}

bool LoopbackListener::Start(const Settings &settings, QString *error)
{
    Stop();
    const bool secure = !settings.certificate.isEmpty();
    // Behind the gate the server takes any free loopback port.
    const QByteArray listening = "127.0.0.1:0";
    // The options hold bare pointers into these byte arrays, so both must outlive mg_start2.
    const QByteArray workers = QByteArray::number(settings.workers);
    // A request holds a worker while its body is read: a read time-out frees a worker from a client that
    // stops sending.
    std::vector<const char *> options = {"listening_ports",          listening.constData(),
                                         "num_threads",              workers.constData(),
                                         "enable_directory_listing", "no",
                                         "request_timeout_ms",       "30000",
                                         nullptr};
    mg_callbacks callbacks{};
    unsigned errorCode = 0;
    char errorText[256] = {};
    mg_error_data errorData{&errorCode, errorText, sizeof errorText};
    mg_init_data init{&callbacks, nullptr, options.data()};
    m_context = mg_start2(&init, &errorData);
    if (m_context == nullptr)
    {
        *error = errorText[0] != '\0' ? QString::fromUtf8(errorText) : QString("the server did not start");
        return false;
    }
    mg_server_port ports[2] = {};
    if (mg_get_server_ports(m_context, 2, ports) < 1)
    {
        *error = "the server has no listening port";
        Stop();
        return false;
    }
    // Only the outermost stage takes the configured port: with 8443 and a certificate, the gate
    // gets any free port and the TLS front 8443.
    if (!m_gate.Start(secure ? 0 : settings.port, ports[0].port, settings.headTimeoutMs, error))
    {
        Stop();
        return false;
    }
    int port = m_gate.Port();
    if (secure)
    {
        m_tlsFront = std::make_unique<TlsFront>(static_cast<quint16>(port));
        if (!m_tlsFront->LoadCertificate(settings.certificate, error) ||
            !m_tlsFront->listen(QHostAddress::LocalHost, static_cast<quint16>(settings.port)))
        {
            // A failed listen leaves its reason in the front, which Stop destroys.
            if (error->isEmpty())
                *error = m_tlsFront->errorString();
            Stop();
            return false;
        }
        port = m_tlsFront->serverPort();
    }
    m_port = port;
    m_baseUrl = QString("%1://127.0.0.1:%2").arg(secure ? "https" : "http").arg(port);
    return true;
}

void LoopbackListener::Serve(Handler handler, void *data)
{
    // The handler belongs to this context, so each new Start needs Serve again.
    if (m_context != nullptr)
        mg_set_request_handler(m_context, "/", handler, data);
}

void LoopbackListener::Stop()
{
    // Taken down from the outside in, so that no stage outlives the one it forwards to.
    m_tlsFront.reset();
    m_gate.Stop();
    if (m_context != nullptr)
    {
        mg_stop(m_context);
        m_context = nullptr;
    }
}
