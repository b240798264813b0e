/*
 * Runs a download as a chain of network signals: sendRequest opens the gathering file and asks for
 * what is missing, on_readyRead_slot judges the headers once and appends the bytes, and
 * on_finished_slot decides whether the file is whole. finishFile then renames it into place and
 * either goes on to the next part, which enters the same chain again, or ends. The size of the
 * gathering file on disk sets where a request resumes, so it must be emptied before a file is
 * asked for whole. Failures set their cause and text before aborting the reply, since the
 * finishing steps fill in only what is still unset.
 */
#include "reader/net/DownloadThread.h"

#include "reader/net/ContainerParts.h"
#include "reader/net/DownloadRequest.h"
#include "reader/net/DownloadResume.h"
#include "reader/net/PlatformClient.h"
#include "reader/net/SecureRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QSslError>
#include <QTimer>

#include <cerrno>
#include <cstdio>

namespace
{

// The platform's refusal text, sent instead of a file the user may not fetch.
const QByteArray kRefusal = QString("无权访问").toUtf8();

bool IsBookFile(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == "qvbf" || suffix == "ebk" || suffix == "prev";
}

// A write that failed for want of room, rather than for want of permission.
CDownloadThread::Failure WriteFailure(int error)
{
    // Any other error, 0 included, counts as a refused write. Callers clear errno before the
    // operation, so that an older error is not taken for this one.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? CDownloadThread::Failure::DiskFull
                                                                : CDownloadThread::Failure::WriteRefused;
}

} // namespace

CDownloadThread::CDownloadThread(QObject *parent) : QObject(parent) {}

CDownloadThread::~CDownloadThread()
{
    releaseReply();
    if (m_gathering.isOpen())
        m_gathering.close();
    // An empty gathering file has nothing to resume and goes together with its edition; one with
    // bytes stays for the next download.
    if (!m_gathering.fileName().isEmpty() && QFileInfo(m_gathering.fileName()).exists() && m_gathering.size() == 0)
    {
        m_gathering.remove();
        QFile::remove(m_gathering.fileName() + ".edition");
    }
    if (m_file != nullptr)
    {
        m_file->close();
        if (QFileInfo(m_file->fileName()).exists() && m_file->size() == 0)
            m_file->remove();
        delete m_file;
    }
    m_partCount = 1;
}

void CDownloadThread::setUrl(const QString &url)
{
    m_url = url;
}

void CDownloadThread::setFile(QFile *file)
{
    // The old target is deleted because this object owns it; handing in the same pointer again
    // must not free it.
    if (m_file != nullptr && m_file != file)
        delete m_file;
    m_file = file;
    m_fileName = file != nullptr ? file->fileName() : QString();
}

void CDownloadThread::setCurrentPart(int part)
{
    m_currentPart = part;
    m_partsDone = part;
}

void CDownloadThread::closeFile()
{
    if (m_file != nullptr && m_file->isOpen())
        m_file->close();
    if (m_gathering.isOpen())
        m_gathering.close();
}

QString CDownloadThread::gatheringName(const QString &target)
{
    return DownloadResume::gatheringName(target);
}

QString CDownloadThread::editionName(const QString &target)
{
    return DownloadResume::editionName(target);
}

void CDownloadThread::dropGathered()
{
    // The bytes, their edition and both counters go together: an edition left behind could later
    // be matched with bytes of another file.
    m_gathering.resize(0);
    DownloadResume::forgetEdition(m_file->fileName());
    m_resumeFrom = 0;
    m_bytesWritten = 0;
}

QString CDownloadThread::fileName() const
{
    // m_fileName is set by setFile alone, so this keeps naming the first file even after startFile
    // has moved m_file on to a later part. A missing file has size 0 here, just like an empty one.
    const QString gathering = gatheringName(m_fileName);
    if (!m_fileName.isEmpty() && QFileInfo(m_fileName).size() == 0 && QFileInfo(gathering).size() > 0)
        return gathering;
    return m_fileName;
}

