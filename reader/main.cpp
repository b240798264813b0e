#include "reader/common/ReaderResources.h"
#include "reader/common/ReaderVersion.h"
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/FileLog.h"
#include "reader/common/FolderDialogPrompter.h"
#include "reader/common/QtTranslations.h"
#include "reader/shell/InstanceChannel.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/ReaderSession.h"
#include "reader/common/ReaderSettings.h"
#include "reader/data/DataThreads.h"
#include "reader/shell/ScreenshotRun.h"
#include "reader/shell/StartReport.h"
#include "reader/common/SingleInstanceLock.h"
#include "reader/common/StartArguments.h"
#include "reader/common/UiText.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

QString startParameter(const QStringList &arguments)
{
    QString parameter = arguments.value(1);
    if (parameter.startsWith('&'))
        parameter.remove(0, 1);
    return parameter;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything else: the start parameter may carry a session token that no other user may read.
    StartArguments startArguments(argc, argv);
    // Answered before any window system is needed, so it works without a display.
    for (int i = 1; i < startArguments.argc(); ++i)
    {
        if (std::strcmp(startArguments.argv()[i], "--version") == 0)
        {
            std::printf("Orlisk %s\n", kReaderVersion);
            return 0;
        }
    }

    // The shelf file is read while the program starts, not while the window waits for it.
    DefaultShelf::readAhead(DataFolder::standard().bookShelfFile());
    QApplication application(startArguments.argc(), startArguments.argv());
    QApplication::setApplicationName("Orlisk");
    QApplication::setApplicationVersion(kReaderVersion);
    const FolderDialogPrompter folderDialogs;
    QStringList arguments = QApplication::arguments();
    ReaderSettings::install(ReaderSettings::fromProcess(arguments));
    const QString screenshotFile = ScreenshotRun::takeOption(arguments);
    const bool reportStart = StartReport::takeOption(arguments);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    StartArguments::takeParameterFromInput(arguments, input);

    SingleInstanceLock instanceLock;
    if (!instanceLock.tryAcquire())
    {
        // A second start only brings the running reader forward; hand-offs come through Quilfer.
        InstanceChannel::send(InstanceChannel::kActivate);
        return 0;
    }
    InstanceChannel channel;
    channel.listen();

    const std::unique_ptr<QTranslator> translator = loadQtTranslations();
    if (translator)
        QApplication::installTranslator(translator.get());
    initReaderResources();
    installUiFontFallback();

    std::unique_ptr<StartReport> startReport;
    if (reportStart)
        startReport = std::make_unique<StartReport>();
    std::unique_ptr<ScreenshotRun> screenshot;
    if (!screenshotFile.isEmpty())
        screenshot = std::make_unique<ScreenshotRun>(screenshotFile);

    int result = 0;
    {
        ReaderSession session;
        CLoginDialog &dialog = session.loginDialog();
        dialog.setWindowTitle(InstanceChannel::kWindowTitle);
        if (screenshot)
            screenshot->watch(session.mainWindow());
        if (arguments.size() >= 2)
        {
            dialog.handleStartParameter(startParameter(arguments));
        }
        else
        {
            dialog.checkUpdate(true);
            if (dialog.isOnline(true))
                dialog.show();
        }
        FileLog::close();
        result = QApplication::exec();
        if (screenshot)
            result = screenshot->result();
    }
    // What waits to be written lands whole, and no writer outlives what it uses.
    finishDataThreads();
    return result;
}
