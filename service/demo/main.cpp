// platform-demo-data: makes the demonstration library of the stand-in platform service.
//
//   platform-demo-data --out DIR [--pdfs FOLDER]
//
// qvbf-make is taken from this program's own folder; every book is made by the project itself, and the
// real-world PDFs of FOLDER join as further books when it is given. Users: "reader" / "reader123" and
// "student" / "student123" of the institution "Lumora演示图书馆", and the guest.

#include "service/demo/DemoLibrary.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Covers are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    DemoLibraryOptions options;
    options.programFolder = QCoreApplication::applicationDirPath();
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2)
    {
        if (arguments[i] == "--out")
            options.outputFolder = arguments[i + 1];
        else if (arguments[i] == "--pdfs")
            options.pdfFolder = arguments[i + 1];
    }
    if (options.outputFolder.isEmpty() || arguments.size() % 2 == 0)
    {
        std::fprintf(stderr, "usage: platform-demo-data --out DIR [--pdfs FOLDER]\n");
        return 2;
    }
    QString error;
    if (!MakeDemoLibrary(options, &error))
    {
        std::fprintf(stderr, "platform-demo-data: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("demonstration library written to %s\n", options.outputFolder.toLocal8Bit().constData());
    return 0;
}
