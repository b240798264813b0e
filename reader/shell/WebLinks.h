#pragma once

// Links into the platform's web site (online library, online reading, feedback) and the book request a
// web page hands over through the hand-off program. Values taken from the session or a book are
// percent-encoded, so that an id or token cannot add query items of its own.

#include <QMap>
#include <QString>
#include <QUrl>

namespace weblinks
{

// The base of every link: the institution's web address when the login gave one, else the web site
// followed by "/".
QString linkBase(const QString &pcWebUrl, const QString &webSiteUrl);

// "<base><path>?ruid=<book>&pinst=<institution>&typecode=ebook" with a book,
// "<base><path>?pinst=<institution>&_qvtoken=<token>" without.
QString webLink(const QString &base, const QString &path, bool withBook, const QString &bookId,
                const QString &institution, const QString &token);

// A link the browser may be given: http or https with a host. Anything else (local files, programs,
// custom schemes) stays in the reader.
bool isBrowserLink(const QUrl &url);

// A hand-off command without "&" arrives percent-encoded: it is decoded; any other command is kept.
QString decodeHandOffCommand(const QByteArray &command);

// The items of a hand-off command: an optional leading "&", then exactly three "key=value" items;
// an item without exactly one "=" is skipped, "type" is kept with an empty value. Any other number of
// items gives nothing.
QMap<QString, QString> parseHandOffCommand(const QString &command);

// A book id as the service writes it: letters, digits, "-" and "_", at most 64 characters. Only such
// an id may leave a hand-off command for a download request or a file name.
bool isBookId(const QString &bookId);

// Whether parsed hand-off values may drive a download: a valid "bookid" and plain item names.
bool isAcceptableHandOff(const QMap<QString, QString> &values);

} // namespace weblinks
