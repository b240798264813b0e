/*
 * Builds web addresses for the reader and takes apart the command that a web page hands over. A
 * command is first decoded, then parsed into a map, and the map is checked before its values are
 * used; the functions keep no state between calls.
 */
#include "reader/shell/WebLinks.h"

#include <QRegularExpression>

namespace weblinks
{

namespace
{

// Encodes the UTF-8 bytes, so "a&b=c" becomes "a%26b%3Dc"; the result is plain ASCII.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString linkBase(const QString &pcWebUrl, const QString &webSiteUrl)
{
    return pcWebUrl.isEmpty() ? webSiteUrl + "/" : pcWebUrl;
}

QString webLink(const QString &base, const QString &path, bool withBook, const QString &bookId,
                const QString &institution, const QString &token)
{
    // The values go into one arg() call, which replaces the markers in a single pass. Chained
    // calls could take the "%26" of an encoded value for a marker. The token is not used in this
    // form.
    if (withBook)
        return QStringLiteral("%1%2?ruid=%3&pinst=%4&typecode=ebook")
            .arg(base, path, encoded(bookId), encoded(institution));
    return QStringLiteral("%1%2?pinst=%3&_qvtoken=%4").arg(base, path, encoded(institution), encoded(token));
}

bool isBrowserLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

QString decodeHandOffCommand(const QByteArray &command)
{
    // Decoding a plain command would turn a "%26" inside a value into a separator.
    if (command.contains('&'))
        return QString::fromUtf8(command);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(command));
}

QMap<QString, QString> parseHandOffCommand(const QString &command)
{
    QMap<QString, QString> values;
    // A leading "&" would otherwise give an empty first item and make the count four.
    const QString rest = command.startsWith('&') ? command.mid(1) : command;
    const QStringList items = rest.split('&');
    if (items.size() != 3)
        return values;
    for (const QString &item : items)
    {
        const QStringList pieces = item.split('=');
        if (pieces.size() != 2)
            continue;
        // A repeated key overwrites the earlier value, so the map can hold fewer than three
        // entries.
        values.insert(pieces.at(0), pieces.at(0) == QLatin1String("type") ? QString() : pieces.at(1));
    }
    return values;
}

bool isBookId(const QString &bookId)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return form.match(bookId).hasMatch();
}

bool isAcceptableHandOff(const QMap<QString, QString> &values)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,31}$"));
    // A missing "bookid" reads as an empty string, which the form rejects because it needs at
    // least one character.
    if (!isBookId(values.value("bookid")))
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!name.match(it.key()).hasMatch())
            return false;
    return true;
}

} // namespace weblinks
