/*
 * Builds the login dialog, the main window, its controllers, the offline queue and the hand-off
 * listener, and wires them together. The constructor connects the queue and the listener before
 * starting the listener's thread, then joins dialog and window in both directions. Destruction
 * runs the other way: the listener is stopped first, then the members go in reverse order of
 * declaration.
 */
#include "reader/shell/ReaderSession.h"

#include "reader/net/DownOnline.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/DownloadsController.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/ReadingController.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShellDialogs.h"

#include <QPointer>

// Members are created in the order of their declaration, so the controllers exist before the
// window receives their plain pointers. Moving the window's declaration above theirs would hand it
// null pointers.
ReaderSession::ReaderSession(QObject *parent)
    : QObject(parent), m_offlineQueue(std::make_unique<OfflineQueueController>()),
      m_account(std::make_unique<AccountController>()), m_downloads(std::make_unique<DownloadsController>()),
      m_handOff(std::make_unique<HandOffController>()), m_reading(std::make_unique<ReadingController>()),
      m_shelf(std::make_unique<ShelfController>()), m_dialog(std::make_unique<CLoginDialog>()),
      m_window(std::make_unique<MainWindow>(
          ShellControllers{m_account.get(), m_downloads.get(), m_handOff.get(), m_reading.get(), m_shelf.get()}))
{
    m_window->setWindowTitle(QStringLiteral("Lumora阅读器"));
    connectOfflineQueue(*m_window, *m_offlineQueue);
    // Hand-offs of books from the web site; the listener's thread reports queued.
    m_handoffListener = std::make_unique<CDownOnline>();
    // Connected before the thread starts, so that its first command already has a receiver.
    connect(m_handoffListener.get(), &CDownOnline::signal_downParam, &m_window->handOffFlow(),
            &HandOffFlow::takeCommand);
    m_handoffListener->start(QThread::InheritPriority);
    connectDialogToWindow();
    connectWindowToDialog();
}

ReaderSession::~ReaderSession()
{
    // Runs before any member is destroyed, while the window that receives the commands is still
    // whole.
    m_handoffListener->stop();
}

void ReaderSession::connectOfflineQueue(MainWindow &window, OfflineQueueController &queue)
{
    connect(&window.account(), &AccountController::signal_account, &queue, &OfflineQueueController::setAccount);
    OfflineSender *sender = &window.offline();
    connect(sender, &OfflineSender::signal_entry, &queue, &OfflineQueueController::save);
    connect(sender, &OfflineSender::signal_queued, &queue, &OfflineQueueController::append);
    connect(sender, &OfflineSender::signal_queuedToSend, &queue, &OfflineQueueController::appendAndSend);
    connect(sender, &OfflineSender::signal_sendWanted, &queue, &OfflineQueueController::upload);
    // This closes the circle: sendBatch carries a context out, and the answer brings it back to
    // confirm. Answers to other requests arrive here too and are ignored, as their contexts are
    // not in flight.
    connect(&window.requests().frame(), &ServiceAnswerFrame::answered, &queue, &OfflineQueueController::confirm);
    connect(&queue, &OfflineQueueController::sendBatch, sender, &OfflineSender::sendBatch);
}

void ReaderSession::connectDialogToWindow()
{
    CLoginDialog *dialog = m_dialog.get();
    MainWindow *window = m_window.get();
    connect(dialog, &CLoginDialog::signal_loginInfo, m_account.get(), &AccountController::setLoginInfo);
    connect(dialog, &CLoginDialog::signal_pendingCommand, m_handOff.get(), &HandOffController::setPending);
    connect(dialog, &CLoginDialog::signal_enterShell, window, &QWidget::show);
    connect(dialog, &CLoginDialog::signal_switchAccount, m_account.get(), &AccountController::switchAccount);
    connect(m_account.get(), &AccountController::signal_loggedOut, dialog, &CLoginDialog::forgetSession);
    // Naming the window as context ends this connection when the window is destroyed, so the
    // lambda cannot run on a dead pointer.
    connect(dialog, &CLoginDialog::signal_closeMessageBoxes, window, [window] { window->closeMessageBoxes(true); });
    // What was queued while the service could not be reached goes out now.
    connect(dialog, &CLoginDialog::signal_networkBack, m_offlineQueue.get(), &OfflineQueueController::upload);
    // The dialog gets functions rather than values, so it sees the state at the moment it asks.
    dialog->setShellState([handOff = m_handOff.get()] { return handOff->isPending(); },
                          [window] { return window->isVisible(); });
}

void ReaderSession::connectWindowToDialog()
{
    CLoginDialog *dialog = m_dialog.get();
    MainWindow *window = m_window.get();
    // The account outlives the dialog.
    m_account->setOnlineProbe([dialog = QPointer<CLoginDialog>(dialog)] { return dialog && dialog->isOnline(false); });
    connect(window, &MainWindow::signal_close, dialog, &CLoginDialog::on_close_slot);
    connect(window, &MainWindow::signal_updateCheck, dialog, [dialog] { dialog->checkUpdate(true); });
    connect(window, &MainWindow::signal_shown, dialog, [dialog] { dialog->setLoginBusy(false); });
    connect(window, &MainWindow::signal_wentOffline, dialog, [dialog] { dialog->setOnline(false); });
    // Switching accounts: the dialog is reset and the IP login requested before it is shown, so
    // the user does not see the previous login's state. It is centred on the window, which is not
    // hidden here.
    connect(window, &MainWindow::signal_relogin, dialog, [dialog, window] {
        dialog->setSwitching(true);
        dialog->setLoginBusy(false);
        dialog->prepareRelogin();
        dialog->requestIpLogin();
        centreOnScreen(*dialog, window);
        dialog->show();
    });
    // A login asked for from within the window: unlike the relogin above, it neither marks a
    // switch nor starts an IP login, and it brings the dialog to the front.
    connect(window, &MainWindow::signal_loginWanted, dialog, [dialog, window] {
        dialog->prepareRelogin();
        centreOnScreen(*dialog, window);
        dialog->show();
        bringToFront(*dialog);
    });
    connect(window, &MainWindow::signal_loginDone, dialog, [dialog, window] {
        // With the dialog already hidden there is nothing to close, and the window's visibility is
        // left as it is. Otherwise the dialog gives way to the window, which is shown only if it
        // was hidden.
        if (!dialog->isVisible())
            return;
        dialog->hide();
        if (window->isHidden())
            window->show();
    });
}
