// The window's side of opening a book and of its reading records: what the opener and the tracker ask
// of the window, and the window's answers to what the reading view and its toolbar report.
#include "reader/shell/MainWindow.h"

#include "reader/net/PlatformClient.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingHost.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/DownWait.h"
#include "reader/view/ReadWidget.h"

#include <QLayout>

class WindowReadingHost : public ReadingHost
{
public:
    explicit WindowReadingHost(MainWindow &window) : m_window(window) {}

    QWidget *window() override { return &m_window; }
    QStackedWidget *pages() override { return m_window.m_stackedWidget; }
    CTitleBar *titleBar() override { return m_window.m_titleBar; }
    ShelfList *shelfList() override { return m_window.m_shelfScreen->list(); }
    ShelfPage *shelfPage() override { return m_window.m_shelfScreen->page(); }
    ShelfController *shelfController() override { return m_window.m_shelfController; }
    ReadingController &reading() override { return *m_window.m_reading; }

    DefaultShelf &shelf() override { return m_window.shelf(); }
    QString userId() const override { return m_window.userId(); }
    QMap<QString, QString> &currentRecord() override { return m_window.m_currentRecord; }
    ReadingController::Account account() const override { return m_window.readingAccount(); }
    bool isOnline() const override { return m_window.isOnline(); }
    bool isGuest() const override { return m_window.isGuest(); }
    bool isNotBorrowMode() const override { return m_window.isNotBorrowMode(); }
    bool fillsScreen() const override { return m_window.fillsScreen(); }
    void relayout() override
    {
        if (QWidget *central = m_window.centralWidget(); central && central->layout())
            central->layout()->activate();
    }
    bool checkOffline() override { return m_window.checkOffline(); }

    void showWait(bool modal, const QString &text) override { m_window.showWait(modal, text); }
    void hideWait() override { m_window.deleteWaitBox(); }
    bool isWaitShown() const override { return m_window.waitBox() && m_window.waitBox()->isVisible(); }
    void closeMessageBoxes(bool all) override { m_window.closeMessageBoxes(all); }
    bool isReasonPromptOpen() const override
    {
        return m_window.m_lending->offers().reasonPromptIfMade() &&
               m_window.m_lending->offers().reasonPromptIfMade()->isVisible();
    }

    bool isOnShelf() const override { return m_window.m_onShelf; }
    void setOnShelf(bool onShelf) override { m_window.m_onShelf = onShelf; }
    void setOpeningBook(std::optional<QString> bookId) override { m_window.m_openingBookId = std::move(bookId); }
    void setOpenRequested(bool requested) override { m_window.m_openRequested = requested; }
    void setOpenedFromHistory(bool fromHistory) override { m_window.m_lending->openedFromHistory() = fromHistory; }
    QString syncBookId() const override { return m_window.m_bookSync->bookId(); }
    bool isDownloading() const override { return m_window.m_lending->flow().state().downloading; }

    bool openWebPage(const QString &path, bool withBook, const QString &bookId) override
    {
        return m_window.openWebPage(path, withBook, bookId);
    }
    void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) override
    {
        m_window.m_shelfScreen->deleteBook(path, bookId, deleteFiles);
    }
    void startDownload() override { m_window.m_lending->startDownload(); }
    void requestRoleInfo(const QString &bookId) override { m_window.m_bookRequests->requestRoleInfo(bookId); }
    void syncBook(const QString &bookId) override { m_window.syncBook(bookId); }
    void requestServerMarks() override
    {
        m_window.m_reading->requestServerMarks(m_window.m_currentRecord.value("bookid"),
                                               m_window.m_currentRecord.value("bookmarktime"), m_window.readingAccount());
    }
    void sendReadingRight(const QByteArray &body) override
    {
        m_window.sendRouted(ServiceRequests::NonBorrow, body);
    }
    void setBookAttribute(const QString &bookId, const QString &name, const QString &value) override
    {
        m_window.setBookAttribute(bookId, name, value);
    }
    void reloadShelf() override { m_window.m_shelfScreen->reload(QString()); }
    void dropPendingCommand() override
    {
        m_window.m_handOff->clearPending();
    }
    void connectReadingView(ReadWidget *view) override
    {
        MainWindow *window = &m_window;
        QObject::connect(view, &ReadWidget::signal_deleteMark, window, &MainWindow::on_deleteMark_slot);
        QObject::connect(view, &ReadWidget::signal_searching, window, &MainWindow::on_searching_slot);
        QObject::connect(view, &ReadWidget::signal_closeAbout, window, &MainWindow::on_closeAbout_slot);
        QObject::connect(view, &ReadWidget::signal_uncheckToolBar, window, &MainWindow::uncheckToolBar);
        // The question about the last position replaces whatever boxes were still open.
        QObject::connect(view, &ReadWidget::signal_closeMessageBoxes, window,
                         [window] { window->closeMessageBoxes(false); });
    }
    void finishRequests() override { m_window.m_client->finishQuietly(); }

private:
    MainWindow &m_window;
};

void MainWindow::createBookOpener()
{
    m_readingHost = std::make_unique<WindowReadingHost>(*this);
    m_tracker = std::make_unique<ReadingTracker>(*m_readingHost);
    m_opener = std::make_unique<BookOpener>(*m_readingHost, *m_tracker);
    m_tracker->setOpener(m_opener.get());
}
