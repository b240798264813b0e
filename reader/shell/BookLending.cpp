/*
 * Ties the download flow, the book operations and the offers to the window, mostly by connecting
 * their signals to lambdas that act on the roles given to attach. A click on a shelf entry goes
 * through toggleDownload, which fills the book in hand and starts the flow; progress and results
 * come back as signals that end on the shelf page or in finishDownload. The flow's state is also
 * handed to the operations and the offers, so changes to its flags concern all three. The roles
 * must be attached before a method uses them, whereas the shelf page may be absent and is checked
 * at each use.
 */
#include "reader/shell/BookLending.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/FileLog.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/DownloadsController.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/shell/WindowRoles.h"
#include "reader/view/DownWait.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QDateTime>
#include <QFileInfo>

// The flow works on the given controller, or on an own one made only when none is given. The
// initialisers depend on the member order in the class: m_ownDownloads precedes m_flow, and
// m_offers comes last because it takes the operations and the flow's state. Destruction runs in
// reverse, so the flow goes before its own controller.
BookLending::BookLending(ShelfController &shelf, DownloadsController *downloads, ReadRules &rules,
                         QWidget *dialogParent)
    : m_shelf(shelf), m_ownDownloads(downloads ? nullptr : std::make_unique<DownloadsController>()),
      m_flow(std::make_unique<DownloadFlow>(shelf.shelf(), downloads ? *downloads : *m_ownDownloads)),
      m_operations(std::make_unique<BookOperationsController>(shelf.shelf())),
      m_offers(std::make_unique<OffersController>(shelf.shelf(), *m_operations, m_flow->state(), rules, dialogParent))
{
}

// Defined here because the header only forward-declares the types held by unique_ptr, and
// destroying them needs their full definitions.
BookLending::~BookLending() = default;

void BookLending::setShelfPage(ShelfPage *page)
{
    // Held as a QPointer, so it turns null by itself when the page is destroyed.
    m_page = page;
}

DownloadsController &BookLending::downloads() const
{
    return m_flow->controller();
}

void BookLending::attach(const Roles &roles)
{
    // The roles are stored first, since the connect methods dereference m_roles and their lambdas
    // keep referring to the Roles held there. Calling this twice would connect each signal twice.
    m_roles.emplace(roles);
    connectFlow();
    connectOperations();
    connectOffers();
}

bool BookLending::isDownloading() const
{
    return m_flow->state().downloading;
}

void BookLending::startDownload()
{
    // Takes the book from the record in hand, so a caller has to fill that record first, as
    // toggleDownload does.
    m_flow->start(m_roles->book.record());
}

void BookLending::keepReadingOffer(bool purchase, bool freePda, bool reserve)
{
    // Kept in the current operation until showReadingOffer reads it back; a change of operation in
    // between would change what is shown.
    BookOffer &offer = m_operations->operation().offer;
    offer.purchase = purchase;
    offer.freePda = freePda;
    offer.reserve = reserve;
}

void BookLending::showReadingOffer()
{
    const BookOffer &offer = m_operations->operation().offer;
    // The order differs from keepReadingOffer: reserve comes first here and last there. All three
    // are bools, so the compiler would not notice a swap.
    m_offers->showOfferBox(offer.reserve, offer.purchase, offer.freePda);
}

void BookLending::requestDownload(const QString &bookId)
{
    m_flow->request(bookId);
}

void BookLending::startOperationDownload()
{
    // Edit condition 1 is passed on as a flag; signal_borrowedOnline sets it just before calling
    // this. The path and the book id come from the reading side and the book in hand, so both must
    // still name the book of the operation.
    m_flow->startOperation(m_operations->operation(), m_roles->book.editCondition() == 1,
                           m_roles->readingSteps.bookPath(), m_roles->book.bookId());
}

void BookLending::startListedDownload()
{
    // Names the book by the wanted id instead of the record's, because a book just listed need not
    // be the one in hand yet.
    m_flow->startListed(m_operations->operation(), m_roles->book.editCondition() == 1, m_roles->book.wantedBookId());
}

void BookLending::stopDownload()
{
    m_flow->stop();
}

