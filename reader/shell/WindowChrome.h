#pragma once

// The frame of the reader's main window: the title bar's window buttons (minimise, maximise/restore,
// close) and the help menu with the about box it opens. What goes beyond the frame (closing the
// reader, the update check, the feedback page) leaves through the signals.

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>

class CAboutMenu;
class CAboutViewer;
class CTitleBar;
class QMainWindow;

class WindowChrome : public QObject
{
    Q_OBJECT

public:
    // The window's normal size, and its smallest.
    static constexpr int kWindowWidth = 1024;
    static constexpr int kWindowHeight = 600;

    // Makes the title bar of the window; the window places it.
    explicit WindowChrome(QMainWindow &window);

    CTitleBar *titleBar() const { return m_titleBar; }
    // Whether the service can be reached; the network items of the help menu need it.
    void setOnlineProbe(std::function<bool()> probe);
    static QRect availableScreenGeometry();
    bool fillsScreen() const;

public slots:
    void minimise();
    // From the whole available screen to the normal size centred on the screen, and back.
    void toggleMaximised();
    // Asks whether to close the reader; closes the window when the user agrees.
    void askClose();
    // Shows the help menu at the point, or hides it when it is shown.
    void toggleHelpMenu(QPoint pos);
    void hideHelpMenu();
    // An entry of the help menu: 0 about, 1 feedback, 2 update check.
    void helpItemChosen(int item);

signals:
    // The window was maximised (fills: it now fills the available screen) or restored.
    void maximisedToggled(bool fills);
    void closeConfirmed();
    void updateCheckWanted();
    void feedbackWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOnline() const;

    QMainWindow &m_window;
    CTitleBar *m_titleBar = nullptr;
    CAboutMenu *m_helpMenu = nullptr;
    CAboutViewer *m_aboutBox = nullptr;
    std::function<bool()> m_onlineProbe;
};
