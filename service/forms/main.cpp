// forms-service: the stand-in forms server the forms runtime talks to in tests and in the demonstration.
//
//   forms-service --data DIR [--app NAME] [--postgres CONNECTION] [--port N] [--cert PEM] [--log FILE]
//                 [--module FILE]
//
// Serves the application folder (default "app") on 127.0.0.1: the server pages over the SQLite file
// DIR/forms.sqlite, or over PostgreSQL when a connection string is given, and the form pages and formats
// it writes below DIR/<app> (also the root of the file pages). The demonstration tables and files are made
// on the first start. With --module (the forms host's program) it also serves the client loader's
// configuration and that module below "loader". Prints "listening on <system address>" (and "loader at
// <server>" with a module) once it serves, and stops cleanly on SIGTERM or SIGINT.

#include "BaseLib/Core/DataDictionary.h"
#include "service/ServiceProgram.h"
#include "service/forms/FormsServer.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: forms-service --data DIR [--app NAME] [--postgres CONNECTION] [--port N] "
                         "[--cert PEM] [--log FILE] [--module FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    serviceprogram::BlockStopSignals();
    QCoreApplication application(argc, argv);
    InitExtendDataDictionary();
    formsservice::FormsServer::Options options;
    const bool read = serviceprogram::ReadOptionPairs(
        QCoreApplication::arguments(), [&options](const QString &name, const QString &value) {
            bool valid = true;
            if (name == "--data")
                options.dataFolder = value;
            else if (name == "--app")
                options.appFolder = value;
            else if (name == "--postgres")
                options.connection = value;
            else if (name == "--port")
                options.port = value.toInt(&valid);
            else if (name == "--cert")
                options.certificate = value;
            else if (name == "--log")
                options.requestLog = value;
            else if (name == "--module")
                options.moduleFile = value;
            else
                return false;
            return valid && options.port >= 0 && options.port <= 65535 && !options.appFolder.isEmpty() &&
                   !options.appFolder.contains('/');
        });
    if (!read || options.dataFolder.isEmpty())
        return Usage();

    formsservice::FormsServer server;
    QString error;
    if (!server.Start(options, &error))
    {
        std::fprintf(stderr, "forms-service: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listening on %s\n", server.SystemURL().toUtf8().constData());
    if (!server.LoaderServer().isEmpty())
        std::printf("loader at %s\n", server.LoaderServer().toUtf8().constData());
    std::fflush(stdout);
    serviceprogram::RunUntilStopSignal();
    server.Stop();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