// Chooses by the text of the entry's action: an empty text or "暂停下载" pauses, "开始阅读" opens the
// book, and any other text starts or resumes the download. The texts must match those the entries
// carry, as an unknown one falls through to a download.
void BookLending::toggleDownload(const ShelfEntry &entry)
{
    DefaultShelf &shelf = m_shelf.shelf();
    DownloadFlow::State &state = m_flow->state();
    const QString bookId = entry.bookId();
    const QString action = entry.actionText();
    const QDomNamedNodeMap record = shelf.findBook("userid", m_roles->account.userId(), "bookid", bookId);
    if (action.isEmpty() || action == QStringLiteral("暂停下载"))
    {
        // The values are gathered first and written together below. The current part is read
        // before stopDownload, so that it does not depend on what stopping does to the worker.
        QMap<QString, QString> values;
        if (attributeValue(record, "qvbfflag") == "false" && m_flow->worker())
            values.insert("part", QString::number(m_flow->worker()->currentPart()));
        stopDownload();
        if (CDownWait *wait = m_roles->waits.waitBox())
        {
            wait->setText(QString());
            wait->setDialogMode(true);
        }
        values.insert("download", "-1");
        values.insert("downprogress", QString::number(entry.downloadProgressValue()));
        // Remembers that the whole book was coming down. When the download is resumed, the "false"
        // stored here sets fullDownload again; without it the resumed download would no longer
        // count as a full one.
        if (state.fullDownload)
            values.insert("downloadall", "false");
        // A book without a shelf record gets nothing written, but the flags below are still reset.
        if (record.count() > 0)
        {
            shelf.setAttributes(record, values);
            shelf.save();
        }
        // Clears the running and the requested flag together. If downloading stayed true, the
        // check further down would turn away a download of any other book.
        state.downloading = false;
        state.idle = true;
        state.requested = false;
        if (m_page)
            m_page->showPaused(bookId, record);
        return;
    }
    if (action == QStringLiteral("开始阅读"))
    {
        // Nothing happens while this very book is still downloading; a download of another book
        // does not hinder the opening.
        if (!(state.downloading && state.bookId == bookId))
            m_roles->readingSteps.openBook(entry);
        return;
    }
    // One download runs at a time, so a second book is turned away with a warning before its
    // record or the book in hand is touched.
    if (state.downloading && state.bookId != bookId)
    {
        showMessageBox(m_roles->frame.window(), QMessageBox::Warning, QStringLiteral("警告"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    if (record.count() == 0)
        return;
    // The counterpart of the pause above: a stored "false" means that a full download was
    // interrupted.
    if (attributeValue(record, "downloadall") == "false")
        state.fullDownload = true;
    m_roles->book.setWantedBookId(bookId);
    // The attribute is written before the record in hand is built from the same attributes, and
    // the record must be in place before startDownload, which passes it to the flow.
    shelf.setAttribute(record, "download", "-1");
    shelf.save();
    m_roles->book.record() = ShelfBook::fromAttributes(record);
    startDownload();
}

// The two ways end differently. With whole set, fullDownload is raised and a "Download" operation
// is asked for, whose answer leads on to the download. Otherwise the record is marked with
// downloadall "true" and the window goes back to the shelf; no download is started here.
void BookLending::continueDownload(bool whole)
{
    // The wait is shown only when the page's list is not in list view.
    if (m_page && m_page->list() && !m_page->list()->isListView())
        m_roles->waits.showWait(false, QStringLiteral("下载中..."));
    if (whole)
    {
        // Set before the operation is asked for, so that the flag already stands when the answer
        // arrives.
        m_flow->state().fullDownload = true;
        m_roles->book.setWantedBookId(m_roles->book.record().bookId);
        m_roles->readingSteps.editBook(QStringLiteral("Download"));
        return;
    }
    // Skips the write, and with it a save of the shelf, when the mark is already there; an empty
    // value counts as not marked.
    if (m_roles->book.record().downloadAll != "true")
        m_roles->readingSteps.setRecordAttribute("downloadall", "true");
    m_roles->readingSteps.backToShelf();
}

void BookLending::connectFlow()
{
    const Roles &roles = *m_roles;
    // The host gets functions instead of values, so each call reads the account as it is then, for
    // instance after another user has signed in.
    m_flow->setHost({[&roles] { return roles.account.userId(); },
                     [&roles] { return QString::fromUtf8(roles.account.token()); },
                     [&roles] { return roles.account.apiBase(); },
                     [&roles](const QString &bookId) { return roles.account.bookFolder(bookId); }});
    DownloadFlow *flow = m_flow.get();
    connect(flow, &DownloadFlow::signal_message, this,
            [&roles](QMessageBox::Icon icon, const QString &title, const QString &text) {
                showMessageBox(roles.frame.window(), icon, title, text);
            });
    connect(flow, &DownloadFlow::signal_waitWanted, this, [&roles] { roles.waits.showDownloadingWait(); });
    connect(flow, &DownloadFlow::signal_waitDone, this, [&roles] { roles.waits.hideWait(); });
    connect(flow, &DownloadFlow::signal_bookInHand, this,
            [&roles](const QString &bookId) { roles.book.setWantedBookId(bookId); });
    connect(flow, &DownloadFlow::signal_catalogueWanted, this,
            [&roles](const QString &bookId) { roles.readingSteps.bookRequests().requestCatalogue(bookId); });
    connect(flow, &DownloadFlow::signal_operationWanted, this,
            [&roles](const QString &condition) { roles.readingSteps.editBook(condition); });
    connect(flow, &DownloadFlow::signal_entryProgressWanted, this, &BookLending::showEntryProgress);
    // The record is looked up again at the time of the signal, so the entry is drawn from what the
    // shelf holds after the move.
    connect(flow, &DownloadFlow::signal_fileMoved, this, [this, &roles](const QString &bookId, const QString &) {
        if (m_page)
            m_page->updateBook(false, bookId,
                               m_shelf.shelf().findBook("userid", roles.account.userId(), "bookid", bookId));
    });
    connect(flow, &DownloadFlow::signal_bookFileChanged, this,
            [&roles](const QString &path) { roles.readingSteps.setBookPath(path); });
    // Opens the book only if it was asked for on the history page, its entry is found and the
    // files are complete. In the other cases the entry is just redrawn, provided there is a page;
    // an incomplete book from the history page therefore only gets its entry updated.
    connect(flow, &DownloadFlow::signal_written, this, [this, &roles](const QDomNamedNodeMap &record, bool complete) {
        const QString path = attributeValue(record, "filepath");
        const std::optional<ShelfEntry> item = m_page ? m_page->bookEntry(true, path) : std::nullopt;
        if (m_roles->book.isOpenedFromHistory() && item && complete)
        {
            // The user asked for this book on the history page and waits for it to open.
            m_flow->clearForOpening();
            roles.readingSteps.openBook(*item);
        }
        else if (m_page)
        {
            // A download changes no reading or addition time: the tile stays where the user clicked it.
            const QString bookId = attributeValue(record, "bookid");
            // The entry is sought by book id first. refreshBook by path is the fallback for a
            // record without an id or an entry that updateBook did not find.
            if (bookId.isEmpty() || !m_page->updateBook(false, bookId, record))
                m_page->refreshBook(true, path, record);
        }
    });
    connect(flow, &DownloadFlow::signal_failed, this, [this, &roles](const QString &bookId, const QString &returnPath) {
        // The box says no more than that; the log keeps why.
        FileLog::write("10000", QStringLiteral("download of book %1 failed: %2")
                                    .arg(bookId, CDownloadThread::failureText(CDownloadThread::Failure::NotOnService))
                                    .toUtf8());
        showMessageBox(roles.frame.window(), QMessageBox::Warning, QStringLiteral("下载"),
                       QStringLiteral("下载失败。"));
        // This failure gives the loan back, unlike the failures asked about in finishDownload,
        // where book and loan stay. The path is turned into a book id by returnBooks.
        returnBooks({returnPath});
    });
    connect(flow, &DownloadFlow::signal_bookRemoved, this, [this](const QString &bookId) {
        if (m_page && m_page->list())
            m_page->list()->removeBook(bookId, true);
    });
    // A controller passed to the constructor outlives this object. Having this object as the
    // receiver ends both connections when it is destroyed.
    connect(&flow->controller(), &DownloadsController::finished, this, &BookLending::finishDownload);
    // Progress arrives here; the shelf page shows it on the entry of the book downloaded, wherever that
    // entry is after the shelf was shown again.
    connect(&flow->controller(), &DownloadsController::progressed, this, [this](qreal percent, const QString &speed) {
        if (m_page)
            m_page->forwardProgress(percent, speed);
    });
}

void BookLending::showEntryProgress(const QString &bookId)
{
    // Connects once per download: progressConnected stops a repeat. When the entry is not shown,
    // the method returns without setting the flag, so a later signal can still connect it.
    if (m_flow->state().progressConnected || !m_flow->worker() || !m_page)
        return;
    if (!m_page->shownBook(false, bookId))
        return;
    m_page->showDownloadOf(bookId);
    m_page->updateBook(false, bookId, m_shelf.shelf().findBook("userid", m_roles->account.userId(), "bookid", bookId));
    m_flow->state().progressConnected = true;
}

void BookLending::finishDownload()
{
    m_roles->waits.closeMessageBoxes(false);
    // The worker, the book id and the reason are read before finish(), because they describe the
    // download that just ended and must not depend on what finish() does to the flow. The reason
    // stays empty without a worker or when sentNothingForTheBook() holds, and then no question
    // follows.
    const CDownloadThread *worker = m_flow->worker();
    const QString bookId = m_flow->state().bookId;
    // A failure of the network or of this machine: the book and its loan stay, the person hears why.
    const QString why =
        worker && !worker->sentNothingForTheBook() ? CDownloadThread::failureText(worker->failure()) : QString();
    // On false the rest is skipped: the wanted book, the opening and the wait stay as they are.
    if (!m_flow->finish())
        return;
    // The id and the reason are captured by value, since the call runs from the event loop after
    // this method has returned. With this object as context, the call is dropped if the object is
    // destroyed first.
    if (!why.isEmpty())
    {
        // Asked once this end is fully handled, so that a new download starts from a clean state.
        QMetaObject::invokeMethod(
            this,
            [this, bookId, why] {
                if (!askQuestion(m_roles->frame.window(), QMessageBox::Warning, QStringLiteral("下载"),
                                 QStringLiteral("下载失败：%1。\n已下载的部分会保留，是否重新下载？").arg(why),
                                 QStringLiteral("重新下载"), QStringLiteral("取消")))
                    return;
                // Again, as a click on the book's tile starts it.
                DefaultShelf &shelf = m_shelf.shelf();
                // Looked up only after the answer. While the question was open the book may have
                // left the shelf or another download may have begun; either one ends the retry
                // quietly.
                const QDomNamedNodeMap record = shelf.findBook("userid", m_roles->account.userId(), "bookid", bookId);
                if (record.isEmpty() || m_flow->state().downloading)
                    return;
                m_roles->book.setWantedBookId(bookId);
                shelf.setAttribute(record, "download", "-1");
                shelf.save();
                m_roles->book.record() = ShelfBook::fromAttributes(record);
                startDownload();
            },
            Qt::QueuedConnection);
    }
    // Runs before the queued question, so the wanted book is empty while it is asked and is set
    // again only when the person agrees.
    m_roles->book.setWantedBookId(QString());
    m_offers->offerBoxArmed() = true;
    m_roles->book.endOpening();
    m_roles->waits.hideWait();
}

// Hands the operations their view of the window and connects the signals about the shelf list. The
// last host function lets them clear the flow's requested flag without knowing the flow.
void BookLending::connectOperations()
{
    const Roles &roles = *m_roles;
    m_operations->setHost({[&roles] { return roles.account.userId(); }, [] { return DataFolder::current().root(); },
                           [&roles](const QString &bookId) { return roles.account.bookFolder(bookId); },
                           [this] { return m_page && m_page->list() ? m_page->list()->classifyName() : QString(); },
                           [&roles] { return roles.account.isBorrowMode(); },
                           [&roles] { return roles.book.editCondition(); },
                           [this] { m_flow->state().requested = false; }});
    BookOperationsController *books = m_operations.get();
    connect(books, &BookOperationsController::signal_attribute, this,
            [&roles](const QString &bookId, const QString &name, const QString &value) {
                roles.book.setAttribute(bookId, name, value);
            });
    connect(books, &BookOperationsController::signal_expiryWanted, this,
            [&roles](const QStringList &bookIds) { roles.readingSteps.bookRequests().requestExpireTimes(bookIds); });
    // The expiry list is emptied and the wait hidden before the reload is asked for. The category
    // shown stays; without a page, a list or a name it becomes "全部分类".
    connect(books, &BookOperationsController::signal_listMerged, this, [this, &roles] {
        roles.readingSteps.bookRequests().setExpiryList({});
        roles.waits.hideWait();
        const QString shown = m_page && m_page->list() ? m_page->list()->classifyName() : QString();
        emit signal_shelfReloadWanted(shown.isEmpty() ? QStringLiteral("全部分类") : shown);
    });
    connect(books, &BookOperationsController::signal_historyAction, this,
            [this](const QString &bookId, const QString &text) { m_shelf.setHistoryAction(bookId, text); });
    // The entry is refreshed before operationPending is cleared, and only then is the shelf told
    // to await the move of the added book. The last two steps also happen without a page.
    connect(books, &BookOperationsController::signal_bookListed, this,
            [this](const QString &bookId, const QDomNamedNodeMap &record) {
                if (m_page)
                    m_page->refreshBook(false, bookId, record);
                m_flow->state().operationPending = false;
                m_shelf.awaitAddedBookMove();
            });
    connect(books, &BookOperationsController::signal_bookButtonWanted, this,
            [&roles](const QString &bookId) { roles.readingSteps.bookRequests().requestBookButton(bookId); });
    connect(books, &BookOperationsController::signal_catalogueWanted, this,
            [&roles](const QString &bookId) { roles.readingSteps.bookRequests().requestCatalogue(bookId); });
    connect(books, &BookOperationsController::signal_bookMoved, this,
            [&roles](const QString &oldName, const QString &newName, const QStringList &ids) {
                roles.readingSteps.bookRequests().sendBookMoves(oldName, newName, ids);
            });
    connectOperationAnswers();
}

void BookLending::connectOperationAnswers()
{
    const Roles &roles = *m_roles;
    BookOperationsController *books = m_operations.get();
    // The operations get the flow's state before the answers are connected, so they have it when
    // the first answer is handled.
    books->setDownloadState(m_flow->state());
    connect(books, &BookOperationsController::signal_message, this,
            [&roles](QMessageBox::Icon icon, const QString &title, const QString &text) {
                showMessageBox(roles.frame.window(), icon, title, text);
            });
    connect(books, &BookOperationsController::signal_tip, this,
            [&roles](const QString &text) { showTip(roles.frame.window(), text); });
    connect(books, &BookOperationsController::signal_waitDone, this, [&roles] { roles.waits.hideWait(); });
    connect(books, &BookOperationsController::signal_recordChanged, this, [this](const QDomNamedNodeMap &record) {
        if (m_page)
            m_page->refreshBook(true, attributeValue(record, "filepath"), record);
    });
    connect(books, &BookOperationsController::signal_offerWanted, this,
            [this](const QString &text, int kind) { m_offers->offerAction(text, QString(), kind); });
    connect(books, &BookOperationsController::signal_offerBoxRearmed, this,
            [this] { m_offers->offerBoxArmed() = true; });
    connect(books, &BookOperationsController::signal_bookAttributes, this,
            [&roles](const QMap<QString, QString> &values) { roles.book.setAttributes(values); });
    connect(books, &BookOperationsController::signal_bookOperation, this,
            [&roles](const QString &condition) { roles.readingSteps.editBook(condition); });
    connect(books, &BookOperationsController::signal_backToShelf, this, [&roles] { roles.readingSteps.backToShelf(); });
    // The download is started before the window returns to the shelf, because
    // startOperationDownload still reads the open book's path and id. Condition 1 additionally
    // asks for the book's information.
    connect(books, &BookOperationsController::signal_wholeBookWanted, this, [this, &roles](int condition) {
        startOperationDownload();
        roles.readingSteps.backToShelf();
        if (condition == 1)
            roles.readingSteps.requestBookInfo(true);
    });
    // While a download is running the reading view is left alone; the book information is asked
    // for in either case.
    connect(books, &BookOperationsController::signal_downloadAddressKnown, this, [this, &roles] {
        if (!downloads().isRunning())
            roles.readingSteps.leaveReading();
        roles.readingSteps.requestBookInfo(false);
    });
}

void BookLending::connectOffers()
{
    const Roles &roles = *m_roles;
    m_offers->setHost({[&roles] { return roles.account.userId(); },
                       [&roles] { return QString::fromUtf8(roles.account.token()); },
                       [&roles] { return roles.account.institutionId(); }, [&roles] { return roles.book.bookId(); },
                       [&roles] { return roles.readingSteps.bookPath(); },
                       [&roles] { return roles.account.isOnline(); }, [&roles] { return roles.account.phone(); }});
    OffersController *offers = m_offers.get();
    connect(
        offers, &OffersController::signal_send, this,
        [&roles](const ServiceRequest &request, const QByteArray &body) { roles.service.sendRouted(request, body); });
    connect(offers, &OffersController::signal_bookOperation, this,
            [&roles](const QString &condition) { roles.readingSteps.editBook(condition); });
    connect(offers, &OffersController::signal_waitDone, this, [&roles] { roles.waits.hideWait(); });
    connect(offers, &OffersController::signal_downloadingWait, this, [&roles] { roles.waits.showDownloadingWait(); });
    // A visible tool bar is taken as the sign that a book is open behind the box, so the window no
    // longer counts as being on the shelf.
    connect(offers, &OffersController::signal_offerBoxClosed, this, [&roles] {
        if (roles.readingSteps.toolBar() && roles.readingSteps.toolBar()->isVisible())
            roles.book.setOnShelf(false);
    });
    // The condition must be 1 before the download starts, because startOperationDownload compares
    // it at that moment. The shelf comes last for the same reason as with signal_wholeBookWanted.
    connect(offers, &OffersController::signal_borrowedOnline, this, [this, &roles] {
        roles.book.setEditCondition(1);
        startOperationDownload();
        roles.readingSteps.backToShelf();
    });
}

// Builds one entry per path and sends them in a single request. It has to run while the records
// are still on the shelf: the reading progress comes from them and is sent empty once they are
// gone.
void BookLending::returnBooks(const QStringList &paths)
{
    QVariantList entries;
    for (const QString &path : paths)
    {
        const QDomNamedNodeMap record = m_shelf.shelf().findBook("userid", m_roles->account.userId(), "filepath", path);
        // Without a record the file name stands in for the id. baseName() ends at the first dot,
        // so "/books/123.pdf" gives "123", and "12.3.pdf" would give only "12".
        if (record.isEmpty())
            entries.append(BorrowRequests::returnEntry(QFileInfo(path).baseName(), QString()));
        else
            entries.append(
                BorrowRequests::returnEntry(attributeValue(record, "bookid"), attributeValue(record, "readprogress")));
    }
    if (entries.isEmpty())
        return;
    // Offline, the same entries wait in the "bookdel" queue, and the token and connection state
    // are not read.
    if (!m_roles->account.isOnline())
    {
        m_roles->service.queueOffline(QStringLiteral("bookdel"), entries);
        return;
    }
    m_roles->service.send(ServiceRequests::ReturnBooks,
                          BorrowRequests::returnBody(QString::fromUtf8(m_roles->account.token()),
                                                     ReaderSettings::current().appVersion(), connectionStateText(),
                                                     entries));
}

// Works like returnBooks but never looks at the shelf, so it also serves books whose records are
// gone. The file name up to its first dot therefore has to be the book id.
void BookLending::releaseBooks(const QStringList &paths)
{
    QVariantList entries;
    for (const QString &path : paths)
        entries.append(QVariantMap{{"bookid", QFileInfo(path).baseName()}});
    if (entries.isEmpty())
        return;
    // Offline releases go into the same "bookdel" queue as returns, with entries that hold only
    // the id. Online, the body also carries the current time.
    if (!m_roles->account.isOnline())
    {
        m_roles->service.queueOffline(QStringLiteral("bookdel"), entries);
        return;
    }
    m_roles->service.send(ServiceRequests::ReleaseBooks,
                          BorrowRequests::releaseBody(QString::fromUtf8(m_roles->account.token()),
                                                      QDateTime::currentDateTime(), entries));
}
