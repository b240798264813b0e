#pragma once

// One book of the shelf as a value: the attributes of its "book" element in book.xml, read once into
// named fields. The element stays the stored form (DefaultShelf keeps and writes it); a ShelfBook is
// what the rest of the reader reads, and what a new record is made from.

#include <QDomNamedNodeMap>
#include <QList>
#include <QPair>
#include <QString>

struct ShelfBook
{
    // Every book.
    QString classify;
    QString filePath;
    QString cover;
    QString name;
    QString addTime;
    QString readProgress;
    QString doublePage;
    QString sideShow;
    bool local = false;
    QString position;
    QString theme;
    QString fontInfo;
    QString userId;
    QString readTime;
    QString author;
    QString publisher;
    QString fileSize;
    QString download;
    // Service books: the reading rules and the book's state on the service.
    QString downloadUrl;
    QString watermark;
    QString totalPageCount;
    QString readEnableHour;
    QString renewEnable;
    QString showFreePda;
    QString qvbfFlag;
    QString fileType;
    QString readEnable;
    QString bookId;
    QString fullBook;
    QString complete;
    QString part;
    QString downloadAll;
    QString downProgress;
    QString bookmarkTime;
    QString returned;
    QString returnTime;

    // Which attributes a read takes, for passes over every book: all; what filtering the shelf needs
    // (owner, "local", "readenable", title, author); or what listing a book needs (those, its path, id
    // and the two format attributes).
    enum class Read
    {
        All,
        Filter,
        Listing,
    };
    // Reads the attributes of a stored record; absent ones, and those the read leaves out, read as empty.
    static ShelfBook fromAttributes(const QDomNamedNodeMap &attributes, Read read = Read::All);
    // The attributes of a new record, named and ordered as the shelf file keeps them: a local import
    // has the shorter list.
    QList<QPair<QString, QString>> attributes() const;
    // One attribute by its name in the shelf file, as a record written there takes it ("local" is
    // "true" or not). False, and nothing changes, for a name the shelf keeps no field for.
    bool setAttribute(const QString &name, const QString &value);

    // The service has withdrawn the book ("readenable" is "false"; empty means readable).
    bool isWithdrawn() const { return readEnable == QLatin1String("false"); }
    bool isReadable() const { return readEnable == QLatin1String("true"); }
    bool isFinished() const { return complete == QLatin1String("true"); }
    int readPercent() const { return readProgress.toInt(); }

    bool operator==(const ShelfBook &other) const;
    bool operator!=(const ShelfBook &other) const { return !(*this == other); }
};
