// platform-service: the stand-in platform service the reader talks to in tests and in the demo.
//
//   platform-service --data DIR [--port N] [--cert PEM] [--log FILE] [--cut-first-download BYTES]
//
// Listens on 127.0.0.1 (port 0 or none: a free port), prints "listening on <address>" once it serves,
// and stops cleanly on SIGTERM or SIGINT. With --cert (certificate and key in one PEM file) it speaks HTTPS.

#include "service/ServiceServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: platform-service --data DIR [--port N] [--cert PEM] [--log FILE] "
                         "[--cut-first-download BYTES]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Blocked before any thread starts, so every thread leaves the stop signals to the signal descriptor below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication application(argc, argv);
    ServiceServer::Options options;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i)
    {
        const QString &name = arguments[i];
        if (i + 1 >= arguments.size())
            return Usage();
        const QString value = arguments[++i];
        bool valid = true;
        if (name == "--data")
            options.dataFolder = value;
        else if (name == "--port")
            options.port = value.toInt(&valid);
        else if (name == "--cert")
            options.certificate = value;
        else if (name == "--log")
            options.requestLog = value;
        else if (name == "--cut-first-download")
            options.cutFirstDownloadAfter = value.toLongLong(&valid);
        else
            return Usage();
        if (!valid || options.port < 0 || options.port > 65535)
            return Usage();
    }
    if (options.dataFolder.isEmpty())
        return Usage();

    ServiceServer server;
    QString error;
    if (!server.Start(options, &error))
    {
        std::fprintf(stderr, "platform-service: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listening on %s\n", server.BaseUrl().toUtf8().constData());
    std::fflush(stdout);

    // The stop signals arrive as readable data, so the event loop (which runs the TLS front) ends cleanly.
    const int signalDescriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    QSocketNotifier stopNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    server.Stop();
    close(signalDescriptor);
    std::printf("stopped\n");
    return 0;
}