bool CDownloadThread::openGathering()
{
    // The target itself is never written: it may be a book open in the reader.
    if (m_file->isOpen())
        m_file->close();
    const QString target = m_file->fileName();
    const QString name = gatheringName(target);
    // A redirect or a second fetch of the same target finds the file already open and goes on with
    // it. Opening it anew does not truncate either, so earlier bytes survive to be resumed.
    if (m_gathering.isOpen() && m_gathering.fileName() == name)
        return true;
    m_gathering.close();
    m_gathering.setFileName(name);
    // Unbuffered: a write the disk refuses fails at once, where it is checked.
    return m_gathering.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool CDownloadThread::putInPlace()
{
    // The file is closed before it is renamed. std::rename replaces an existing target, which
    // QFile::rename would refuse to do.
    m_gathering.close();
    if (m_file->isOpen())
        m_file->close();
    // One rename: whoever has the old file open keeps reading it whole until they let go of it.
    return std::rename(QFile::encodeName(m_gathering.fileName()).constData(),
                       QFile::encodeName(m_file->fileName()).constData()) == 0;
}

QString CDownloadThread::failureText(Failure failure)
{
    switch (failure)
    {
    case Failure::NotOnService:
        return QStringLiteral("服务器上没有这本书的文件");
    case Failure::Network:
        return QStringLiteral("网络连接中断或服务器没有应答");
    case Failure::DiskFull:
        return QStringLiteral("磁盘空间不足，书籍无法保存");
    case Failure::WriteRefused:
        return QStringLiteral("书籍文件夹不能写入");
    case Failure::None:
    case Failure::Stopped:
        break;
    }
    return QString();
}

bool CDownloadThread::somethingArrived() const
{
    // Taken from m_file, because its name follows the part now being fetched, while fileName()
    // looks at the first file.
    const QString current = m_file != nullptr ? m_file->fileName() : m_fileName;
    return QFileInfo(fileName()).size() > 0 || QFileInfo(gatheringName(current)).size() > 0 ||
           ContainerParts::earlierFileHere(current);
}

bool CDownloadThread::sentNothingForTheBook() const
{
    return !somethingArrived() && (m_failure == Failure::None || m_failure == Failure::NotOnService);
}

QString CDownloadThread::speedText(qint64 bytesPerSecond)
{
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(bytesPerSecond);
    int unit = 0;
    // The value moves up a unit only above 1024.001: 1024 shows as "1024.00 B/S", 1536 as "1.50
    // KB/S". GB is the last unit, however large the value.
    while (unit < 3 && value > 1024.001)
    {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 2) + " " + units[unit] + "/S";
}

qint64 CDownloadThread::rateOf(qint64 bytes, qint64 milliseconds)
{
    // Divides before multiplying, in whole numbers: 5000 bytes in 300 ms give 16 * 1000 = 16000,
    // and less than one byte per millisecond gives 0. The minimum of 1 avoids a division by zero.
    return bytes / qMax<qint64>(1, milliseconds) * 1000;
}

void CDownloadThread::on_downHandle_slot()
{
    // These three hold for one file across all its requests. sendRequest runs again for redirects
    // and whole fetches, so resetting them there would lift the limits on both.
    m_wholeAgain = false;
    m_redirects = 0;
    m_origin = QUrl(m_url);
    sendRequest();
}

void CDownloadThread::sendRequest()
{
    releaseReply();
    m_stopped = false;
    m_lastFileComplete = false;
    m_refused = false;
    m_failure = Failure::None;
    m_errorText.clear();
    errno = 0;
    if (m_file == nullptr || !openGathering())
    {
        m_failure = WriteFailure(errno);
        endDownload("cannot open the target file");
        return;
    }
    const QUrl url(m_url);
    if (!SecureRequest::isAllowed(url))
    {
        endDownload(SecureRequest::kRefusedText);
        return;
    }
    // What an earlier, broken transfer left is continued, but only from the same edition of the file.
    // Gathered bytes whose edition is unknown, or more of them than that edition has, are dropped.
    m_resumeFrom = m_gathering.size();
    m_gathered = DownloadResume::Edition();
    if (m_resumeFrom > 0)
    {
        const std::optional<DownloadResume::Edition> kept = DownloadResume::readEdition(m_file->fileName());
        // Equality is allowed: with 5000 of 5000 bytes gathered the request asks from byte 5000,
        // and a 416 answer naming that total confirms the file is whole. 5001 bytes cannot belong
        // to that edition.
        if (kept && m_resumeFrom <= kept->total)
            m_gathered = *kept;
        else
            dropGathered();
    }
    m_headersTaken = false;
    m_alreadyWhole = false;
    m_totalSize = -1;
    m_receivedThisRequest = 0;
    // Counts from the start of the file, not of this request, so that it serves both as the write
    // position and in the comparison with the total.
    m_bytesWritten = m_resumeFrom;

    const QNetworkRequest request = DownloadRequest::make(url, m_resumeFrom, m_gathered.validator);
    m_reply = PlatformClient::network().get(request);
    m_clock.start();
    QNetworkReply *reply = m_reply;
    connect(m_reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError> &errors) { on_SSLError_slot(reply, errors); });
    connect(m_reply, &QNetworkReply::readyRead, this, &CDownloadThread::on_readyRead_slot);
    connect(m_reply, &QNetworkReply::finished, this, &CDownloadThread::on_finished_slot);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &CDownloadThread::on_error_slot);
    if (m_stallTimer == nullptr)
    {
        m_stallTimer = new QTimer(this);
        m_stallTimer->setSingleShot(true);
        connect(m_stallTimer, &QTimer::timeout, this, &CDownloadThread::onStall);
    }
    // Started with the request, so the wait for the first byte is limited too; on_readyRead_slot
    // restarts it whenever bytes arrive.
    m_stallTimer->start(DownloadRequest::stallTimeout(m_stallTimeout));
}

