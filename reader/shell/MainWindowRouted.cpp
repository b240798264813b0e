// Answers whose handling belongs to a topic file that has not taken it over yet: each is logged, so
// no answer disappears unnoticed. A topic moves its function into its own file and out of this one.
#include "reader/shell/MainWindow.h"

#include "reader/shell/FileLog.h"

void MainWindow::logRouted(int code)
{
    FileLog::write("10000", QString("answer %1 routed, not handled yet").arg(code).toUtf8());
}

void MainWindow::onEditBookAnswer(const QVariantMap &, int, const QString &)
{
    logRouted(4);
}
void MainWindow::onCatalogueAnswer(const QVariantMap &)
{
    logRouted(11);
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
void MainWindow::onBookListAnswer(const QVariantMap &)
{
    logRouted(17);
}
void MainWindow::onRoleInfoAnswer(const QVariantMap &)
{
    logRouted(18);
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
void MainWindow::onBookButtonAnswer(const QVariantMap &)
{
    logRouted(34);
}
void MainWindow::onShelfSyncAnswer(const QVariantMap &, int)
{
    logRouted(35);
}
void MainWindow::onBookSyncAnswer(const QVariantMap &, int)
{
    logRouted(36);
}
void MainWindow::onBookMovedAnswer(const QVariantMap &, int)
{
    logRouted(38);
}
void MainWindow::onHistoryAnswer(const QVariantMap &, int)
{
    logRouted(40);
}
void MainWindow::onHistoryDeletedAnswer(const QVariantMap &, int)
{
    logRouted(41);
}

void MainWindow::requestServerMarks()
{
    FileLog::write("10000", "server marks request routed, not handled yet");
}
void MainWindow::startReading()
{
    FileLog::write("10000", "start of reading routed, not handled yet");
}
void MainWindow::showReadingFinished()
{
    FileLog::write("10000", "reading finished routed, not handled yet");
}
void MainWindow::on_readed_slot()
{
    FileLog::write("10000", "reading history routed, not handled yet");
}
void MainWindow::on_online_slot()
{
    FileLog::write("10000", "online library routed, not handled yet");
}
void MainWindow::on_reloadShelf_slot(QString)
{
    FileLog::write("10000", "shelf reload routed, not handled yet");
}
void MainWindow::on_paseCommand_slot(QByteArray)
{
    FileLog::write("10000", "hand-off command routed, not handled yet");
}
