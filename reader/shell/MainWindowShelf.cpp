// The bookshelf page of the main window: building the page and the category panel, reloading and
// showing categories, the user's shelf actions, and the answers of the shelf's requests (shelf list,
// book moves, book information of the shelf).
#include "reader/shell/MainWindow.h"

#include "reader/common/Prompter.h"
#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/data/FileLog.h"
#include "reader/data/Json.h"
#include "reader/data/ShelfBook.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/AboutMenu.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfActions.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfSync.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ShelfText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

const QString kAll = QStringLiteral("全部分类");

} // namespace

void MainWindow::createShelfPage()
{
    m_shelfList = new ShelfList(ui->shelfpage);
    m_shelfList->installEventFilter(this);
    m_shelfList->initUi(0, this);
    m_shelfPage = new ShelfPage(m_shelf, m_shelfList, this);
    createShelfController();
    m_shelfController->attachShelf(m_shelfList, m_shelfPage, DataFolder::current().root());
    connect(m_shelfController, &ShelfController::signal_reloadWanted, this, &MainWindow::reloadShelf);
    BookRequests *requests = &m_readingSide->requests();
    connect(m_shelfController, &ShelfController::signal_booksMoved, this,
            [requests](const QString &oldName, const QString &newName, const QStringList &ids) {
                requests->sendBookMoves(oldName, newName, ids);
            });
    connect(m_shelfController, &ShelfController::signal_classifyChanged, this,
            [requests](int type, const QString &oldName, const QString &newName) {
                requests->sendClassifyEdit(type, oldName, newName);
            });
    connect(m_shelfList, &ShelfList::signal_bookDeleted, this,
            qOverload<QString, QString, bool>(&MainWindow::on_bookDelete_slot));
    connect(m_shelfList, &ShelfList::signal_bookMove, m_shelfController, &ShelfController::moveBooks);
    connect(m_shelfList, &ShelfList::signal_bookClicked, this, &MainWindow::on_bookClicked_slot);
    connect(m_shelfList, &ShelfList::signal_switch, this, &MainWindow::on_switch_slot);
    connect(m_shelfList, &ShelfList::signal_reloadShelf, this, &MainWindow::on_reloadShelf_slot);
    connect(m_shelfList, &ShelfList::signal_deleteItem, this,
            qOverload<QStringList, QStringList, bool>(&MainWindow::on_bookDelete_slot));
    connect(m_shelfList, &ShelfList::signal_search, this, &MainWindow::on_search_slot);
    connect(m_shelfList, &ShelfList::signal_importFile, this, &MainWindow::on_importFile_slot);
    if (m_account->token().isEmpty())
    {
        m_shelfList->setCount(m_shelf.countLocalBooks());
        if (isVisible())
            m_shelfPage->showBooks(m_shelf.visibleBooks(), true);
    }
    ui->horizontalLayout->addWidget(m_shelfList, 1);
}

void MainWindow::createCategoryPanel()
{
    auto *add = new QPushButton(QStringLiteral("新建分类"), ui->classifylist);
    add->setFixedSize(240, 72);
    add->setCursor(Qt::PointingHandCursor);
    add->setIcon(QIcon(QStringLiteral(":/image/Resources/image/add.png")));
    add->setIconSize(QSize(16, 16));
    add->setStyleSheet(QStringLiteral("background:#fafafa;border-bottom:2px groove #e0e0e0;border-top:1px solid "
                                      "#E0E0E0;font:bold 16px '微软雅黑'"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_classifyList)
            m_classifyList->beginNewClassify();
    });
    m_classifyList = new ClassifyList(m_shelf, ui->classifylist);
    m_classifyList->setUserId(m_account->userId());
    connect(m_classifyList, &ClassifyList::signal_setClassify, m_shelfList, &ShelfList::on_setClassify_slot);
    connect(m_classifyList, &ClassifyList::signal_addClassify, m_shelfController, &ShelfController::classifyEdited);
    m_shelfPage->setCategoryTree(m_classifyList);
    auto *layout = new QVBoxLayout(ui->classifylist);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(add);
    layout->addWidget(m_classifyList);
    ui->classifylist->setMaximumWidth(240);
}

void MainWindow::on_reloadShelf_slot(QString category)
{
    reloadShelf(category, true);
}

