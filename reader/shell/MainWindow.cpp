#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/MainWindowRoles.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/OnlineActions.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/SharedWait.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowChrome.h"
#include "reader/shell/WindowRequests.h"
#include "reader/shell/WindowResizeFrame.h"
#include "reader/view/DownWait.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ToolBar.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags) : MainWindow(ShellControllers(), parent, flags) {}

MainWindow::MainWindow(const ShellControllers &controllers, QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), ui(std::make_unique<Ui_mainWindowClass>()),
      m_shelfController(controllers.shelf ? controllers.shelf : new ShelfController(this)),
      m_book(m_shelfController->shelf(), [this] { return m_account->identity().userId; }),
      m_lending(std::make_unique<BookLending>(*m_shelfController, controllers.downloads, m_book.readRules(), this))
{
    m_account = controllers.account;
    m_handOff = controllers.handOff;
    ui->setupUi(this);
    connectAccount();
    if (!m_handOff)
        m_handOff = new HandOffController(this);
    createHandOffFlow();
    m_requests = new WindowRequests(this, *m_account, this);
    // A service that cannot be reached is an outage, not news: the reader goes offline without a box, and
    // the network watch finds the service again.
    connect(&m_requests->client(), &PlatformClient::serviceUnreachable, this, &MainWindow::signal_wentOffline);
    connect(&m_requests->client(), &PlatformClient::networkStatus, this, &MainWindow::on_networkStatus_slot);
    m_offline = new OfflineSender(
        *m_requests, *m_account,
        {[this] { return m_shelfController; }, [this] { return m_readingSide ? &m_readingSide->reading() : nullptr; }},
        this);
    connect(m_requests, &WindowRequests::signal_queueOffline, m_offline, &OfflineSender::queue);
    routeAnswers();
    m_stackedWidget = ui->stackedWidget;
    m_verticalLayout = ui->verticalLayout_2;

    shelf().setFileName(DataFolder::current().bookShelfFile());
    // A shelf still being read at start is taken when it is first used: meanwhile the program is made,
    // the login goes out and the first screen shows from the file's first books.
    shelf().loadWhenUsed();
    m_roles = std::make_unique<MainWindowRoles>(*this, [this] { on_closeAbout_slot(); });
    // The book in hand is read while the shelf is made.
    createReadingSide(controllers.reading);
    createShelf();

    ui->centralWidget->setContentsMargins(0, 0, 0, 0);
    setGeometry(WindowChrome::availableScreenGeometry());
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_verticalLayout->setSpacing(0);

    connectTitleBar();
    // Without a system frame the window's own edges resize it.
    new WindowResizeFrame(*this);
    installEventFilter(this);
    m_verticalLayout->insertWidget(0, m_titleBar);

    m_wait = new SharedWait(*this);
    // Over the reading-history page the box sits in the middle.
    m_wait->setCentredProbe([this] { return m_book.isOnShelf() && m_stackedWidget->currentIndex() == 1; });
}

MainWindow::~MainWindow()
{
    // Requests still open are dropped with the client: nothing here waits for the network.
    delete m_requests;
    m_requests = nullptr;
    shelf().save();
}

void MainWindow::connectTitleBar()
{
    m_chrome = new WindowChrome(*this);
    m_chrome->setOnlineProbe([this] { return isOnline(); });
    connect(m_chrome, &WindowChrome::closeConfirmed, this, &MainWindow::signal_close);
    connect(m_chrome, &WindowChrome::updateCheckWanted, this, &MainWindow::signal_updateCheck);
    connect(m_chrome, &WindowChrome::feedbackWanted, this,
            [this] { openAccountPage(this, *m_account, QStringLiteral("Manual/FeedBack"), false, QString()); });
    // A maximised or restored window: the reading view and the history page follow the new size.
    connect(m_chrome, &WindowChrome::maximisedToggled, this, [this](bool fills) {
        m_readingSide->opener().followWindowFill(fills);
        if (m_shelfController->isHistoryShown())
            m_shelfScreen->showHistory(true);
    });
    m_titleBar = m_chrome->titleBar();
    connect(m_titleBar, &CTitleBar::signal_shelf, this, &MainWindow::on_shelf_slot);
    connect(m_titleBar, &CTitleBar::signal_readed, this, [this] { m_shelfScreen->showHistory(true); });
    connect(m_titleBar, &CTitleBar::signal_online, this, &MainWindow::on_online_slot);
    connect(m_titleBar, &CTitleBar::signal_login, this, &MainWindow::on_login_slot);
}

void MainWindow::on_shelf_slot()
{
    // The shelf never shows behind an open book: the book is left first.
    if (!m_book.isOnShelf() && m_readingSide->readWidget())
        m_readingSide->backToShelf();
    while (m_stackedWidget->count() > 1 && m_book.isOnShelf())
    {
        QWidget *page = m_stackedWidget->widget(1);
        m_stackedWidget->removeWidget(page);
        // The pages are made again on demand; a pointer kept to a page going away would outlive it.
        if (page == m_shelfController->historyPage())
            m_shelfController->forgetHistoryPage();
        if (page == m_readingSide->opener().readingPage())
            m_readingSide->opener().forgetReadingPage();
        page->deleteLater();
    }
    m_stackedWidget->setCurrentIndex(0);
}

void MainWindow::on_searching_slot(bool busy)
{
    if (busy)
        showWait(true, QStringLiteral("搜索中，请稍候..."));
    else
        hideWait();
}

void MainWindow::on_closeAbout_slot()
{
    m_chrome->hideHelpMenu();
    m_shelfScreen->closeSearchHistory();
}

void MainWindow::showEvent(QShowEvent *event)
{
    emit signal_shown();
    const QString loading = QStringLiteral("加载中，请稍候");
    if (m_wait->holdsText(loading))
    {
        waitBox()->hide();
        showWait(true, loading);
    }
    QMainWindow::showEvent(event);
}

void MainWindow::showWait(bool modal, const QString &text)
{
    m_wait->show(modal, text);
}

void MainWindow::hideWait()
{
    m_wait->drop();
}

CDownWait *MainWindow::waitBox() const
{
    return m_wait->box();
}

bool MainWindow::isWaitShown() const
{
    return waitBox() && waitBox()->isVisible();
}

bool MainWindow::isReasonPromptOpen() const
{
    const ReasonPrompt *prompt = m_lending->offers().reasonPromptIfMade();
    return prompt && prompt->isVisible();
}

bool MainWindow::checkOffline()
{
    if (!refuseOffline(this, isOnline()))
        return false;
    hideWait();
    return true;
}

void MainWindow::showDownloadingWait()
{
    if (m_shelfScreen->isCoverView())
        showWait(false, QStringLiteral("下载中..."));
}

bool MainWindow::fillsScreen() const
{
    return m_chrome->fillsScreen();
}

bool MainWindow::isOnline() const
{
    return m_account->isOnline();
}

void MainWindow::uncheckToolBar()
{
    if (m_readingSide->toolBar())
        m_readingSide->toolBar()->uncheckOthers();
}

void MainWindow::closeMessageBoxes(bool all)
{
    for (QMessageBox *box : findChildren<QMessageBox *>())
        if (box->isVisible() && (all || !box->text().contains(QStringLiteral("是否跳转到上次阅读位置"))))
            box->hide();
}
