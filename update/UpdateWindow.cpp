/*
 * Shows the progress of an update and carries it out. start() creates the staging folder and one
 * transfer per entry; the transfers report back through the progress and finished slots. When the
 * last one has ended, install() checks the hashes, gathers the files in the staging folder and
 * commits them. Every outcome, including refuse(), ends in finish(), which drops the staging
 * folder, shows the result and emits signal_done. Per-file state is keyed by the entry's index in
 * m_entries.
 */
#include "update/UpdateWindow.h"

#include "reader/view/AboutTitle.h"
#include "update/ArchiveUnpacker.h"
#include "update/ReaderProcess.h"
#include "update/SafeRelativePath.h"
#include "update/UninstallEntry.h"
#include "update/UpdateResources.h"
#include "update/UpdateStaging.h"
#include "update/UpdateThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

CUpdateWindow::CUpdateWindow(QWidget *parent) : CMyWidget(parent)
{
    initUpdateResources();
    // The update is applied to the folder the updater itself runs from.
    m_programFolder = QCoreApplication::applicationDirPath();
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    // The frameless window has no background of its own; paintEvent() draws it from an image.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(466, 237);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 40);
    layout->setSpacing(10);
    m_title = new CAboutTitle(400, ":/MainWindow/pro-close.png", QString(), this);
    m_title->setFixedHeight(34);
    connect(m_title, &CAboutTitle::signal_close, this, &CUpdateWindow::on_close_slot);
    layout->addWidget(m_title);

    auto *content = new QHBoxLayout;
    content->addSpacing(24);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = new QLabel(QStringLiteral("正在升级"), this);
    m_heading->setStyleSheet("font: 20px '微软雅黑';");
    m_heading->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_heading);
    column->addStretch();
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(0);
    m_progress = new QProgressBar(this);
    m_progress->setStyleSheet("QProgressBar{background:#ebebeb;border-radius:4px}"
                              "QProgressBar::chunk{background:#ff584c;border-radius:4px}");
    m_progress->setFixedSize(340, 10);
    m_progress->setTextVisible(false);
    // The bar counts in percent, matching the value worked out in on_downProgress_slot().
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    progressRow->addWidget(m_progress);
    progressRow->addSpacing(10);
    m_percent = new QLabel("0%", this);
    m_percent->setStyleSheet("font:11px '微软雅黑';color:#999;border:none");
    progressRow->addWidget(m_percent);
    column->addLayout(progressRow);
    column->addSpacing(40);
    m_status = new QLabel(QStringLiteral("升级中"), this);
    m_status->setStyleSheet("font: 14px '微软雅黑';color:#999;");
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    column->addSpacing(15);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_run = new QPushButton(QStringLiteral("运行"), this);
    m_run->setStyleSheet(
        "QPushButton{border:none;border-radius:3px;background:#ff584c;color:white;font:12px '微软雅黑';}");
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setStyleSheet(
        "QPushButton{border:1px solid #D5D5D5;border-radius:3px;background:white;font:12px '微软雅黑';}"
        "QPushButton:Hover{background:#ff584c;color:white;}");
    // Both buttons stay hidden until finish() shows them.
    for (QPushButton *button : {m_run, m_close})
    {
        button->setFixedSize(60, 25);
        button->setCursor(Qt::PointingHandCursor);
        button->hide();
    }
    connect(m_run, &QPushButton::clicked, this, &CUpdateWindow::on_run_slot);
    connect(m_close, &QPushButton::clicked, this, &CUpdateWindow::on_close_slot);
    buttons->addWidget(m_run);
    buttons->addSpacing(10);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    column->addStretch();
    content->addLayout(column);
    content->addSpacing(24);
    layout->addLayout(content);
    hide();
}

CUpdateWindow::~CUpdateWindow()
{
    // Aborting comes first because it makes a running transfer flush and close its file. The
    // transfers themselves are children of this window and are deleted with it.
    abortTransfers();
    for (const auto &transfer : std::as_const(m_transfers))
        delete transfer.first;
}

QString CUpdateWindow::headingText() const
{
    return m_heading->text();
}

QString CUpdateWindow::statusText() const
{
    return m_status->text();
}

int CUpdateWindow::progressValue() const
{
    return m_progress->value();
}

QString CUpdateWindow::percentText() const
{
    return m_percent->text();
}