void MainWindow::reloadShelf(QString category, bool reread)
{
    if (!m_shelfPage)
        return;
    if (category.isEmpty())
        category = m_shelfList->classifyName().isEmpty() ? kAll : m_shelfList->classifyName();
    m_chrome->hideHelpMenu();
    m_shelfList->clearSelectAll();
    m_shelfPage->setUserId(m_account->userId());
    m_shelfPage->setGuest(m_account->isGuest());
    m_shelfPage->setSearchText(m_shelfController->searchText());
    m_shelfPage->download().downloading = m_downloadFlow->state().downloading;
    m_shelfPage->download().downloadBookId = m_downloadFlow->state().bookId;
    m_shelfPage->download().downloadRequested = m_downloadFlow->state().requested;
    m_shelfPage->download().currentBookId = m_book.values().value("bookid");
    m_shelfPage->download().bookPath = m_readingSide->reading().bookPath();
    if (!m_downloadFlow->state().downloading && !m_downloadFlow->state().requested)
        m_shelfPage->showDownloadOf(QString());
    if (m_downloadFlow->state().downloading)
    {
        m_shelfPage->reload(category, reread);
    }
    else
    {
        if (isVisible() && m_book.isOnShelf() && m_shelfController->searchText().isEmpty() && !m_readingSide->readWidget())
        {
            const bool requested = m_downloadFlow->state().requested;
            showWait(!requested, requested ? QStringLiteral("下载中...") : QStringLiteral("加载中，请稍候"));
        }
        m_shelfPage->reload(category, reread);
        if (!m_downloadFlow->state().requested)
            deleteWaitBox();
    }
    // A sort changes no category and no count: the tree stays as it is.
    if (m_classifyList && reread)
    {
        m_classifyList->setUserId(m_account->userId());
        m_classifyList->loadShelf(m_shelf);
    }
    // A hand-off command that arrived before the login runs once the user's shelf is there.
    if (m_handOff->isPending() && !m_handOff->pendingCommand().isEmpty() && !m_account->token().isEmpty())
        m_handOffFlow->takeCommand(m_handOff->pendingCommand());
}

void MainWindow::startShelfSync()
{
    if (!isOnline())
    {
        on_reloadShelf_slot(kAll);
        return;
    }
    if (m_titleBar)
        m_titleBar->setHistoryVisible(!m_account->isGuest());
    if (m_account->isGuest())
    {
        refreshShelfInfo(false);
        return;
    }
    m_readingSide->requests().requestShelfSync();
    if (isVisible())
        showWait(true, QStringLiteral("加载中，请稍候"));
}

void MainWindow::refreshShelfInfo(bool currentOnly)
{
    QStringList requestedIds;
    m_shelfController->clearSearchText();
    if (m_shelfList)
        m_shelfList->clearSearchResult();
    if (currentOnly)
    {
        requestedIds.append(m_book.bookId());
    }
    else
    {
        if (m_shelf.bookKeys().isEmpty() && m_shelfList)
            m_shelfList->setEmptyText(QStringLiteral("暂无图书，赶快去添加图书吧"));
        for (int index = 0; index < m_shelf.bookCount(); ++index)
        {
            const ShelfBook book = ShelfBook::fromAttributes(m_shelf.bookAt(index));
            if (!book.local && book.userId == m_account->userId())
                requestedIds.append(QFileInfo(book.filePath).baseName());
        }
    }
    if (requestedIds.isEmpty())
    {
        deleteWaitBox();
        on_reloadShelf_slot(kAll);
        return;
    }
    if (isVisible())
        showWait(true, QStringLiteral("加载中，请稍候"));
    m_readingSide->requests().requestBookList(requestedIds, true);
}

void MainWindow::on_bookDelete_slot(QString path, QString id, bool deleteFiles)
{
    QStringList paths, ids;
    m_shelfController->collectCheckedBooks(paths, ids, path, id);
    on_bookDelete_slot(paths, ids, deleteFiles);
    m_downloadFlow->state().operationPending = false;
}

void MainWindow::on_bookDelete_slot(QStringList paths, QStringList ids, bool deleteFiles)
{
    const bool session = !m_account->token().isEmpty();
    if (session && !m_account->isGuest())
    {
        for (const QString &id : ids)
            m_shelfController->setHistoryAction(id, QStringLiteral("加入书架"));
    }
    // The loans are given back while the records still hold their reading progress.
    const ShelfActions::Deletion loans = m_shelfController->actions().booksToGiveBack(paths, session, m_account->isGuest(), m_account->isBorrowMode());
    if (!loans.release.isEmpty())
        releaseBooks(loans.release);
    if (!loans.giveBack.isEmpty())
        returnBooks(loans.giveBack);
    if (m_downloadFlow->worker() && ids.contains(m_downloadFlow->worker()->bookId()))
    {
        m_downloadFlow->state().downloading = false;
        m_downloadFlow->state().bookId.clear();
        stopDownloader();
        deleteWaitBox();
        m_downloadFlow->state().requested = false;
        m_downloadFlow->state().fullDownload = false;
    }
    if (!paths.isEmpty())
        m_book.values().clear();
    m_shelfController->actions().deleteBooks(paths, deleteFiles, session, m_account->isGuest(), m_account->isBorrowMode());
    if (m_readingSide->readWidget())
        m_readingSide->readWidget()->marks().removeBookRecords(ids);
}

void MainWindow::on_search_slot(QString text)
{
    m_shelfController->search(text);
}

void MainWindow::on_importFile_slot()
{
    m_shelfController->importFile(this, m_classifyList ? m_classifyList->currentClassifyIndex() : -1);
}

