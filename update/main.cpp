// update: offers the reader's new release, fetches, checks and installs it, and starts the reader again.
//
//   update [--update-public-key PEM] [reader settings such as --client-api-url URL --ca-file PEM] ANSWER
//
// ANSWER is the platform's update answer (JSON). Without one, or when it offers nothing newer than the
// installed reader, the program ends with 0 at once.

#include "reader/common/FolderDialogPrompter.h"
#include "reader/common/ReaderSettings.h"
#include "update/MainWindow.h"
#include "update/UpdateSettings.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const FolderDialogPrompter folderDialogs;
    QTranslator translator;
    if (translator.load(":/MainWindow/qt_zh_CN.qm"))
        QApplication::installTranslator(&translator);

    QStringList arguments = QApplication::arguments();
    ReaderSettings::install(ReaderSettings::fromProcess(arguments));
    const UpdateSettings settings = UpdateSettings::fromProcess(arguments);
    if (arguments.size() < 2)
        return 0;

    MainWindow window(arguments[1].toUtf8(), QString(), settings);
    if (!window.isOffered())
        return 0;
    window.show();
    return QApplication::exec();
}
