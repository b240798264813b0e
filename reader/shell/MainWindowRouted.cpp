// Answers whose handling belongs to a topic file that has not taken it over yet: each is logged, so
// no answer disappears unnoticed. A topic moves its function into its own file and out of this one.
#include "reader/shell/MainWindow.h"

#include "reader/data/FileLog.h"

void MainWindow::logRouted(int code)
{
    FileLog::write("10000", QString("answer %1 routed, not handled yet").arg(code).toUtf8());
}
