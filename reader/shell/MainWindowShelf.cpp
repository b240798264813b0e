// The window's side of the shelf and the loans: what the shelf screen and the lending desk ask of the
// window, and making them on the window's shelf page.
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"

#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfHost.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/ShelfList.h"

#include <QHBoxLayout>

namespace
{

// The waits only the window itself shows.
struct WindowWaits
{
    std::function<void()> hide;
    std::function<void()> showDownloading;
};

class WindowShelfHost : public ShelfHost
{
public:
    WindowShelfHost(MainWindow &window, WindowWaits waits) : m_window(window), m_waits(std::move(waits)) {}

    QWidget *window() override { return &m_window; }
    QStackedWidget *pages() override { return m_window.stackedWidget(); }
    CTitleBar *titleBar() override { return m_window.titleBar(); }
    CToolBar *toolBar() override { return reading().toolBar(); }
    ReadWidget *readWidget() override { return reading().readWidget(); }

    QString userId() const override { return account().userId(); }
    QByteArray token() const override { return account().token(); }
    bool isGuest() const override { return account().isGuest(); }
    bool isOnline() const override { return m_window.isOnline(); }
    bool isBorrowMode() const override { return account().isBorrowMode(); }
    QString institutionId() const override { return account().loginInfo().institutionId; }
    std::optional<QString> phone() const override
    {
        if (account().isGuest())
            return std::nullopt;
        return account().identity().telephone;
    }
    QString apiBase() const override { return account().serviceBase() + "/api"; }
    QString bookFolder(const QString &bookId) const override { return reading().bookFolder(bookId); }

    QMap<QString, QString> &currentRecord() override { return book().record(); }
    QMap<QString, QString> &currentBookValues() override { return book().values(); }
    QString currentBookId() const override { return book().bookId(); }
    QString bookPath() const override { return reading().reading().bookPath(); }
    void setBookPath(const QString &path) override { reading().reading().setBookPath(path); }
    int editCondition() const override { return book().editCondition(); }
    void setEditCondition(int condition) override { book().setEditCondition(condition); }
    bool isOpenedFromHistory() const override { return book().isOpenedFromHistory(); }
    void setOpenedFromHistory(bool fromHistory) override { book().setOpenedFromHistory(fromHistory); }

    bool isOnShelf() const override { return book().isOnShelf(); }
    void setOnShelf(bool onShelf) override { book().setOnShelf(onShelf); }
    void showWait(bool modal, const QString &text) override { m_window.showWait(modal, text); }
    void hideWait() override { m_waits.hide(); }
    void showDownloadingWait() override { m_waits.showDownloading(); }
    CDownWait *waitBox() override { return m_window.waitBox(); }
    void closeMessageBoxes(bool all) override { m_window.closeMessageBoxes(all); }

    BookRequests &bookRequests() override { return reading().requests(); }
    BookSync &bookSync() override { return reading().sync(); }
    ServiceSender serviceSender() override { return m_window.requests().sender(); }
    void send(const ServiceRequest &request, const QByteArray &body) override
    {
        m_window.requests().send(request, body);
    }
    void sendRouted(const ServiceRequest &request, const QByteArray &body) override
    {
        m_window.requests().sendRouted(request, body);
    }
    void queueOffline(const QString &kind, const QVariant &value) override { m_window.offline().queue(kind, value); }

    void openBook(const ShelfBook &book) override { reading().open(book); }
    void backToShelf() override { reading().backToShelf(); }
    void leaveReading() override { reading().opener().leaveReading(true); }
    void endOpening() override { book().endOpening(); }
    void editBook(const QString &condition) override { reading().editBook(condition); }
    void setBookAttribute(const QString &bookId, const QString &name, const QString &value) override
    {
        book().setAttribute(bookId, name, value);
    }
    void setCurrentBookAttributes(const QMap<QString, QString> &values) override { book().setAttributes(values); }
    void setRecordAttribute(const QString &name, const QString &value) override
    {
        reading().opener().setRecordAttribute(name, value);
    }
    void requestBookInfo(bool refresh) override { reading().requestBookInfo(refresh); }
    void hideHelpMenu() override { m_window.chrome().hideHelpMenu(); }
    void runPendingCommand() override
    {
        const HandOffController &handOff = m_window.handOff();
        if (handOff.isPending() && !handOff.pendingCommand().isEmpty())
            m_window.handOffFlow().takeCommand(handOff.pendingCommand());
    }

private:
    const AccountController &account() const { return m_window.account(); }
    ReadingSide &reading() const { return m_window.readingSide(); }

    BookInHand &book() const { return m_window.bookInHand(); }

    MainWindow &m_window;
    WindowWaits m_waits;
};

} // namespace

void MainWindow::createShelf()
{
    m_shelfHost = std::make_unique<WindowShelfHost>(
        *this, WindowWaits{[this] { deleteWaitBox(); }, [this] { showDownloadingWait(); }});
    m_lending->attach(*m_shelfHost);
    m_shelfController->setPages(m_stackedWidget);
    m_shelfScreen = new ShelfScreen(*m_shelfController, *m_lending, *m_shelfHost, this);
    m_shelfScreen->build(ui->shelfpage, ui->horizontalLayout, ui->classifylist);
}

DefaultShelf &MainWindow::shelf() const
{
    return m_shelfController->shelf();
}
