// forms-service: the stand-in forms server the forms runtime talks to in tests and in the demonstration.
//
//   forms-service --data DIR [--app NAME] [--postgres CONNECTION] [--port N] [--cert PEM] [--log FILE]
//
// Serves the application folder (default "app") on 127.0.0.1: the server pages over the SQLite file
// DIR/forms.sqlite, or over PostgreSQL when a connection string is given, and the form pages and formats
// it writes below DIR/<app>. The demonstration table and files are made on the first start. Prints
// "listening on <system address>" once it serves and stops cleanly on SIGTERM or SIGINT.

#include "BaseLib/Core/DataDictionary.h"
#include "service/forms/FormsServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: forms-service --data DIR [--app NAME] [--postgres CONNECTION] [--port N] "
                         "[--cert PEM] [--log FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication application(argc, argv);
    InitExtendDataDictionary();
    formsservice::FormsServer::Options options;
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
        else
            return Usage();
        if (!valid || options.port < 0 || options.port > 65535 || options.appFolder.isEmpty() ||
            options.appFolder.contains('/'))
            return Usage();
    }
    if (options.dataFolder.isEmpty())
        return Usage();

    formsservice::FormsServer server;
    QString error;
    if (!server.Start(options, &error))
    {
        std::fprintf(stderr, "forms-service: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listening on %s\n", server.SystemURL().toUtf8().constData());
    std::fflush(stdout);

    const int signalDescriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    QSocketNotifier stopNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    server.Stop();
    close(signalDescriptor);
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
