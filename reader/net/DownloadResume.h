#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QNetworkReply;

// When the bytes a broken transfer gathered beside a file may be continued: only from the same edition of
// the file. The edition (what the first answer named it by, and its total size) is kept beside the
// gathered bytes, and an answer adds to them only when it starts where they end and names the same
// total and the same edition; anything else fetches the file whole.
namespace DownloadResume
{

// Where the bytes of a target are gathered until it is whole, and where their edition is kept.
QString gatheringName(const QString &target);
QString editionName(const QString &target);

struct Edition
{
    // A strong entity tag, else the time of the last change.
    QByteArray validator;
    qint64 total = -1;
};

// The edition kept for the target's gathered bytes; none when none was kept or it cannot be read.
std::optional<Edition> readEdition(const QString &target);
// Keeps the edition of the bytes now gathered; one that names nothing (or no size) is not kept, and then
// those bytes are fetched whole again after a break.
void writeEdition(const QString &target, const Edition &edition);
void forgetEdition(const QString &target);

// The edition an answer names; its validator is empty when the answer carries none.
QByteArray validatorOf(const QNetworkReply &reply);
// The total size and the first byte a 206 answer's "Content-Range: bytes a-b/total" names; -1 when unknown.
qint64 totalOfRange(const QByteArray &contentRange);
qint64 startOfRange(const QByteArray &contentRange);

// What an answer means for the bytes gathered so far (resumeFrom of them, of the edition gathered).
enum class Verdict
{
    Continue,     // the rest of the edition gathered: added to them
    StartOver,    // the whole file: what was gathered goes
    AlreadyWhole, // nothing is left to send: the gathered bytes are the whole file
    FetchWhole,   // not the rest of that edition: the file is asked for whole instead
    NoFile,       // no answer of a file at all (an error status)
};

struct Judgement
{
    Verdict verdict = Verdict::NoFile;
    // The file's total size as the answer names it; -1 when unknown.
    qint64 total = -1;
};

Judgement judge(const QNetworkReply &reply, int status, qint64 resumeFrom, const Edition &gathered);

} // namespace DownloadResume
