/*
 * Builds the frameless login window, wires its pages together and handles its painting and
 * dragging. The constructor creates the network watcher, the service client and the title bar,
 * lets buildLoginPage make the pages around the shared m_account, and then loads the user file
 * into it. From there the pages drive the dialog by signals: the institution page locks the
 * controls while it wants its list and has the account page load users once the list arrives.
 * m_pageMode selects the background at paint time, so a change of mode shows at the next repaint.
 */
#include "reader/shell/LoginDialog.h"

#include "reader/common/ReaderResources.h"
#include "reader/data/DataFolder.h"
#include "reader/net/Heartbeat.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/LoginPageWidgets.h"
#include "reader/shell/LoginTitlebar.h"
#include "reader/common/ReaderSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

bool g_watchNetwork = true;


QString backgroundOf(int pageMode)
{
    switch (pageMode)
    {
    case 2:
        return ":/login/Resources/login/reset_logo.png";
    case 3:
        return ":/login/Resources/login/regsuccess_logo.png";
    case 4:
        return ":/login/Resources/login/reg_logo.png";
    case 5:
        return ":/login/Resources/login/reg_pwd_logo.png";
    case 6:
        return ":/login/Resources/login/resetsuccess_logo.png";
    // Modes 0 and 1, like other values without a case, get the login picture.
    default:
        return ":/login/Resources/login/login.png";
    }
}

} // namespace

void CLoginDialog::setShellState(std::function<bool()> hasPendingCommand, std::function<bool()> shellShown)
{
    m_hasPendingCommand = std::move(hasPendingCommand);
    m_shellShown = std::move(shellShown);
}

void CLoginDialog::setWatchNetwork(bool watch)
{
    // The flag is read in the constructor, so dialogs that already exist keep their watcher as it
    // is.
    g_watchNetwork = watch;
}

CLoginDialog::CLoginDialog(QWidget *parent)
    : QWidget(parent), m_serviceBase(ReaderSettings::current().authServerUrl() + "/uniauth")
{
    initReaderResources();

    m_heartbeat = new CHeartbeat();
    // Connecting before the start makes sure that the first network report is not missed.
    connect(m_heartbeat, &CHeartbeat::signal_netStatus, this, &CLoginDialog::on_networkState_slot);
    if (g_watchNetwork)
        m_heartbeat->start(QThread::InheritPriority);

    m_client = new PlatformClient(this);
    m_client->setTimeoutText(QStringLiteral("网络无连接"));

    setObjectName("LoginDialog");
    setEnabled(true);
    setWindowTitle("LoginDialog");

    m_titleBar = new CLoginTitlebar(this);
    connect(m_titleBar, &CLoginTitlebar::signal_min, this, &CLoginDialog::on_minWindow_slot);
    // The title bar's close button ends the whole application, while on_close_slot closes just
    // this window.
    connect(m_titleBar, &CLoginTitlebar::signal_close, qApp, &QCoreApplication::quit);
    m_titleBar->setGeometry(0, 0, 436, 40);

    // Without a system frame there is no title bar to drag, which is why the mouse handlers below
    // move the window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setFixedSize(436, 456);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);

    buildLoginPage();
    m_account.loadUserFile(DataFolder::current().userInfoFile());
}

CLoginDialog::~CLoginDialog()
{
    // The thread must have ended before its object is deleted; Qt aborts the program when a
    // running QThread is destroyed.
    m_heartbeat->stop();
    m_heartbeat->wait();
    delete m_heartbeat;
    // Requests still open are dropped: nothing waits for the network here.
    delete m_client;
    m_client = nullptr;
}

