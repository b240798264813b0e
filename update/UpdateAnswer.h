#pragma once

// The platform's update answer: a JSON object naming the offered version, its release notes and the files
// to fetch. Beside the platform's own fields, a file may carry "FileSha256" (64 hex digits) and the answer
// a "signature" (Base64) over the text UpdateAnswer::signedText gives.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

struct UpdateFileEntry
{
    QString fileName;
    qint64 fileSize = 0;
    QString fileVersion;
    QString fileDescription;
    QDateTime fileDate;
    QByteArray sha256; // lower-case hex; empty when the answer gives none

    bool isArchive() const { return fileName.endsWith("zip"); }
};

struct UpdateInfo
{
    int count = 0;
    QString version;
    QDateTime date;
    QString description;
    qint64 size = 0;
    bool force = false;
    QList<UpdateFileEntry> files;
    QByteArray signature; // decoded; empty when unsigned
    QByteArray signedText;
    // The first signed field whose value the signed text cannot carry as it stands; empty when none.
    QString unsignableField;
};

namespace UpdateAnswer
{

// False for text that is not a JSON object (or an empty one). Missing keys read as 0, empty text, false or
// an invalid date.
bool parse(const QByteArray &text, UpdateInfo *info);
// The text a signature covers: a fixed first line, the version, then one line per file with its name,
// size and SHA-256, in the answer's order, fields separated by a tab and lines by a line feed. The
// stand-in service signs the same text. It stands for one answer only while no signed field holds a
// control character (a separator), every signed value is text where text is meant and every size a whole
// number: unsignableField names the first field that breaks this, and such an answer is refused.
QByteArray signedText(const QJsonObject &answer);
QString unsignableField(const QJsonObject &answer);

} // namespace UpdateAnswer
