/*
 * Shows a dialog that downloads the queued setup packages and files on its own thread. The first
 * show starts the thread, which works through m_app.lists and records finished items in
 * m_app.arrived. Widgets are changed only on the GUI thread, so the worker posts texts, progress
 * and the final accept to it as queued calls. Cancelling only signals the stop; the destructor
 * waits for the thread.
 */
#include "Korvand/ui/DownloadDialog.h"

#include "BaseLib/HttpClient/HttpDownload.h"
#include "Korvand/LoaderApp.h"
#include "Korvand/ModuleDownload.h"
#include "Korvand/ServerAddress.h"
#include "Korvand/ui/LoaderDialog.h"
#include "Platform/SignatureCheck.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

CDownloadDlg::CDownloadDlg(CLoaderApp &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(QStringLiteral(u"已完成..."));
    m_state =
        new QLabel(app.language == "en" ? QStringLiteral(u"Downloading…")
                                        : QStringLiteral(u"正在更新中，请耐心等待，如果长时间没有反应请关掉重来！"),
                   this);
    m_state->setWordWrap(true);
    m_source = new QLabel(this);
    m_target = new QLabel(this);
    m_copied = new QLabel(this);
    m_progress = new QProgressBar(this);
    // Matches the percentage that OnProgress passes on.
    m_progress->setRange(0, 100);
    m_open = new QPushButton(QStringLiteral(u"打开"), this);
    m_open->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral(u"取消"), this);
    connect(m_cancel, &QPushButton::clicked, this, &CDownloadDlg::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(m_state, 0, 0, 1, 2);
    grid->addWidget(m_source, 1, 0, 1, 2);
    grid->addWidget(m_progress, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral(u"下载到："), this), 3, 0);
    grid->addWidget(m_target, 3, 1);
    grid->addWidget(m_copied, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_open);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

CDownloadDlg::~CDownloadDlg()
{
    // Stop comes before join, or closing would wait for the whole download. The join itself is
    // needed because the thread uses this object's members, and destroying a joinable std::thread
    // ends the program.
    m_progressInfo.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString CDownloadDlg::StatusText() const
{
    return m_state->text();
}

QString CDownloadDlg::CopiedText() const
{
    return m_copied->text();
}

void CDownloadDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, and assigning a new thread over a joinable one would
    // end the program.
    if (m_started)
        return;
    m_started = true;
    // Registered before the thread starts, so no early progress is missed; OnProgress casts the
    // context back to the dialog.
    m_progressInfo.AddProgressHandler(&CDownloadDlg::OnProgress, reinterpret_cast<std::intptr_t>(this));
    m_thread = std::thread(&CDownloadDlg::DownloadThread, this);
}

void CDownloadDlg::reject()
{
    // Does not wait here, so the window closes at once.
    if (m_started)
        m_progressInfo.Stop();
    QDialog::reject();
}

// Called from the download thread. The text is converted and captured by value, because the
// caller's string may be gone when the queued call runs; with the dialog as context, Qt drops the
// call if the dialog is destroyed first.
void CDownloadDlg::SetText(QLabel *label, const std::string &text)
{
    const QString converted = FromSystemText(text);
    QMetaObject::invokeMethod(
        this,
        [this, label, converted] {
            // Long paths and addresses are shortened in the middle, whole in the tool tip.
            const bool oneLine = label == m_source || label == m_target;
            // A label 50 pixels wide or less is shortened as if it had 440; one of 300 uses its
            // own width.
            const int width = label->width() > 50 ? label->width() : 440;
            label->setText(oneLine ? label->fontMetrics().elidedText(converted, Qt::ElideMiddle, width) : converted);
            label->setToolTip(converted);
        },
        Qt::QueuedConnection);
}

