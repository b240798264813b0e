// Loans of the main window: book operations (download, borrow, reservation, renewal, return), returning
// and releasing books that leave the shelf. The book-operations controller reads the answers; the window
// carries out the steps it asks for.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/DownloadsController.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

void MainWindow::returnBooks(const QStringList &paths)
{
    QVariantList entries;
    for (const QString &path : paths)
    {
        const QDomNamedNodeMap record = m_shelf.findBook("userid", m_account->userId(), "filepath", path);
        if (record.isEmpty())
            entries.append(BorrowRequests::returnEntry(QFileInfo(path).baseName(), QString()));
        else
            entries.append(
                BorrowRequests::returnEntry(attributeValue(record, "bookid"), attributeValue(record, "readprogress")));
    }
    if (entries.isEmpty())
        return;
    if (!isOnline())
    {
        m_offline->queue(QStringLiteral("bookdel"), entries);
        return;
    }
    m_requests->send(ServiceRequests::ReturnBooks, BorrowRequests::returnBody(QString::fromUtf8(m_account->token()), ReaderSettings::current().appVersion(),
                                           connectionStateText(), entries));
}

void MainWindow::releaseBooks(const QStringList &paths)
{
    QVariantList entries;
    for (const QString &path : paths)
        entries.append(QVariantMap{{"bookid", QFileInfo(path).baseName()}});
    if (entries.isEmpty())
        return;
    if (!isOnline())
    {
        m_offline->queue(QStringLiteral("bookdel"), entries);
        return;
    }
    m_requests->send(ServiceRequests::ReleaseBooks, BorrowRequests::releaseBody(QString::fromUtf8(m_account->token()), QDateTime::currentDateTime(), entries));
}

void MainWindow::connectBookOperationAnswers()
{
    BookOperationsController *books = m_bookOps.get();
    books->setDownloadState(m_downloadFlow->state());
    connect(books, &BookOperationsController::signal_message, this,
            [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
                showMessageBox(this, icon, title, text);
            });
    connect(books, &BookOperationsController::signal_tip, this, [this](const QString &text) { showTip(this, text); });
    connect(books, &BookOperationsController::signal_waitDone, this, &MainWindow::deleteWaitBox);
    connect(books, &BookOperationsController::signal_recordChanged, this, [this](const QDomNamedNodeMap &record) {
        if (m_shelfPage)
            m_shelfPage->refreshBook(true, attributeValue(record, "filepath"), record);
    });
    connect(books, &BookOperationsController::signal_offerWanted, this,
            [this](const QString &text, int kind) { m_offers->offerAction(text, QString(), kind); });
    connect(books, &BookOperationsController::signal_offerBoxRearmed, this, [this] { m_offers->offerBoxArmed() = true; });
    connect(books, &BookOperationsController::signal_bookAttributes, &m_book, &BookInHand::setAttributes);
    connect(books, &BookOperationsController::signal_bookOperation, m_readingSide.get(), &ReadingSide::editBook);
    connect(books, &BookOperationsController::signal_backToShelf, m_readingSide.get(), &ReadingSide::backToShelf);
    connect(books, &BookOperationsController::signal_wholeBookWanted, this, [this](int condition) {
        startOperationDownload();
        m_readingSide->backToShelf();
        if (condition == 1)
            m_readingSide->requestBookInfo(true);
    });
    connect(books, &BookOperationsController::signal_downloadAddressKnown, this, [this] {
        if (!downloads().isRunning())
            m_readingSide->opener().leaveReading(true);
        m_readingSide->requestBookInfo(false);
    });
}
