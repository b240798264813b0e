/*
 * Joins the shelf's widgets to the shelf controller, the lending side and the window: signals come
 * in here and the answers go out through the roles. The constructor wires the controller, while
 * build makes the list, the page and the category panel later, so several methods test those
 * pointers first. Many routes end in reload, which copies account, search and download state into
 * the page before filling the list. A list still being merged from the service is finished before
 * books are reloaded, asked about, deleted or opened, so that these steps work on the whole shelf.
 */
#include "reader/shell/ShelfScreen.h"

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/ShelfBook.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/PaintThenRun.h"
#include "reader/shell/ShelfActions.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowRoles.h"
#include "reader/view/PassingNotice.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>

namespace
{

const QString kAll = QStringLiteral("全部分类");

} // namespace

ShelfScreen::ShelfScreen(ShelfController &controller, BookLending &lending, const Roles &roles, QObject *parent)
    : QObject(parent), m_controller(controller), m_lending(lending), m_roles(roles)
{
    connectController();
    connect(&m_lending, &BookLending::signal_shelfReloadWanted, this,
            [this](const QString &category) { reload(category); });
}

ShelfScreen::~ShelfScreen() = default;

DefaultShelf &ShelfScreen::shelf()
{
    return m_controller.shelf();
}

void ShelfScreen::readingRecordAdded(const QString &bookId)
{
    m_controller.readingRecordAdded(bookId);
}

void ShelfScreen::markHistoryStale()
{
    m_controller.markHistoryStale();
}

void ShelfScreen::reloadShelf(const QString &category)
{
    reload(category);
}

void ShelfScreen::connectController()
{
    ShelfController *controller = &m_controller;
    controller->setSender(m_roles.service.serviceSender());
    connect(controller, &ShelfController::signal_shelfInfoWanted, this, [this] { refreshInfo(false); });
    connect(controller, &ShelfController::signal_booksListed, this,
            [this](const QStringList &ids) { m_roles.readingSteps.bookSync().forget(ids); });
    connect(controller, &ShelfController::signal_categoriesChanged, this, [this] {
        // The controller is connected before build has made the panel, so this signal can arrive
        // while there is no tree to load.
        if (m_categories)
            m_categories->loadShelf();
    });
    connect(controller, &ShelfController::signal_expireTimesApplied, this, [this] {
        // The wait on screen may belong to a running download. It is taken down here only when no
        // book is downloading.
        if (!m_lending.flow().state().downloading)
            m_roles.waits.hideWait();
    });
    connect(controller, &ShelfController::signal_addedBookMoved, &m_lending, &BookLending::startListedDownload);
    connect(controller, &ShelfController::signal_tip, this,
            [this](const QString &text) { showTip(m_roles.frame.window(), text); });
    connect(controller, &ShelfController::signal_notice, this,
            [this](const QString &text) { showPassingNotice(m_roles.frame.window(), text); });
    connect(controller, &ShelfController::signal_historyBookChosen, this, &ShelfScreen::openHistoryBook);
    connect(controller, &ShelfController::signal_historyOutdated, this, [this] { showHistory(false); });
    connect(controller, &ShelfController::signal_waitShown, this,
            [this](const QString &text) { m_roles.waits.showWait(true, text); });
    connect(controller, &ShelfController::signal_waitDone, this, [this] { m_roles.waits.hideWait(); });
    connect(controller, &ShelfController::signal_reloadWanted, this, &ShelfScreen::reload);
    connect(controller, &ShelfController::signal_booksMoved, this,
            [this](const QString &oldName, const QString &newName, const QStringList &ids) {
                m_roles.readingSteps.bookRequests().sendBookMoves(oldName, newName, ids);
            });
    connect(controller, &ShelfController::signal_classifyChanged, this,
            [this](int type, const QString &oldName, const QString &newName) {
                m_roles.readingSteps.bookRequests().sendClassifyEdit(type, oldName, newName);
            });
}

void ShelfScreen::build(QWidget *shelfArea, QBoxLayout *shelfLayout, QWidget *categoryArea)
{
    // The list and the page have to exist first: buildCategories connects the panel to m_list and
    // hands the tree to m_page.
    buildList(shelfArea, shelfLayout);
    buildCategories(categoryArea);
}

