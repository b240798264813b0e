/*
 * Builds the main window's title bar as one row of widgets and turns clicks into signals for the
 * window's owner. The bar moves the window itself while it is dragged, but leaves minimising,
 * maximising and closing to whoever receives the signals. The history and online tabs first ask
 * the online probe and show a message instead of signalling when it says no. Another probe, or the
 * window's geometry when none is set, decides whether dragging is possible and which maximise
 * image is shown. The bookshelf and history tabs are kept in opposite checked states by one
 * setter.
 */
#include "reader/shell/TitleBar.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/ReaderResources.h"
#include "reader/view/SpriteButton.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace
{

const char kMaximizeImage[] = ":/image/Resources/image/max.png";
const char kRestoreImage[] = ":/image/Resources/image/restore.png";
const char kLogoImage[] = ":/image/Resources/image/text_logo.png";

// The sheet is a template shared by the tabs: arg() puts the tab's name in place of the
// lowest-numbered marker. If the resource cannot be opened, the empty sheet leaves the tab with
// its default look.
QString tabStyle(const QString &name)
{
    QFile file(":/qss/pbnavigate.qss");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).arg(name);
}

} // namespace

CTitleBar::CTitleBar(QWidget *parent) : QWidget(parent)
{
    // Comes before any ":/" path is used, because the images and the tab sheet are loaded right
    // here in the constructor.
    initReaderResources();
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor("#F5F5F5"));
    setPalette(background);
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set above would not show.
    setAutoFillBackground(true);
    // The same height is used for the tabs in makeTab and for the full form in setFullMode, so
    // change the three together.
    setFixedHeight(66);
    setContentsMargins(0, 0, 0, 0);

    m_logo = new QLabel(this);
    m_logo->setPixmap(QPixmap(kLogoImage));
    m_logo->setStyleSheet("font:bold 14px #333;");
    m_logo->setMinimumSize(115, 25);

    m_separator = new QLabel("|", this);
    m_separator->setStyleSheet("font-size:10px;color:#666;");

    m_login = new QPushButton(QStringLiteral("切换帐号"), this);
    m_login->setFocusPolicy(Qt::NoFocus);
    m_login->setCursor(Qt::PointingHandCursor);
    m_login->setStyleSheet("font:14px '微软雅黑';color:#FF4B3D;border:none;");
    connect(m_login, &QPushButton::clicked, this, &CTitleBar::on_login_slot);

    m_user = new QLabel(QStringLiteral("您好：读者"), this);
    m_user->setStyleSheet("font:14px '微软雅黑';color:#666");

    m_shelf = makeTab("shelf", true);
    m_shelf->setChecked(true);
    m_readed = makeTab("readed", true);
    // Not checkable: its click leads out of the window, so it never holds a checked state beside
    // the two page tabs.
    m_online = makeTab("online", false);
    connect(m_shelf, &QPushButton::clicked, this, &CTitleBar::on_shelfToggled_slot);
    connect(m_readed, &QPushButton::clicked, this, &CTitleBar::on_readedToggled_slot);
    connect(m_online, &QPushButton::clicked, this, &CTitleBar::on_onlineToggled_slot);

    m_help = SpriteButton::create(this, ":/image/Resources/image/help.png", this);
    m_minimize = SpriteButton::create(this, ":/image/Resources/image/min.png", this);
    m_maximize = SpriteButton::create(this, kMaximizeImage, this);
    m_close = SpriteButton::create(this, ":/image/Resources/image/close.png", this);
    // One slot serves the four buttons and tells them apart by the sender.
    for (QToolButton *button : {m_help, m_minimize, m_maximize, m_close})
        connect(button, &QToolButton::clicked, this, &CTitleBar::on_click_slot);

    auto *line = new QLabel(this);
    line->setFixedSize(2, 24);
    line->setStyleSheet("border-left:1px solid #e0e0e0;background:#f5f5f5;");

    // Each widget has its own tracking flag and children do not inherit it, so the loop has to run
    // after the widgets are made.
    for (QWidget *child : findChildren<QWidget *>())
        child->setMouseTracking(true);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addSpacing(20);
    m_layout->addWidget(m_logo);
    m_layout->addStretch();
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    // The stretches on both sides share the free space equally, so these 120 pixels move the tabs
    // 60 pixels to the right of the middle.
    tabs->addSpacing(120);
    tabs->addWidget(m_shelf);
    tabs->addWidget(m_readed);
    tabs->addWidget(m_online);
    m_layout->addLayout(tabs);
    m_layout->addStretch();
    m_layout->addWidget(m_user);
    m_layout->addWidget(m_separator);
    m_layout->addWidget(m_login);
    m_layout->addSpacing(12);
    m_layout->addWidget(line);
    m_layout->addSpacing(12);
    m_layout->addWidget(m_help);
    m_layout->addWidget(m_minimize);
    m_layout->addWidget(m_maximize);
    m_layout->addWidget(m_close);
    m_layout->addSpacing(16);

    // The click slots call this probe without testing it, so it must hold a callable function; the
    // desktop probe, in contrast, may stay empty.
    m_isOnline = [] { return true; };
}

