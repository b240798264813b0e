// platform-service: the stand-in platform service the reader talks to in tests and in the demo.
//
//   platform-service --data DIR [--port N] [--cert PEM] [--log FILE] [--cut-first-download BYTES]
//                    [--missing-file-status STATUS] [--full-disk-when FILE]
//
// Listens on 127.0.0.1 (port 0 or none: a free port), prints "listening on <address>" once it serves,
// and stops cleanly on SIGTERM or SIGINT. With --cert (certificate and key in one PEM file) it speaks HTTPS.

#include "service/ServiceProgram.h"
#include "service/ServiceServer.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: platform-service --data DIR [--port N] [--cert PEM] [--log FILE] "
                         "[--cut-first-download BYTES] [--missing-file-status STATUS] [--full-disk-when FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    serviceprogram::BlockStopSignals();
    QCoreApplication application(argc, argv);
    ServiceServer::Options options;
    const bool read = serviceprogram::ReadOptionPairs(
        QCoreApplication::arguments(), [&options](const QString &name, const QString &value) {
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
            else if (name == "--full-disk-when")
                options.fullDiskWhen = value;
            else if (name == "--missing-file-status")
            {
                options.missingBookFileStatus = value.toInt(&valid);
                valid = valid && options.missingBookFileStatus >= 400 && options.missingBookFileStatus <= 599;
            }
            else
                return false;
            return valid && options.port >= 0 && options.port <= 65535;
        });
    if (!read || options.dataFolder.isEmpty())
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
    serviceprogram::RunUntilStopSignal();
    server.Stop();
    std::printf("stopped\n");
    return 0;
}