void ShelfScreen::buildList(QWidget *shelfArea, QBoxLayout *shelfLayout)
{
    DefaultShelf &shelf = m_controller.shelf();
    m_list = new ShelfList(shelfArea);
    m_list->installEventFilter(m_roles.frame.window());
    m_list->initUi(0, m_roles.frame.window());
    m_page = new ShelfPage(shelf, m_list, this);
    // The lending side and the controller get the page before the list's signals are connected
    // below, so a signal from the list finds both of them set up.
    m_lending.setShelfPage(m_page);
    m_controller.attachShelf(m_list, m_page, DataFolder::current().root());
    connect(m_list, &ShelfList::signal_bookDeleted, this, &ShelfScreen::deleteBook);
    connect(m_list, &ShelfList::signal_bookClicked, this, &ShelfScreen::openEntry);
    connect(m_list, &ShelfList::signal_bookMove, &m_controller, &ShelfController::moveBooks);
    connect(m_list, &ShelfList::signal_switch, this, &ShelfScreen::showCoverView);
    connect(m_list, &ShelfList::signal_reloadShelf, this, [this](const QString &category) { reload(category); });
    connect(m_list, &ShelfList::signal_deleteItem, this, &ShelfScreen::deleteBooks);
    connect(m_list, &ShelfList::signal_search, this, &ShelfScreen::search);
    connect(m_list, &ShelfList::signal_importFile, this, &ShelfScreen::importFile);
    // A window not shown yet counts nothing: a shelf still being read at start would be waited for.
    if (m_roles.account.token().isEmpty() && m_roles.frame.window()->isVisible())
    {
        m_list->setCount(shelf.countLocalBooks());
        m_page->showBooks(shelf.visibleBooks(), true);
    }
    shelfLayout->addWidget(m_list, 1);
}

void ShelfScreen::buildCategories(QWidget *categoryArea)
{
    auto *add = new QPushButton(QStringLiteral("新建分类"), categoryArea);
    add->setFixedSize(240, 72);
    add->setCursor(Qt::PointingHandCursor);
    add->setIcon(QIcon(QStringLiteral(":/image/Resources/image/add.png")));
    add->setIconSize(QSize(16, 16));
    add->setStyleSheet(QStringLiteral("background:#fafafa;border-bottom:2px groove #e0e0e0;border-top:1px solid "
                                      "#E0E0E0;font:bold 16px '微软雅黑'"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_categories)
            m_categories->beginNewClassify();
    });
    // The panel gets its user before it is handed to the page as category tree. Later changes of
    // account reach it through reload, which sets the user again before it loads the tree.
    m_categories = new ClassifyList(m_controller.shelf(), categoryArea);
    m_categories->setUserId(m_roles.account.userId());
    connect(m_categories, &ClassifyList::signal_setClassify, m_list, &ShelfList::on_setClassify_slot);
    connect(m_categories, &ClassifyList::signal_addClassify, &m_controller, &ShelfController::classifyEdited);
    m_page->setCategoryTree(m_categories);
    auto *layout = new QVBoxLayout(categoryArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(add);
    layout->addWidget(m_categories);
    categoryArea->setMaximumWidth(240);
}

CReadedWidget *ShelfScreen::historyPage() const
{
    return m_controller.historyPage();
}

void ShelfScreen::showCoverView(bool coverView)
{
    m_coverView = coverView;
    // During a download the wait follows the view: switching to covers shows it and switching to
    // the list hides it. Without a download the waits are left to reload.
    if (m_lending.flow().state().downloading)
    {
        if (coverView)
            m_roles.waits.showWait(false, QStringLiteral("下载中..."));
        else
            m_roles.waits.hideWait();
    }
    // The empty name keeps the category that is showing, so a change of view does not throw the
    // user back to the whole shelf.
    reload(QString());
}

void ShelfScreen::closeSearchHistory()
{
    if (m_roles.book.isOnShelf())
    {
        if (m_list)
            m_list->hideSearchHistory();
    }
    else if (m_roles.readingSteps.toolBar())
    {
        m_roles.readingSteps.toolBar()->hideSearch(true);
    }
}

