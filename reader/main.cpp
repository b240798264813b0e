#include "reader/ReaderVersion.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window system is needed, so it works without a display.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf("Orlisk %s\n", kReaderVersion);
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("Orlisk");
    QApplication::setApplicationVersion(kReaderVersion);
    return 0;
}