QPushButton *CTitleBar::makeTab(const QString &name, bool checkable)
{
    auto *tab = new QPushButton(this);
    tab->setObjectName(name);
    tab->setCheckable(checkable);
    tab->setFixedSize(100, 66);
    tab->setFocusPolicy(Qt::NoFocus);
    tab->setStyleSheet(tabStyle(name));
    return tab;
}

// The button's text also records the log-in state: on_login_slot sends it along, so changing the
// wording changes what receivers get.
void CTitleBar::setUser(const QString &name)
{
    if (name.isEmpty())
    {
        m_user->setText(QStringLiteral("公众用户"));
        m_login->setText(QStringLiteral("登录"));
    }
    else
    {
        m_user->setText(QStringLiteral("您好：") + name);
        m_login->setText(QStringLiteral("切换帐号"));
    }
}

QString CTitleBar::loginText() const
{
    return m_login->text();
}

QString CTitleBar::userText() const
{
    return m_user->text();
}

void CTitleBar::setReadedVisible(bool visible)
{
    m_readed->setVisible(visible);
}

void CTitleBar::setFullMode(bool full, const QString &title)
{
    m_shelf->setVisible(full);
    // A guest's history tab stays hidden when the full form returns after a book, because the
    // stored permission counts as well.
    m_readed->setVisible(full && m_historyAllowed);
    m_online->setVisible(full);
    setFixedHeight(full ? 66 : 32);
    // A QLabel holds either a pixmap or a text, and setting one drops the other, so each form
    // removes what the other had shown.
    if (full)
        m_logo->setPixmap(QPixmap(kLogoImage));
    else
        m_logo->setText(title);
}

// setChecked() emits toggled but not clicked, so calling this does not run the tab slots or send
// their signals.
void CTitleBar::setShelfChecked(bool b)
{
    m_shelf->setChecked(b);
    m_readed->setChecked(!b);
}

// Judged by geometry and not by the window state, because WindowChrome fills the screen with
// setGeometry() rather than by maximising.
bool CTitleBar::fillsDesktop() const
{
    if (m_fillsDesktop)
        return m_fillsDesktop();
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && window()->geometry() == screen->availableGeometry();
}

void CTitleBar::updateMaximizeButton()
{
    SpriteButton::setImage(m_maximize, fillsDesktop() ? kRestoreImage : kMaximizeImage);
}

void CTitleBar::on_click_slot()
{
    // Null when the slot is called directly; then no branch matches and nothing is emitted.
    QObject *button = sender();
    if (button == m_minimize)
        emit signal_min();
    else if (button == m_maximize)
        emit signal_maxrestore();
    else if (button == m_close)
        emit signal_close();
    else if (button == m_help)
        emit signal_help(QPoint(m_help->x() - 30, height()));
}

void CTitleBar::on_login_slot()
{
    emit signal_login(m_login->text());
}

void CTitleBar::on_shelfToggled_slot()
{
    // A click on a checkable button has already toggled it, so clicking the tab that was checked
    // would leave it unchecked without this.
    setShelfChecked(true);
    emit signal_shelf();
}

void CTitleBar::showOfflineMessage()
{
    ReaderPrompter::information(window(), QStringLiteral("提示"), QStringLiteral("需要联网才可以继续访问~"));
}

void CTitleBar::on_readedToggled_slot()
{
    if (m_isOnline())
    {
        setShelfChecked(false);
        emit signal_readed();
        return;
    }
    showOfflineMessage();
    setShelfChecked(true);
}

void CTitleBar::on_onlineToggled_slot()
{
    // The library opens in the browser, which takes the pointer away without the tab seeing it leave: the
    // tab is no page of the window, so it must not stay lit beside the page's tab.
    m_online->setAttribute(Qt::WA_UnderMouse, false);
    m_online->style()->unpolish(m_online);
    m_online->style()->polish(m_online);
    m_online->update();
    if (m_isOnline())
    {
        emit signal_online();
        return;
    }
    showOfflineMessage();
    setShelfChecked(true);
}

bool CTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    // The result is not used, so the event still reaches the watched widget.
    SpriteButton::filter(watched, event);
    return QWidget::eventFilter(watched, event);
}

void CTitleBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->pos();
    // The last pixels on the right start no drag: at width 1024 a press at x 1019 does, at x 1020
    // not.
    if (event->button() == Qt::LeftButton && at.x() >= 0 && at.y() >= 0 && at.x() <= width() - 5)
    {
        m_lastPosition = event->globalPos();
        m_dragging = true;
    }
    QWidget::mousePressEvent(event);
}

void CTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && !fillsDesktop())
    {
        QWidget *main = window();
        // Global positions are needed because the bar moves with the window. From (500, 20) to
        // (507, 18) the window moves by (7, -2), and the new position is the start of the next
        // step.
        main->move(main->pos() + event->globalPos() - m_lastPosition);
        m_lastPosition = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void CTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // With a direct connection the window has its new geometry when the emit returns, so the image
    // chosen next fits it.
    emit signal_maxrestore();
    updateMaximizeButton();
    QWidget::mouseDoubleClickEvent(event);
}
