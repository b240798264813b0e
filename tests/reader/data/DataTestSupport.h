#pragma once

// Small helpers of the data document tests: the hand-written fixtures and whole-file reads.

#include "reader/data/FileLog.h"
#include "reader/data/ShelfFileWriter.h"
#include "tests/reader/support/ReaderTest.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextCodec>

namespace datatest
{

inline QString fixturePath(const QString &name)
{
    return QString::fromUtf8(SOURCE_FOLDER) + QStringLiteral("/tests/reader/data/fixtures/") + name;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data file as the reader left it: the writes still waiting on the writer's thread end first.
inline QByteArray writtenFileBytes(const QString &path)
{
    ShelfFileWriter::instance().flushAll();
    return fileBytes(path);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The attributes of a map, ordered by name, for comparisons.
inline QMap<QString, QString> attributesOf(const QDomNamedNodeMap &map)
{
    QMap<QString, QString> attributes;
    for (int index = 0; index < map.count(); ++index)
        attributes.insert(map.item(index).nodeName(), map.item(index).nodeValue());
    return attributes;
}

// The names of the entries of a folder that begin with a prefix.
inline QStringList entriesStartingWith(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Files of the work folder itself; the reader's data and log folders lie below it.
class DataTest : public readertest::ReaderTest
{
protected:
    // What the daily log holds for today.
    static QString todaysLog()
    {
        return QTextCodec::codecForName("GBK")->toUnicode(fileBytes(FileLog::fileName(QDate::currentDate())));
    }

    QString work() const { return QString::fromStdString(WorkFolder().string()); }
    QString workFile(const QString &name) const { return work() + QLatin1Char('/') + name; }
};

} // namespace datatest
