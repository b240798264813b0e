#include "reader/shell/MainWindow.h"

#include "reader/data/DataFolder.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/ReadingHost.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/DownloadsController.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "reader/shell/AboutMenu.h"
#include "reader/shell/AboutViewer.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/DownWait.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{

constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 600;

QRect availableScreenGeometry()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, kWindowWidth, kWindowHeight);
}

void addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(10);
    widget->setGraphicsEffect(shadow);
}

} // namespace

void Ui_mainWindowClass::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName("mainWindowClass");
    window->resize(kWindowWidth, kWindowHeight);
    window->setMinimumSize(kWindowWidth, kWindowHeight);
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

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    ui.setupUi(this);
    createAccountController();
    m_client = new PlatformClient(this);
    connect(m_client, &PlatformClient::networkStatus, this, &MainWindow::on_networkStatus_slot);
    m_answerFrame = new ServiceAnswerFrame(this, this);
    connectAnswerFrame();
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
    setGeometry(availableScreenGeometry());
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_verticalLayout->setSpacing(0);

    connectTitleBar();
    installEventFilter(this);
    m_verticalLayout->insertWidget(0, m_titleBar);

    m_waitBox = new CDownWait(this);
    m_waitBox->setWindowOpacity(0.8);
    m_waitBox->hide();

    installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // Requests still open are dropped with the client: nothing here waits for the network.
    delete m_client;
    m_client = nullptr;
    if (m_waitBox)
        m_waitBox->deleteLater();
    m_shelf.save();
}

void MainWindow::connectTitleBar()
{
    m_titleBar = new CTitleBar(this);
    m_titleBar->setOnlineProbe([this] { return isOnline(); });
    m_titleBar->setFillsDesktopProbe([this] { return fillsScreen(); });
    connect(m_titleBar, &CTitleBar::signal_min, this, &MainWindow::on_minWindow_slot);
    connect(m_titleBar, &CTitleBar::signal_maxrestore, this, &MainWindow::on_maxRestore_slot);
    connect(m_titleBar, &CTitleBar::signal_close, this, &MainWindow::on_close_slot);
    connect(m_titleBar, &CTitleBar::signal_shelf, this, &MainWindow::on_shelf_slot);
    connect(m_titleBar, &CTitleBar::signal_readed, this, qOverload<>(&MainWindow::on_readed_slot));
    connect(m_titleBar, &CTitleBar::signal_online, this, &MainWindow::on_online_slot);
    connect(m_titleBar, &CTitleBar::signal_login, this, &MainWindow::on_login_slot);
    connect(m_titleBar, &CTitleBar::signal_help, this, &MainWindow::on_help_slot);
}

void MainWindow::on_minWindow_slot()
{
    setWindowState(Qt::WindowMinimized);
}

void MainWindow::on_maxRestore_slot()
{
    const bool filled = fillsScreen();
    m_wasMaximized = !filled;
    m_wasRestored = filled;
    const QRect screen = availableScreenGeometry();
    if (filled)
    {
        QScreen *primary = QGuiApplication::primaryScreen();
        const QSize size = primary ? primary->size() : screen.size();
        setGeometry((size.width() - kWindowWidth) / 2, (size.height() - kWindowHeight) / 2, kWindowWidth,
                    kWindowHeight);
    }
    else
    {
        setGeometry(screen);
    }
    m_titleBar->updateMaximizeButton();
}

void MainWindow::on_close_slot()
{
    if (askQuestion(this, QMessageBox::NoIcon, QStringLiteral("退出"), QStringLiteral("是否关闭客户端？"),
                    QStringLiteral("关闭"), QStringLiteral("取消")))
    {
        emit signal_close();
        close();
    }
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
    if (m_helpMenu && m_helpMenu->isVisible())
        m_helpMenu->hide();
    on_closeHistory_slot();
}

void MainWindow::on_help_slot(QPoint pos)
{
    if (!m_helpMenu)
    {
        m_helpMenu = new CAboutMenu(this);
        m_helpMenu->setFixedSize(155, 131);
        connect(m_helpMenu, &CAboutMenu::signal_helpItem, this, &MainWindow::on_about_slot);
        addShadow(m_helpMenu);
        m_helpMenu->hide();
    }
    m_helpMenu->move(pos);
    m_helpMenu->setVisible(!m_helpMenu->isVisible());
}

void MainWindow::on_about_slot(int item)
{
    if (item == 0)
    {
        if (!m_aboutBox)
        {
            m_aboutBox = new CAboutViewer(this);
            m_aboutBox->setFixedSize(432, 312);
            addShadow(m_aboutBox);
            m_aboutBox->hide();
        }
        m_aboutBox->move(waitPosition(m_aboutBox));
        m_aboutBox->setVisible(!m_aboutBox->isVisible());
    }
    else if (item == 1 || item == 2)
    {
        if (!isOnline())
            showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                           QStringLiteral("需要联网才可以继续访问~"));
        else if (item == 1)
            openWebPage(QStringLiteral("Manual/FeedBack"), false, QString());
        else
            emit signal_updateCheck();
    }
    if (m_helpMenu)
        m_helpMenu->hide();
}

void MainWindow::showEvent(QShowEvent *event)
{
    emit signal_shown();
    if (m_waitBox && m_waitBox->text() == QStringLiteral("加载中，请稍候"))
    {
        m_waitBox->hide();
        showWait(true, QStringLiteral("加载中，请稍候"));
    }
    QMainWindow::showEvent(event);
}

void MainWindow::showWait(bool modal, const QString &text)
{
    if (!m_waitBox)
    {
        m_waitBox = new CDownWait(this);
        if (modal)
            m_waitBox->setWindowOpacity(0.8);
    }
    if (m_waitBox->isVisible() && m_waitBox->text() == text)
        return;
    m_waitBox->move(waitPosition(m_waitBox));
    m_waitBox->setDialogMode(modal);
    m_waitBox->setText(text);
    m_waitBox->show();
    m_waitBox->repaint();
}

void MainWindow::deleteWaitBox()
{
    if (!m_waitBox)
        return;
    m_waitBox->hide();
    m_waitBox->deleteLater();
    m_waitBox = nullptr;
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

QPoint MainWindow::waitPosition(const QWidget *box) const
{
    const int left = x() + (width() - box->width()) / 2;
    const bool historyShown = m_onShelf && m_stackedWidget->currentIndex() == 1;
    const bool centred = box != m_waitBox || historyShown;
    const int top = centred ? y() + (height() - box->height()) / 2 : (height() - box->height()) / 3;
    return QPoint(left, top);
}

bool MainWindow::fillsScreen() const
{
    return geometry() == availableScreenGeometry();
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