// Ends the update without a transfer, by the same route as a failed one, so the user sees the
// reason and signal_done is emitted.
void CUpdateWindow::refuse(const QString &reason)
{
    finish(false, reason);
}

// size is the total the percentage is measured against; with 0 or less the display stays at 0%
// until the end.
void CUpdateWindow::start(const QList<UpdateFileEntry> &entries, qint64 size)
{
    m_entries = entries;
    m_size = size;
    m_state = State::Transferring;
    m_staging = std::make_unique<UpdateStaging>(m_programFolder);
    QString reason;
    if (!m_staging->create(&reason))
    {
        finish(false, reason);
        return;
    }
    for (int index = 0; index < entries.size(); ++index)
    {
        // Owned through m_transfers; deleted in on_downFinished_slot(), or in the destructor if
        // that is never reached.
        auto *file = new QFile(m_staging->downloadPath(index));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        {
            delete file;
            // None of the transfers has been started yet, so this stops nothing; their files are
            // freed by the destructor.
            abortTransfers();
            finish(false, QStringLiteral("无法写入升级暂存文件夹：%1").arg(m_programFolder));
            return;
        }
        auto *transfer = new CUpdateThread(this);
        // Queued, because abort() emits signal_finished before it returns. A direct call would
        // re-enter the slot while abortTransfers() is still running, and could finish the update
        // in the middle of the loop.
        connect(transfer, &CUpdateThread::signal_finished, this, &CUpdateWindow::on_downFinished_slot,
                Qt::QueuedConnection);
        connect(transfer, &CUpdateThread::signal_progress, this, &CUpdateWindow::on_downProgress_slot);
        transfer->setup(index, file, m_baseAddress + "/Orlisk/" + SafeRelativePath::urlPath(entries[index].fileName));
        transfer->setExpectedSize(entries[index].fileSize);
        m_transfers.insert(index, qMakePair(file, transfer));
    }
    // Started only once every target is open, so a refusal above leaves nothing running.
    for (const auto &transfer : std::as_const(m_transfers))
        transfer.second->start();
    // With no entries no transfer would ever report, so the slot is called with an index that
    // matches none and goes straight on to install().
    if (m_transfers.isEmpty())
        on_downFinished_slot(-1);
}

void CUpdateWindow::on_downProgress_slot(qint64 received, qint64 total)
{
    Q_UNUSED(total);
    // The signal carries no index, so the sender is looked up. A transfer already taken out of
    // m_transfers keeps its last count in m_received, and the sum does not fall back.
    for (auto it = m_transfers.cbegin(); it != m_transfers.cend(); ++it)
        if (it.value().second == sender())
            m_received[it.key()] = received;
    if (m_size <= 0)
        return;
    qint64 sum = 0;
    // For a size of 2000 with 500 and 250 bytes received, 37.5 rounds to 38. With 1990 received,
    // 99.5 rounds to 100 and is held at 99.
    for (qint64 part : std::as_const(m_received))
        sum += part;
    // 100 is shown only once the files are in place.
    const int value = qMin(99, static_cast<int>(std::lround(static_cast<double>(sum) / m_size * 100)));
    m_progress->setValue(value);
    m_percent->setText(QString::number(value) + "%");
}

// Called once for each transfer that ends, well or badly. The result and hash are saved first, as
// the transfer object does not outlive this call for long.
void CUpdateWindow::on_downFinished_slot(int index)
{
    if (m_transfers.contains(index))
    {
        // Taken out before abortTransfers() below, which therefore reaches only the others.
        const auto transfer = m_transfers.take(index);
        CUpdateThread *thread = transfer.second;
        m_results.insert(index, thread->succeeded());
        m_hashes.insert(index, thread->sha256());
        if (!thread->succeeded() && m_firstFailure.isEmpty())
        {
            // The transfers stopped because of it report only their cancellation.
            m_firstFailure =
                QStringLiteral("%1 下载失败：%2").arg(m_entries.value(index).fileName, thread->errorText());
            // The aborted transfers still emit signal_finished, so m_transfers empties as usual
            // and the update ends only after the last of them.
            abortTransfers();
        }
        thread->deleteLater();
        delete transfer.first;
    }
    // Waits for the remaining transfers. The state check keeps a late signal from installing or
    // finishing a second time.
    if (!m_transfers.isEmpty() || m_state != State::Transferring)
        return;
    QString reason;
    const bool installed = install(&reason);
    finish(installed, reason);
}

