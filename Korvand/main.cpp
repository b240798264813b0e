// Korvand, the client loader: fills the framework's registries, shows its dialog and runs the start-up
// worker behind it; the process ends when the dialog closes, without waiting for a worker still running.

#include "Korvand/LoaderApp.h"
#include "Korvand/Registrations.h"
#include "Korvand/StartupWorker.h"
#include "Korvand/ui/LoaderDialog.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef KORVAND_BUILD_PUBLIC_KEY
#include "Korvand/KorvandBuildKey.h"
#endif

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    {
        std::printf("Korvand %s\n", kLoaderVersion);
        return 0;
    }
    QApplication application(argc, argv);
    RegisterLoaderClasses();

    static CLoaderApp app;
    CStartupOptions options;
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
#ifdef KORVAND_BUILD_PUBLIC_KEY
    options.serverKey = kKorvandServerKey;
#endif

    CLoaderDlg dialog;
    QTimer::singleShot(0, &dialog, [&dialog, options] {
        std::thread([&dialog, options] { CStartupWorker(app, dialog, options).Run(); }).detach();
    });
    const int result = dialog.exec();
    std::fflush(nullptr);
    // A worker still running (the user cancelled during a download) ends with the process.
    std::_Exit(result == QDialog::Accepted ? 0 : 1);
}
