// Book downloads of the main window: the download flow's wishes carried out on the window (waits, boxes,
// the book's shelf entry) and the progress on the book's shelf entry.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/view/DownWait.h"
#include "reader/view/ShelfList.h"

void MainWindow::startDownload()
{
    m_downloadFlow->start(m_book.record());
}

void MainWindow::requestDownload(const QString &bookId)
{
    m_downloadFlow->request(bookId);
}

void MainWindow::startOperationDownload()
{
    // The book is the one in hand and its present file path goes along, unlike
    // startListedDownload, which takes the id from the book values and passes no path. Both turn
    // edit condition 1 into a flag.
    m_downloadFlow->startOperation(m_bookOps->operation(), m_book.editCondition() == 1, m_readingSide->reading().bookPath(),
                                   m_book.bookId());
}

void MainWindow::startListedDownload()
{
    m_downloadFlow->startListed(m_bookOps->operation(), m_book.editCondition() == 1, m_book.values().value("bookid"));
}

void MainWindow::stopDownloader()
{
    m_downloadFlow->stop();
}

DownloadsController &MainWindow::downloads() const
{
    return m_downloadFlow->controller();
}

// Connects the download flow to the window. The flow must exist before this call, and the book
// operations and offers are created at the end, after the flow has its host and connections.
// Widgets such as the shelf page are looked up when a signal arrives, so they may be missing or
// replaced meanwhile.
void MainWindow::createDownloadsController()
{
    // The order of these four callbacks is their only labelling: user id, token, service address,
    // book folder. They read the account at each call, so a change of user is followed.
    m_downloadFlow->setHost({[this] { return m_account->userId(); }, [this] { return QString::fromUtf8(m_account->token()); },
                             [this] { return m_account->serviceBase() + "/api"; },
                             [this](const QString &bookId) { return m_readingSide->bookFolder(bookId); }});
    DownloadFlow *flow = m_downloadFlow.get();
    connect(flow, &DownloadFlow::signal_message, this,
            [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
                showMessageBox(this, icon, title, text);
            });
    // The wait box is shown only while the cover view is on; otherwise the signal has no effect
    // here.
    connect(flow, &DownloadFlow::signal_waitWanted, this, [this] {
        if (m_coverView)
            showWait(false, QStringLiteral("下载中..."));
    });
    connect(flow, &DownloadFlow::signal_waitDone, this, &MainWindow::deleteWaitBox);
    connect(flow, &DownloadFlow::signal_bookInHand, this,
            [this](const QString &bookId) { m_book.values().insert("bookid", bookId); });
    connect(flow, &DownloadFlow::signal_catalogueWanted, this,
            [this](const QString &bookId) { m_readingSide->requests().requestCatalogue(bookId); });
    // The receiver is the reading side, not the window, so this connection ends when that object
    // is destroyed.
    connect(flow, &DownloadFlow::signal_operationWanted, m_readingSide.get(), &ReadingSide::editBook);
    connect(flow, &DownloadFlow::signal_tileWanted, this, &MainWindow::connectTileProgress);
    connect(flow, &DownloadFlow::signal_fileMoved, this, [this](const QString &bookId, const QString &) {
        if (m_shelfPage)
            m_shelfPage->updateBook(false, bookId, m_shelf.findBook("userid", m_account->userId(), "bookid", bookId));
    });
    connect(flow, &DownloadFlow::signal_bookFileChanged, this,
            [this](const QString &path) { m_readingSide->reading().setBookPath(path); });
    connect(flow, &DownloadFlow::signal_written, this, [this](const QDomNamedNodeMap &record, bool complete) {
        const QString path = attributeValue(record, "filepath");
        // The entry is found by file path, and there is none without a shelf page. Opening needs
        // all three: the book was asked for from the history, its entry is shown, and the file is
        // complete. A partly written file therefore only refreshes its entry.
        const std::optional<ShelfEntry> item = m_shelfPage ? m_shelfPage->bookEntry(true, path) : std::nullopt;
        if (m_book.isOpenedFromHistory() && item && complete)
        {
            // The user asked for this book on the history page and waits for it to open.
            m_downloadFlow->clearForOpening();
            m_readingSide->open(item->book);
        }
        else if (m_shelfPage)
        {
            m_shelfPage->refreshBook(true, path, record);
        }
    });
    // The message comes first, then the book at the given path is returned.
    connect(flow, &DownloadFlow::signal_failed, this, [this](const QString &, const QString &returnPath) {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("下载"), QStringLiteral("下载失败。"));
        returnBooks({returnPath});
    });
    connect(flow, &DownloadFlow::signal_bookRemoved, this, [this](const QString &bookId) {
        if (m_shelfList)
            m_shelfList->removeBook(bookId, true);
    });
    connect(&flow->controller(), &DownloadsController::finished, this, &MainWindow::on_finishDownload_slot);
    // Progress arrives on the window; the shelf page shows it on the entry of the book downloaded, wherever
    // that entry is after the shelf was shown again.
    connect(&flow->controller(), &DownloadsController::progressed, this, [this](qreal percent, const QString &speed) {
        if (m_shelfPage)
            m_shelfPage->forwardProgress(percent, speed);
    });
    createBookOperations();
    createOffers();
}

// Marks the shelf entry of the downloading book as the one showing progress, at most once per
// download state. It needs a running worker, a shelf page and a shown entry.
void MainWindow::connectTileProgress(const QString &bookId)
{
    if (m_downloadFlow->state().progressConnected || !m_downloadFlow->worker() || !m_shelfPage)
        return;
    if (!m_shelfPage->shownBook(false, bookId))
        return;
    m_shelfPage->showDownloadOf(bookId);
    m_shelfPage->updateBook(false, bookId, m_shelf.findBook("userid", m_account->userId(), "bookid", bookId));
    // Set only after every check has passed: a call that came too early, say before the entry was
    // shown, leaves it false and a later signal can try again.
    m_downloadFlow->state().progressConnected = true;
}

void MainWindow::on_finishDownload_slot()
{
    closeMessageBoxes(false);
    // When the flow reports false, the book values, the opening and the wait box stay as they are;
    // only the message boxes have been closed by then.
    if (!m_downloadFlow->finish())
        return;
    m_book.values().clear();
    // offerBoxArmed() returns a reference, so this assignment changes the state held by the offers
    // controller.
    m_offers->offerBoxArmed() = true;
    m_book.endOpening();
    deleteWaitBox();
}
