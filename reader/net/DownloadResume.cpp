/*
 * Decides whether bytes left by a broken transfer may be continued, using a small text file beside
 * them that records the validator and total size. The edition is written when a whole file starts
 * to arrive and read back before the next request; judge then compares the answer's headers with
 * it and returns the verdict the download acts on. Nothing here touches the gathered bytes
 * themselves.
 */
#include "reader/net/DownloadResume.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace DownloadResume
{

QString gatheringName(const QString &target)
{
    return target + ".download";
}

QString editionName(const QString &target)
{
    return gatheringName(target) + ".edition";
}

std::optional<Edition> readEdition(const QString &target)
{
    QFile file(editionName(target));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Line one is the validator, line two the total: "x1\n5000\n" gives x1 and 5000. With fewer
    // lines ok stays false, so a half-written record counts as none.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    Edition edition;
    edition.total = lines.size() >= 2 ? lines.at(1).trimmed().toLongLong(&ok) : -1;
    edition.validator = lines.value(0).trimmed();
    if (!ok || edition.total <= 0 || edition.validator.isEmpty())
        return std::nullopt;
    return edition;
}

void writeEdition(const QString &target, const Edition &edition)
{
    const QByteArray &validator = edition.validator;
    // A line break inside the validator would push the total off the second line. The old record
    // is removed as well, because it describes bytes that are no longer the ones gathered.
    if (validator.isEmpty() || edition.total <= 0 || validator.contains('\n') || validator.contains('\r'))
    {
        forgetEdition(target);
        return;
    }
    QFile file(editionName(target));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(validator + "\n" + QByteArray::number(edition.total) + "\n");
}

void forgetEdition(const QString &target)
{
    QFile::remove(editionName(target));
}

QByteArray validatorOf(const QNetworkReply &reply)
{
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    // If-Range needs a strong validator, so a weak tag (W/) is passed over for the time of the
    // last change.
    if (!tag.isEmpty() && !tag.startsWith("W/"))
        return tag;
    return reply.rawHeader("Last-Modified").trimmed();
}

qint64 totalOfRange(const QByteArray &contentRange)
{
    const int slash = contentRange.lastIndexOf('/');
    bool ok = false;
    const qint64 total = slash < 0 ? -1 : contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok ? total : -1;
}

qint64 startOfRange(const QByteArray &contentRange)
{
    const QByteArray text = contentRange.trimmed();
    if (!text.startsWith("bytes "))
        return -1;
    const int dash = text.indexOf('-');
    bool ok = false;
    const qint64 start = dash < 0 ? -1 : text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? start : -1;
}

Judgement judge(const QNetworkReply &reply, int status, qint64 resumeFrom, const Edition &gathered)
{
    const QByteArray contentRange = reply.rawHeader("Content-Range");
    if (status == 206)
    {
        const qint64 total = totalOfRange(contentRange);
        const bool rest = resumeFrom > 0 && startOfRange(contentRange) == resumeFrom && total == gathered.total &&
                          validatorOf(reply) == gathered.validator;
        return {rest ? Verdict::Continue : Verdict::FetchWhole, total};
    }
    if (status == 200)
    {
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
        return {Verdict::StartOver, reply.hasRawHeader("Content-Length") ? length : -1};
    }
    if (status == 416 && resumeFrom > 0)
    {
        // Asked from the end of a file gathered whole: nothing is left to send. Any other range outside
        // the file the server has now asks for that file whole.
        if (totalOfRange(contentRange) == resumeFrom && resumeFrom == gathered.total)
            return {Verdict::AlreadyWhole, resumeFrom};
        return {Verdict::FetchWhole, -1};
    }
    return {Verdict::NoFile, -1};
}

} // namespace DownloadResume