// Reads the status and length of the answer once; false when the answer is no file (redirect taken,
// error status, refused answer).
bool CDownloadThread::takeResponseHeaders()
{
    if (m_headersTaken)
        return true;
    m_headersTaken = true;
    if (const std::optional<QUrl> next = DownloadRequest::redirectTarget(*m_reply))
    {
        // Followed under the same count and origin rule as every request of the reader.
        if (!DownloadRequest::mayFollow(*next, m_redirects++, m_origin))
        {
            refuseAnswer(SecureRequest::kRedirectRefusedText);
            return false;
        }
        // The new address stays in m_url, which finishFile later hands to ContainerParts to find
        // the next part.
        m_url = next->toString();
        sendRequest();
        return false;
    }
    const int status = DownloadRequest::statusOf(*m_reply);
    const DownloadResume::Judgement judgement = DownloadResume::judge(*m_reply, status, m_resumeFrom, m_gathered);
    if (judgement.verdict == DownloadResume::Verdict::NoFile)
    {
        // Said by the status, whether a body came with it or not.
        m_totalSize = -1;
        m_errorText = QString("HTTP %1").arg(status);
        // Only these two statuses say that the file is not there. For others, such as 500, the
        // cause stays unset and on_finished_slot records a network failure.
        if (status == 404 || status == 410)
            m_failure = Failure::NotOnService;
        return false;
    }
    // Asked for as it is; a file the server compresses anyway could unpack to any size.
    if (!DownloadRequest::isPlainEncoding(m_reply->rawHeader("Content-Encoding")))
    {
        refuseAnswer(DownloadRequest::kEncodedText);
        return false;
    }
    m_totalSize = judgement.total;
    switch (judgement.verdict)
    {
    case DownloadResume::Verdict::FetchWhole:
        fetchWhole();
        return false;
    case DownloadResume::Verdict::StartOver:
        dropGathered();
        // Written before the first byte is stored, so a transfer that breaks at any point leaves
        // its edition behind. It has to follow dropGathered, which removes the edition file.
        DownloadResume::writeEdition(m_file->fileName(), {DownloadResume::validatorOf(*m_reply), m_totalSize});
        break;
    case DownloadResume::Verdict::AlreadyWhole:
        m_alreadyWhole = true;
        break;
    case DownloadResume::Verdict::Continue:
    case DownloadResume::Verdict::NoFile:
        break;
    }
    if (m_totalSize >= 0 && m_totalSize != m_expectedSize && IsBookFile(m_file->fileName()))
        m_expectedSize = m_totalSize;
    return true;
}

void CDownloadThread::refuseAnswer(const QString &text)
{
    // Set before the abort, because on_finished_slot keeps a text already there and would
    // otherwise take Qt's message about the cancelled request.
    m_errorText = text;
    if (m_reply != nullptr)
        m_reply->abort();
}

void CDownloadThread::fetchWhole()
{
    // One whole fetch per file. The repeated request carries no range, so a server that still
    // answers 206 would get the same verdict each time and the requests would never end.
    if (m_wholeAgain)
    {
        refuseAnswer("the server does not send the rest of the file");
        return;
    }
    m_wholeAgain = true;
    dropGathered();
    sendRequest();
}

