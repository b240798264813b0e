/*
 * Turns the answer's JSON into an UpdateInfo and derives from the same object the text a signature
 * covers. parse is lenient: a field of the wrong type reads as a default, and doubts about signed
 * fields are only recorded in unsignableField. Refusing the answer and verifying the signature are
 * left to UpdateCheck. signedText converts the fields the same way as parse, so the signed values
 * are the ones the updater later works with.
 */
#include "update/UpdateAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

qint64 int64Of(const QJsonValue &value)
{
    // A fraction is cut off, so 12.9 becomes 12, and a value that is not a number becomes 0.
    return static_cast<qint64>(value.toDouble());
}

// A signed text field: absent, or text without control characters.
bool carriesText(const QJsonValue &value)
{
    // An absent field passes because signedText writes it as empty text. A JSON null is not absent
    // and fails the string test below.
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    // A tab or line feed would shift the fields: a file name "a", tab, "5" with size 7 gives a
    // line with one field too many.
    for (const QChar c : value.toString())
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

// A signed size: absent, or a whole number from 0 to 2^53 that its text form gives back unchanged.
bool carriesSize(const QJsonValue &value)
{
    if (value.isUndefined())
        return true;
    const double number = value.toDouble(-1);
    // The range is tested before the cast, so only values that fit reach it. The round trip then
    // refuses 12.5, which comes back as 12.
    return value.isDouble() && number >= 0 && number <= 9007199254740992.0 &&
           static_cast<double>(static_cast<qint64>(number)) == number;
}

} // namespace

namespace UpdateAnswer
{

bool parse(const QByteArray &text, UpdateInfo *info)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Every failure returns before *info is reset, so on false the caller's value is unchanged.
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
        // An element that is not an object reads as an empty one and still adds an entry, with an
        // empty name; unsignableField reports it as "files[n]".
        const QJsonObject file = value.toObject();
        UpdateFileEntry entry;
        entry.fileName = file.value("FileName").toString();
        entry.fileSize = int64Of(file.value("FileSize"));
        entry.fileVersion = file.value("FileVersion").toString();
        entry.fileDescription = file.value("FileDescription").toString();
        entry.fileDate = QDateTime::fromString(file.value("FileDate").toString(), Qt::ISODate);
        // Lower-cased because the pattern in UpdateCheck takes only a to f, and because signedText
        // does the same.
        entry.sha256 = file.value("FileSha256").toString().toLower().toLatin1();
        info->files.append(entry);
    }
    info->signature = QByteArray::fromBase64(answer.value("signature").toString().toLatin1());
    info->signedText = signedText(answer);
    info->unsignableField = unsignableField(answer);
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

QString unsignableField(const QJsonObject &answer)
{
    if (!carriesText(answer.value("version")))
        return QStringLiteral("version");
    const QJsonValue files = answer.value("files");
    if (!files.isUndefined() && !files.isArray())
        return QStringLiteral("files");
    const QJsonArray list = files.toArray();
    // Goes through the files in signed order and stops at the first bad field. The index counts
    // from 0, so "files[1].FileSize" is the size of the second file.
    for (int index = 0; index < list.size(); ++index)
    {
        const QString where = QStringLiteral("files[%1].").arg(index);
        if (!list.at(index).isObject())
            return QStringLiteral("files[%1]").arg(index);
        const QJsonObject file = list.at(index).toObject();
        if (!carriesText(file.value("FileName")))
            return where + QStringLiteral("FileName");
        if (!carriesSize(file.value("FileSize")))
            return where + QStringLiteral("FileSize");
        if (!carriesText(file.value("FileSha256")))
            return where + QStringLiteral("FileSha256");
    }
    return QString();
}

} // namespace UpdateAnswer
