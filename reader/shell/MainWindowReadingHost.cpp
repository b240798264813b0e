// The window's side of the open book: what the opener and the tracker ask of the window, the window's
// answers to what the reading view and its toolbar report, and the reading side made on the window's
// requests and offline queue.
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"

#include "reader/data/DomDocument.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/OnlineActions.h"
#include "reader/shell/ReadingAccount.h"
#include "reader/shell/ReadingHost.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/ServiceBookInfo.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/DownWait.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"

#include <QLayout>

namespace
{

// What only the window itself does: hiding its wait and its help menu.
struct WindowSteps
{
    // Copied into WindowReadingHost, which runs it both for a plain hideWait() and when
    // checkOffline() turns an action down.
    std::function<void()> hideWait;
    std::function<void()> closeAbout;
};

// Answers the reading side's questions by asking the window at the moment of each call, so a
// change of account or connection shows up at once. It keeps a plain reference to the window,
// which must outlive it.
class WindowReadingHost : public ReadingHost
{
public:
    WindowReadingHost(MainWindow &window, WindowSteps steps) : m_window(window), m_steps(std::move(steps)) {}

    QWidget *window() override { return &m_window; }
    QStackedWidget *pages() override { return m_window.stackedWidget(); }
    CTitleBar *titleBar() override { return m_window.titleBar(); }
    ShelfList *shelfList() override { return m_window.shelfScreen().list(); }
    ShelfPage *shelfPage() override { return m_window.shelfScreen().page(); }
    ShelfController *shelfController() override { return &m_window.shelfScreen().controller(); }
    // Goes through the window's reading side, which is stored only after the ReadingSide
    // constructor has returned. The host exists before that, so this and the other members that
    // use side() are for calls made after construction.
    ReadingController &reading() override { return side().reading(); }

    DefaultShelf &shelf() override { return m_window.shelf(); }
    QString userId() const override { return m_window.account().userId(); }
    // Built afresh for each call from the account and the current online state; a caller that
    // keeps the result keeps a snapshot that no longer follows a lost connection.
    ReadingController::Account account() const override
    {
        return readingAccountOf(m_window.account(), m_window.isOnline());
    }
    bool isOnline() const override { return m_window.isOnline(); }
    bool isGuest() const override { return m_window.account().isGuest(); }
    bool isNotBorrowMode() const override { return !m_window.account().isBorrowMode(); }
    bool fillsScreen() const override { return m_window.fillsScreen(); }
    // Activating the layout redoes a pending arrangement now instead of when the event loop gets
    // to it, so sizes read afterwards are current. A window without a central widget or a layout
    // is left alone.
    void relayout() override
    {
        if (QWidget *central = m_window.centralWidget(); central && central->layout())
            central->layout()->activate();
    }
    // True means the action was refused and the caller should stop, not that the check passed. The
    // wait is hidden on refusal, since no answer will come to end it.
    bool checkOffline() override
    {
        if (!refuseOffline(&m_window, m_window.isOnline()))
            return false;
        m_steps.hideWait();
        return true;
    }

    void showWait(bool modal, const QString &text) override { m_window.showWait(modal, text); }
    void hideWait() override { m_steps.hideWait(); }
    // The wait box may not exist at all, which counts as not shown.
    bool isWaitShown() const override { return m_window.waitBox() && m_window.waitBox()->isVisible(); }
    void closeMessageBoxes(bool all) override { m_window.closeMessageBoxes(all); }
    // The prompt pointer is null until one has been made, and that counts as closed. Asking goes
    // through the pointer both times, so the null test must stay in front of isVisible().
    bool isReasonPromptOpen() const override
    {
        return m_window.lending().offers().reasonPromptIfMade() &&
               m_window.lending().offers().reasonPromptIfMade()->isVisible();
    }

    QString syncBookId() const override { return side().sync().bookId(); }
    bool isDownloading() const override { return m_window.lending().flow().state().downloading; }