// The category is taken by value because an empty one is replaced below by the category the list
// names, or by "全部分类" if it names none. The page keeps its own copy of the user, the search text
// and the download state, so these are set before the page reloads; otherwise it would fill the
// list from old values.
void ShelfScreen::reload(QString category, bool reread)
{
    // A list still merging is finished first: the shelf is read and shown whole.
    m_controller.finishMerge();
    // Before build there is nothing to show. The merge above is finished even then.
    if (!m_page)
        return;
    if (category.isEmpty())
        category = m_list->classifyName().isEmpty() ? kAll : m_list->classifyName();
    const DownloadFlow::State &downloads = m_lending.flow().state();
    m_roles.windowSteps.hideHelpMenu();
    m_list->clearSelectAll();
    m_page->setUserId(m_roles.account.userId());
    m_page->setGuest(m_roles.account.isGuest());
    m_page->setSearchText(m_controller.searchText());
    m_page->download().downloading = downloads.downloading;
    m_page->download().downloadBookId = downloads.bookId;
    m_page->download().downloadRequested = downloads.requested;
    m_page->download().currentBookId = m_roles.book.wantedBookId();
    m_page->download().bookPath = m_roles.readingSteps.bookPath();
    // A requested download counts as well as a running one: the page's download display is cleared
    // with an empty id only when neither is under way.
    if (!downloads.downloading && !downloads.requested)
        m_page->showDownloadOf(QString());
    if (downloads.downloading)
    {
        m_page->reload(category, reread);
    }
    else
    {
        // The wait is shown only when the user is really looking at the shelf: the window is
        // visible, the shelf is in front, no search is active and no reading widget exists.
        if (m_roles.frame.window()->isVisible() && m_roles.book.isOnShelf() && m_controller.searchText().isEmpty() &&
            !m_roles.readingSteps.readWidget())
        {
            const bool requested = downloads.requested;
            m_roles.waits.showWait(!requested,
                                   requested ? QStringLiteral("下载中...") : QStringLiteral("加载中，请稍候"));
        }
        m_page->reload(category, reread);
        // With a download requested but not yet running, the wait stays up after the reload,
        // because it then stands for the download and not for the loading.
        if (!downloads.requested)
            m_roles.waits.hideWait();
    }
    // A sort changes no category and no count: the tree stays as it is.
    if (m_categories && reread)
    {
        m_categories->setUserId(m_roles.account.userId());
        m_categories->loadShelf();
    }
    // A hand-off command that arrived before the login runs once the user's shelf is there.
    if (!m_roles.account.token().isEmpty())
        m_roles.windowSteps.runPendingCommand();
}

// Takes one of three ways by account. Offline, the stored shelf is shown and no request goes out.
// A guest has no shelf list to fetch, so only the books already stored are asked about. A
// logged-in user sees the stored books first and then the sync is requested.
void ShelfScreen::startSync()
{
    if (!m_roles.account.isOnline())
    {
        reload(kAll);
        return;
    }
    if (m_roles.frame.titleBar())
        m_roles.frame.titleBar()->setHistoryVisible(!m_roles.account.isGuest());
    if (m_roles.account.isGuest())
    {
        refreshInfo(false);
        return;
    }
    // The shelf as its file holds it shows at once; the service's list merges into it when it comes.
    if (m_page)
        showFirstScreen();
    m_roles.readingSteps.bookRequests().requestShelfSync();
    // The wait goes up after the first screen has been filled, so books are already in the list
    // while the service's answer is outstanding.
    if (m_roles.frame.window()->isVisible())
        m_roles.waits.showWait(true, QStringLiteral("加载中，请稍候"));
}

// Shows some books quickly and leaves the full reload until the list has been painted. There are
// two sources: the first books of a shelf file still being read, or else the loaded shelf. Both
// deferred reloads pass false for reread, as the shelf need not be read from its file again.
void ShelfScreen::showFirstScreen()
{
    // More than a screen of tiles at any window size: the rest follow once these are drawn.
    constexpr int kFirstScreen = 100;
    // This runs ahead of reload, which otherwise sets the user, so the page has to be told here
    // whose books to show.
    m_page->setUserId(m_roles.account.userId());
    DefaultShelf &shelf = m_controller.shelf();
    // While the shelf file is still being read, its first books make the first screen; the whole shelf
    // is waited for once that screen is drawn.
    if (m_controller.searchText().isEmpty())
    {
        const std::optional<ShelfContent> first = shelf.firstBooksRead();
        // If no first books are there yet, or the page reports that it could not show them,
        // control falls through to the full load below, which waits for the file.
        if (first && m_page->showFirstBooks(*first, kFirstScreen))
        {
            m_list->setClassifyTitle(kAll);
            paintThenRun(m_list, this, [this] { m_page->reload(kAll, false); });
            return;
        }
    }
    shelf.load();
    shelf.countUserBooks(m_roles.account.userId());
    const QList<int> books = shelf.visibleBooks();
    // A shelf of up to 100 books is shown in one go, since splitting it would gain nothing. A
    // search also takes this way: the first 100 books of the whole shelf need not contain its
    // matches.
    if (books.size() <= kFirstScreen || !m_controller.searchText().isEmpty())
    {
        m_page->reload(kAll, false);
        return;
    }
    m_list->setClassifyTitle(kAll);
    m_page->showBooks(books.mid(0, kFirstScreen), true);
    // The count is set after showBooks and from the full list: with 250 books, 100 tiles are shown
    // but the count already says 250.
    m_list->setCount(books.size());
    paintThenRun(m_list, this, [this] { m_page->reload(kAll, false); });
}

