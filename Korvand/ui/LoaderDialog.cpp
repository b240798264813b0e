/*
 * Builds the setup dialog and carries calls from another thread over to the thread that owns its
 * widgets. Incoming text becomes a QString on the calling thread, and a lambda with its own copies
 * is run at once or queued by OnDialogThread. Status, progress, caption and finish updates are
 * posted without waiting, while ShowMessage holds its caller until the box is closed. StatusText
 * and Progress read the widgets directly, so they belong on the dialog's thread.
 */
#include "Korvand/ui/LoaderDialog.h"

#include "Korvand/LoaderApp.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCodec>
#include <QThread>
#include <QVBoxLayout>

namespace
{
// Runs the call on the dialog's thread; from another thread it waits for it when asked to.
template <typename Function> void OnDialogThread(QObject *dialog, Function function, bool wait)
{
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call.
    // Calls queued from one thread run in the order posted, and a waiting caller stays blocked
    // until the dialog's event loop gets to its call.
    if (QThread::currentThread() == dialog->thread())
        function();
    else
        QMetaObject::invokeMethod(dialog, function, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}
} // namespace

QString FromSystemText(const std::string &text)
{
    // GB18030 extends GBK, so GBK text decodes with it as well. The codec is looked up once, on
    // first use.
    static QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec->toUnicode(text.data(), static_cast<int>(text.size()));
}

CLoaderDlg::CLoaderDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(u"安装"));
    m_status = new QLabel(QStringLiteral(u"正在装载服务器配置文件，请耐心等待..."), this);
    m_status->setWordWrap(true);
    m_status->setMinimumSize(420, 52);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_finish = new QPushButton(QStringLiteral(u"完成"), this);
    // Until ShowFinished enables it, this button cannot accept the dialog; WorkDone reaches the
    // same result without it.
    m_finish->setEnabled(false);
    m_finish->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral(u"取消"), this);
    connect(m_finish, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &CLoaderDlg::signal_aboutRequested, this, &CLoaderDlg::on_about_slot);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_finish);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
}

void CLoaderDlg::SetStatusText(const std::string &text)
{
    // The caller's string may be gone by the time the queued lambda runs.
    const QString converted = FromSystemText(text);
    OnDialogThread(
        this, [this, converted] { m_status->setText(converted); }, false);
}

void CLoaderDlg::SetProgress(int position)
{
    // QProgressBar ignores values outside its range of 0 to 100: 101 leaves the bar as it was.
    OnDialogThread(
        this, [this, position] { m_progress->setValue(position); }, false);
}

void CLoaderDlg::SetCaption(const std::string &text)
{
    const QString converted = FromSystemText(text);
    OnDialogThread(
        this, [this, converted] { setWindowTitle(converted); }, false);
}

void CLoaderDlg::ShowFinished(const std::string &caption, const std::string &welcome)
{
    const QString title = FromSystemText(caption);
    const QString text = FromSystemText(welcome);
    OnDialogThread(
        this,
        [this, title, text] {
            // One queued call makes all the changes, so the welcome text does not appear beside
            // buttons still in their working state.
            setWindowTitle(title);
            m_status->setText(text);
            m_finish->setText(QStringLiteral(u"完成"));
            m_cancel->setEnabled(false);
            m_finish->setEnabled(true);
        },
        false);
}

void CLoaderDlg::ShowMessage(const std::string &text, bool stopIcon)
{
    const QString converted = FromSystemText(text);
    OnDialogThread(
        this,
        [this, converted, stopIcon] {
            QMessageBox box(stopIcon ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral(u"系统提示"),
                            converted, QMessageBox::Ok, this);
            // exec runs an event loop of its own, so updates queued by other threads are still
            // applied while the box is open.
            box.exec();
        },
        true);
}

void CLoaderDlg::WorkDone()
{
    // Queued behind the caller's earlier updates, which are therefore applied before the dialog
    // closes.
    OnDialogThread(
        this, [this] { accept(); }, false);
}

QString CLoaderDlg::StatusText() const
{
    return m_status->text();
}

int CLoaderDlg::Progress() const
{
    return m_progress->value();
}

void CLoaderDlg::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral(u"关于 Korvand(&A)..."), this, &CLoaderDlg::signal_aboutRequested);
    menu.exec(event->globalPos());
}

void CLoaderDlg::on_about_slot()
{
    QMessageBox::about(
        this, QStringLiteral(u"关于 Korvand"),
        QStringLiteral(u"Korvand 1.0 版\nLumora客户端程序，版本 %1").arg(QString::fromLatin1(kLoaderVersion)));
}