// The values are read from progress here and only copies are posted, so the queued call does not
// touch progress later.
void CDownloadDlg::OnProgress(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    auto *dialog = reinterpret_cast<CDownloadDlg *>(context);
    std::string percent;
    const float value = progress->GetStateText(percent, 2);
    const QString title =
        FromSystemText(dialog->m_app.downloaderTitle) + QStringLiteral(u"：") + FromSystemText(percent);
    const QString copied = QStringLiteral(u"下载：已复制（%1KB），共（%2KB）")
                               .arg(progress->GetDoneSize() / 1000)
                               .arg(progress->GetTotalSize() / 1000);
    QMetaObject::invokeMethod(
        dialog,
        [dialog, value, title, copied] {
            // The cast cuts the fraction, so 99.9 shows as 99.
            dialog->m_progress->setValue(static_cast<int>(value));
            dialog->setWindowTitle(title);
            dialog->m_copied->setText(copied);
        },
        Qt::QueuedConnection);
}

// Downloads beside the target, checks size and digest there, and renames last, so an existing
// target stays untouched until the new file has passed. A false return leaves the reason in
// m_state.
bool CDownloadDlg::DownloadItem(const CDownloadItem &item, const std::string &target)
{
    std::string serverPath;
    std::string localPath;
    SplitTransferItem(item.text, serverPath, localPath);
    const std::string url = ServerFileUrl(m_strServer, serverPath);
    SetText(m_source, "文件来自于：" + Gbk(url));
    SetText(m_target, Gbk(target));
    if (!IsAllowedAddress(url))
    {
        SetText(m_state, "只能从https地址下载：" + Gbk(url));
        return false;
    }
    // In the target's own folder and thus normally on the same file system, which rename needs.
    const std::string staged = target + ".vexton";
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    CHttpDownload download;
    download.SetAddressRule(IsAllowedAddress);
    if (download.DownloadFile(url, staged, &m_progressInfo, -1) != 0)
    {
        std::string error;
        download.TakeErrorMessage(error);
        SetText(m_state, error);
        return false;
    }
    std::error_code ignored;
    // On an error file_size returns the largest value, which then fails the comparison if a size
    // is given.
    const std::uintmax_t size = std::filesystem::file_size(staged, ignored);
    // An empty size or digest skips its check. Digests are compared as text, so the configured one
    // must use the same letter case as FileSha256Hex.
    if ((!item.size.empty() && size != std::stoull(item.size)) ||
        (!item.sha256.empty() && platform::FileSha256Hex(staged) != item.sha256))
    {
        std::filesystem::remove(staged, ignored);
        SetText(m_state, Format("下载文件%s错误", Gbk(url).c_str()));
        return false;
    }
    if (std::rename(staged.c_str(), target.c_str()) != 0)
    {
        SetText(m_state, Format("下载文件%s错误", Gbk(url).c_str()));
        return false;
    }
    // Added only after the rename. CStartupWorker::Run searches for this same text and commits
    // versions from this list.
    m_app.arrived.push_back(item.text);
    return true;
}

void CDownloadDlg::DownloadThread()
{
    std::string busy;
    int pid = 0;
    if (FindTargetInUse(m_app, busy, pid))
    {
        // Reported, and the dialog stays open: nothing was downloaded.
        SetText(m_state, FileInUseText(busy, pid));
        return;
    }
    std::string first;
    std::string second;
    // Each package is run right after its download and before the next one is fetched; single
    // files follow once the packages are through. The first failed item ends the thread and leaves
    // the dialog open with its message.
    for (const auto &[item, folder] : m_app.lists.setupPackages)
    {
        SplitTransferItem(item.text, first, second);
        const std::string package = LocalTargetOf(m_app, second);
        if (!DownloadItem(item, package))
            return;
        RunSetupPackage(m_app, package, folder);
    }
    for (const CDownloadItem &item : m_app.lists.downloadFiles)
    {
        SplitTransferItem(item.text, first, second);
        if (!DownloadItem(item, LocalTargetOf(m_app, second)))
            return;
    }
    CopyShareFiles(m_app);
    // Reached only when no item failed; accept is queued because this is not the GUI thread.
    QMetaObject::invokeMethod(
        this, [this] { accept(); }, Qt::QueuedConnection);
}
