#include "reader/shell/DownloadsController.h"

#include "reader/net/DownloadThread.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

DownloadsController::DownloadsController(QObject *parent) : QObject(parent) {}

DownloadsController::~DownloadsController()
{
    stop();
}

QString DownloadsController::downloadTarget(const QString &folder, const QString &bookId, const QString &kind)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QString stem = QStringLiteral("%1/%2.").arg(folder, bookId);
    return digit.match(kind).hasMatch() ? stem + "ebk.part" + kind : stem + kind;
}

int DownloadsController::downloadPartCount(int totalPages)
{
    return totalPages <= 19 ? 1 : 10;
}

bool DownloadsController::isContainerKind(const QString &kind)
{
    static const QRegularExpression pattern(QStringLiteral("ebk|\\d"));
    return pattern.match(kind).hasMatch();
}

QString DownloadsController::downloadAddress(const QString &url, const QString &bookId, const QString &token,
                                             const QString &apiBase, const QString &pageCount, const QString &kind,
                                             int part)
{
    const QString partText = part < 1 ? kind + "&partindex=1" : "part&partindex=" + QString::number(part);
    return QStringLiteral("%1?bookid=%2&sessionid=%3&serverurl=%4&pagecount=%5&part=%6")
        .arg(url, bookId, token, apiBase, pageCount, partText);
}

QMap<QString, QString> DownloadsController::finishedRecord(const QString &fileName, bool lastFileComplete,
                                                           bool wholeBook, int progress, int currentPart)
{
    const bool container = fileName.contains("ebk");
    if (!lastFileComplete)
    {
        // Cut short: what arrived waits beside the book's place to be resumed.
        QMap<QString, QString> values{{"download", "-1"}, {"downprogress", QString::number(progress)}};
        if (container)
            values.insert("part", QString::number(currentPart));
        return values;
    }
    QMap<QString, QString> values{{"download", "1"}, {"downprogress", QString()}};
    if (wholeBook)
        values.insert("downloadall", "true");
    if (container)
        values.insert("part", QString());
    return values;
}

CDownloadThread *DownloadsController::createWorker()
{
    if (m_worker)
        return m_worker;
    m_worker = new CDownloadThread;
    // The worker's reports arrive queued, as from a worker of its own: the owner may stop and delete the
    // worker from any handler without being inside one of its signals.
    connect(m_worker, &CDownloadThread::signal_downFinished, this, &DownloadsController::finished,
            Qt::QueuedConnection);
    connect(
        m_worker, &CDownloadThread::signal_downProgress, this,
        [this](qreal percent, const QString &speed) {
            m_progress = static_cast<int>(percent);
            emit progressed(percent, speed);
        },
        Qt::QueuedConnection);
    m_progress = 0;
    return m_worker;
}

bool DownloadsController::start(const Job &job)
{
    // Nothing is made at the book's own path until the book is whole (the worker puts it there): the file
    // beside it that gathers the bytes is what must be writable. An empty file in the book's place is no
    // book (an earlier download was killed while it was still made there) and goes.
    auto file = std::make_unique<QFile>(job.target);
    QFile gathering(CDownloadThread::gatheringName(job.target));
    if (job.target.isEmpty() || !gathering.open(QIODevice::ReadWrite | QIODevice::Append))
    {
        stop();
        return false;
    }
    gathering.close();
    if (QFileInfo(job.target).isFile() && QFileInfo(job.target).size() == 0)
        QFile::remove(job.target);
    CDownloadThread *worker = createWorker();
    if (job.part > 0)
        worker->setPart(job.part);
    worker->setFile(file.release());
    worker->setUrl(job.url);
    worker->setBookId(job.bookId);
    if (job.expectedSize != 0)
        worker->setExpectedSize(job.expectedSize);
    worker->setDownloadState(job.state);
    worker->setSavedProgress(job.savedProgress);
    const int parts = job.container ? downloadPartCount(job.totalPages) : 1;
    worker->setPartCount(parts);
    // The worker walks from the main file through the numbered part files by itself.
    worker->setSequentialParts(parts > 1);
    worker->setSingleFile(parts == 1);
    if (!m_running)
    {
        m_running = true;
        QMetaObject::invokeMethod(worker, &CDownloadThread::on_downHandle_slot, Qt::QueuedConnection);
    }
    return true;
}

void DownloadsController::stop()
{
    CDownloadThread *worker = m_worker;
    m_worker = nullptr;
    m_running = false;
    if (worker)
    {
        worker->stop();
        worker->closeFile();
        delete worker;
    }
}
