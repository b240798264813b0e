/*
 * Turns log entries into lines and appends them to the file of their day. An entry passes through
 * writeAt, which masks secrets, turns escapes into GBK bytes and puts the prefix in front, all
 * before it takes the mutex. Only opening, writing and closing the file happen under the lock. The
 * mutex, the codec and the patterns are function-local statics made on first use; prepare() makes
 * them early, since statics are destroyed in the reverse order of their making.
 */
#include "reader/data/FileLog.h"

#include "reader/data/DataFolder.h"
#include "Platform/HexDigit.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextCodec>

namespace
{

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

QTextCodec *gbk()
{
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

// The digits after "\u" as one number; 0 when any of them is not hexadecimal or there are none.
ushort escapeCode(const QByteArray &bytes, int digitsAt, int count)
{
    if (count == 0)
        return 0;
    ushort code = 0;
    for (int i = 0; i < count; ++i)
    {
        int digit = platform::HexDigitValue(bytes[digitsAt + i]);
        if (digit < 0)
            return 0;
        code = static_cast<ushort>(code * 16 + digit);
    }
    return code;
}

enum class SecretKind
{
    Password,
    Token,
};

struct SecretKey
{
    const char *name;
    SecretKind kind;
};

// Names are compared whole with the key in lower case, so an entry here must be lower case. The
// patterns capture only letters and underscores as a key, so a name with a digit would not be
// found.
const SecretKey kSecretKeys[] = {
    {"password", SecretKind::Password}, {"pwd", SecretKind::Password},   {"newpassword", SecretKind::Password},
    {"oldpassword", SecretKind::Password}, {"token", SecretKind::Token}, {"access_token", SecretKind::Token},
    {"sessionid", SecretKind::Token},   {"authorization", SecretKind::Token},
};

QByteArray maskedValue(const QByteArray &value, SecretKind kind)
{
    if (value.isEmpty())
        return value;
    // A token of 8 characters or fewer is masked whole, since four visible characters would give
    // away half of it or more. "abcdefghij" becomes "abcd******".
    if (kind == SecretKind::Token && value.size() > 8)
        return value.left(4) + "******";
    return "******";
}

// Masks the value captured as group 2 of every match, for keys named in group 1.
void maskMatches(QByteArray &bytes, const QRegularExpression &expression)
{
    // Latin-1 keeps one character per byte, so offsets in the text are offsets in the bytes.
    QString text = QString::fromLatin1(bytes);
    QByteArray result;
    int done = 0;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext())
    {
        QRegularExpressionMatch match = matches.next();
        QString key = match.captured(1).toLower();
        const SecretKey *secret = nullptr;
        for (const SecretKey &candidate : kSecretKeys)
            if (key == QLatin1String(candidate.name))
                secret = &candidate;
        // The end of the last copy stays where it was, so the text of this match is copied
        // unchanged with the next piece or with the tail.
        if (!secret)
            continue;
        int valueAt = match.capturedStart(2);
        result += bytes.mid(done, valueAt - done);
        result += maskedValue(bytes.mid(valueAt, match.capturedLength(2)), secret->kind);
        done = match.capturedEnd(2);
    }
    result += bytes.mid(done);
    bytes = result;
}

// Each pattern must capture the key as group 1 and the value as group 2, because maskMatches
// relies on these numbers.
struct SecretPatterns
{
    // key=value in form text and query strings
    QRegularExpression form{R"((?<![A-Za-z0-9_])([A-Za-z_]+)=([^&\s"]*))"};
    // "key":"value" and "key" : "value" in JSON
    QRegularExpression json{R"raw("([A-Za-z_]+)"\s*:\s*"((?:[^"\\]|\\.)*)")raw"};
    // Authorization: value in header lists
    QRegularExpression header{R"(([A-Za-z_]+):\s*([^\s,;]+))"};
};

const SecretPatterns &secretPatterns()
{
    static const SecretPatterns patterns;
    return patterns;
}

} // namespace

namespace FileLog
{

void prepare()
{
    logMutex();
    gbk();
    secretPatterns();
    DataFolder::current();
}

QString fileName(const QDate &date)
{
    return QString("%1/log_%2.log").arg(DataFolder::current().logFolder(), date.toString("yyyyMMdd"));
}

bool open(QFile &file, const QDate &date)
{
    // fileName() asks the data folder for the log folder, which creates it when it is missing.
    file.setFileName(fileName(date));
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

QByteArray formatLine(const QString &tag, const QDateTime &time)
{
    QString stamp = time.toString("yyyyMMddHHmmsszzz");
    // Both arguments go in with a single arg() call, so a "%1" inside the tag stays as it is.
    return gbk()->fromUnicode(QString("R%1%2\t%1\t").arg(stamp, tag));
}

QByteArray formatLine(const QString &tag)
{
    return formatLine(tag, QDateTime::currentDateTime());
}

void unescapeUnicode(QByteArray &bytes)
{
    int at = bytes.indexOf("\\u");
    while (at >= 0)
    {
        // Fewer than four digits are taken only where the text ends.
        int count = qMin(4, bytes.size() - (at + 2));
        ushort code = escapeCode(bytes, at + 2, count);
        QByteArray character = code == 0 ? QByteArray(1, '\0') : gbk()->fromUnicode(QString(QChar(code)));
        bytes.replace(at, 2 + count, character);
        at = bytes.indexOf("\\u", at);
    }
}

void maskSecrets(QByteArray &bytes)
{
    const SecretPatterns &patterns = secretPatterns();
    maskMatches(bytes, patterns.form);
    maskMatches(bytes, patterns.json);
    maskMatches(bytes, patterns.header);
}

void writeAt(const QDateTime &time, const QString &tag, QByteArray text)
{
    maskSecrets(text);
    unescapeUnicode(text);
    QByteArray line = formatLine(tag, time) + text + "\r\n";

    QMutexLocker lock(&logMutex());
    QFile file;
    // The file is chosen by the entry's own time, not by the clock at writing, so the stamp and
    // the file's day agree at midnight.
    if (!open(file, time.date()))
        return;
    file.write(line);
    file.close();
}

void write(const QString &tag, QByteArray text)
{
    writeAt(QDateTime::currentDateTime(), tag, std::move(text));
}

void close()
{
}

} // namespace FileLog