void CLoginDialog::buildLoginPage()
{
    m_loginPage = new QFrame(this);
    // The window is 436 by 456, so the page leaves 6 pixels free on the right and, ending at 187 +
    // 243 = 430, 26 at the bottom.
    m_loginPage->setGeometry(0, 187, 430, 243);
    m_loginPage->setFocus();

    m_institutionPage = new LoginDialogInstitutionPage(*this, m_account, m_loginPage, this);
    connect(m_institutionPage, &LoginDialogInstitutionPage::listWanted, this, [this] { setControlsEnabled(false); });
    // m_accountPage is still null when this is connected. The lambda reads it when the signal
    // arrives, so the institution page must not emit before the account page has been made below.
    connect(m_institutionPage, &LoginDialogInstitutionPage::listArrived, this, [this] {
        m_accountPage->loadUsers(0);
        m_accountPage->loadUsers(1);
        m_ipLoginTried = true;
    });
    connect(m_institutionPage, &LoginDialogInstitutionPage::institutionChosen, this,
            &CLoginDialog::onInstitutionChosen);
    connect(m_institutionPage, &LoginDialogInstitutionPage::ready, this, &CLoginDialog::onInstitutionsReady);

    m_accountPage = new LoginDialogAccountPage(*this, m_account, m_loginPage, this);
    connect(m_accountPage->registerLink(), &QPushButton::clicked, this, &CLoginDialog::on_reg_slot);
    connect(m_accountPage->recoveryLink(), &QPushButton::clicked, this, &CLoginDialog::on_pwd_slot);
    connect(m_accountPage, &LoginDialogAccountPage::offlineEntry, this,
            [this] { enterMainWindow(m_account.lastUser().borrowmode, m_account.lastUser().token); });

    m_publicButton = makeLoginLink(QStringLiteral("公共书架->"), LoginLinkLook::Action, m_loginPage);
    // The link stays disabled until setControlsEnabled(true) is called.
    m_publicButton->setEnabled(false);
    connect(m_publicButton, &QPushButton::clicked, this, &CLoginDialog::on_public_slot);
    m_weChatPage = new LoginDialogWeChatPage(*this, m_account, m_loginPage, this);
    connect(m_weChatPage->link(), &QPushButton::clicked, this, &CLoginDialog::on_weixin_clicked_slot);
    connect(m_weChatPage, &LoginDialogWeChatPage::accountLoginChosen, this, [this] { m_accountPage->focusAccountField(); });
    m_externalPage = new LoginDialogExternalPage(*this, m_account, m_loginPage, this);
    connect(m_externalPage->link(), &QPushButton::clicked, this, &CLoginDialog::on_carsi_clicked_slot);
    setTabOrder(m_accountPage->accountField(), m_accountPage->passwordField());

    // The column, form and bottom layouts start without a parent. addLayout nests them under the
    // page layout, which belongs to m_loginPage and so owns them; one left out would neither show
    // nor be freed.
    auto *column = new QVBoxLayout();
    column->setSpacing(12);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(m_institutionPage->box());
    auto *accountRow = new QHBoxLayout();
    accountRow->setSpacing(10);
    accountRow->addWidget(m_accountPage->accountField());
    accountRow->addWidget(m_accountPage->registerLink());
    column->addLayout(accountRow);
    auto *passwordRow = new QHBoxLayout();
    passwordRow->setSpacing(10);
    passwordRow->addWidget(m_accountPage->passwordField());
    passwordRow->addWidget(m_accountPage->recoveryLink());
    column->addLayout(passwordRow);
    auto *checkRow = new QHBoxLayout();
    checkRow->addWidget(m_accountPage->rememberBox());
    checkRow->addWidget(m_accountPage->autoLoginBox());
    checkRow->addStretch();
    column->addLayout(checkRow);
    column->addWidget(m_accountPage->loginButton());

    auto *form = new QHBoxLayout();
    m_spacer = new QFrame(m_loginPage);
    // An empty frame of fixed width indents the form by 70 pixels, and the stretch after the
    // column takes up the rest of the row.
    m_spacer->setFixedSize(70, 20);
    form->addWidget(m_spacer);
    form->addLayout(column);
    form->addStretch();

    auto *bottom = new QHBoxLayout();
    bottom->setSpacing(0);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addSpacing(20);
    bottom->addWidget(m_weChatPage->icon());
    bottom->addWidget(m_weChatPage->link());
    bottom->addSpacing(10);
    bottom->addWidget(m_externalPage->icon());
    bottom->addWidget(m_externalPage->link());
    bottom->addStretch();
    bottom->addWidget(m_publicButton);
    bottom->addSpacing(22);

    auto *page = new QVBoxLayout(m_loginPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->addSpacing(20);
    page->addLayout(form);
    page->addSpacing(20);
    page->addLayout(bottom);
}

void CLoginDialog::on_close_slot()
{
    close();
}

void CLoginDialog::on_minWindow_slot()
{
    setWindowState(Qt::WindowMinimized);
}

void CLoginDialog::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    // A strip at the right edge does not start a drag: at a width of 436, x may be 431 at most.
    if (event->button() == Qt::LeftButton && pos.x() >= 0 && pos.y() >= 0 && pos.x() <= width() - 5)
    {
        m_dragging = true;
        m_dragPosition = event->globalPos();
    }
    event->ignore();
}

void CLoginDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is on, so moves also arrive with no button held; the flag tells a drag from
    // mere hovering.
    if (m_dragging)
    {
        // The window moves by the distance since the last event. From (500, 300) to (510, 305) it
        // shifts by (10, 5), and the new point then becomes the reference; otherwise the same
        // distance would be added again with the next move.
        move(pos() + event->globalPos() - m_dragPosition);
        m_dragPosition = event->globalPos();
    }
    event->ignore();
}

void CLoginDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void CLoginDialog::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QPixmap background(backgroundOf(m_pageMode));
    if (!background.isNull())
    {
        // The picture is scaled to the whole window. The window is translucent, so transparent
        // parts of the picture let the desktop show through.
        painter.drawPixmap(rect(), background);
    }
    else
    {
        // Drawn when the picture is not in the resources: a white card under a coloured band.
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, 0, width(), 170), QColor("#ff584c"));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(QRect(0, 40, width(), 110), Qt::AlignCenter, QStringLiteral("Lumora阅读器"));
    }
    QWidget::paintEvent(event);
}

void CLoginDialog::changeEvent(QEvent *event)
{
    // Minimizing, restoring and other state changes ask for a fresh paint of the background.
    if (event->type() == QEvent::WindowStateChange)
        update();
    QWidget::changeEvent(event);
}

// Covers the institution box, the account page and the public shelf link; the WeChat and external
// login links are not touched here.
void CLoginDialog::setControlsEnabled(bool enabled)
{
    m_institutionPage->box()->setEnabled(enabled);
    m_accountPage->setEnabled(enabled);
    m_publicButton->setEnabled(enabled);
}
