#include "reader/shell/MainWindow.h"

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
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/ReadingHost.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "reader/shell/SharedWait.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfHost.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowChrome.h"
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
      m_lending(std::make_unique<BookLending>(*m_shelfController, controllers.downloads, m_readRules, this))
{
    m_account = controllers.account;
    m_handOff = controllers.handOff;
    ui->setupUi(this);
    createAccountController();
    if (!m_handOff)
        m_handOff = new HandOffController(this);
    m_client = new PlatformClient(this);
    connect(m_client, &PlatformClient::networkStatus, this, &MainWindow::on_networkStatus_slot);
    m_answerFrame = new ServiceAnswerFrame(this, this);
    connectAnswerFrame();
    routeAnswers();
    createBookRequests();
    createBookSync();
    m_stackedWidget = ui->stackedWidget;
    m_verticalLayout = ui->verticalLayout_2;

    shelf().setFileName(DataFolder::current().bookShelfFile());
    shelf().load();
    // The book in hand is read while the shelf is made.
    createReadingController();
    createBookOpener();
    createPdfView();
    createShelf();

    ui->centralWidget->setContentsMargins(0, 0, 0, 0);
    setGeometry(WindowChrome::availableScreenGeometry());
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_verticalLayout->setSpacing(0);

    connectTitleBar();
    installEventFilter(this);
    m_verticalLayout->insertWidget(0, m_titleBar);

    m_wait = new SharedWait(*this);
    // Over the reading-history page the box sits in the middle.
    m_wait->setCentredProbe([this] { return m_onShelf && m_stackedWidget->currentIndex() == 1; });
}

MainWindow::~MainWindow()
{
    // Requests still open are dropped with the client: nothing here waits for the network.
    delete m_client;
    m_client = nullptr;
    shelf().save();
}

void MainWindow::connectTitleBar()
{
    m_chrome = new WindowChrome(*this);
    m_chrome->setOnlineProbe([this] { return isOnline(); });
    connect(m_chrome, &WindowChrome::closeConfirmed, this, &MainWindow::signal_close);
    connect(m_chrome, &WindowChrome::updateCheckWanted, this, &MainWindow::signal_updateCheck);
    connect(m_chrome, &WindowChrome::feedbackWanted, this,
            [this] { openWebPage(QStringLiteral("Manual/FeedBack"), false, QString()); });
    m_titleBar = m_chrome->titleBar();
    connect(m_titleBar, &CTitleBar::signal_shelf, this, &MainWindow::on_shelf_slot);
    connect(m_titleBar, &CTitleBar::signal_readed, this, [this] { m_shelfScreen->showHistory(true); });
    connect(m_titleBar, &CTitleBar::signal_online, this, &MainWindow::on_online_slot);
    connect(m_titleBar, &CTitleBar::signal_login, this, &MainWindow::on_login_slot);
}

void MainWindow::on_shelf_slot()
{
    // The shelf never shows behind an open book: the book is left first.
    if (!m_onShelf && readWidget())
        on_backShelf_slot();
    while (m_stackedWidget->count() > 1 && m_onShelf)
    {
        QWidget *page = m_stackedWidget->widget(1);
        m_stackedWidget->removeWidget(page);
        // The pages are made again on demand; a pointer kept to a page going away would outlive it.
        if (page == m_shelfController->historyPage())
            m_shelfController->forgetHistoryPage();
        if (page == m_opener->readingPage())
            m_opener->forgetReadingPage();
        page->deleteLater();
    }
    m_stackedWidget->setCurrentIndex(0);
}

void MainWindow::on_searching_slot(bool busy)
{
    if (busy)
        showWait(true, QStringLiteral("搜索中，请稍候..."));
    else
        deleteWaitBox();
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

void MainWindow::deleteWaitBox()
{
    m_wait->drop();
}

CDownWait *MainWindow::waitBox() const
{
    return m_wait->box();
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
    return m_onlineProbe && m_onlineProbe();
}

void MainWindow::uncheckToolBar()
{
    if (toolBar())
        toolBar()->uncheckOthers();
}

PdfPageView *MainWindow::pdfView() const
{
    return m_reading->pdfView();
}
