#pragma once

// The roles the main window plays for the shelf, the loans and the reading side, each answered from the
// window's own parts when asked: the parts are made one after another and refer to each other through
// these roles. The window itself keeps the waits and boxes (WaitsAndBoxes), and the reading side and
// the loans play their own roles (ReadingSteps, LendingSteps); the window hands them out.

#include "reader/shell/WindowRoles.h"

#include <functional>

class MainWindow;

class MainWindowRoles : public WindowFrame,
                        public WindowSteps,
                        public AccountView,
                        public ShellRequests,
                        public ShelfSteps
{
public:
    // closeAbout closes the window's help page.
    MainWindowRoles(MainWindow &window, std::function<void()> closeAbout);

    QWidget *window() override;
    QStackedWidget *pages() override;
    CTitleBar *titleBar() override;
    bool fillsScreen() const override;
    void relayout() override;

    void hideHelpMenu() override;
    void connectReadingView(ReadWidget *view) override;
    bool openWebPage(const QString &path, bool withBook, const QString &bookId) override;
    void runPendingCommand() override;
    void dropPendingCommand() override;

    QString userId() const override;
    QByteArray token() const override;
    bool isGuest() const override;
    bool isOnline() const override;
    bool isBorrowMode() const override;
    QString institutionId() const override;
    std::optional<QString> phone() const override;
    QString apiBase() const override;
    QString bookFolder(const QString &bookId) const override;
    ReadingController::Account account() const override;

    BookRequests &bookRequests() override;
    BookSync &bookSync() override;
    ServiceSender serviceSender() override;
    void send(const ServiceRequest &request, const QByteArray &body) override;
    void sendRouted(const ServiceRequest &request, const QByteArray &body) override;
    void queueOffline(const QString &kind, const QVariant &value) override;
    void sendReadingRight(const QByteArray &body) override;
    void finishRequests() override;

    DefaultShelf &shelf() override;
    ShelfList *shelfList() override;
    ShelfPage *shelfPage() override;
    ShelfController *shelfController() override;
    void reloadShelf(const QString &category) override;
    void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) override;

private:
    MainWindow &m_window;
    std::function<void()> m_closeAbout;
};
