#include "update/UpdateAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

qint64 int64Of(const QJsonValue &value)
{
    return static_cast<qint64>(value.toDouble());
}

} // namespace

namespace UpdateAnswer
{

bool parse(const QByteArray &text, UpdateInfo *info)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return false;
    const QJsonObject answer = document.object();
    *info = UpdateInfo();
    info->count = answer.value("count").toInt();
    info->version = answer.value("version").toString();
    info->date = QDateTime::fromString(answer.value("date").toString(), Qt::ISODate);
    info->description = answer.value("description").toString();
    info->size = int64Of(answer.value("size"));
    info->force = answer.value("force").toBool();
    for (const QJsonValue &value : answer.value("files").toArray())
    {
        const QJsonObject file = value.toObject();
        UpdateFileEntry entry;
        entry.fileName = file.value("FileName").toString();
        entry.fileSize = int64Of(file.value("FileSize"));
        entry.fileVersion = file.value("FileVersion").toString();
        entry.fileDescription = file.value("FileDescription").toString();
        entry.fileDate = QDateTime::fromString(file.value("FileDate").toString(), Qt::ISODate);
        entry.sha256 = file.value("FileSha256").toString().toLower().toLatin1();
        info->files.append(entry);
    }
    info->signature = QByteArray::fromBase64(answer.value("signature").toString().toLatin1());
    info->signedText = signedText(answer);
    return true;
}

QByteArray signedText(const QJsonObject &answer)
{
    QByteArray text = "Orlisk update 1\n";
    text += "version\t" + answer.value("version").toString().toUtf8() + "\n";
    for (const QJsonValue &value : answer.value("files").toArray())
    {
        const QJsonObject file = value.toObject();
        text += "file\t" + file.value("FileName").toString().toUtf8() + "\t" +
                QByteArray::number(int64Of(file.value("FileSize"))) + "\t" +
                file.value("FileSha256").toString().toLower().toLatin1() + "\n";
    }
    return text;
}

} // namespace UpdateAnswer
