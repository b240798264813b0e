#include "reader/shell/MainWindow.h"

#include "reader/data/DataFolder.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/ReadingHost.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/DownloadsController.h"
#include "reader/shell/HandOffController.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/SharedWait.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/DownWait.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"
#include "reader/shell/WindowChrome.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

void Ui_mainWindowClass::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName("mainWindowClass");
    window->resize(WindowChrome::kWindowWidth, WindowChrome::kWindowHeight);
    window->setMinimumSize(WindowChrome::kWindowWidth, WindowChrome::kWindowHeight);
    QAction **actions[] = {&action_2,  &action_3,  &action_4, &action_6,  &action_8,  &action_10, &action_11,
                           &action_12, &action_14, &action_H, &action_15, &action_16, &action_18};
    const char *names[] = {"action_2",  "action_3",  "action_4", "action_6",  "action_8",  "action_10", "action_11",
                           "action_12", "action_14", "action_H", "action_15", "action_16", "action_18"};
    for (size_t i = 0; i < std::size(actions); ++i)
    {
        *actions[i] = new QAction(window);
        (*actions[i])->setObjectName(names[i]);
    }
    centralWidget = new QWidget(window);
    centralWidget->setObjectName("centralWidget");
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->setObjectName("verticalLayout_2");
    stackedWidget = new QStackedWidget(centralWidget);
    stackedWidget->setObjectName("stackedWidget");
    stackedWidget->setStyleSheet("*{padding:0px;margin:0px;border:0px}");
    shelfpage = new QWidget();
    shelfpage->setObjectName("shelfpage");
    horizontalLayout = new QHBoxLayout(shelfpage);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setObjectName("horizontalLayout");
    classifylist = new QWidget(shelfpage);
    classifylist->setObjectName("classifylist");
    horizontalLayout->addWidget(classifylist);
    stackedWidget->addWidget(shelfpage);
    verticalLayout_2->addWidget(stackedWidget);
    window->setCentralWidget(centralWidget);
    retranslateUi(window);
    stackedWidget->setCurrentIndex(0);
}

void Ui_mainWindowClass::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle("mainWindow");
    action_2->setText("导入文件");
    action_3->setText("导入文件夹");
    action_4->setText("添加自定义列表");
    action_6->setText("新增列表");
    action_8->setText("详细信息(&D)");
    action_8->setShortcut(QKeySequence("Ctrl+D"));
    action_10->setText("删除");
    action_11->setText("最近打开文档");
    action_12->setText("退出(&X)");
    action_14->setText("选项(&O)...");
    action_H->setText("帮助(&H)");
    action_15->setText("意见反馈");
    action_16->setText("检查更新");
    action_18->setText("关于(&A)");
}

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags) : MainWindow(ShellControllers(), parent, flags) {}

MainWindow::MainWindow(const ShellControllers &controllers, QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags),
      m_downloads(controllers.downloads ? controllers.downloads : new DownloadsController(this))
{
    m_account = controllers.account;
    m_handOff = controllers.handOff;
    ui.setupUi(this);
    createAccountController();
    if (!m_handOff)
        m_handOff = new HandOffController(this);
    m_client = new PlatformClient(this);
    connect(m_client, &PlatformClient::networkStatus, this, &MainWindow::on_networkStatus_slot);
    m_answerFrame = new ServiceAnswerFrame(this, this);
    connectAnswerFrame();
    routeAnswers();
    m_stackedWidget = ui.stackedWidget;
    m_verticalLayout = ui.verticalLayout_2;

    m_shelf.setFileName(DataFolder::current().bookShelfFile());
    m_shelf.load();
    // The book in hand is read while the shelf is made.
    createReadingController();
    createBookOpener();
    createDownloadsController();
    createPdfView();
    createShelfPage();
    createCategoryPanel();

    ui.centralWidget->setContentsMargins(0, 0, 0, 0);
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
    m_shelf.save();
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
    connect(m_titleBar, &CTitleBar::signal_readed, this, qOverload<>(&MainWindow::on_readed_slot));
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
        if (page == historyPage())
            m_shelfController->forgetHistoryPage();
        if (page == m_opener->readingPage())
            m_opener->forgetReadingPage();
        page->deleteLater();
    }
    m_stackedWidget->setCurrentIndex(0);
}

void MainWindow::on_switch_slot(bool coverView)
{
    m_coverView = coverView;
    if (m_downloading)
    {
        if (coverView)
            showWait(false, QStringLiteral("下载中..."));
        else
            deleteWaitBox();
    }
    on_reloadShelf_slot(QString());
}

void MainWindow::on_searching_slot(bool busy)
{
    if (busy)
        showWait(true, QStringLiteral("搜索中，请稍候..."));
    else
        deleteWaitBox();
}

void MainWindow::on_closeHistory_slot()
{
    if (m_onShelf)
    {
        if (m_shelfList)
            m_shelfList->hideSearchHistory();
    }
    else if (toolBar())
    {
        toolBar()->hideSearch(true);
    }
}

void MainWindow::on_closeAbout_slot()
{
    m_chrome->hideHelpMenu();
    on_closeHistory_slot();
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

void MainWindow::hideWaitUnlessDownloading()
{
    if (!m_downloading)
        deleteWaitBox();
}

void MainWindow::showDownloadingWait()
{
    if (m_coverView)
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