void ShelfScreen::refreshInfo(bool currentOnly)
{
    m_controller.finishMerge();
    DefaultShelf &shelf = m_controller.shelf();
    QStringList requestedIds;
    // The search is dropped in the controller and in the list together. Otherwise the next reload
    // would hand the old text to the page while the list no longer shows a search.
    m_controller.clearSearchText();
    if (m_list)
        m_list->clearSearchResult();
    if (currentOnly)
    {
        requestedIds.append(m_roles.book.bookId());
    }
    else
    {
        if (shelf.bookKeys().isEmpty() && m_list)
            m_list->setEmptyText(QStringLiteral("暂无图书，赶快去添加图书吧"));
        for (int index = 0; index < shelf.bookCount(); ++index)
        {
            const ShelfBook book = ShelfBook::fromAttributes(shelf.bookAt(index));
            // Local imports and other users' books are left out. The id is read from the file
            // name, which for a service book is the book id: baseName stops at the first dot, so
            // "b7.qvbf.prev" gives "b7".
            if (!book.local && book.userId == m_roles.account.userId())
                requestedIds.append(QFileInfo(book.filePath).baseName());
        }
    }
    // With no service book to ask about, no answer would come to end the wait, so it is hidden and
    // the shelf is shown at once.
    if (requestedIds.isEmpty())
    {
        m_roles.waits.hideWait();
        reload(kAll);
        return;
    }
    if (m_roles.frame.window()->isVisible())
        m_roles.waits.showWait(true, QStringLiteral("加载中，请稍候"));
    m_roles.readingSteps.bookRequests().requestBookList(requestedIds, true);
}

void ShelfScreen::deleteBook(const QString &path, const QString &bookId, bool deleteFiles)
{
    // The lists start empty and the controller fills them from the clicked book and the checked
    // ones, so one click can delete several books.
    QStringList paths, ids;
    m_controller.collectCheckedBooks(paths, ids, path, bookId);
    deleteBooks(paths, ids, deleteFiles);
    m_lending.flow().state().operationPending = false;
}

// The order matters: finish the merge, settle the loans, stop a download of a deleted book, and
// only then delete the records and files. Deleting first would take away the records the loans are
// worked out from, and the download could still be writing to a file being removed.
void ShelfScreen::deleteBooks(const QStringList &paths, const QStringList &ids, bool deleteFiles)
{
    m_controller.finishMerge();
    const bool session = !m_roles.account.token().isEmpty();
    const bool guest = m_roles.account.isGuest();
    if (session && !guest)
    {
        // A deleted book can be put on the shelf again, so its history entry offers "加入书架" once
        // more. Guests and users without a session are skipped.
        for (const QString &id : ids)
            m_controller.setHistoryAction(id, QStringLiteral("加入书架"));
    }
    // The loans are given back while the records still hold their reading progress.
    const ShelfActions::Deletion loans =
        m_controller.actions().booksToGiveBack(paths, session, guest, m_roles.account.isBorrowMode());
    if (!loans.release.isEmpty())
        m_lending.releaseBooks(loans.release);
    if (!loans.giveBack.isEmpty())
        m_lending.returnBooks(loans.giveBack);
    DownloadFlow &flow = m_lending.flow();
    // Only a download of one of the deleted books is stopped; another book's download goes on. The
    // running state and its id are cleared before stopDownload, so code that looks at them while
    // the worker stops finds no download.
    if (flow.worker() && ids.contains(flow.worker()->bookId()))
    {
        flow.state().downloading = false;
        flow.state().bookId.clear();
        m_lending.stopDownload();
        m_roles.waits.hideWait();
        flow.state().requested = false;
        flow.state().fullDownload = false;
    }
    // The wanted book may be among the deleted ones, so it is forgotten whenever a path is
    // deleted, without comparing ids.
    if (!paths.isEmpty())
        m_roles.book.setWantedBookId(QString());
    m_controller.actions().deleteBooks(paths, deleteFiles, session, guest, m_roles.account.isBorrowMode());
    if (m_roles.readingSteps.readWidget())
        m_roles.readingSteps.readWidget()->marks().removeBookRecords(ids);
}