void CDownloadThread::on_readyRead_slot()
{
    if (m_reply == nullptr)
        return;
    QNetworkReply *reply = m_reply;
    if (!takeResponseHeaders())
    {
        // Taking the headers may have replaced or released the reply; only one that is still
        // current is drained.
        if (reply == m_reply)
            reply->readAll();
        return;
    }
    // takeResponseHeaders returns true on later calls even when it turned the answer down the
    // first time. This check then keeps the body of an error page out of the gathering file.
    if (m_totalSize < 0 && !m_errorText.isEmpty())
        return;
    const QByteArray bytes = m_reply->readAll();
    if (m_alreadyWhole)
        return; // the body of the refusal is no part of the file
    if (bytes.isEmpty())
        return;
    m_stallTimer->start();
    // A newly opened file stands at position 0, so without the seek a resumed transfer would
    // overwrite its own beginning.
    m_gathering.seek(m_bytesWritten);
    errno = 0;
    if (m_gathering.write(bytes) != bytes.size())
    {
        // Recorded before the abort: on_finished_slot fills in a cause only where none is set, and
        // a full disk would otherwise be reported as a network failure.
        m_failure = WriteFailure(errno);
        m_errorText = "cannot write " + m_gathering.fileName() + ": " + m_gathering.errorString();
        refuseAnswer(m_errorText);
        return;
    }
    m_bytesWritten += bytes.size();
    m_receivedThisRequest += bytes.size();

    if (m_bytesWritten > 0 && m_totalSize > 0)
    {
        // Each part has an equal share of the whole: with 2 parts, m_currentPart 1 and 500 of 1000
        // bytes, (0.5 + 1) / 2 * 100 = 75.
        const double percent =
            (static_cast<double>(m_bytesWritten) / static_cast<double>(m_totalSize) + m_currentPart) / m_partCount *
            100;
        const qint64 rate = rateOf(m_receivedThisRequest, m_clock.elapsed());
        // Progress is not shown below the saved value; until the transfer passes it, that value is
        // repeated without a speed.
        if (percent >= m_savedProgress)
            emit signal_downProgress(percent, speedText(rate));
        else
            emit signal_downProgress(m_savedProgress, QString());
    }
}

void CDownloadThread::on_finished_slot()
{
    // Ignores a reply that is no longer the current one. As sender() is checked, a direct call to
    // this slot does nothing.
    if (m_reply == nullptr || sender() != m_reply)
        return;
    // Qt reports 416 as an error, yet for a file already whole on disk it is the answer that completes it.
    const int status = DownloadRequest::statusOf(*m_reply);
    // Takes the bytes still unread, and also the headers of an answer without a body, for which no
    // readyRead came.
    if (m_reply->error() == QNetworkReply::NoError || status == 416)
        on_readyRead_slot();
    else if (status >= 400 && !m_headersTaken && !m_stopped)
        takeResponseHeaders(); // an error status with no body: what the service said is in the status alone
    if (m_reply == nullptr || sender() != m_reply)
        return; // a redirect replaced the request
    m_stallTimer->stop();
    const bool replyOk = m_reply->error() == QNetworkReply::NoError || m_alreadyWhole;
    // An answer without a length leaves the total at -1 and does not count as complete, whatever
    // arrived. A file found already whole passes, as m_bytesWritten started at its full size.
    const bool complete =
        !m_stopped && replyOk && m_errorText.isEmpty() && m_totalSize >= 0 && m_bytesWritten == m_totalSize;
    if (m_errorText.isEmpty() && !replyOk)
        m_errorText = m_reply->errorString();
    if (m_errorText.isEmpty() && !complete)
        m_errorText = "the transfer ended early";
    m_lastFileComplete = complete;
    if (!complete && m_failure == Failure::None)
        m_failure = m_stopped ? Failure::Stopped : Failure::Network;
    finishFile();
}

void CDownloadThread::finishFile()
{
    releaseReply();
    if (m_file == nullptr || !m_gathering.isOpen())
    {
        endDownload(m_errorText);
        return;
    }
    m_gathering.flush();
    m_gathering.seek(0);
    // The refusal comes as the content of an answer, so the first bytes are compared before
    // anything is renamed; otherwise the text could replace a book already on disk. This comes
    // before the completeness check, so a refusal cut short later on is recognised too.
    if (m_gathering.read(kRefusal.size()) == kRefusal)
    {
        m_refused = true;
        m_failure = Failure::NotOnService;
        m_lastFileComplete = false;
        m_gathering.close();
        m_gathering.remove();
        DownloadResume::forgetEdition(m_file->fileName());
        if (QFileInfo(m_file->fileName()).size() == 0)
            QFile::remove(m_file->fileName());
        endDownload("无权访问");
        return;
    }
    m_gathering.close();
    // The gathering file and its edition stay on disk here, and the next download resumes from
    // them.
    if (!m_lastFileComplete || m_stopped)
    {
        endDownload(m_errorText);
        return;
    }
    // An answer with Content-Length 0 passes as complete, since 0 of 0 bytes arrived, and is
    // caught only here.
    if (m_bytesWritten == 0 && !m_alreadyWhole)
    {
        // An empty answer is no book: nothing is put in the book's place.
        m_failure = Failure::NotOnService;
        QFile::remove(m_gathering.fileName());
        DownloadResume::forgetEdition(m_file->fileName());
        endDownload("the server sent an empty file");
        return;
    }
    errno = 0;
    // On failure the whole gathering file remains. If its edition was kept, the next download asks
    // from its end and, on a matching 416, only has to rename it.
    if (!putInPlace())
    {
        m_failure = WriteFailure(errno);
        endDownload("cannot replace " + m_file->fileName());
        return;
    }
    DownloadResume::forgetEdition(m_file->fileName());
    m_bytesWritten = 0;
    if (m_singleFile)
    {
        endDownload();
        return;
    }
    if (m_sequentialParts)
    {
        nextPart();
        return;
    }
    // m_partsDone is also the key into m_partList. With 3 files and a start at 0, finishing the
    // first looks up key 1, the second key 2, and the third ends the download. A missing key gives
    // part 0.
    ++m_partsDone;
    if (m_partsDone >= m_partCount)
    {
        endDownload();
        return;
    }
    startPart(ContainerParts::listed(m_file->fileName(), m_url, m_partList.value(m_partsDone, 0)), m_partsDone);
}

