#pragma once

// The main window's title bar: logo, the bookshelf, reading-history and online-library tabs, the user's
// name and log-in button, and the help, minimise, maximise/restore and close buttons. It also lets the
// user drag the main window; a double click maximises or restores it.

#include <QPoint>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

class CTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit CTitleBar(QWidget *parent = nullptr);

    // A non-empty name shows "您好：<name>" and "切换帐号", an empty one "公众用户" and "登录".
    void setUser(const QString &name);
    void setReadedVisible(bool visible);
    void setHistoryVisible(bool visible)
    {
        m_historyAllowed = visible;
        setReadedVisible(visible);
    }
    // Full form (height 66, logo, tabs) for the shelf pages, reading form (height 32, the title) for a book.
    void setFullMode(bool full, const QString &title);
    void setShelfMode(bool shelf, const QString &title) { setFullMode(shelf, title); }
    // Bookshelf tab checked = b, reading-history tab checked = !b.
    void setShelfChecked(bool b);
    void setHistoryChecked(bool b) { setShelfChecked(b); }

    // How the bar learns whether the service is reachable (the main window's state) and whether the
    // main window fills the desktop; by default online, and the window's geometry against its screen.
    void setOnlineProbe(std::function<bool()> probe) { m_isOnline = std::move(probe); }
    void setFillsDesktopProbe(std::function<bool()> probe) { m_fillsDesktop = std::move(probe); }
    // Shows restore.png while the main window fills the desktop, max.png otherwise.
    void updateMaximizeButton();

    QToolButton *closeButton() const { return m_close; }
    QString loginText() const;
    QString userText() const;

signals:
    void signal_min();
    void signal_maxrestore();
    void signal_close();
    void signal_shelf();
    void signal_readed();
    void signal_online();
    void signal_login(QString text);
    void signal_help(QPoint point);

public slots:
    void on_click_slot();
    void on_shelfToggled_slot();
    void on_readedToggled_slot();
    void on_onlineToggled_slot();
    void on_login_slot();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPushButton *makeTab(const QString &name, bool checkable);
    bool fillsDesktop() const;
    void showOfflineMessage();

    QLabel *m_logo;
    QLabel *m_separator;
    QLabel *m_user;
    QPushButton *m_login;
    QPushButton *m_shelf;
    QPushButton *m_readed;
    QPushButton *m_online;
    QToolButton *m_help;
    QToolButton *m_minimize;
    QToolButton *m_maximize;
    QToolButton *m_close;
    QHBoxLayout *m_layout;
    QPoint m_lastPosition;
    bool m_dragging = false;
    std::function<bool()> m_isOnline;
    std::function<bool()> m_fillsDesktop;
    bool m_historyAllowed = true; // guests have no reading history
};
