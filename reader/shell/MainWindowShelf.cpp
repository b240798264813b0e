// The window's side of the shelf and the loans: what the shelf screen and the lending desk ask of the
// window, and making them on the window's shelf page.
#include "reader/shell/MainWindow.h"

#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfHost.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/ShelfList.h"

#include <QHBoxLayout>

class WindowShelfHost : public ShelfHost
{
public:
    explicit WindowShelfHost(MainWindow &window) : m_window(window) {}

    QWidget *window() override { return &m_window; }
    QStackedWidget *pages() override { return m_window.m_stackedWidget; }
    CTitleBar *titleBar() override { return m_window.m_titleBar; }
    CToolBar *toolBar() override { return m_window.toolBar(); }
    ReadWidget *readWidget() override { return m_window.readWidget(); }

    QString userId() const override { return m_window.userId(); }
    QByteArray token() const override { return m_window.token(); }
    bool isGuest() const override { return m_window.isGuest(); }
    bool isOnline() const override { return m_window.isOnline(); }
    bool isBorrowMode() const override { return !m_window.isNotBorrowMode(); }
    QString institutionId() const override { return m_window.loginInfo().institutionId; }
    std::optional<QString> phone() const override
    {
        if (m_window.loginInfo().userType == 3 && m_window.loginInfo().type == 3)
            return std::nullopt;
        return m_window.m_account->identity().telephone;
    }
    QString apiBase() const override { return m_window.serviceBase() + "/api"; }
    QString bookFolder(const QString &bookId) const override { return m_window.bookFolder(bookId); }

    QMap<QString, QString> &currentRecord() override { return m_window.m_currentRecord; }
    QMap<QString, QString> &currentBookValues() override { return m_window.m_currentBookValues; }
    QString currentBookId() const override { return m_window.currentBookId(); }
    QString bookPath() const override { return m_window.m_reading->bookPath(); }
    void setBookPath(const QString &path) override { m_window.m_reading->setBookPath(path); }
    int &editCondition() override { return m_window.m_editCondition; }

    bool isOnShelf() const override { return m_window.m_onShelf; }
    void setOnShelf(bool onShelf) override { m_window.m_onShelf = onShelf; }
    void showWait(bool modal, const QString &text) override { m_window.showWait(modal, text); }
    void hideWait() override { m_window.deleteWaitBox(); }
    void showDownloadingWait() override { m_window.showDownloadingWait(); }
    CDownWait *waitBox() override { return m_window.waitBox(); }
    void closeMessageBoxes(bool all) override { m_window.closeMessageBoxes(all); }

    BookRequests &bookRequests() override { return *m_window.m_bookRequests; }
    BookSync &bookSync() override { return *m_window.m_bookSync; }
    ServiceSender serviceSender() override { return m_window.serviceSender(); }
    void send(const ServiceRequest &request, const QByteArray &body) override { m_window.send(request, body); }
    void sendRouted(const ServiceRequest &request, const QByteArray &body) override
    {
        m_window.sendRouted(request, body);
    }
    void queueOffline(const QString &kind, const QVariant &value) override { m_window.queueOffline(kind, value); }

    void openBook(const ShelfBook &book) override { m_window.openBook(book); }
    void backToShelf() override { m_window.on_backShelf_slot(); }
    void leaveReading() override { m_window.m_opener->leaveReading(true); }
    void endOpening() override { m_window.m_openingBookId.reset(); }
    void editBook(const QString &condition) override { m_window.editBook(condition); }
    void setBookAttribute(const QString &bookId, const QString &name, const QString &value) override
    {
        m_window.setBookAttribute(bookId, name, value);
    }
    void setCurrentBookAttributes(const QMap<QString, QString> &values) override
    {
        m_window.setCurrentBookAttributes(values);
    }
    void setRecordAttribute(const QString &name, const QString &value) override
    {
        m_window.m_opener->setRecordAttribute(name, value);
    }
    void requestBookInfo(bool refresh) override { m_window.requestBookInfo(refresh); }
    void hideHelpMenu() override { m_window.m_chrome->hideHelpMenu(); }
    void runPendingCommand() override
    {
        if (m_window.m_handOff->isPending() && !m_window.m_handOff->pendingCommand().isEmpty())
            m_window.on_paseCommand_slot(m_window.m_handOff->pendingCommand());
    }

private:
    MainWindow &m_window;
};

void MainWindow::createShelf()
{
    m_shelfHost = std::make_unique<WindowShelfHost>(*this);
    m_lending->attach(*m_shelfHost);
    m_shelfController->setPages(m_stackedWidget);
    m_shelfScreen = new ShelfScreen(*m_shelfController, *m_lending, *m_shelfHost, this);
    m_shelfScreen->build(ui->shelfpage, ui->horizontalLayout, ui->classifylist);
}

DefaultShelf &MainWindow::shelf() const
{
    return m_shelfController->shelf();
}

bool MainWindow::isGuest() const
{
    return loginInfo().userType == 3 && loginInfo().type == 3;
}