void CDownloadThread::nextPart()
{
    const std::optional<ContainerParts::PartFile> next = ContainerParts::nextInOrder(m_file->fileName(), m_url);
    // Having no further part is the normal end of a container, so it is reported without an error.
    if (!next)
    {
        endDownload();
        return;
    }
    startPart(*next, next->part);
}

void CDownloadThread::startPart(const ContainerParts::PartFile &part, int position)
{
    m_currentPart = position;
    m_url = part.url;
    startFile(part.file);
}

void CDownloadThread::startFile(const QString &name)
{
    releaseReply();
    m_gathering.close();
    // The same QFile object is renamed for the next part, which needs it closed; putInPlace has
    // seen to that.
    m_file->setFileName(name);
    if (QFileInfo::exists(name) && m_downloadState != -1)
    {
        // Fetched by an earlier download.
        endDownload();
        return;
    }
    if (m_downloadState == -1)
    {
        // Started afresh: nothing earlier is continued.
        QFile fresh(gatheringName(name));
        errno = 0;
        // Truncating leaves size 0, so sendRequest sends no range and does not read an edition
        // still on disk. The handle closes at the end of this block, before the gathering file is
        // opened again.
        if (!fresh.open(QIODevice::WriteOnly | QIODevice::Truncate))
        {
            m_failure = WriteFailure(errno);
            endDownload("cannot open " + name);
            return;
        }
    }
    on_downHandle_slot();
}

void CDownloadThread::on_SSLError_slot(QNetworkReply *, const QList<QSslError> &errors)
{
    // Certificates are not waved through: the transfer fails and is reported as a network error.
    if (!errors.isEmpty())
        m_errorText = errors.first().errorString();
}

// Left empty because Qt emits finished after an error as well, and on_finished_slot handles both
// outcomes.
void CDownloadThread::on_error_slot(QNetworkReply::NetworkError) {}

void CDownloadThread::stop()
{
    // Set before the abort, so that the finishing steps see the stop: even a file whose bytes have
    // all arrived is then neither put in place nor followed by another part.
    m_stopped = true;
    if (m_failure == Failure::None)
        m_failure = Failure::Stopped;
    if (m_reply != nullptr)
        m_reply->abort();
}

void CDownloadThread::onStall()
{
    // No cause is set here, so on_finished_slot records a network failure; what arrived stays to
    // be resumed.
    m_errorText = "no data arrived in time";
    if (m_reply != nullptr)
        m_reply->abort();
}

void CDownloadThread::endDownload(const QString &error)
{
    if (m_stallTimer != nullptr)
        m_stallTimer->stop();
    if (!error.isEmpty())
    {
        // Keeps a more exact cause set earlier, such as a full disk. An empty text leaves cause
        // and completeness as they are.
        if (m_failure == Failure::None)
            m_failure = Failure::Network;
        m_errorText = error;
        m_lastFileComplete = false;
    }
    // Emitted last, so that a receiver asking for the failure, text or completeness gets the final
    // values.
    emit signal_downFinished();
}

void CDownloadThread::releaseReply()
{
    if (m_reply != nullptr)
    {
        // Disconnected before the abort, whose finished signal would otherwise run
        // on_finished_slot and end the download in the middle of a redirect. Deletion is deferred
        // because this may run inside one of the reply's own signals.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}
