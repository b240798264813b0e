// Answers whose handling belongs to a topic file that has not taken it over yet: each is logged, so
// no answer disappears unnoticed. A topic moves its function into its own file and out of this one.
#include "reader/shell/MainWindow.h"

#include "reader/shell/FileLog.h"

void MainWindow::logRouted(int code)
{
    FileLog::write("10000", QString("answer %1 routed, not handled yet").arg(code).toUtf8());
}

void MainWindow::onRecommendAnswer(const QVariantMap &)
{
    logRouted(14);
}
void MainWindow::onPdaTipsAnswer(const QVariantMap &)
{
    logRouted(15);
}
void MainWindow::onNonBorrowAnswer(const QVariantMap &, int, const QString &)
{
    logRouted(16);
}
void MainWindow::onOnlineBorrowAnswer(const QVariantMap &, int, const QString &)
{
    logRouted(20);
}
void MainWindow::onReadingBookAnswer(const QVariantMap &)
{
    logRouted(22);
}
void MainWindow::onReadingFinishedAnswer(const QVariantMap &)
{
    logRouted(33);
}

void MainWindow::showReadingFinished()
{
    FileLog::write("10000", "reading finished routed, not handled yet");
}
void MainWindow::on_online_slot()
{
    FileLog::write("10000", "online library routed, not handled yet");
}
void MainWindow::on_paseCommand_slot(QByteArray)
{
    FileLog::write("10000", "hand-off command routed, not handled yet");
}
