#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QStringList>

// What "book.xml" holds, read in one streaming pass: no tree of the whole file is built, only one
// element per book, whose attribute map is the book's handle.
struct ShelfContent
{
    QString version;
    // Categories in file order: name and time. The unclassified pseudo category is not among them.
    QList<QPair<QString, QString>> classifies;
    QList<QDomNamedNodeMap> books;
    QStringList keys;
    // Holds the books' elements; the content may be made on another thread, as the document is its own.
    QDomDocument tree;
};

// Reads the bytes of a shelf file, whose declaration names their encoding. False when they do not parse.
bool readShelfXml(const QByteArray &bytes, const QString &unclassified, ShelfContent &content);