    bool openWebPage(const QString &path, bool withBook, const QString &bookId) override
    {
        return openAccountPage(&m_window, m_window.account(), path, withBook, bookId);
    }
    void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) override
    {
        m_window.shelfScreen().deleteBook(path, bookId, deleteFiles);
    }
    void startDownload() override { m_window.lending().startDownload(); }
    void requestDownload(const QString &bookId) override { m_window.lending().requestDownload(bookId); }
    void requestRoleInfo(const QString &bookId) override { side().requests().requestRoleInfo(bookId); }
    void syncBook(const QString &bookId) override { side().syncBook(bookId); }
    // Asks for the marks of the book in hand, passing along the bookmarktime stored in its record,
    // so the book must already be set in the window when this is called.
    void requestServerMarks() override
    {
        const BookInHand &book = m_window.bookInHand();
        side().reading().requestServerMarks(book.bookId(), book.record().value("bookmarktime"), account());
    }
    void sendReadingRight(const QByteArray &body) override
    {
        m_window.requests().sendRouted(ServiceRequests::NonBorrow, body);
    }
    // Overwrites all three flags of the current book operation, so nothing of an earlier offer
    // remains. The values wait there until showReadingOffer() reads them back.
    void keepReadingOffer(bool purchase, bool freePda, bool reserve) override
    {
        BookOffer &offer = bookOffer();
        offer.purchase = purchase;
        offer.freePda = freePda;
        offer.reserve = reserve;
    }
    void showReadingOffer() override
    {
        const BookOffer &offer = bookOffer();
        // The order here is reserve, purchase, freePda, while keepReadingOffer() takes purchase,
        // freePda, reserve. All are bools, so a mix-up would compile: an offer kept as (true,
        // false, false) is a purchase and must arrive here as (false, true, false).
        m_window.lending().offers().showOfferBox(offer.reserve, offer.purchase, offer.freePda);
    }
    void continueDownload(bool whole) override { m_window.lending().continueDownload(whole); }
    void reloadShelf(const QString &category) override { m_window.shelfScreen().reload(category); }
    void dropPendingCommand() override { m_window.handOff().clearPending(); }
    // Tied to the reading side: nothing reaches the window once the side is gone.
    void connectReadingView(ReadWidget *view) override
    {
        // The lambdas capture this plain pointer instead of the host, so they do not depend on the
        // host object itself.
        MainWindow *window = &m_window;
        ReadingSide *reading = &side();
        QObject::connect(view, &ReadWidget::signal_deleteMark, reading, &ReadingSide::deleteMark);
        QObject::connect(view, &ReadWidget::signal_searching, reading,
                         [window](bool busy) { window->on_searching_slot(busy); });
        // The connection stores its own copy of the callback, with the reading side as the context
        // that ends it.
        QObject::connect(view, &ReadWidget::signal_closeAbout, reading, m_steps.closeAbout);
        QObject::connect(view, &ReadWidget::signal_uncheckToolBar, reading, [window] { window->uncheckToolBar(); });
        // The question about the last position replaces whatever boxes were still open.
        QObject::connect(view, &ReadWidget::signal_closeMessageBoxes, reading,
                         [window] { window->closeMessageBoxes(false); });
    }
    void finishRequests() override { m_window.requests().client().finishQuietly(); }

private:
    // Looked up on every call and not cached, because the host is built before the window has its
    // reading side.
    ReadingSide &side() const { return m_window.readingSide(); }
    // Refers to the offer inside the current operation, so what is written through it is what
    // later readers of that operation see.
    BookOffer &bookOffer() const { return m_window.lending().operations().operation().offer; }

    MainWindow &m_window;
    WindowSteps m_steps;
};

} // namespace

// Builds the host and the callbacks first, then the reading side that takes them over, and last
// the connections from its controller. The requests, the account and the offline queue must be
// there when the callbacks run; m_requests and m_offline are already used before this method ends.
void MainWindow::createReadingSide(ReadingController *given)
{
    WindowSteps steps;
    steps.hideWait = [this] { deleteWaitBox(); };
    steps.closeAbout = [this] { on_closeAbout_slot(); };

    ReadingSide::Links links;
    // The host is owned by the links and moves with them into the reading side. The steps are
    // moved into it and must not be used afterwards.
    links.host = std::make_unique<WindowReadingHost>(*this, std::move(steps));
    links.requests.sendRouted = [this](const ServiceRequest &request, const QByteArray &body,
                                       const QByteArray &context) { m_requests->sendRouted(request, body, context); };
    // Uses send() where sendRouted above uses the routed way, and passes no context. The two
    // callbacks are not interchangeable.
    links.requests.sendPlain = [this](const ServiceRequest &request, const QByteArray &body) {
        m_requests->send(request, body);
    };
    links.requests.queueOffline = [this](const QString &kind, const QVariant &value) { m_offline->queue(kind, value); };
    // The shelf controller, like the shelf screen in the callbacks below, is looked up when the
    // callback runs, so neither has to exist yet.
    links.requests.editBooks = [this](const QVariantList &moves) { m_shelfController->requestBookEdit(moves); };
    links.requests.token = [this] { return m_account->token(); };
    links.requests.online = [this] { return isOnline(); };
    links.requests.window = this;
    links.sync.send = [this](const QByteArray &body) { m_requests->sendRouted(ServiceRequests::SyncBook, body); };
    // Searches by book id and user id together, so another user's copy of the same book is not
    // taken for this one. No match gives nullopt, which differs from a book whose filepath is
    // empty.
    links.sync.shelfPath = [this](const QString &bookId) -> std::optional<QString> {
        const QDomNamedNodeMap book = shelf().findBook("bookid", bookId, "userid", m_account->userId());
        if (book.isEmpty())
            return std::nullopt;
        return attributeValue(book, "filepath");
    };
    // The last argument is deleteFiles, so a book removed through this callback loses its files as
    // well as its shelf entry.
    links.sync.deleteBook = [this](const QString &path, const QString &bookId) {
        m_shelfScreen->deleteBook(path, bookId, true);
    };
    links.sync.reloadShelf = [this] { m_shelfScreen->reload(QString()); };
    links.sync.window = this;
    // Takes over the links together with the host inside them; the local links are spent after
    // this line.
    m_readingSide = std::make_unique<ReadingSide>(m_book, given, std::move(links));

    // What the reading controller sends goes out with the window's requests, or waits in its offline queue.
    ReadingController &reading = m_readingSide->reading();
    reading.setSender(m_requests->sender());
    // With the reading side as context, this connection ends when the side is destroyed, even if
    // the window lives on.
    connect(&reading, &ReadingController::signal_send, m_readingSide.get(),
            [this](const ServiceRequest &request, const QByteArray &body) { m_requests->sendRouted(request, body); });
    connect(&reading, &ReadingController::signal_queueOffline, m_offline, &OfflineSender::queue);
    // The window is the context here, so the connection lasts until the controller or the window
    // goes.
    connect(&reading, &ReadingController::signal_keepReadingRecord, this,
            [this](const QVariantMap &record) { m_offline->keep(record, QStringLiteral("offlog")); });
}