void ShelfScreen::openEntry(const ShelfEntry &chosen, bool fromButton)
{
    // A copy: the end of a merge shows the shelf anew.
    const ShelfEntry entry = chosen;
    m_controller.finishMerge();
    const QString bookId = entry.bookId();
    // Only the entry's button gets here, and only in a state other than 1. A click on the entry
    // itself goes on to the checks below and opens the book.
    if (entry.state() != 1 && fromButton)
    {
        const QDomNamedNodeMap record =
            m_controller.shelf().findBook("userid", m_roles.account.userId(), "bookid", bookId);
        // Without a stored download address there is nothing to pause or resume, so the button
        // acts like opening the book. The same happens when no record is found, as an empty map
        // gives an empty value.
        if (record.namedItem("downloadURL").nodeValue().isEmpty())
        {
            m_roles.readingSteps.openBook(entry);
            return;
        }
        const QString folder = m_roles.account.bookFolder(bookId);
        // The catalogue is fetched along with the download only when the flag is the text "false",
        // the book has a folder and "<book id>.dat" is not in it yet.
        if (record.namedItem("qvbfflag").nodeValue() == "false" && !folder.isEmpty() &&
            !QFile::exists(QStringLiteral("%1/%2.dat").arg(folder, bookId)))
            m_roles.readingSteps.bookRequests().requestCatalogue(bookId);
        m_lending.toggleDownload(entry);
        return;
    }
    const DownloadFlow::State &downloads = m_lending.flow().state();
    const bool sameBook = m_roles.book.wantedBookId() == bookId;
    // Running and merely requested downloads are matched differently: a running one by the id in
    // the download state, a requested one by the wanted book, which openEntry compares with the
    // entry clicked.
    if ((downloads.downloading && downloads.bookId == bookId) || (downloads.requested && sameBook))
    {
        showMessageBox(m_roles.frame.window(), QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书籍正在下载，请稍后再试"));
        return;
    }
    // While another download is requested, a book whose file is already on disk can still be
    // opened; only one that would need a download itself is turned away.
    if (downloads.requested && !QFile::exists(entry.filePath()))
    {
        showMessageBox(m_roles.frame.window(), QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    m_roles.readingSteps.openBook(entry);
}

void ShelfScreen::search(const QString &text)
{
    m_controller.search(text);
}

void ShelfScreen::importFile()
{
    // The panel's current index tells the controller which category is selected; -1 stands for no
    // panel.
    m_controller.importFile(m_roles.frame.window(), m_categories ? m_categories->currentClassifyIndex() : -1);
}

void ShelfScreen::showHistory(bool refresh)
{
    // An open book is left first, so that the history page does not come up while the reading side
    // still holds its widget.
    if (!m_roles.book.isOnShelf() && m_roles.readingSteps.readWidget())
        m_roles.readingSteps.backToShelf();
    m_controller.showHistory(m_roles.account.userId(), m_roles.frame.window()->width(), refresh);
}

void ShelfScreen::openHistoryBook(const QString &bookId)
{
    // An operation still pending blocks this as well as a running download, because the book
    // chosen may need a download of its own.
    const DownloadFlow::State &downloads = m_lending.flow().state();
    if (downloads.downloading || downloads.operationPending)
    {
        showMessageBox(m_roles.frame.window(), QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书架有书籍正在下载，请稍候再试"));
        return;
    }
    // removeWidget takes the page out of the stack without deleting it, so the controller's
    // pointer to it stays valid.
    if (CReadedWidget *page = historyPage())
        m_roles.frame.pages()->removeWidget(page);
    m_roles.frame.titleBar()->setHistoryChecked(true);
    // The search is reset before the reload below, which passes the controller's search text to
    // the page; a filtered shelf might not contain the book.
    if (!m_controller.searchText().isEmpty() && m_list)
        m_list->resetSearch();
    // A book on the shelf opens from there, whichever category the shelf showed.
    const QDomNamedNodeMap record = m_controller.shelf().findBook("userid", m_roles.account.userId(), "bookid", bookId);
    if (m_page && !record.isEmpty())
    {
        reload(kAll);
        // Set before openBook, so the reading side already finds the mark while it opens the book.
        m_roles.book.setOpenedFromHistory(true);
        if (const std::optional<ShelfEntry> entry = m_page->bookEntry(false, bookId))
            m_roles.readingSteps.openBook(*entry);
        return;
    }
    // The book is not on this user's shelf, so it is requested through the lending side, and its
    // history entry changes to "阅读" without waiting for the download to end.
    m_lending.requestDownload(bookId);
    m_controller.setHistoryAction(bookId, QStringLiteral("阅读"));
}

void ShelfScreen::dropHistoryPage()
{
    m_controller.dropHistoryPage();
}