// Runs with all transfers ended and their files closed. Until commit() it changes only the staging
// folder, so each earlier return leaves the program's files as they were.
bool CUpdateWindow::install(QString *reason)
{
    if (!m_firstFailure.isEmpty())
    {
        *reason = m_firstFailure;
        return false;
    }
    for (int index = 0; index < m_entries.size(); ++index)
    {
        // value() gives false for an index without a recorded result, so a missing one counts as
        // failed.
        if (!m_results.value(index))
        {
            *reason = QStringLiteral("%1 下载失败").arg(m_entries[index].fileName);
            return false;
        }
    }
    // All hashes are compared before the first archive is unpacked, so one bad file stops the
    // update before any content is used.
    for (int index = 0; index < m_entries.size(); ++index)
    {
        const UpdateFileEntry &entry = m_entries[index];
        // An entry without a hash is not checked here. The comparison is exact and the computed
        // hash is lower-case hex, so the entry's must be lower-case as well.
        if (!entry.sha256.isEmpty() && m_hashes.value(index) != entry.sha256)
        {
            *reason = QStringLiteral("%1 的校验值与升级说明不符").arg(entry.fileName);
            return false;
        }
    }
    QStringList names;
    QDir files(m_staging->filesFolder());
    for (int index = 0; index < m_entries.size(); ++index)
    {
        const UpdateFileEntry &entry = m_entries[index];
        const QString download = m_staging->downloadPath(index);
        if (entry.isArchive())
        {
            // The unpacker gets the same names list that the single files are added to, so
            // commit() handles both alike.
            if (!ArchiveUnpacker::unpack(download, m_staging->filesFolder(), &names, reason))
            {
                *reason = entry.fileName + QStringLiteral("：") + *reason;
                return false;
            }
            continue;
        }
        const QString name = SafeRelativePath::normalised(entry.fileName);
        const QString staged = m_staging->stagedPath(name);
        // QFile::rename() does not overwrite, so a file staged under this name by an earlier entry
        // has to go first; the later entry wins.
        QFile::remove(staged);
        if (!files.mkpath(QFileInfo(name).path()) || !QFile::rename(download, staged))
        {
            *reason = QStringLiteral("无法暂存文件：%1").arg(entry.fileName);
            return false;
        }
        // Keeps a name from being listed twice: commit() moves the staged file away the first time
        // and would fail on the second.
        names.removeAll(name);
        names.append(name);
    }
    // create() tested only the program folder itself; now that the names are known, the folders
    // they lead to are tested as well, before anything is replaced.
    const QString unwritable = UpdateStaging::unwritableReason(m_programFolder, names);
    if (!unwritable.isEmpty())
    {
        *reason = unwritable;
        return false;
    }
    if (!m_staging->commit(names, reason))
        return false;
    // Recorded only after a successful commit, so a failed update leaves the uninstall entry
    // alone.
    if (!m_version.isEmpty())
        UninstallEntry::recordVersion(m_version);
    return true;
}

void CUpdateWindow::finish(bool installed, const QString &reason)
{
    m_state = installed ? State::Installed : State::Failed;
    // Deletes the staging folder with the downloads and the replaced files, so nothing can be
    // undone after this point.
    m_staging.reset();
    m_heading->setText(installed ? QStringLiteral("升级完成") : QStringLiteral("升级失败"));
    if (installed)
    {
        m_status->setText(QStringLiteral("升级完成"));
        m_progress->setValue(100);
        m_percent->setText("100%");
    }
    else
    {
        m_status->setText(QStringLiteral("升级失败，原程序未作改动：%1").arg(reason));
    }
    m_run->show();
    m_close->show();
    // Emitted last, when the state and the display already show the outcome.
    emit signal_done(installed);
}

void CUpdateWindow::abortTransfers()
{
    // Iterates over a copy, so the loop does not depend on m_transfers staying unchanged while
    // abort() sends its signals.
    const auto transfers = m_transfers;
    for (const auto &transfer : transfers)
        transfer.second->abort();
}

// Offered after a failure too, since the previous program is then still in place.
void CUpdateWindow::on_run_slot()
{
    ReaderProcess::start(ReaderProcess::programPath(m_programFolder));
    close();
}

void CUpdateWindow::on_close_slot()
{
    close();
}

void CUpdateWindow::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    paintBackground(":/MainWindow/pro-bg.png");
}
