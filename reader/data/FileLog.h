#pragma once

// The reader's daily log: one text file per calendar day, "log_yyyyMMdd.log" in the log folder of the
// data folder. A line is "R<stamp><tag>\t<stamp>\t<text>\r\n" with the local time stamp
// yyyyMMddHHmmsszzz; the prefix is GBK, the text is written as given after its JSON escapes are turned
// into GBK characters. The file is opened and closed for every entry under one process-wide mutex, so
// any thread may write. Passwords and tokens never reach the file: their values are masked.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace FileLog
{

// Appends one entry to today's file. A folder or file that cannot be made loses the entry silently.
void write(const QString &tag, QByteArray text);
// The same at a given time (tests; entries on either side of midnight).
void writeAt(const QDateTime &time, const QString &tag, QByteArray text);

// "R<stamp><tag>\t<stamp>\t" as GBK bytes, for now or for a given time.
QByteArray formatLine(const QString &tag);
QByteArray formatLine(const QString &tag, const QDateTime &time);

// Replaces each backslash-u escape (four hexadecimal digits, fewer at the end; anything that is not
// hexadecimal reads as 0) by the GBK bytes of its character, searching again from the same place.
void unescapeUnicode(QByteArray &bytes);

// Masks the values of password, token, session and authorisation items in form ("key=value"), JSON
// ("key":"value") and header ("Authorization: value") text: a password becomes "******", a token
// keeps its first four characters.
void maskSecrets(QByteArray &bytes);

// The file for a day's entries.
QString fileName(const QDate &date);
// Makes sure the log folder exists and opens the day's file for appending (creating it).
bool open(QFile &file, const QDate &date);

// Makes what writing an entry needs at once. A thread that may log while the program ends calls it before
// it starts, so that all this outlives the thread.
void prepare();

// Nothing is held open between entries; kept for the start-up, which closes the log once.
void close();

} // namespace FileLog
